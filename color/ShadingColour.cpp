/*
 * Turns a shading's input values (t, a point, or colour components) into bytes of the raster
 * target's colour space. Prepare, or PrepareForPixels for rasterisers that convert at each pixel,
 * must run first: it sets the component counts, makes a 16.16 converter unless the spaces match,
 * and may add an 8-bit converter. WritePixel and WritePixels then take one of three routes:
 * quantising the inputs as they stand, running functions and the 16.16 converter, or quantising
 * source components for the 8-bit converter. Axial and radial shadings call BuildTable after
 * preparing, then read 257 entries that Entry fills through WritePixel.
 */
#include "color/ShadingColour.h"

#include <algorithm>
#include <iterator>

#include "color/FixedBytes.h"
#include "color/IccProfile.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

// The target must have 1 to kMaxComponents components, the size of source_, target_ and the bytes
// a table entry may hold. An Indexed space gets a converter even when it compares equal to the
// target, since its one component is an index, not a colour value.
void ShadingColour::Prepare() {
  const ShadingDict& dict = dict_;
  if (!dict.space || !render_.space) runtime::ThrowRuntime(runtime::kMalformed);
  sourceCount_ = dict.Components();
  targetCount_ = render_.space->ComponentCount();
  if (targetCount_ < 1 || static_cast<uint32_t>(targetCount_) > ShadingDict::kMaxComponents)
    runtime::ThrowRuntime(runtime::kMalformed);
  // The same space needs no conversion; components are only quantised.
  if (!dict.space->Equals(*render_.space) || dict.space->IsIndexed()) {
    converter_ = dict.space->MakeConverterFixed(*render_.space, render_.intent, 0, false);
    if (!converter_) runtime::ThrowRuntime(runtime::kOutOfMemory);
  }
}

void ShadingColour::PrepareForPixels(const runtime::IntRect& region) {
  Prepare();
  precision_ = FunctionEvaluator::kSampled;
  if (!converter_) return;
  // Counted in 64 bits so a large region cannot overflow: x0 10 to x1 110 and y0 0 to y1 50 give
  // 5000, an empty region 0.
  const int64_t pixels =
      region.IsEmpty() ? 0 : (int64_t{region.x1} - region.x0) * (int64_t{region.y1} - region.y0);
  converter_->PrepareForPixels(pixels);
  // A profile with ranges (Lab, an ICC-based Range) reads its components
  // on another scale than bytes of [0, 1].
  IccProfile* profile = dict_.space->AsProfile();
  // Without a profile, or with one that has input ranges, only the 16.16 converter is used.
  if (profile == nullptr || !profile->InputRanges().empty()) return;
  byteConverter_ = dict_.space->MakeConverter8(*render_.space, render_.intent, 0, false);
  if (!byteConverter_) runtime::ThrowRuntime(runtime::kOutOfMemory);
  byteConverter_->PrepareForPixels(pixels);
}

// The result points into source_ or target_, so the next call overwrites it; without a converter
// the source components are already in the target's space.
const Fixed* ShadingColour::Convert(const Fixed* input) {
  if (dict_.functions.IsPresent()) {
    dict_.functions.Evaluate(source_, input, precision_);
  } else {
    std::copy(input, input + sourceCount_, source_);
  }
  if (!converter_) return source_;
  converter_->ConvertPixel(target_, 1, source_, 1);
  return target_;
}

void ShadingColour::SourceBytes(const Fixed* input, uint8_t* bytes) {
  if (dict_.functions.IsPresent()) dict_.functions.Evaluate(source_, input, precision_);
  // Without functions the inputs are the source components themselves.
  const Fixed* values = dict_.functions.IsPresent() ? source_ : input;
  for (int32_t c = 0; c < sourceCount_; ++c) bytes[c] = ClampedFixedToByte(values[c]);
}

void ShadingColour::WritePixels(uint8_t* pixel, int32_t step, int32_t pixelStep, const Fixed* inputs,
                                int32_t inputCount, int32_t count) {
  if (QuantisesInputs()) {
    // Components already in the target's space (a mesh of device colours)
    // are only quantised: WritePixel's work without its calls per pixel.
    const int32_t components = targetCount_;
    for (int32_t i = 0; i < count; ++i, pixel += pixelStep, inputs += inputCount) {
      for (int32_t c = 0; c < components; ++c) pixel[c * step] = ClampedFixedToByte(inputs[c]);
    }
    return;
  }
  if (!byteConverter_) {
    WritePixelsConverted(pixel, step, pixelStep, inputs, inputCount, count);
    return;
  }
  // One row of source bytes through the converter's rectangle loop, which
  // probes its cache and grid without a call per pixel.
  const int32_t most = kSpanValues / sourceCount_;
  // Longer runs are split and the rest recursed on, so the arrays below never exceed kSpanValues:
  // with 4 source components a piece is 32 pixels, and 40 pixels become 32 then 8.
  if (count > most) {
    WritePixels(pixel, step, pixelStep, inputs, inputCount, most);
    WritePixels(pixel + most * pixelStep, step, pixelStep, inputs + most * inputCount, inputCount, count - most);
    return;
  }
  uint8_t bytes[kSpanValues];
  const int32_t values = count * sourceCount_;
  if (dict_.functions.IsPresent()) {
    Fixed colours[kSpanValues];
    // Colours come back packed sourceCount_ apart whatever inputCount is, so they are quantised as
    // one flat array.
    dict_.functions.EvaluateSpan(colours, static_cast<uint32_t>(sourceCount_), inputs, static_cast<uint32_t>(inputCount),
                                 static_cast<uint32_t>(count), precision_);
    ClampedFixedToBytes(colours, values, bytes);
  } else {
    for (int32_t i = 0; i < count; ++i) SourceBytes(inputs + i * inputCount, bytes + i * sourceCount_);
  }
  WriteSourceBytes(pixel, step, pixelStep, bytes, count);
}

