#include "raster/ImageRowSourceReduce.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/ColumnSumsWide.h"
#include "raster/ImageRowSourceLinks.h"
#include "raster/RgbBlockMeansWide.h"
#include "raster/VectorLevel.h"
#include "runtime/errors/ErrorTrap.h"

namespace raster {
namespace {

// BitReduceXSource's byte tables, for each unpacking style and for blocks
// of 2, 4 and 8 or more samples: a byte's reduced bytes (first in the
// lowest byte) when a block is less than a byte, else the sum of its eight
// samples. Built once here, as a chain is built for every image and every
// glyph drawn from an image mask.
constexpr uint32_t BitReduceWord(uint32_t byte, int style, uint32_t shift) {
  const uint32_t block = shift < 3 ? 1u << shift : 8;
  uint32_t word = 0;
  for (uint32_t k = 0; k < 8 / block; ++k) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < block; ++i) sum += UnpackedSample((byte >> (7 - (k * block + i))) & 1, 1, style);
    word |= shift < 3 ? (sum >> shift) << (8 * k) : sum;
  }
  return word;
}

constexpr auto MakeBitReduceTables() {
  std::array<std::array<std::array<uint32_t, 256>, 3>, 3> tables{};
  for (int style = 0; style < 3; ++style) {
    for (uint32_t shift = 1; shift <= 3; ++shift) {
      for (uint32_t byte = 0; byte < 256; ++byte) tables[style][shift - 1][byte] = BitReduceWord(byte, style, shift);
    }
  }
  return tables;
}

constexpr auto kBitReduceTables = MakeBitReduceTables();

void CheckShift(int32_t shift) {
  if (shift < 1 || shift > kMaxReductionShift) runtime::ThrowRuntime(runtime::kMalformed);
}

// [lo, hi) reduced: lo >> k and lo >> k plus ceil((hi - lo) / 2^k).
void ReduceRange(int32_t lo, int32_t hi, int32_t shift, int32_t& outLo, int32_t& outHi) {
  const int64_t size = static_cast<int64_t>(hi) - lo;
  outLo = lo >> shift;
  outHi = static_cast<int32_t>(outLo + ((size + (int64_t{1} << shift) - 1) >> shift));
}

// Whole blocks of 2^Shift pixels of N components each, averaged. The
// common depths and reductions get their own loops, whose block and
// component counts are constants.
// The floor of the mean of each byte of a and b: a & b plus half of
// a ^ b, whose shift drops each byte's low bit before it could pass into
// the next byte.
// Pixels are moved between a word's bytes by shifts, which puts the first
// byte of memory lowest.
static_assert(std::endian::native == std::endian::little);

inline uint64_t MeanOfBytes(uint64_t a, uint64_t b) {
  constexpr uint64_t kLowBitsCleared = 0xFEFEFEFEFEFEFEFEull;
  return (a & b) + (((a ^ b) & kLowBitsCleared) >> 1);
}

template <uint32_t N, int32_t Shift>
void ReduceWholeBlocks(const uint8_t* in, uint8_t* out, uint32_t blocks) {
  constexpr uint32_t kBlock = 1u << Shift;
  uint32_t b = 0;
  if constexpr (Shift == 1 && (N == 3 || N == 4)) {
    // Two pixels of three or four bytes in one word, the second moved down
    // onto the first. The word reads up to two bytes past the pair and the
    // store writes one past the pixel, so the last pair is left to the
    // loop below.
    for (; b + 1 < blocks; ++b, in += 2 * N, out += N) {
      uint64_t pair;
      std::memcpy(&pair, in, 8);
      const uint64_t mean = MeanOfBytes(pair, pair >> (8 * N));
      std::memcpy(out, &mean, 4);
    }
  }
  // Unrolled whole: a loop over a block's few pixels costs more than its
  // additions.
  for (; b < blocks; ++b, in += kBlock * N, out += N) {
#pragma GCC unroll 4
    for (uint32_t c = 0; c < N; ++c) {
      uint32_t sum = 0;
#pragma GCC unroll 32
      for (uint32_t i = 0; i < kBlock; ++i) sum += in[c + i * N];
      out[c] = static_cast<uint8_t>(sum >> Shift);
    }
  }
}

