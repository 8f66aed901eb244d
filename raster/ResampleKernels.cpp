/*
 * Implements the 8-bit resampling row kernels: box means over f × f blocks, separable weighted
 * sums unrolled for 2 to 8 taps, a general separable sum that follows a table row stride, the
 * chooser that maps resampler settings to one of these, and the builder of the weight table.
 * BuildSampleWeights fills phase rows of 1/2048 weights. The separable kernels then look up those
 * rows for each output through its tap's phaseX and phaseY. The products of the two axes carry 22
 * fraction bits, and ClampSample rounds them and clamps them to a byte.
 */
#include "raster/ResampleKernels.h"

#include <algorithm>
#include <cstring>

namespace raster {
namespace {

// Weighted sums carry 11 fraction bits per axis: 22 in all.
constexpr int kSampleWeightBits = 22;
// Half of 2^22, added so the shift rounds to nearest: an accumulator of (100 << 22) + 2^21 gives
// 101, one below that gives 100.
constexpr int64_t kSampleRounding = int64_t{1} << (kSampleWeightBits - 1);

inline uint8_t ClampSample(int64_t acc) {
  const int64_t value = (acc + kSampleRounding) >> kSampleWeightBits;
  // Negative-lobe weights can push the sum below 0 or above 255, so the value is clamped rather
  // than wrapped.
  return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// The box mean of one f × f block, unrolled for each small size.
template <int F>
void BoxReduceFixed(uint32_t count, const uint8_t* source, int32_t stride, const ResampleTap* taps, uint8_t* out) {
  constexpr uint32_t kArea = F * F;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* block = source + taps[i].offset;
    // Starting at half the area makes the division round halves up: for F 2 with samples 1, 1, 1,
    // 2 the sum is 5 + 2 = 7, and 7 >> 2 is 1.
    uint32_t sum = kArea / 2;
    for (int r = 0; r < F; ++r) {
      const uint8_t* row = block + static_cast<int64_t>(r) * stride;
      for (int c = 0; c < F; ++c) sum += row[c];
    }
    if constexpr (F == 2) {
      out[i] = static_cast<uint8_t>(sum >> 2);
    } else {
      out[i] = static_cast<uint8_t>(sum / kArea);
    }
  }
}

void BoxReduceAnySize(uint32_t count, const uint8_t* source, int32_t stride, const ResampleTap* taps, uint32_t f,
                      uint8_t* out) {
  // The 64-bit area and sum keep a large f from overflowing; in 32 bits, f of 65536 already wraps
  // f × f to zero.
  const uint64_t area = uint64_t{f} * f;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* block = source + taps[i].offset;
    uint64_t sum = area / 2;
    for (uint32_t r = 0; r < f; ++r) {
      const uint8_t* row = block + static_cast<int64_t>(r) * stride;
      uint32_t c = 0;
      // Ten samples per step, with the remainder of the row added one at a time below.
      for (; c + 10 <= f; c += 10) {
        sum += row[c] + row[c + 1] + row[c + 2] + row[c + 3] + row[c + 4] + row[c + 5] + row[c + 6] + row[c + 7] +
               row[c + 8] + row[c + 9];
      }
      for (; c < f; ++c) sum += row[c];
    }
    out[i] = static_cast<uint8_t>(sum / area);
  }
}

}  // namespace

void BoxReduceSamples(uint32_t count, const uint8_t* source, int32_t stride, const ResampleTap* taps,
                      const SampleKernelParameters& parameters, uint8_t* out) {
  switch (parameters.taps) {
    case 1:
      // With one tap, each output is the single source sample at its offset.
      for (uint32_t i = 0; i < count; ++i) out[i] = source[taps[i].offset];
      return;
    case 2: return BoxReduceFixed<2>(count, source, stride, taps, out);
    case 3: return BoxReduceFixed<3>(count, source, stride, taps, out);
    case 4: return BoxReduceFixed<4>(count, source, stride, taps, out);
    case 5: return BoxReduceFixed<5>(count, source, stride, taps, out);
    case 6: return BoxReduceFixed<6>(count, source, stride, taps, out);
    case 7: return BoxReduceFixed<7>(count, source, stride, taps, out);
    case 8: return BoxReduceFixed<8>(count, source, stride, taps, out);
    case 9: return BoxReduceFixed<9>(count, source, stride, taps, out);
    case 10: return BoxReduceFixed<10>(count, source, stride, taps, out);
    default:
      if (parameters.taps < 1) {
        std::memset(out, 0, count);
        return;
      }
      return BoxReduceAnySize(count, source, stride, taps, static_cast<uint32_t>(parameters.taps), out);
  }
}

// The separable sum with the tap count fixed, so the compiler unrolls both
// inner loops.
template <int N>
void SeparableKernelFixed(uint32_t count, const uint8_t* source, int32_t stride, const ResampleTap* taps,
                    const SampleKernelParameters& parameters, uint8_t* out) {
  const int16_t* table = parameters.weights;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* block = source + taps[i].offset;
    // The fixed kernels take rows as packed N weights apart and ignore weightStride, so their
    // table must have no padding.
    const int16_t* wx = table + static_cast<int32_t>(taps[i].phaseX) * N;
    const int16_t* wy = table + static_cast<int32_t>(taps[i].phaseY) * N;
    int64_t acc = 0;
    for (int r = 0; r < N; ++r) {
      const uint8_t* row = block + static_cast<int64_t>(r) * stride;
      int32_t sum = 0;
      // With at most 8 taps, each under 2^15 in size, times 255, the row sum fits easily in 32
      // bits.
      for (int c = 0; c < N; ++c) sum += row[c] * wx[c];
      // Each row's horizontal sum is weighted by that row's vertical weight, which gives the
      // two-axis product in 1/2^22 units.
      acc += int64_t{sum} * wy[r];
    }
    out[i] = ClampSample(acc);
  }
}

