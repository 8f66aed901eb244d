/*
 * Adds rows of bytes into 16-bit column sums and turns the sums back into bytes by a right shift,
 * 64 samples a step with AVX-512 vectors when the processor has them and the allowed vector level
 * permits it. Both entry points do whole steps only and return how many samples they covered, so
 * the caller finishes the rest; they return 0 when the wide vectors can't be used and on other
 * architectures.
 */
#include "raster/ColumnSumsWide.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "raster/VectorLevel.h"

namespace raster {

#if defined(__x86_64__)
namespace {

#define COLUMN_SUMS_WIDE __attribute__((target("avx512f,avx512bw")))

constexpr uint32_t kStep = 64;
constexpr __mmask32 kEveryLane = ~__mmask32{0};

// Each step widens two 32-byte halves of the row to 16-bit lanes; a block's first row overwrites
// the sums, so they need no clearing beforehand. With n = 150, two steps run and 128 is returned.
// A lane holds at most 257 rows of 255 before it wraps.
COLUMN_SUMS_WIDE uint32_t AddSteps(uint16_t* sums, const uint8_t* row, uint32_t n, bool firstRow) {
  uint32_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    const __m512i low = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i)));
    const __m512i high = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i + 32)));
    if (firstRow) {
      _mm512_storeu_si512(sums + i, low);
      _mm512_storeu_si512(sums + i + 32, high);
    } else {
      _mm512_storeu_si512(sums + i, _mm512_add_epi16(_mm512_loadu_si512(sums + i), low));
      _mm512_storeu_si512(sums + i + 32, _mm512_add_epi16(_mm512_loadu_si512(sums + i + 32), high));
    }
  }
  return i;
}

// Every sum is shifted right logically by the same `shift`: a block of 8 rows summing 2040 with
// shift 3 gives 255.
COLUMN_SUMS_WIDE uint32_t MeansSteps(uint8_t* out, const uint16_t* sums, int32_t shift, uint32_t n) {
  const __m128i count = _mm_cvtsi32_si128(shift);
  uint32_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    // Each mean is below 256, so taking a sum's low byte keeps it whole.
    // (The zero-masked form with every lane kept: the plain one starts from
    // an undefined vector, which the compiler takes for an uninitialised
    // read.)
    const __m256i low = _mm512_maskz_cvtepi16_epi8(kEveryLane, _mm512_srl_epi16(_mm512_loadu_si512(sums + i), count));
    const __m256i high =
        _mm512_maskz_cvtepi16_epi8(kEveryLane, _mm512_srl_epi16(_mm512_loadu_si512(sums + i + 32), count));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), high);
  }
  return i;
}

bool MayUseWideVectors() {
  // The processor query runs once and is cached, while the vector-level check is made on every
  // call.
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has && VectorLevelAllowed(VectorLevel::kAvx512);
}

}  // namespace

uint32_t AddRowToSumsWide(uint16_t* sums, const uint8_t* row, uint32_t n, bool firstRow) {
  return MayUseWideVectors() ? AddSteps(sums, row, n, firstRow) : 0;
}

uint32_t MeansOfSumsWide(uint8_t* out, const uint16_t* sums, int32_t shift, uint32_t n) {
  return MayUseWideVectors() ? MeansSteps(out, sums, shift, n) : 0;
}

#else

uint32_t AddRowToSumsWide(uint16_t*, const uint8_t*, uint32_t, bool) { return 0; }

uint32_t MeansOfSumsWide(uint8_t*, const uint16_t*, int32_t, uint32_t) { return 0; }

#endif

}  // namespace raster
