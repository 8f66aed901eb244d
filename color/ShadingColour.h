#pragma once
// The colour of a shading at one point: the shading's functions (when it
// has them) turn the parametric input into components of the shading's
// colour space, a 16.16 converter takes them into the target's space, and
// each component is quantised to a byte. Axial and radial shadings read a
// table of 257 colours instead of evaluating per pixel; an entry is worked
// out the first time a pixel reads it, so a shading clipped to a few
// pixels evaluates its functions a few times, not 257 times.
#include <cstdint>

#include "color/ColorConverter.h"
#include "color/ShadingDict.h"
#include "color/ShadingRenderContext.h"
#include "runtime/geometry/Rect.h"

namespace color {

class ShadingColour {
 public:
  static constexpr int32_t kTableIntervals = 256;

  // Keeps the request; nothing here throws, so a rasteriser holding this
  // can be built safely inside an arena.
  ShadingColour(const ShadingRenderContext& render, const ShadingDict& dict) : render_(render.target), dict_(dict) {}
  // Makes the converter. kMalformed when the shading has no colour space
  // or the target has too many components; kOutOfMemory when no converter
  // can be made.
  void Prepare();
  // The same for a rasteriser that converts a colour at each pixel of
  // `region` (function-based and mesh shadings), whose calculator
  // functions, the shading's and a tint transform's, are read from their
  // tables (see CalculatorTable). Where the
  // shading's space is a profile that takes every component as [0, 1]
  // (device, calibrated and ICC-based spaces without a Range), each colour
  // is quantised to bytes first and converted by an 8-bit converter: its
  // cache serves the run of pixels that share those bytes, and four-input
  // chains read a grid instead of running the profile's tables, Lab and
  // curves at every pixel. The byte is what the target keeps anyway; the
  // source's own rounding moves a target byte by about one level at most.
  void PrepareForPixels(const runtime::IntRect& region);

  int32_t TargetCount() const { return targetCount_; }
  // Components `step` bytes apart from the input values (t, or (x, y), or
  // the colour components themselves when there is no function).
  void WritePixel(uint8_t* pixel, int32_t step, const Fixed* input);
  // `count` (at most kRunPixels) pixels `pixelStep` bytes apart, pixel i
  // from the `inputCount` values at inputs + i x inputCount: the colours
  // of WritePixel, converted together where an 8-bit converter takes them.
  static constexpr int32_t kRunPixels = 32;
  // Rasterisers run on cooperative threads with small stacks: a span's
  // values stay within this many, fewer pixels at a time for spaces of
  // many components.
  static constexpr int32_t kSpanValues = 128;
  void WritePixels(uint8_t* pixel, int32_t step, int32_t pixelStep, const Fixed* inputs, int32_t inputCount,
                   int32_t count);
  // Whether WriteSourceBytes takes this shading's colours: they are
  // quantised to bytes and converted by the 8-bit converter.
  bool TakesSourceBytes() const { return static_cast<bool>(byteConverter_); }
  // `count` pixels `pixelStep` bytes apart from their source components
  // quantised, sourceCount bytes a pixel: what WritePixels makes of the
  // colours those bytes quantise.
  void WriteSourceBytes(uint8_t* pixel, int32_t step, int32_t pixelStep, const uint8_t* bytes, int32_t count);
  // The target components of the input values, as 16.16 values.
  const Fixed* Convert(const Fixed* input);
  // Whether a pixel's colour is its input values quantised, one per
  // target component: no function, no conversion (a mesh of colours in
  // the target's own space). Valid after Prepare or PrepareForPixels.
  bool QuantisesInputs() const { return !byteConverter_ && !converter_ && !dict_.functions.IsPresent(); }