#if defined(__SSE2__)
// Grey blocks of eight pixels or more, sixteen bytes at a time: a sum of
// absolute differences against zero adds up each eight-byte half of a
// vector exactly, so the result is that of the loop above.
template <int32_t Shift>
void ReduceGreyBlocksWide(const uint8_t* in, uint8_t* out, uint32_t blocks) {
  static_assert(Shift >= 3);
  constexpr uint32_t kVectors = 1u << (Shift - 3) >> 1;  // per block; none: a block is half a vector
  const __m128i zero = _mm_setzero_si128();
  const auto sumOf = [&](const uint8_t* bytes) {
    return _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), zero);
  };
  const auto low = [](__m128i sums) { return static_cast<uint32_t>(_mm_cvtsi128_si32(sums)); };
  const auto high = [](__m128i sums) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  };
  uint32_t b = 0;
  if constexpr (kVectors == 0) {
    for (; b + 2 <= blocks; b += 2, in += 16, out += 2) {
      const __m128i sums = sumOf(in);
      out[0] = static_cast<uint8_t>(low(sums) >> Shift);
      out[1] = static_cast<uint8_t>(high(sums) >> Shift);
    }
  } else {
    for (; b < blocks; ++b, in += 16 * kVectors, ++out) {
      __m128i sums = sumOf(in);
      for (uint32_t v = 1; v < kVectors; ++v) sums = _mm_add_epi64(sums, sumOf(in + 16 * v));
      *out = static_cast<uint8_t>((low(sums) + high(sums)) >> Shift);
    }
  }
  ReduceWholeBlocks<1, Shift>(in, out, blocks - b);
}

// Grey blocks of two or four pixels, thirty-two bytes at a time: each
// 16-bit lane's two bytes added (a pair's sum), and for blocks of four
// each two neighbouring pair sums added into a 32-bit lane. The sums are
// exact, so the result is that of the loop above.
template <int32_t Shift>
void ReduceGreyBlocksNarrow(const uint8_t* in, uint8_t* out, uint32_t blocks) {
  static_assert(Shift == 1 || Shift == 2);
  constexpr uint32_t kBlocksPerStep = 32 >> Shift;
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const auto pairSums = [&](const uint8_t* bytes) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return _mm_add_epi16(_mm_and_si128(v, lowBytes), _mm_srli_epi16(v, 8));
  };
  uint32_t b = 0;
  for (; b + kBlocksPerStep <= blocks; b += kBlocksPerStep, in += 32, out += kBlocksPerStep) {
    const __m128i first = pairSums(in), second = pairSums(in + 16);
    if constexpr (Shift == 1) {
      const __m128i means = _mm_packus_epi16(_mm_srli_epi16(first, 1), _mm_srli_epi16(second, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), means);
    } else {
      // Block sums are at most 1,020: they pack into sixteen bits unchanged.
      const __m128i ones = _mm_set1_epi16(1);
      const __m128i sums = _mm_packs_epi32(_mm_madd_epi16(first, ones), _mm_madd_epi16(second, ones));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_srli_epi16(sums, 2), sums));
    }
  }
  ReduceWholeBlocks<1, Shift>(in, out, blocks - b);
}

// The sums of the four RGB blocks of four pixels in a 48-byte chunk (three
// vectors), sixteen bits a lane. With W the chunk's bytes, P[i] = W[i] +
// W[i + 3] adds each pixel's samples to the next pixel's, and Q[i] = P[i] +
// P[i + 6] then holds the sums of a block starting at i: blocks start at 0,
// 12, 24 and 36, so block k's sums are in lanes 0 to 2 of sums[k] for even
// k and in lanes 4 to 6 for odd k. The sums are exact.
inline void RgbChunkSums(const uint8_t* in, __m128i sums[4]) {
  const __m128i zero = _mm_setzero_si128();
  // Sixteen-bit sums of the low or high eight bytes of v and of w.
  const auto lowSums = [&](__m128i v, __m128i w) {
    return _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(w, zero));
  };
  const auto highSums = [&](__m128i v, __m128i w) {
    return _mm_add_epi16(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(w, zero));
  };
  // Q's lanes of p: p's lanes plus those six further on, which begin in p
  // and end in the next vector.
  const auto sixOn = [](__m128i p, __m128i next) {
    return _mm_add_epi16(p, _mm_or_si128(_mm_srli_si128(p, 12), _mm_slli_si128(next, 4)));
  };
  const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
  const __m128i w2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
  // The bytes three further on; the last three lanes (past the chunk) are
  // never used.
  const __m128i on0 = _mm_or_si128(_mm_srli_si128(w0, 3), _mm_slli_si128(w1, 13));
  const __m128i on1 = _mm_or_si128(_mm_srli_si128(w1, 3), _mm_slli_si128(w2, 13));
  const __m128i on2 = _mm_srli_si128(w2, 3);
  const __m128i p0 = lowSums(w0, on0), p1 = highSums(w0, on0);
  const __m128i p2 = lowSums(w1, on1), p3 = highSums(w1, on1);
  const __m128i p4 = lowSums(w2, on2), p5 = highSums(w2, on2);
  sums[0] = sixOn(p0, p1);
  sums[1] = sixOn(p1, p2);
  sums[2] = sixOn(p3, p4);
  sums[3] = sixOn(p4, p5);
}

