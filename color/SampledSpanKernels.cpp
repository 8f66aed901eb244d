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

// The same floor(d x w / 65536) in 32-bit integers, for |d| <= 2^17 and
// w in [0, 65536): d's whole part times w is exact, and its fraction times
// w stays below 2^32. Twice the points of a vector of doubles, and no
// conversions.
[[gnu::always_inline]] inline int32_t FloorProductWhole(Fixed d, Fixed w) {
  const uint32_t fraction = static_cast<uint32_t>(d & 0xFFFF) * static_cast<uint32_t>(w);
  return (d >> 16) * w + static_cast<int32_t>(fraction >> 16);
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

// Whether every one of the first n Ranges holds [0, 1].
inline bool HoldsUnit(const BilinearCell& cell, uint32_t n) {
  for (uint32_t j = 0; j < n; ++j)
    if (cell.low[j] > 0 || cell.high[j] < runtime::kFixedOne) return false;
  return true;
}

// QuantiseCellRow in blocks of whole pixels, each a fixed number of
// values with the Range laid out beside them, which the compiler works a
// vector at a time; kOutputs is `outputs` when it is not 0. Values lie
// between samples, within [0, 1.0]: without kClips (every Range holds
// [0, 1]) neither the Range nor the quantising clips them.
template <uint32_t kOutputs, bool kClips>
[[gnu::always_inline]] inline void QuantiseBlocks(const BilinearCell& cell, uint32_t outputs, Fixed second,
                                               const Fixed* nears, const Fixed* steps, uint32_t count,
                                               uint8_t* bytes) {
  constexpr size_t kBlockPixels = 8;
  const size_t n = kOutputs != 0 ? kOutputs : outputs;
  const size_t block = kBlockPixels * n;
  Fixed lows[kBlockPixels * BilinearCell::kMaxOutputs], highs[kBlockPixels * BilinearCell::kMaxOutputs];
  for (size_t p = 0; p < kBlockPixels; ++p) {
    for (size_t j = 0; j < n; ++j) {
      lows[p * n + j] = cell.low[j];
      highs[p * n + j] = cell.high[j];
    }
  }
  const Fixed weight = second & 0xFFFF;
  const size_t total = count * n;
  size_t start = 0;
  auto value = [&](size_t k) {
    const Fixed y = nears[start + k] + FloorProductWhole(steps[start + k], weight);
    int32_t v = y;
    if constexpr (kClips) {
      const Fixed clipped = y < lows[k] ? lows[k] : (y > highs[k] ? highs[k] : y);
      // ClampedFixedToByte as a minimum, a maximum and a subtraction.
      v = std::min(std::max(clipped, 0), runtime::kFixedOne);
    }
    bytes[start + k] = static_cast<uint8_t>((v - (v >= 0x8000 ? 1 : 0)) >> 8);
  };
  for (; start + block <= total; start += block) {
    for (size_t k = 0; k < block; ++k) value(k);
  }
  for (size_t k = 0; start + k < total; ++k) value(k);
}

template <uint32_t kOutputs>
[[gnu::always_inline]] inline void QuantiseRow(const BilinearCell& cell, uint32_t outputs, Fixed second,
                                               const Fixed* nears, const Fixed* steps, uint32_t count,
                                               uint8_t* bytes) {
  if (HoldsUnit(cell, kOutputs != 0 ? kOutputs : outputs)) {
    QuantiseBlocks<kOutputs, false>(cell, outputs, second, nears, steps, count, bytes);
  } else {
    QuantiseBlocks<kOutputs, true>(cell, outputs, second, nears, steps, count, bytes);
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

SAMPLED_WIDE_VECTORS void QuantiseFourRow(const BilinearCell& cell, Fixed second, const Fixed* nears,
                                           const Fixed* steps, uint32_t count, uint8_t* bytes) {
  QuantiseRow<4>(cell, 4, second, nears, steps, count, bytes);
}

SAMPLED_WIDE_VECTORS void QuantiseThreeRow(const BilinearCell& cell, Fixed second, const Fixed* nears,
                                            const Fixed* steps, uint32_t count, uint8_t* bytes) {
  QuantiseRow<3>(cell, 3, second, nears, steps, count, bytes);
}

SAMPLED_WIDE_VECTORS void QuantiseAnyRow(const BilinearCell& cell, uint32_t outputs, Fixed second,
                                          const Fixed* nears, const Fixed* steps, uint32_t count, uint8_t* bytes) {
  QuantiseRow<0>(cell, outputs < BilinearCell::kMaxOutputs ? outputs : BilinearCell::kMaxOutputs, second, nears,
                 steps, count, bytes);
}

}  // namespace

SAMPLED_WIDE_VECTORS void CellEdgeSpan(const BilinearCell& cell, uint32_t outputs, const Fixed* first,
                                        uint32_t count, Fixed* nears, Fixed* steps) {
  const size_t n = outputs < BilinearCell::kMaxOutputs ? outputs : BilinearCell::kMaxOutputs;
  for (size_t p = 0; p < count; ++p) {
    const Fixed weight = first[p] & 0xFFFF;
    for (size_t j = 0; j < n; ++j) {
      const Fixed a = cell.nearLow[j] + FloorProductWhole(cell.nearStep[j], weight);
      const Fixed b = cell.farLow[j] + FloorProductWhole(cell.farStep[j], weight);
      nears[p * n + j] = a;
      steps[p * n + j] = b - a;
    }
  }
}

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

void QuantiseCellRow(const BilinearCell& cell, uint32_t outputs, Fixed second, const Fixed* nears,
                     const Fixed* steps, uint32_t count, uint8_t* bytes) {
  switch (outputs) {
    case 3:
      QuantiseThreeRow(cell, second, nears, steps, count, bytes);
      return;
    case 4:
      QuantiseFourRow(cell, second, nears, steps, count, bytes);
      return;
    default:
      QuantiseAnyRow(cell, outputs, second, nears, steps, count, bytes);
      return;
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
