#include "color/SampledSpanKernels.h"

#include <algorithm>
#include <cstddef>

namespace color {
namespace {

using runtime::Fixed;

// floor(d x weight) for |d| <= 2^17 and a weight of 16 fractional bits in
// [0, 1): the product is exact in a double, and so is that plus a bias of
// 2^20, which makes it positive, so the conversion's truncation floors it.
// Doubles let the compiler run two or four outputs at once where 64-bit
// integer products would be pieced together.
[[gnu::always_inline]] inline int32_t FloorProduct(Fixed d, double weight) {
  constexpr int32_t kBias = 1 << 20;
  return static_cast<int32_t>(d * weight + kBias) - kBias;
}

// Always inlined, so that each caller below compiles it for its own
// vectors. The points are worked an output at a time into planes, where
// the compiler runs several points in one vector, and then interleaved.
template <uint32_t kOutputs>
[[gnu::always_inline]] inline void Interpolate(const BilinearCell& cell, uint32_t outputs, const Fixed* first,
                                               const Fixed* second, uint32_t count, Fixed* values) {
  // Rasterisers run on cooperative threads with small stacks: the planes
  // take at most half a kilobyte.
  constexpr uint32_t kPiece = 16;
  const size_t n = kOutputs != 0 ? kOutputs : outputs;
  double weights0[kPiece], weights1[kPiece];
  Fixed planes[BilinearCell::kMaxOutputs][kPiece];
  for (uint32_t start = 0; start < count; start += kPiece) {
    const size_t piece = count - start < kPiece ? count - start : kPiece;
    for (size_t p = 0; p < piece; ++p) {
      weights0[p] = (first[start + p] & 0xFFFF) * (1.0 / 65536);
      weights1[p] = (second[start + p] & 0xFFFF) * (1.0 / 65536);
    }
    for (size_t j = 0; j < n; ++j) {
      const Fixed nearLow = cell.nearLow[j], nearStep = cell.nearStep[j];
      const Fixed farLow = cell.farLow[j], farStep = cell.farStep[j];
      const Fixed low = cell.low[j], high = cell.high[j];
      Fixed* plane = planes[j];
      for (size_t p = 0; p < piece; ++p) {
        const Fixed a = nearLow + FloorProduct(nearStep, weights0[p]);
        const Fixed b = farLow + FloorProduct(farStep, weights0[p]);
        const Fixed y = a + FloorProduct(b - a, weights1[p]);
        plane[p] = y < low ? low : (y > high ? high : y);
      }
    }
    Fixed* out = values + start * n;
    for (size_t p = 0; p < piece; ++p, out += n) {
      for (size_t j = 0; j < n; ++j) out[j] = planes[j][p];
    }
  }
}

#if defined(__x86_64__)
#define SAMPLED_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define SAMPLED_WIDE_VECTORS
#endif

SAMPLED_WIDE_VECTORS void InterpolateFour(const BilinearCell& cell, const Fixed* first, const Fixed* second,
                                           uint32_t count, Fixed* values) {
  Interpolate<4>(cell, 4, first, second, count, values);
}

SAMPLED_WIDE_VECTORS void InterpolateThree(const BilinearCell& cell, const Fixed* first, const Fixed* second,
                                            uint32_t count, Fixed* values) {
  Interpolate<3>(cell, 3, first, second, count, values);
}

}  // namespace

SAMPLED_WIDE_VECTORS void EncodeScaledSpan(const Fixed* inputs, uint32_t stride, uint32_t count, Fixed d0, Fixed d1,
                                            Fixed e0, double scale, Fixed top, Fixed* positions) {
  const double first = d0, low = 0, high = top, start = e0;
  // Indices in size_t: an unsigned 32-bit index may wrap, which would keep
  // the compiler from reading several inputs at once.
  for (size_t p = 0; p < count; ++p) {
    const Fixed input = inputs[p * stride];
    const Fixed x = input < d0 ? d0 : (input > d1 ? d1 : input);
    const double e = start + (x - first) * scale;
    positions[p] = static_cast<Fixed>(std::min(std::max(e, low), high));
  }
}

void InterpolateCellSpan(const BilinearCell& cell, uint32_t outputs, const Fixed* first, const Fixed* second,
                         uint32_t count, Fixed* values) {
  switch (outputs) {
    case 1:
      Interpolate<1>(cell, 1, first, second, count, values);
      return;
    case 3:
      InterpolateThree(cell, first, second, count, values);
      return;
    case 4:
      InterpolateFour(cell, first, second, count, values);
      return;
    default:
      Interpolate<0>(cell, outputs < BilinearCell::kMaxOutputs ? outputs : BilinearCell::kMaxOutputs, first,
                     second, count, values);
      return;
  }
}

}  // namespace color