// The sums of the two blocks of eight pixels of a chunk, from those of its
// blocks of four.
inline __m128i FirstEightSums(const __m128i q[4]) { return _mm_add_epi16(q[0], _mm_srli_si128(q[1], 8)); }
inline __m128i SecondEightSums(const __m128i q[4]) { return _mm_add_epi16(q[2], _mm_srli_si128(q[3], 8)); }

// The sums of the sixteen pixels of the chunk at `in`.
inline __m128i ChunkSums(const uint8_t* in) {
  __m128i q[4];
  RgbChunkSums(in, q);
  return _mm_add_epi16(FirstEightSums(q), SecondEightSums(q));
}

// One pixel's means from lanes 0 to 2 of sums, stored as a word: the
// fourth byte falls on the next pixel, which is written after it.
template <int32_t Shift>
inline void StoreRgbMeans(__m128i sums, uint8_t* out) {
  const __m128i means = _mm_srli_epi16(sums, Shift);
  const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(means, means)));
  std::memcpy(out, &bytes, 4);
}

// RGB blocks of four pixels and more, a 48-byte chunk at a time: blocks of
// four pixels four to a chunk, of eight two to a chunk, of sixteen one,
// of thirty-two two chunks. Sums stay below 32 x 255, which sixteen bits
// hold. The last block is left to the loop of ReduceWholeBlocks, so that
// no word stored passes the row's whole blocks.
template <int32_t Shift>
void ReduceRgbBlocks(const uint8_t* in, uint8_t* out, uint32_t blocks) {
  static_assert(Shift >= 2 && Shift <= 5);
  constexpr uint32_t kChunks = Shift == 5 ? 2 : 1;
  constexpr uint32_t kBlocksPerStep = Shift == 2 ? 4 : Shift == 3 ? 2 : 1;
  __m128i q[4];
  // Wider vectors first where the processor has them.
  uint32_t b = ReduceRgbBlocksWide(in, out, blocks, Shift);
  in += uint64_t{b} * 3 << Shift;
  out += uint64_t{b} * 3;
  for (; b + kBlocksPerStep < blocks; b += kBlocksPerStep, in += 48 * kChunks, out += 3 * kBlocksPerStep) {
    RgbChunkSums(in, q);
    if constexpr (Shift == 2) {
      StoreRgbMeans<2>(q[0], out);
      StoreRgbMeans<2>(_mm_srli_si128(q[1], 8), out + 3);
      StoreRgbMeans<2>(q[2], out + 6);
      StoreRgbMeans<2>(_mm_srli_si128(q[3], 8), out + 9);
      continue;
    }
    // Blocks of eight: the first two blocks of four, then the last two.
    const __m128i first = FirstEightSums(q);
    const __m128i second = SecondEightSums(q);
    if constexpr (Shift == 3) {
      StoreRgbMeans<3>(first, out);
      StoreRgbMeans<3>(second, out + 3);
    } else if constexpr (Shift == 4) {
      StoreRgbMeans<4>(_mm_add_epi16(first, second), out);
    } else {
      StoreRgbMeans<5>(_mm_add_epi16(_mm_add_epi16(first, second), ChunkSums(in + 48)), out);
    }
  }
  ReduceWholeBlocks<3, Shift>(in, out, blocks - b);
}