// Explicit instantiations, because the template body lives only here while the header's kernel
// pointers refer to sizes 2 to 8.
template void SeparableKernelFixed<2>(uint32_t, const uint8_t*, int32_t, const ResampleTap*,
                                     const SampleKernelParameters&, uint8_t*);
template void SeparableKernelFixed<3>(uint32_t, const uint8_t*, int32_t, const ResampleTap*,
                                     const SampleKernelParameters&, uint8_t*);
template void SeparableKernelFixed<4>(uint32_t, const uint8_t*, int32_t, const ResampleTap*,
                                     const SampleKernelParameters&, uint8_t*);
template void SeparableKernelFixed<5>(uint32_t, const uint8_t*, int32_t, const ResampleTap*,
                                     const SampleKernelParameters&, uint8_t*);
template void SeparableKernelFixed<6>(uint32_t, const uint8_t*, int32_t, const ResampleTap*,
                                     const SampleKernelParameters&, uint8_t*);
template void SeparableKernelFixed<7>(uint32_t, const uint8_t*, int32_t, const ResampleTap*,
                                     const SampleKernelParameters&, uint8_t*);
template void SeparableKernelFixed<8>(uint32_t, const uint8_t*, int32_t, const ResampleTap*,
                                     const SampleKernelParameters&, uint8_t*);

void SeparableKernelN(uint32_t count, const uint8_t* source, int32_t stride, const ResampleTap* taps,
                      const SampleKernelParameters& parameters, uint8_t* out) {
  const int32_t n = parameters.taps;
  if (n < 1 || n > kMaxSampleKernelTaps) {
    std::memset(out, 0, count);
    return;
  }
  // Rows are measured in bytes, so a padded table works; the default of n × 2 is packed int16
  // weights.
  const int64_t rowBytes = parameters.weightStride != 0 ? parameters.weightStride : int64_t{n} * 2;
  const auto* table = reinterpret_cast<const uint8_t*>(parameters.weights);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* block = source + taps[i].offset;
    const auto* wx = reinterpret_cast<const int16_t*>(table + taps[i].phaseX * rowBytes);
    const auto* wy = reinterpret_cast<const int16_t*>(table + taps[i].phaseY * rowBytes);
    int64_t acc = 0;
    for (int32_t r = 0; r < n; ++r) {
      const uint8_t* row = block + static_cast<int64_t>(r) * stride;
      int64_t sum = 0;
      for (int32_t c = 0; c < n; ++c) sum += row[c] * wx[c];
      acc += sum * wy[r];
    }
    out[i] = ClampSample(acc);
  }
}

SampleKernel ChooseSampleKernel(int32_t filterKind, bool boxReduction, int32_t taps, int32_t secondSize) {
  // Box filtering wins over any tap count. Taps 4 is checked before secondSize 8, so taps 4 with
  // secondSize 8 still gets the 4-tap kernel, while taps 6 with secondSize 8 gets the 8-tap one.
  if (filterKind == 0 || filterKind == 1 || boxReduction) return BoxReduceSamples;
  if (taps == 4 || secondSize == 4) return SeparableKernel4;
  if (secondSize == 8) return SeparableKernel8;
  switch (taps) {
    case 1: return BoxReduceSamples;
    case 2: return SeparableKernel2;
    case 3: return SeparableKernel3;
    case 5: return SeparableKernel5;
    case 6: return SeparableKernel6;
    case 7: return SeparableKernel7;
    // There is no case 8 here, so 8 taps without secondSize 8 goes to the general kernel, as do
    // taps 9 and up and taps below 1.
    default: return SeparableKernelN;
  }
}

int16_t* BuildSampleWeights(runtime::ArenaAllocator& arena, const runtime::ResampleKernel& kernel, int32_t phases) {
  const int32_t taps = kernel.TapCount();
  // Besides the tap limits, phases must be from 1 to 65536.
  if (taps < 1 || taps > kMaxSampleKernelTaps || phases < 1 || phases > 0x10000) return nullptr;
  // The table holds phases × taps int16 weights, which is two bytes each.
  auto* table = static_cast<int16_t*>(arena.Alloc(static_cast<size_t>(phases) * static_cast<size_t>(taps) * 2));
  for (int32_t p = 0; p < phases; ++p) {
    // The phase is in 16.16 fixed point: with 4 phases, p 1 gives 16384, which is a quarter of a
    // source pixel.
    const runtime::Fixed phase = static_cast<runtime::Fixed>((int64_t{p} << 16) / phases);
    int16_t* row = table + static_cast<size_t>(p) * static_cast<size_t>(taps);
    // If the kernel cannot give weights for a phase, the whole build returns null and the
    // allocation is left in the arena.
    if (!kernel.TapWeights(phase, {row, static_cast<size_t>(taps)})) return nullptr;
  }
  return table;
}

}  // namespace raster
