#include "raster/PlanarRowSplit.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "raster/VectorLevel.h"

namespace raster {
namespace {

void SplitScalar(const uint8_t* row, uint8_t* destination, int64_t channelStep, int64_t width, int64_t channels) {
  for (int64_t c = 0; c < channels; ++c) {
    uint8_t* plane = destination + c * channelStep;
    const uint8_t* sample = row + c;
    for (int64_t k = 0; k < width; ++k, sample += channels) plane[k] = *sample;
  }
}

// A pixel at a time, the row read once and each pixel's stores unrolled.
template <int64_t N>
void SplitScalarOf(const uint8_t* row, uint8_t* destination, int64_t channelStep, int64_t width) {
  for (int64_t k = 0; k < width; ++k, row += N) {
#pragma GCC unroll 4
    for (int64_t c = 0; c < N; ++c) destination[c * channelStep + k] = row[c];
  }
}

#if defined(__x86_64__)
#define SPLIT_SHUFFLES __attribute__((target("ssse3")))

// Sixteen pixels of N bytes are N vectors. For each channel and vector,
// the shuffle that moves that channel's bytes in the vector to their
// pixel's place and zeroes the rest; a plane's sixteen bytes are the N
// shuffled vectors or-ed together.
template <int64_t N>
struct PlaneShuffles {
  int8_t bytes[N][N][16];
};

template <int64_t N>
constexpr PlaneShuffles<N> MakePlaneShuffles() {
  PlaneShuffles<N> shuffles{};
  for (int64_t channel = 0; channel < N; ++channel) {
    for (int64_t part = 0; part < N; ++part) {
      for (int64_t pixel = 0; pixel < 16; ++pixel) {
        const int64_t at = N * pixel + channel - 16 * part;
        shuffles.bytes[channel][part][pixel] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -128);
      }
    }
  }
  return shuffles;
}

template <int64_t N>
alignas(16) constexpr PlaneShuffles<N> kPlaneShuffles = MakePlaneShuffles<N>();

// The whole steps of sixteen pixels; returns the pixels done.
template <int64_t N>
SPLIT_SHUFFLES int64_t SplitSteps(const uint8_t* row, uint8_t* destination, int64_t channelStep, int64_t width) {
  const PlaneShuffles<N>& shuffles = kPlaneShuffles<N>;
  int64_t k = 0;
  for (; k + 16 <= width; k += 16, row += 16 * N) {
    __m128i parts[N];
    for (int64_t part = 0; part < N; ++part) {
      parts[part] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * part));
    }
    for (int64_t channel = 0; channel < N; ++channel) {
      __m128i plane = _mm_setzero_si128();
      for (int64_t part = 0; part < N; ++part) {
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffles.bytes[channel][part]));
        plane = _mm_or_si128(plane, _mm_shuffle_epi8(parts[part], mask));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + channel * channelStep + k), plane);
    }
  }
  return k;
}

bool MayUseShuffles() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has && VectorLevelAllowed(VectorLevel::kSse);
}
#endif

template <int64_t N>
void SplitOf(const uint8_t* row, uint8_t* destination, int64_t channelStep, int64_t width) {
  int64_t done = 0;
#if defined(__x86_64__)
  if (MayUseShuffles()) done = SplitSteps<N>(row, destination, channelStep, width);
#endif
  SplitScalarOf<N>(row + done * N, destination + done, channelStep, width - done);
}

}  // namespace

void SplitRowIntoPlanes(const uint8_t* row, uint8_t* destination, int64_t channelStep, int64_t width,
                        int64_t channels) {
  // An empty row may come with no storage at all.
  if (width <= 0) return;
  switch (channels) {
    case 3: SplitOf<3>(row, destination, channelStep, width); break;
    case 4: SplitOf<4>(row, destination, channelStep, width); break;
    default: SplitScalar(row, destination, channelStep, width, channels); break;
  }
}

}  // namespace raster