// RGB blocks reduced by 2^Shift into `fine` and by 2^(Shift + 1) into
// `coarse` from one pass of chunk sums: the coarser block's sums are those
// of its two finer blocks added. Stops where either reduction has one
// whole block left, which the per-block loops take, so that no word
// stored passes the whole blocks; returns the pixels done.
template <int32_t Shift>
uint32_t ReduceRgbTwinBlocks(const uint8_t* in, uint8_t* fine, uint8_t* coarse, uint32_t fineBlocks,
                             uint32_t coarseBlocks) {
  static_assert(Shift >= 2 && Shift <= 4);
  constexpr uint32_t kChunks = Shift == 4 ? 2 : 1;
  constexpr uint32_t kPixels = 16 * kChunks;
  constexpr uint32_t kFine = kPixels >> Shift;
  constexpr uint32_t kCoarse = kPixels >> (Shift + 1);
  __m128i q[4];
  // Wider vectors first where the processor has them.
  const uint32_t wide = ReduceRgbTwinBlocksWide(in, fine, coarse, fineBlocks, coarseBlocks, Shift);
  in += uint64_t{wide} * 3;
  fine += uint64_t{wide >> Shift} * 3;
  coarse += uint64_t{wide >> (Shift + 1)} * 3;
  fineBlocks -= wide >> Shift;
  coarseBlocks -= wide >> (Shift + 1);
  uint32_t steps = 0;
  for (; (steps + 1) * kFine < fineBlocks && (steps + 1) * kCoarse < coarseBlocks;
       ++steps, in += 48 * kChunks, fine += 3 * kFine, coarse += 3 * kCoarse) {
    RgbChunkSums(in, q);
    // The sums of the chunk's two blocks of eight pixels.
    const __m128i first = FirstEightSums(q);
    const __m128i second = SecondEightSums(q);
    if constexpr (Shift == 2) {
      StoreRgbMeans<2>(q[0], fine);
      StoreRgbMeans<2>(_mm_srli_si128(q[1], 8), fine + 3);
      StoreRgbMeans<2>(q[2], fine + 6);
      StoreRgbMeans<2>(_mm_srli_si128(q[3], 8), fine + 9);
      StoreRgbMeans<3>(first, coarse);
      StoreRgbMeans<3>(second, coarse + 3);
    } else if constexpr (Shift == 3) {
      StoreRgbMeans<3>(first, fine);
      StoreRgbMeans<3>(second, fine + 3);
      StoreRgbMeans<4>(_mm_add_epi16(first, second), coarse);
    } else {
      const __m128i whole = _mm_add_epi16(first, second);
      const __m128i next = ChunkSums(in + 48);
      StoreRgbMeans<4>(whole, fine);
      StoreRgbMeans<4>(next, fine + 3);
      StoreRgbMeans<5>(_mm_add_epi16(whole, next), coarse);
    }
  }
  return wide + steps * kPixels;
}
#endif

template <uint32_t N, int32_t Shift>
void ReduceWholeBlocksBest(const uint8_t* in, uint8_t* out, uint32_t blocks) {
#if defined(__SSE2__)
  if (VectorLevelAllowed(VectorLevel::kSse)) {
    if constexpr (N == 1 && Shift >= 3) {
      ReduceGreyBlocksWide<Shift>(in, out, blocks);
      return;
    } else if constexpr (N == 1) {
      ReduceGreyBlocksNarrow<Shift>(in, out, blocks);
      return;
    } else if constexpr (N == 3 && Shift >= 2) {
      ReduceRgbBlocks<Shift>(in, out, blocks);
      return;
    } else if constexpr (N == 3) {
      const uint32_t done = ReduceRgbBlocksWide(in, out, blocks, Shift);
      ReduceWholeBlocks<N, Shift>(in + (uint64_t{done} * 3 << Shift), out + uint64_t{done} * 3, blocks - done);
      return;
    }
  }
#endif
  ReduceWholeBlocks<N, Shift>(in, out, blocks);
}

template <uint32_t N>
bool ReduceWholeBlocksOf(const uint8_t* in, uint8_t* out, uint32_t blocks, int32_t shift) {
  static_assert(kMaxReductionShift == 5);
  switch (shift) {
    case 1: ReduceWholeBlocksBest<N, 1>(in, out, blocks); return true;
    case 2: ReduceWholeBlocksBest<N, 2>(in, out, blocks); return true;
    case 3: ReduceWholeBlocksBest<N, 3>(in, out, blocks); return true;
    case 4: ReduceWholeBlocksBest<N, 4>(in, out, blocks); return true;
    case 5: ReduceWholeBlocksBest<N, 5>(in, out, blocks); return true;
    default: return false;
  }
}

