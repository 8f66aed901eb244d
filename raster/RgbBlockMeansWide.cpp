#include "raster/RgbBlockMeansWide.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "raster/VectorLevel.h"

namespace raster {

#if defined(__x86_64__)
namespace {

#define RGB_WIDE_VECTORS __attribute__((target("avx2")))

// Bytes a step reads: 32 pixels, the first 16 in the low half of each
// vector and the next 16 in the high half.
constexpr uint32_t kStepBytes = 96;
constexpr uint32_t kStepPixels = 32;
// Whole blocks a step leaves after it, at the least: the stores of a step
// write up to four bytes past its means, which the blocks after it then
// overwrite.
constexpr uint32_t kBlocksLeft = 2;

// For each channel and each third of 48 bytes (16 pixels), the shuffle
// that moves that channel's bytes in that third to their pixel's place
// and zeroes the rest.
struct SplitMasks {
  int8_t bytes[3][3][16];
};

constexpr SplitMasks MakeSplitMasks() {
  SplitMasks masks{};
  for (int32_t channel = 0; channel < 3; ++channel) {
    for (int32_t third = 0; third < 3; ++third) {
      for (int32_t pixel = 0; pixel < 16; ++pixel) {
        const int32_t at = 3 * pixel + channel - 16 * third;
        masks.bytes[channel][third][pixel] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -128);
      }
    }
  }
  return masks;
}

alignas(16) constexpr SplitMasks kSplit = MakeSplitMasks();
// Bytes r0..r3 g0..g3 b0..b3 put back in pixel order.
alignas(16) constexpr int8_t kInterleave[16] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -128, -128, -128, -128};

struct WideMasks {
  __m256i split[3][3];
  __m256i interleave;
};

RGB_WIDE_VECTORS inline __m256i BothHalves(const int8_t* mask) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mask)));
}

RGB_WIDE_VECTORS inline WideMasks LoadMasks() {
  WideMasks masks;
  for (int32_t channel = 0; channel < 3; ++channel) {
    for (int32_t third = 0; third < 3; ++third) masks.split[channel][third] = BothHalves(kSplit.bytes[channel][third]);
  }
  masks.interleave = BothHalves(kInterleave);
  return masks;
}

// Third `third` of the first 48 bytes in the low half, of the next 48 in
// the high half.
RGB_WIDE_VECTORS inline __m256i Thirds(const uint8_t* in, int32_t third) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * third));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48 + 16 * third));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Each channel's sums over the eight blocks of four pixels of a step, in
// 32-bit lanes: blocks 0 to 3 in the low half, 4 to 7 in the high half.
RGB_WIDE_VECTORS inline void SumQuads(const uint8_t* in, const WideMasks& masks, __m256i sums[3]) {
  const __m256i thirds[3] = {Thirds(in, 0), Thirds(in, 1), Thirds(in, 2)};
  const __m256i ones8 = _mm256_set1_epi8(1);
  const __m256i ones16 = _mm256_set1_epi16(1);
  for (int32_t channel = 0; channel < 3; ++channel) {
    const __m256i samples = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(thirds[0], masks.split[channel][0]),
                        _mm256_shuffle_epi8(thirds[1], masks.split[channel][1])),
        _mm256_shuffle_epi8(thirds[2], masks.split[channel][2]));
    sums[channel] = _mm256_madd_epi16(_mm256_maddubs_epi16(samples, ones8), ones16);
  }
}

// The sums of blocks of 2^Shift pixels from those of four: four blocks a
// half for a shift of 2, two for 3, one for 4; for 5, the one block of the
// step in the low half.
template <int32_t Shift>
RGB_WIDE_VECTORS inline __m256i AtShift(__m256i quads) {
  static_assert(Shift >= 2 && Shift <= 5);
  if constexpr (Shift == 2) {
    return quads;
  } else {
    const __m256i eights = _mm256_hadd_epi32(quads, quads);
    if constexpr (Shift == 3) return eights;
    const __m256i sixteens = _mm256_hadd_epi32(eights, eights);
    if constexpr (Shift == 4) return sixteens;
    return _mm256_add_epi32(sixteens, _mm256_permute2x128_si256(sixteens, sixteens, 1));
  }
}

// The blocks of one step of 2^Shift pixels each.
template <int32_t Shift>
constexpr uint32_t kBlocksPerStep = kStepPixels >> Shift;

