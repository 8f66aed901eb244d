#pragma once
// The glyphs of one text-showing operator, placed: for every decoded code
// the glyph, its device origin, where its advance ends and its box, with
// character spacing, word spacing, horizontal scaling, rise, TJ
// adjustments and vertical writing applied. The painter draws a run, and
// clipping render modes keep its records for the text clip.
//
// Positions are mapped into device space in 64 bits and saturated to the
// 16.16 range, so huge font sizes or matrices never wrap a glyph back onto
// the page; glyphs far outside are dropped later, when they are drawn.
#include <cstdint>
#include <span>

#include "raster/TextArrayElement.h"
#include "raster/PathEdges.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/containers/ArenaVector.h"
#include "runtime/objects/FontBase.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/Rect.h"

namespace raster {

using runtime::Matrix;
using runtime::Rect;

// One placed glyph, ten words: the glyph, four device points and a flag
// word whose first byte marks the first glyph of a segment.
struct GlyphRecord {
  static constexpr uint8_t kSegmentStart = 1;

  uint32_t glyph = 0;
  FixedPoint origin;      // where the glyph is drawn
  FixedPoint end;         // origin plus the advance: where the next glyph starts
  FixedPoint boxLow;      // the glyph box's (x0, y0) corner
  FixedPoint boxHigh;     // the glyph box's (x1, y1) corner
  uint32_t flags = 0;

  uint8_t FlagByte() const { return static_cast<uint8_t>(flags & 0xff); }
};
static_assert(sizeof(GlyphRecord) == 40);

// The text state a run reads (the caller fills it from its graphics state).
struct TextState {
  Fixed charSpacing = 0;
  Fixed wordSpacing = 0;
  Fixed horizontalScale = runtime::kFixedOne;
  Fixed fontSize = 0;
  Fixed rise = 0;
  uint8_t renderMode = 0;
  runtime::FontBase* font = nullptr;

  // [Tfs × Th, 0, 0, Tfs, 0, rise] × text matrix.
  Matrix RenderingMatrix(const Matrix& textMatrix) const;
};

// Maps a point by a matrix in 64 bits, saturating to the 16.16 range.
FixedPoint MapPointSaturated(const Matrix& m, Fixed x, Fixed y);

// How far, in whole device pixels, a glyph's ink may reach beyond the box
// its font declares, under `glyphMatrix`: two ems and two pixels. Fonts
// declare boxes their glyphs overrun, and no sane glyph reaches further.
int64_t GlyphInkReach(const Matrix& glyphMatrix);

class GlyphRun {
 public:
  // Work units one placed glyph costs against the thread's budget.
  static constexpr int32_t kGlyphWork = 100;

  // `textMatrix` maps text space into user space, `deviceMatrix` user space
  // into device pixels. kMalformed when the text state has no font.
  GlyphRun(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const TextState& text,
           const Matrix& textMatrix, const Matrix& deviceMatrix);

  // Places the glyphs of one string from the current point; returns the
  // new current point (user space).
  FixedPoint ShowString(const uint8_t* bytes, uint32_t length);
  // A TJ array: strings are shown, numbers move the current point back by
  // a thousandth of a text-space unit each (along the writing direction).
  // kMalformed for any other element.
  FixedPoint ShowArray(const TextArrayElement* elements, uint32_t count);
  // The current point after the string (the array), moved exactly as
  // ShowString (ShowArray) moves it, without placing any glyph: for a run
  // that shows nowhere in the area drawn, which only moves the text on.
  FixedPoint AdvanceOverString(const uint8_t* bytes, uint32_t length);
  FixedPoint AdvanceOverArray(const TextArrayElement* elements, uint32_t count);
  // The device rows InkBounds will span once the run is placed from the
  // current point, known before any glyph is: true for horizontal text
  // that no matrix turns off the device row, in a font whose glyphs share
  // one box. A band those rows miss need not place the run.
  bool InkRowsAhead(Fixed& y0, Fixed& y1) const;