bool ReduceWholeBlocksFast(const uint8_t* in, uint8_t* out, uint32_t blocks, uint32_t components, int32_t shift) {
  switch (components) {
    case 1: return ReduceWholeBlocksOf<1>(in, out, blocks, shift);
    case 3: return ReduceWholeBlocksOf<3>(in, out, blocks, shift);
    case 4: return ReduceWholeBlocksOf<4>(in, out, blocks, shift);
    default: return false;
  }
}

// A row reduced across: the whole blocks from `from` on (those before it
// are done), then the last part block, whose missing pixels repeat its
// last one.
void ReduceRowAcross(const uint8_t* in, uint8_t* out, const BlocksAcross& blocks, uint32_t n, int32_t shift,
                     uint32_t from) {
  const uint32_t block = 1u << shift;
  const uint32_t count = blocks.whole - from;
  in += uint64_t{from} * block * n;
  out += uint64_t{from} * n;
  if (ReduceWholeBlocksFast(in, out, count, n, shift)) {
    in += uint64_t{count} * block * n;
    out += uint64_t{count} * n;
  } else {
    for (uint32_t b = 0; b < count; ++b, in += block * n, out += n) {
      for (uint32_t c = 0; c < n; ++c) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < block; ++i) sum += in[c + i * n];
        out[c] = static_cast<uint8_t>(sum >> shift);
      }
    }
  }
  if (blocks.remainder > 0) {
    for (uint32_t c = 0; c < n; ++c) {
      uint32_t sum = 0;
      for (uint32_t i = 0; i < blocks.remainder; ++i) sum += in[c + i * n];
      sum += (block - blocks.remainder) * in[c + (blocks.remainder - 1) * n];
      out[c] = static_cast<uint8_t>(sum >> shift);
    }
  }
}

// Column sums of a block of rows, 64 or sixteen at a time where the
// processor has the instructions: each sum stays below 32 x 255, so sixteen bits hold
// it. The first row of a block sets the sums, the others add to them.
template <bool kFirstRow>
void AddRowToSums(uint16_t* sums, const uint8_t* row, uint32_t n) {
  uint32_t i = AddRowToSumsWide(sums, row, n, kFirstRow);
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const uint32_t vectorEnd = VectorLevelAllowed(VectorLevel::kSse) ? n : 0;
  for (; i + 16 <= vectorEnd; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    auto* low = reinterpret_cast<__m128i*>(sums + i);
    auto* high = reinterpret_cast<__m128i*>(sums + i + 8);
    const __m128i lowBefore = kFirstRow ? zero : _mm_loadu_si128(low);
    const __m128i highBefore = kFirstRow ? zero : _mm_loadu_si128(high);
    _mm_storeu_si128(low, _mm_add_epi16(lowBefore, _mm_unpacklo_epi8(bytes, zero)));
    _mm_storeu_si128(high, _mm_add_epi16(highBefore, _mm_unpackhi_epi8(bytes, zero)));
  }
#endif
  for (; i < n; ++i) sums[i] = static_cast<uint16_t>((kFirstRow ? 0 : sums[i]) + row[i]);
}

// A whole block's means: its column sums shifted down.
void MeansOfSums(uint8_t* out, const uint16_t* sums, int32_t shift, uint32_t n) {
  uint32_t i = MeansOfSumsWide(out, sums, shift, n);
#if defined(__SSE2__)
  const __m128i count = _mm_cvtsi32_si128(shift);
  const uint32_t vectorEnd = VectorLevelAllowed(VectorLevel::kSse) ? n : 0;
  for (; i + 16 <= vectorEnd; i += 16) {
    const __m128i low = _mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i)), count);
    const __m128i high = _mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 8)), count);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(sums[i] >> shift);
}

}  // namespace

BlocksAcross::BlocksAcross(const IntRect& in, int32_t shift) : bounds(in) {
  CheckShift(shift);
  const uint32_t width = WidthOf(in);
  whole = width >> shift;
  remainder = width - (whole << shift);
  ReduceRange(in.x0, in.x1, shift, bounds.x0, bounds.x1);
}