// The means of a step's blocks, stored in pixel order: each half's pixels
// (four, two or one) after the other's.
template <int32_t Shift>
RGB_WIDE_VECTORS inline void StoreMeans(const __m256i sums[3], const WideMasks& masks, uint8_t* out) {
  const __m256i rg = _mm256_packs_epi32(_mm256_srli_epi32(sums[0], Shift), _mm256_srli_epi32(sums[1], Shift));
  const __m256i b = _mm256_packs_epi32(_mm256_srli_epi32(sums[2], Shift), _mm256_setzero_si256());
  const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(rg, b), masks.interleave);
  const __m128i low = _mm256_castsi256_si128(bytes);
  const __m128i high = _mm256_extracti128_si256(bytes, 1);
  if constexpr (Shift == 2) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), high);
  } else if constexpr (Shift == 3) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), high);
  } else {
    const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(low));
    std::memcpy(out, &first, 4);
    if constexpr (Shift == 4) {
      const uint32_t second = static_cast<uint32_t>(_mm_cvtsi128_si32(high));
      std::memcpy(out + 3, &second, 4);
    }
  }
}

template <int32_t Shift>
RGB_WIDE_VECTORS uint32_t ReduceSteps(const uint8_t* in, uint8_t* out, uint32_t blocks) {
  const WideMasks masks = LoadMasks();
  constexpr uint32_t kBlocks = kBlocksPerStep<Shift>;
  uint32_t done = 0;
  for (; done + kBlocks + kBlocksLeft <= blocks; done += kBlocks, in += kStepBytes, out += 3 * kBlocks) {
    __m256i sums[3];
    SumQuads(in, masks, sums);
    const __m256i level[3] = {AtShift<Shift>(sums[0]), AtShift<Shift>(sums[1]), AtShift<Shift>(sums[2])};
    StoreMeans<Shift>(level, masks, out);
  }
  return done;
}

template <int32_t Shift>
RGB_WIDE_VECTORS uint32_t ReduceTwinSteps(const uint8_t* in, uint8_t* fine, uint8_t* coarse, uint32_t fineBlocks,
                                          uint32_t coarseBlocks) {
  const WideMasks masks = LoadMasks();
  constexpr uint32_t kFine = kBlocksPerStep<Shift>;
  constexpr uint32_t kCoarse = kBlocksPerStep<Shift + 1>;
  uint32_t steps = 0;
  for (; (steps + 1) * kFine + kBlocksLeft <= fineBlocks && (steps + 1) * kCoarse + kBlocksLeft <= coarseBlocks;
       ++steps, in += kStepBytes, fine += 3 * kFine, coarse += 3 * kCoarse) {
    __m256i sums[3];
    SumQuads(in, masks, sums);
    const __m256i level[3] = {AtShift<Shift>(sums[0]), AtShift<Shift>(sums[1]), AtShift<Shift>(sums[2])};
    StoreMeans<Shift>(level, masks, fine);
    const __m256i next[3] = {AtShift<Shift + 1>(sums[0]), AtShift<Shift + 1>(sums[1]),
                             AtShift<Shift + 1>(sums[2])};
    StoreMeans<Shift + 1>(next, masks, coarse);
  }
  return steps * kStepPixels;
}

// Blocks of four pixels with 512-bit byte permutes, where the processor
// has them: a step's 96 bytes (32 pixels, eight blocks) are permuted so
// that each four-byte lane holds one channel of one block, the even
// blocks in one vector and the odd in another, and summed by multiply-add
// as above. A block of eight is an even block and the odd one after it,
// so the coarser sums of a twin are the two vectors added.
#define RGB_PERMUTES __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// Lane 3j + c of the even vector: channel c of block 2j; of the odd one,
// of block 2j + 1. Lanes 12 to 15 are never read.
struct QuadPermutes {
  int8_t even[64];
  int8_t odd[64];
  // A step's means in pixel order from the even means (bytes 0 to 11) and
  // the odd ones (bytes 16 to 27).
  int8_t interleave[32];
};