  // The device bounding box of the glyphs' boxes; {0x7fffffff, 0x7fffffff,
  // 0x80000001, 0x80000001} for a run with no glyphs.
  Rect BoundingBox() const;
  // The same grown by GlyphInkReach: what a test for whether the run shows
  // in an area must use. A run tested by the declared boxes alone was
  // dropped from a part that only its overrunning ink reached, though the
  // page drawn whole showed that ink.
  Rect InkBounds() const;
  // Appends every glyph's outline, in device space, to `path` (StoredPath
  // points); glyphs without an outline add nothing.
  void AppendOutlines(runtime::ArenaVector<FixedPoint>& path) const;
  // The closed quadrilateral start + a, end + a, end + b, start + b, a and
  // b the run's box vectors scaled by `factor` (kept as they are at 1.0).
  void AddRunBox(StoredPath& path, FixedPoint start, FixedPoint end, Fixed factor) const;
  // One such box per segment: a segment starts at glyph 0 and at every
  // record flagged as a segment start, and runs from its first glyph's
  // origin to its last glyph's end.
  void AddSegmentBoxes(StoredPath& path, Fixed factor) const;

  std::span<const GlyphRecord> Records() const { return {records_.begin(), records_.Size()}; }
  std::span<GlyphRecord> Records() { return {records_.begin(), records_.Size()}; }
  // The adjustment sums of a TJ array, one per string shown so far plus
  // the one after the last (in thousandths, as 16.16).
  // Test seam: tests check the run's adjustments, pen and word spaces.
  std::span<const Fixed> Adjustments() const { return {adjustments_.begin(), adjustments_.Size()}; }
  FixedPoint CurrentPoint() const { return current_; }
  // True once a glyph other than a word space was placed.
  bool HasNonSpace() const { return nonSpace_; }
  bool Vertical() const { return vertical_; }
  runtime::FontBase& Font() const { return *text_.font; }
  const TextState& Text() const { return text_; }
  // Text space (font size 1) to device pixels, translation zero.
  const Matrix& GlyphMatrix() const { return glyphMatrix_; }
  const Matrix& RenderingMatrix() const { return rendering_; }
  const Matrix& DeviceMatrix() const { return device_; }
  runtime::LibraryContext* Context() const { return context_; }

 private:
  // Decodes and advances over a string, placing its glyphs with kPlace.
  template <bool kPlace>
  void PlaceString(const uint8_t* bytes, uint32_t length);
  template <bool kPlace>
  FixedPoint WalkArray(const TextArrayElement* elements, uint32_t count);
  // How far InkBounds grows the glyph boxes.
  Fixed InkGrowth() const;
  void ReserveFor(uint64_t glyphs);

  // 16.16 values held in 64 bits: the text rendering matrix and the text
  // position before the device matrix maps them. A huge font size under a
  // tiny CTM (32767 under 0.001) makes factors and positions far beyond
  // the 16.16 range whose products with the device matrix fit it.
  struct WideMatrix {
    int64_t a, b, c, d, e, f;
  };
  struct WidePoint {
    int64_t x, y;
  };
  // The device point of a text-space position.
  FixedPoint DevicePoint(WidePoint p) const;
  // The current point as the text state keeps it, saturated; a position
  // beyond the 16.16 range is noted in the skip record, as the text after
  // it cannot be placed.
  FixedPoint KeptCurrent();

  runtime::LibraryContext* context_;
  TextState text_;
  Matrix textMatrix_;
  Matrix device_;
  WideMatrix wide_{};
  Matrix rendering_;
  Matrix glyphMatrix_;
  bool vertical_;
  WidePoint position_{};
  FixedPoint current_;
  bool positionLost_ = false;
  bool nonSpace_ = false;
  // The run's box vectors: device offsets from the baseline to the lowest
  // and highest glyph box edge seen (text space y, mapped).
  Fixed boxBottom_ = 0;
  Fixed boxTop_ = 0;
  runtime::ArenaVector<GlyphRecord> records_;
  runtime::ArenaVector<Fixed> adjustments_;
};

}  // namespace raster