BoxReduceXSource::BoxReduceXSource(runtime::ArenaAllocator& arena, ImageRowSource* previous, int32_t shift,
                                   int32_t components)
    : previous_(previous),
      shift_(shift),
      components_(components),
      blocks_(previous->Bounds(), shift) {
  if (components <= 0 ||
      uint64_t{WidthOf(previous->Bounds())} * static_cast<uint32_t>(components) > previous->RowBytes()) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  rowBytes_ = ImageRowBytes(WidthOf(blocks_.bounds), int64_t{components} * 8);
  row_ = AllocRowBuffer(arena, rowBytes_);
}

const uint8_t* BoxReduceXSource::NextRow() {
  ReduceRowAcross(previous_->NextRow(), row_, blocks_, static_cast<uint32_t>(components_), shift_, 0);
  return row_;
}

uint32_t TwinReduceX::SlotBytes(const ImageRowSource* previous, int32_t shift, int32_t components) {
  const IntRect& bounds = previous->Bounds();
  if (components <= 0 || shift >= kMaxReductionShift ||
      uint64_t{WidthOf(bounds)} * static_cast<uint32_t>(components) > previous->RowBytes()) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  const uint64_t bytes =
      uint64_t{ImageRowBytes(WidthOf(BlocksAcross(bounds, shift).bounds), int64_t{components} * 8)} +
      ImageRowBytes(WidthOf(BlocksAcross(bounds, shift + 1).bounds), int64_t{components} * 8);
  if (bytes > UINT32_MAX) runtime::ThrowRuntime(runtime::kOverflow);
  return static_cast<uint32_t>(bytes);
}

TwinReduceX::TwinReduceX(runtime::ArenaAllocator& arena, ImageRowSource* previous, int32_t shift,
                         int32_t components, int32_t window)
    : ImageRowTee(arena, previous, window, SlotBytes(previous, shift, components)),
      shift_(shift),
      components_(static_cast<uint32_t>(components)),
      fine_(previous->Bounds(), shift),
      coarse_(previous->Bounds(), shift + 1) {
  const uint32_t fineBytes = ImageRowBytes(WidthOf(fine_.bounds), int64_t{components} * 8);
  const uint32_t coarseBytes = ImageRowBytes(WidthOf(coarse_.bounds), int64_t{components} * 8);
  SetReader(0, &fine_.bounds, fineBytes, 0);
  SetReader(1, &coarse_.bounds, coarseBytes, fineBytes);
}

void TwinReduceX::MakeRow(const uint8_t* in, uint8_t* slot) {
  uint8_t* fine = slot;
  uint8_t* coarse = slot + uint64_t{WidthOf(fine_.bounds)} * components_;
  uint32_t pixels = 0;
#if defined(__SSE2__)
  if (components_ == 3 && VectorLevelAllowed(VectorLevel::kSse)) {
    switch (shift_) {
      case 2: pixels = ReduceRgbTwinBlocks<2>(in, fine, coarse, fine_.whole, coarse_.whole); break;
      case 3: pixels = ReduceRgbTwinBlocks<3>(in, fine, coarse, fine_.whole, coarse_.whole); break;
      case 4: pixels = ReduceRgbTwinBlocks<4>(in, fine, coarse, fine_.whole, coarse_.whole); break;
      default: break;
    }
  }
#endif
  ReduceRowAcross(in, fine, fine_, components_, shift_, pixels >> shift_);
  ReduceRowAcross(in, coarse, coarse_, components_, shift_ + 1, pixels >> (shift_ + 1));
}

BitReduceXSource::BitReduceXSource(runtime::ArenaAllocator& arena, ImageRowSource* previous, int32_t shift,
                                   bool invertedDecode, bool rawSamples)
    : previous_(previous), shift_(shift), blocks_(previous->Bounds(), shift) {
  if ((uint64_t{WidthOf(previous->Bounds())} + 7) / 8 > previous->RowBytes()) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  rowBytes_ = ImageRowBytes(WidthOf(blocks_.bounds), 8);
  // Four bytes of slack: a whole input byte's reduced bytes are stored as
  // one word.
  row_ = AllocRowBuffer(arena, uint64_t{rowBytes_} + 4);
  const int style = UnpackStyleOf(invertedDecode, rawSamples);
  values_[0] = UnpackedSample(0, 1, style);
  values_[1] = UnpackedSample(1, 1, style);
  table_ = kBitReduceTables[style][shift < 3 ? shift - 1 : 2].data();
}