// Needs byteConverter_ (see TakesSourceBytes). The source reads bytes packed, one per component
// and sourceCount_ per pixel; the destination uses the caller's steps; both are converted as one
// row of `count` pixels.
void ShadingColour::WriteSourceBytes(uint8_t* pixel, int32_t step, int32_t pixelStep, const uint8_t* bytes,
                                     int32_t count) {
  const ColorBuffer destination{pixel, 0, 0, 0, step, pixelStep, 0};
  const ColorBuffer source{const_cast<uint8_t*>(bytes), 0, 0, 0, 1, sourceCount_, 0};
  byteConverter_->ConvertRect(destination, source, 0, 0, count, 1);
}

void ShadingColour::WritePixelsConverted(uint8_t* pixel, int32_t step, int32_t pixelStep, const Fixed* inputs,
                                         int32_t inputCount, int32_t count) {
  // A piece's source and target components stay within kSpanValues each.
  const int32_t widest = std::max(sourceCount_, targetCount_);
  // Without a 16.16 converter, or with counts outside 1..kSpanValues, each pixel goes through
  // WritePixel alone.
  if (!converter_ || widest <= 0 || widest > kSpanValues) {
    for (int32_t i = 0; i < count; ++i, pixel += pixelStep) WritePixel(pixel, step, inputs + i * inputCount);
    return;
  }
  // A 3-component source into a 4-component target gives 128 / 4 = 32 pixels a piece, so neither
  // colours nor targets overflows.
  const int32_t most = kSpanValues / widest;
  Fixed colours[kSpanValues];
  Fixed targets[kSpanValues];
  for (int32_t first = 0; first < count; first += most) {
    const int32_t n = std::min(most, count - first);
    const Fixed* in = inputs + first * inputCount;
    if (dict_.functions.IsPresent()) {
      dict_.functions.EvaluateSpan(colours, static_cast<uint32_t>(sourceCount_), in,
                                   static_cast<uint32_t>(inputCount), static_cast<uint32_t>(n), precision_);
    } else {
      for (int32_t i = 0; i < n; ++i)
        std::copy(in + i * inputCount, in + i * inputCount + sourceCount_, colours + i * sourceCount_);
    }
    // The whole piece through the converter at once, which may run it
    // together (an ICC chain stage by stage) where a pixel at a time cannot.
    ColorBuffer source;
    // Both buffers are packed 16.16 arrays described in bytes: components sizeof(Fixed) apart,
    // pixels their component count apart.
    source.base = reinterpret_cast<uint8_t*>(colours);
    source.componentStep = static_cast<int32_t>(sizeof(Fixed));
    source.pixelStep = static_cast<int32_t>(sourceCount_ * sizeof(Fixed));
    ColorBuffer target;
    target.base = reinterpret_cast<uint8_t*>(targets);
    target.componentStep = static_cast<int32_t>(sizeof(Fixed));
    target.pixelStep = static_cast<int32_t>(targetCount_ * sizeof(Fixed));
    converter_->ConvertRect(target, source, 0, 0, n, 1);
    uint8_t* out = pixel + static_cast<ptrdiff_t>(first) * pixelStep;
    for (int32_t i = 0; i < n; ++i, out += pixelStep) {
      for (int32_t c = 0; c < targetCount_; ++c) out[c * step] = ClampedFixedToByte(targets[i * targetCount_ + c]);
    }
  }
}

// The byte route leaves the 8-bit converter to write the target components `step` apart; otherwise
// Convert's 16.16 components are quantised here.
void ShadingColour::WritePixel(uint8_t* pixel, int32_t step, const Fixed* input) {
  if (byteConverter_) {
    uint8_t bytes[ShadingDict::kMaxComponents];
    SourceBytes(input, bytes);
    byteConverter_->ConvertPixel(pixel, step, bytes, 1);
    return;
  }
  const Fixed* out = Convert(input);
  for (int32_t c = 0; c < targetCount_; ++c) pixel[c * step] = ClampedFixedToByte(out[c]);
}