  // The table of entry i = colour at t0 + i (t1 - t0) / 256, its entries
  // filled as they are first read.
  void BuildTable(runtime::ArenaAllocator& arena, Fixed t0, Fixed t1);
  // The entry for t: t clamped into the Domain, then rounded onto 0..256
  // in 64-bit arithmetic, so a wide Domain never indexes past the table.
  int32_t TableIndex(Fixed t) const;
  void WriteEntry(uint8_t* pixel, int32_t step, int32_t index) {
    const uint8_t* entry = Entry(index);
    if (targetCount_ == 3) {
      // RGB targets, the common case, without the loop.
      pixel[0] = entry[0];
      pixel[step] = entry[1];
      pixel[2 * step] = entry[2];
      return;
    }
    for (int32_t c = 0; c < targetCount_; ++c) pixel[c * step] = entry[c];
  }

  // Positions between the table's entries, in 1/256 of an entry.
  static constexpr int32_t kTablePositions = kTableIntervals << 8;
  // The colour at `position` (0..kTablePositions) mixed from the two
  // entries around it: for shadings that ask for anti-aliasing, so that
  // neither a function's steps nor the table's own steps show as hard
  // bands where an entry spans several pixels.
  void WriteBetween(uint8_t* pixel, int32_t step, int32_t position) {
    const int32_t index = position >> 8, weight = position & 0xFF;
    const uint8_t* low = Entry(index);
    if (weight == 0) {
      for (int32_t c = 0; c < targetCount_; ++c) pixel[c * step] = low[c];
      return;
    }
    const uint8_t* high = Entry(index + 1);
    for (int32_t c = 0; c < targetCount_; ++c)
      pixel[c * step] = static_cast<uint8_t>((low[c] * (256 - weight) + high[c] * weight + 128) >> 8);
  }

  // `count` pixels, `pixelStep` bytes apart, from table entries (0..256),
  // or with kBetween from positions between them (0..kTablePositions):
  // the same colours as WriteEntry and WriteBetween pixel by pixel, with
  // the entries a row needs filled first, so that the pixel loop has no
  // test to make.
  template <bool kBetween>
  void WriteEntries(uint8_t* pixel, int32_t step, int32_t pixelStep, const int32_t* entries, int32_t count);

 private:
  static constexpr int32_t kFilledWords = (kTableIntervals + 1 + 63) / 64;

  // Entry `index` (0..256) of the table, evaluated on first use.
  const uint8_t* Entry(int32_t index) {
    const uint64_t bit = uint64_t{1} << (index & 63);
    uint64_t& word = filled_[index >> 6];
    if ((word & bit) == 0) {
      FillEntry(index);
      word |= bit;
    }
    return table_ + index * targetCount_;
  }
  void FillEntry(int32_t index);
  // WritePixels without the 8-bit converter: the functions over the run,
  // then the 16.16 converter over it, a piece at a time.
  void WritePixelsConverted(uint8_t* pixel, int32_t step, int32_t pixelStep, const Fixed* inputs,
                            int32_t inputCount, int32_t count);
  // The shading's colour at `input` in its own space, each component
  // quantised to a byte (for the 8-bit converter).
  void SourceBytes(const Fixed* input, uint8_t* bytes);
  // Entries first..last (within 0..256) filled where they are not yet.
  void FillRange(int32_t first, int32_t last);

  ShadingTarget render_;
  const ShadingDict& dict_;
  ColorConverterPtr converter_;
  // With PrepareForPixels: the 8-bit converter from the quantised source
  // components, used instead of converter_ by WritePixel.
  ColorConverterPtr byteConverter_;
  FunctionEvaluator::Precision precision_ = FunctionEvaluator::kExact;
  int32_t sourceCount_ = 0;
  int32_t targetCount_ = 0;
  Fixed source_[ShadingDict::kMaxComponents] = {};
  Fixed target_[ShadingDict::kMaxComponents] = {};
  uint8_t* table_ = nullptr;
  uint64_t filled_[kFilledWords] = {};  // bit i: entry i is in the table
  Fixed t0_ = 0, t1_ = 0;
};

}  // namespace color