constexpr QuadPermutes MakeQuadPermutes() {
  QuadPermutes permutes{};
  for (int32_t lane = 0; lane < 16; ++lane) {
    const int32_t block = lane < 12 ? 2 * (lane / 3) : 0;
    const int32_t channel = lane % 3;
    for (int32_t pixel = 0; pixel < 4; ++pixel) {
      permutes.even[4 * lane + pixel] = static_cast<int8_t>(3 * (4 * block + pixel) + channel);
      permutes.odd[4 * lane + pixel] = static_cast<int8_t>(3 * (4 * (block + 1) + pixel) + channel);
    }
  }
  for (int32_t at = 0; at < 32; ++at) {
    const int32_t block = at / 3 < 8 ? at / 3 : 0;
    permutes.interleave[at] = static_cast<int8_t>((block % 2 == 0 ? 0 : 16) + 3 * (block / 2) + at % 3);
  }
  return permutes;
}

alignas(64) constexpr QuadPermutes kQuadPermutes = MakeQuadPermutes();
constexpr __mmask32 kStepMeanBytes = (__mmask32{1} << 24) - 1;

// One channel of one block of four a lane, summed: `permute` picks the
// bytes of each lane from the step's two vectors.
RGB_PERMUTES inline __m512i QuadSums(__m512i first, __m512i second, const int8_t* permute) {
  const __m512i samples = _mm512_permutex2var_epi8(first, _mm512_load_si512(permute), second);
  return _mm512_madd_epi16(_mm512_maddubs_epi16(samples, _mm512_set1_epi8(1)), _mm512_set1_epi16(1));
}

// The sums of a step's even and odd blocks of four, 32 bits a lane.
RGB_PERMUTES inline void SumEvenOddQuads(const uint8_t* in, __m512i& even, __m512i& odd) {
  const __m512i first = _mm512_loadu_si512(in);
  // The step's last 32 bytes; the load stops there.
  const __m512i second = _mm512_maskz_loadu_epi8(~__mmask64{0} >> 32, in + 64);
  even = QuadSums(first, second, kQuadPermutes.even);
  odd = QuadSums(first, second, kQuadPermutes.odd);
}

// Means of 2^Shift-pixel sums, one byte a lane, in lane order. (The
// zero-masked forms with every lane kept: the plain ones start from an
// undefined vector, which the compiler takes for an uninitialised read.)
constexpr __mmask16 kEveryLane = 0xFFFF;

template <int32_t Shift>
RGB_PERMUTES inline __m128i MeanBytes(__m512i sums) {
  return _mm512_maskz_cvtepi32_epi8(kEveryLane, _mm512_maskz_srli_epi32(kEveryLane, sums, Shift));
}

// The eight means of blocks of four, stored in pixel order.
RGB_PERMUTES inline void StoreQuadMeans(__m512i even, __m512i odd, uint8_t* out) {
  const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(MeanBytes<2>(even)), MeanBytes<2>(odd), 1);
  const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(kQuadPermutes.interleave));
  const __m256i bytes = _mm256_maskz_permutexvar_epi8(~__mmask32{0}, order, both);
  _mm256_mask_storeu_epi8(out, kStepMeanBytes, bytes);
}

RGB_PERMUTES uint32_t ReduceQuadSteps(const uint8_t* in, uint8_t* out, uint32_t blocks) {
  constexpr uint32_t kBlocks = kBlocksPerStep<2>;
  uint32_t done = 0;
  for (; done + kBlocks + kBlocksLeft <= blocks; done += kBlocks, in += kStepBytes, out += 3 * kBlocks) {
    __m512i even, odd;
    SumEvenOddQuads(in, even, odd);
    StoreQuadMeans(even, odd, out);
  }
  return done;
}

RGB_PERMUTES uint32_t ReduceQuadTwinSteps(const uint8_t* in, uint8_t* fine, uint8_t* coarse, uint32_t fineBlocks,
                                          uint32_t coarseBlocks) {
  constexpr uint32_t kFine = kBlocksPerStep<2>;
  constexpr uint32_t kCoarse = kBlocksPerStep<3>;
  uint32_t steps = 0;
  for (; (steps + 1) * kFine + kBlocksLeft <= fineBlocks && (steps + 1) * kCoarse + kBlocksLeft <= coarseBlocks;
       ++steps, in += kStepBytes, fine += 3 * kFine, coarse += 3 * kCoarse) {
    __m512i even, odd;
    SumEvenOddQuads(in, even, odd);
    StoreQuadMeans(even, odd, fine);
    _mm_mask_storeu_epi8(coarse, (__mmask16{1} << 12) - 1, MeanBytes<3>(_mm512_add_epi32(even, odd)));
  }
  return steps * kStepPixels;
}