// Needs Prepare first, as each of the 257 entries is targetCount_ bytes; the arena owns the table.
// Clearing every filled bit makes each entry recomputed on first read.
void ShadingColour::BuildTable(runtime::ArenaAllocator& arena, Fixed t0, Fixed t1) {
  // The table maps the parameter t, which only functions turn into colour.
  if (!dict_.functions.IsPresent()) runtime::ThrowRuntime(runtime::kMalformed);
  t0_ = t0;
  t1_ = t1;
  table_ = static_cast<uint8_t*>(arena.Alloc(static_cast<size_t>(kTableIntervals + 1) * targetCount_));
  std::fill(std::begin(filled_), std::end(filled_), 0);
}

void ShadingColour::FillEntry(int32_t index) {
  const int64_t span = static_cast<int64_t>(t1_) - t0_;
  // The product is taken in 64 bits before the division by 256: t0 0 and t1 65536 (1.0) give entry
  // 128 the t 32768 (0.5). Step 1 keeps the entry's components contiguous.
  const Fixed t = static_cast<Fixed>(t0_ + span * index / kTableIntervals);
  WritePixel(table_ + index * targetCount_, 1, &t);
}

void ShadingColour::FillRange(int32_t first, int32_t last) {
  for (int32_t index = first; index <= last; ++index) Entry(index);
}

template <bool kBetween>
void ShadingColour::WriteEntries(uint8_t* pixel, int32_t step, int32_t pixelStep, const int32_t* entries,
                                 int32_t count) {
  if (count <= 0) return;
  // Everything between the smallest and largest entry read is filled, including entries no pixel
  // reads.
  int32_t lowest = entries[0], highest = entries[0];
  for (int32_t i = 1; i < count; ++i) {
    lowest = std::min(lowest, entries[i]);
    highest = std::max(highest, entries[i]);
  }
  if constexpr (kBetween) {
    // A position also mixes in the next entry, capped at 256: positions 300 to 700 fill entries 1
    // to 3.
    lowest >>= 8;
    highest = std::min(kTableIntervals, (highest >> 8) + 1);
  }
  FillRange(lowest, highest);
  const int32_t components = targetCount_;
  if constexpr (kBetween) {
    // A weight of 0 mixes to the lower entry exactly, and the upper entry
    // is held inside the table for the last position.
    for (int32_t i = 0; i < count; ++i, pixel += pixelStep) {
      // Rounded mix: low 100, high 200, weight 128 give (12800 + 25600 + 128) >> 8 = 150.
      const int32_t index = entries[i] >> 8, weight = entries[i] & 0xFF;
      const uint8_t* low = table_ + index * components;
      const uint8_t* high = table_ + std::min(index + 1, kTableIntervals) * components;
      for (int32_t c = 0; c < components; ++c)
        pixel[c * step] = static_cast<uint8_t>((low[c] * (256 - weight) + high[c] * weight + 128) >> 8);
    }
  } else if (components == 3) {
    for (int32_t i = 0; i < count; ++i, pixel += pixelStep) {
      const uint8_t* entry = table_ + entries[i] * 3;
      pixel[0] = entry[0];
      pixel[step] = entry[1];
      pixel[2 * step] = entry[2];
    }
  } else {
    for (int32_t i = 0; i < count; ++i, pixel += pixelStep) {
      const uint8_t* entry = table_ + entries[i] * components;
      for (int32_t c = 0; c < components; ++c) pixel[c * step] = entry[c];
    }
  }
}

// The template is defined here, so both forms are instantiated for callers elsewhere.
template void ShadingColour::WriteEntries<false>(uint8_t*, int32_t, int32_t, const int32_t*, int32_t);
template void ShadingColour::WriteEntries<true>(uint8_t*, int32_t, int32_t, const int32_t*, int32_t);

int32_t ShadingColour::TableIndex(Fixed t) const {
  // Clamping between the smaller and larger end lets a Domain run downwards.
  const Fixed low = std::min(t0_, t1_), high = std::max(t0_, t1_);
  t = std::clamp(t, low, high);
  const int64_t span = static_cast<int64_t>(t1_) - t0_;
  if (span == 0) return 0;
  // (t - t0) / (t1 - t0) in 16.16, both differences in 64 bits: a Domain
  // wider than 128 would overflow the 32-bit shift.
  const int64_t ratio = ((static_cast<int64_t>(t) - t0_) << 16) / span;
  // Rounds ratio times 256 by adding half before the shift: t0 0, t1 65536, t 16384 give ratio
  // 16384 and entry 64; with t0 65536 and t1 0 the same t gives 192.
  const int64_t index = (ratio * kTableIntervals + 0x8000) >> 16;
  return static_cast<int32_t>(std::clamp<int64_t>(index, 0, kTableIntervals));
}

}  // namespace color