const uint8_t* BitReduceXSource::NextRow() {
  const uint8_t* in = previous_->NextRow();
  const uint32_t block = 1u << shift_;
  uint8_t* out = row_;
  uint32_t b = 0;
  if (block < 8) {
    const uint32_t perByte = 8 / block;
    const uint32_t fullBytes = blocks_.whole / perByte;
    for (uint32_t i = 0; i < fullBytes; ++i, out += perByte) std::memcpy(out, &table_[in[i]], 4);
    b = fullBytes * perByte;
  } else {
    const uint32_t bytesPerBlock = block / 8;
    for (; b < blocks_.whole; ++b) {
      const uint8_t* bytes = in + uint64_t{b} * bytesPerBlock;
      uint32_t sum = 0;
      for (uint32_t i = 0; i < bytesPerBlock; ++i) sum += table_[bytes[i]];
      *out++ = static_cast<uint8_t>(sum >> shift_);
    }
  }
  // Blocks of a last byte that is not whole, pixel by pixel.
  const auto pixel = [&](uint32_t x) -> uint32_t { return values_[(in[x >> 3] >> (7 - (x & 7))) & 1]; };
  for (; b < blocks_.whole; ++b) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < block; ++i) sum += pixel(b * block + i);
    *out++ = static_cast<uint8_t>(sum >> shift_);
  }
  if (blocks_.remainder > 0) {
    const uint32_t first = blocks_.whole * block;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < blocks_.remainder; ++i) sum += pixel(first + i);
    sum += (block - blocks_.remainder) * pixel(first + blocks_.remainder - 1);
    *out = static_cast<uint8_t>(sum >> shift_);
  }
  return row_;
}

BoxReduceYSource::BoxReduceYSource(runtime::ArenaAllocator& arena, ImageRowSource* previous, int32_t shift)
    : previous_(previous), shift_(shift) {
  CheckShift(shift);
  const IntRect& in = previous->Bounds();
  rowBytes_ = previous->RowBytes();
  nextInputRow_ = in.y0;
  bounds_ = in;
  ReduceRange(in.y0, in.y1, shift, bounds_.y0, bounds_.y1);
  sums_ = reinterpret_cast<uint16_t*>(AllocRowBuffer(arena, uint64_t{rowBytes_} * 2));
  row_ = AllocRowBuffer(arena, rowBytes_);
}

const uint8_t* BoxReduceYSource::NextRow() {
  const int32_t block = 1 << shift_;
  const int32_t end = previous_->Bounds().y1;
  if (block == 2 && nextInputRow_ < end) {
    // Pairs of rows, the common reduction: the floor of each pair's mean,
    // eight bytes at a time. A last row without a partner stands for both.
    std::memcpy(row_, previous_->NextRow(), rowBytes_);
    ++nextInputRow_;
    if (nextInputRow_ == end) return row_;
    const uint8_t* second = previous_->NextRow();
    ++nextInputRow_;
    uint32_t i = 0;
    for (; i + 8 <= rowBytes_; i += 8) {
      uint64_t a, b;
      std::memcpy(&a, row_ + i, 8);
      std::memcpy(&b, second + i, 8);
      const uint64_t mean = MeanOfBytes(a, b);
      std::memcpy(row_ + i, &mean, 8);
    }
    for (; i < rowBytes_; ++i) row_[i] = static_cast<uint8_t>((row_[i] + second[i]) >> 1);
    return row_;
  }
  const uint8_t* last = nullptr;
  int32_t read = 0;
  for (; read < block && nextInputRow_ < end; ++read, ++nextInputRow_) {
    last = previous_->NextRow();
    if (read == 0) {
      AddRowToSums<true>(sums_, last, rowBytes_);
    } else {
      AddRowToSums<false>(sums_, last, rowBytes_);
    }
  }
  if (last == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  if (read == block) {
    MeansOfSums(row_, sums_, shift_, rowBytes_);
    return row_;
  }
  // Fewer rows than a block were left: the last one counts for the rest.
  const uint32_t repeat = static_cast<uint32_t>(block - read);
  for (uint32_t i = 0; i < rowBytes_; ++i) {
    row_[i] = static_cast<uint8_t>((sums_[i] + repeat * last[i]) >> shift_);
  }
  return row_;
}

}  // namespace raster