// Pairs of pixels the same way: each 16-bit lane of a permuted vector
// holds one channel of a pair, in the order of the means, so that the
// sums shifted down and narrowed to bytes are the step's 48 means as they
// are stored.
struct PairPermutes {
  int8_t first[64];
  int8_t second[64];
};

constexpr PairPermutes MakePairPermutes() {
  PairPermutes permutes{};
  for (int32_t mean = 0; mean < 48; ++mean) {
    const int32_t at = 6 * (mean / 3) + mean % 3;
    int8_t* lane = mean < 32 ? permutes.first + 2 * mean : permutes.second + 2 * (mean - 32);
    lane[0] = static_cast<int8_t>(at);
    lane[1] = static_cast<int8_t>(at + 3);
  }
  return permutes;
}

alignas(64) constexpr PairPermutes kPairPermutes = MakePairPermutes();

// Sums of pairs shifted down, narrowed to bytes.
RGB_PERMUTES inline __m256i PairMeans(__m512i first, __m512i second, const int8_t* permute) {
  const __m512i samples = _mm512_permutex2var_epi8(first, _mm512_load_si512(permute), second);
  const __m512i sums = _mm512_maddubs_epi16(samples, _mm512_set1_epi8(1));
  return _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, _mm512_srli_epi16(sums, 1));
}

RGB_PERMUTES uint32_t ReducePairSteps(const uint8_t* in, uint8_t* out, uint32_t blocks) {
  constexpr uint32_t kBlocks = kStepPixels / 2;
  uint32_t done = 0;
  for (; done + kBlocks + kBlocksLeft <= blocks; done += kBlocks, in += kStepBytes, out += 3 * kBlocks) {
    const __m512i first = _mm512_loadu_si512(in);
    // The step's last 32 bytes; the load stops there.
    const __m512i second = _mm512_maskz_loadu_epi8(~__mmask64{0} >> 32, in + 64);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), PairMeans(first, second, kPairPermutes.first));
    _mm256_mask_storeu_epi8(out + 32, 0xFFFF, PairMeans(first, second, kPairPermutes.second));
  }
  return done;
}

bool MayUseWideVectors() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && VectorLevelAllowed(VectorLevel::kAvx2);
}

bool MayUseBytePermutes() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
  return has && VectorLevelAllowed(VectorLevel::kAvx512);
}

}  // namespace

uint32_t ReduceRgbBlocksWide(const uint8_t* in, uint8_t* out, uint32_t blocks, int32_t shift) {
  if (shift == 1) return MayUseBytePermutes() ? ReducePairSteps(in, out, blocks) : 0;
  if (shift == 2 && MayUseBytePermutes()) return ReduceQuadSteps(in, out, blocks);
  if (!MayUseWideVectors()) return 0;
  switch (shift) {
    case 2: return ReduceSteps<2>(in, out, blocks);
    case 3: return ReduceSteps<3>(in, out, blocks);
    case 4: return ReduceSteps<4>(in, out, blocks);
    case 5: return ReduceSteps<5>(in, out, blocks);
    default: return 0;
  }
}

uint32_t ReduceRgbTwinBlocksWide(const uint8_t* in, uint8_t* fine, uint8_t* coarse, uint32_t fineBlocks,
                                 uint32_t coarseBlocks, int32_t shift) {
  if (shift == 2 && MayUseBytePermutes()) return ReduceQuadTwinSteps(in, fine, coarse, fineBlocks, coarseBlocks);
  if (!MayUseWideVectors()) return 0;
  switch (shift) {
    case 2: return ReduceTwinSteps<2>(in, fine, coarse, fineBlocks, coarseBlocks);
    case 3: return ReduceTwinSteps<3>(in, fine, coarse, fineBlocks, coarseBlocks);
    case 4: return ReduceTwinSteps<4>(in, fine, coarse, fineBlocks, coarseBlocks);
    default: return 0;
  }
}

#else

uint32_t ReduceRgbBlocksWide(const uint8_t*, uint8_t*, uint32_t, int32_t) { return 0; }

uint32_t ReduceRgbTwinBlocksWide(const uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t, int32_t) { return 0; }

#endif

}  // namespace raster
