#include "raster/GlyphRun.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"

namespace raster {
namespace {

using runtime::FixedMul;

Fixed RunSaturate(int64_t v) {
  return static_cast<Fixed>(std::clamp<int64_t>(v, runtime::kFixedMin, runtime::kFixedMax));
}

// 16.16 arithmetic in 64 bits, kept within ±2^62 so that sums of a few
// terms cannot overflow; a product is worked out in 128 bits and truncated
// as the 32-bit code truncates it.
constexpr int64_t kWideLimit = int64_t{1} << 62;

int64_t WideClamp(__int128 v) {
  return static_cast<int64_t>(v < -kWideLimit ? -kWideLimit : v > kWideLimit ? kWideLimit : v);
}

// Every glyph takes several of these: a product or sum that fits in 64
// bits, as nearly all do, is worked out there, with the same result.
int64_t WideProduct(int64_t a, int64_t b) {
  int64_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product >> 16;  // within ±2^47
  return WideClamp((static_cast<__int128>(a) * b) >> 16);
}

int64_t WideSum(int64_t a, int64_t b, int64_t c = 0) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum) && !__builtin_add_overflow(sum, c, &sum)) {
    return std::clamp(sum, -kWideLimit, kWideLimit);
  }
  return WideClamp(static_cast<__int128>(a) + b + c);
}

FixedPoint RunAddPoints(FixedPoint p, FixedPoint q) {
  return {RunSaturate(int64_t{p.x} + q.x), RunSaturate(int64_t{p.y} + q.y)};
}

// A vector (no translation) mapped by the 2 × 2 part of a matrix.
FixedPoint RunMapVector(const Matrix& m, Fixed x, Fixed y) {
  return {RunSaturate(((int64_t{x} * m.a) >> 16) + ((int64_t{y} * m.c) >> 16)),
          RunSaturate(((int64_t{x} * m.b) >> 16) + ((int64_t{y} * m.d) >> 16))};
}

// A vector scaled by a 16.16 factor.
FixedPoint RunScaleVector(FixedPoint v, Fixed s) {
  return {RunSaturate((int64_t{v.x} * s) >> 16), RunSaturate((int64_t{v.y} * s) >> 16)};
}

// A TJ number in thousandths of a text-space unit: value / 1000, rounded
// to nearest (the quotient of a 32-bit value always fits).
Fixed RunThousandthOf(Fixed value) {
  const int64_t v = value;
  return static_cast<Fixed>(v >= 0 ? (v + 500) / 1000 : (v - 500) / 1000);
}

// m × n as Matrix::Concat computes it, but each entry saturated instead of
// wrapped: font sizes and matrices of hostile files multiply past 16.16.
Matrix RunConcatSaturated(const Matrix& m, const Matrix& n) {
  auto product = [](Fixed p, Fixed q) { return (int64_t{p} * q) >> 16; };
  return {RunSaturate(product(m.a, n.a) + product(m.b, n.c)),
          RunSaturate(product(m.a, n.b) + product(m.b, n.d)),
          RunSaturate(product(m.c, n.a) + product(m.d, n.c)),
          RunSaturate(product(m.c, n.b) + product(m.d, n.d)),
          RunSaturate(product(m.e, n.a) + product(m.f, n.c) + n.e),
          RunSaturate(product(m.e, n.b) + product(m.f, n.d) + n.f)};
}

}  // namespace

FixedPoint MapPointSaturated(const Matrix& m, Fixed x, Fixed y) {
  return {RunSaturate(((int64_t{x} * m.a) >> 16) + ((int64_t{y} * m.c) >> 16) + m.e),
          RunSaturate(((int64_t{x} * m.b) >> 16) + ((int64_t{y} * m.d) >> 16) + m.f)};
}

Matrix TextState::RenderingMatrix(const Matrix& textMatrix) const {
  const Matrix size{RunSaturate((int64_t{horizontalScale} * fontSize) >> 16), 0, 0, fontSize, 0, rise};
  return RunConcatSaturated(size, textMatrix);
}

GlyphRun::GlyphRun(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const TextState& text,
                   const Matrix& textMatrix, const Matrix& deviceMatrix)
    : context_(context),
      text_(text),
      textMatrix_(textMatrix),
      device_(deviceMatrix),
      vertical_(false),
      current_{textMatrix.e, textMatrix.f},
      records_(arena, 16),
      adjustments_(arena, 4) {
  if (text_.font == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  vertical_ = text_.font->WritesVertically();
  rendering_ = text_.RenderingMatrix(textMatrix);
  // The same product unsaturated: the size and the text matrix may each
  // lie beyond the 16.16 range where their product with the CTM does not.
  const int64_t scaledSize = WideProduct(text.horizontalScale, text.fontSize);
  wide_ = {WideProduct(scaledSize, textMatrix.a),
           WideProduct(scaledSize, textMatrix.b),
           WideProduct(text.fontSize, textMatrix.c),
           WideProduct(text.fontSize, textMatrix.d),
           WideSum(WideProduct(text.rise, textMatrix.c), textMatrix.e),
           WideSum(WideProduct(text.rise, textMatrix.d), textMatrix.f)};
  const Matrix& n = device_;
  glyphMatrix_ = {RunSaturate(WideSum(WideProduct(wide_.a, n.a), WideProduct(wide_.b, n.c))),
                  RunSaturate(WideSum(WideProduct(wide_.a, n.b), WideProduct(wide_.b, n.d))),
                  RunSaturate(WideSum(WideProduct(wide_.c, n.a), WideProduct(wide_.d, n.c))),
                  RunSaturate(WideSum(WideProduct(wide_.c, n.b), WideProduct(wide_.d, n.d))),
                  0,
                  0};
  position_ = {textMatrix.e, textMatrix.f};
}

__attribute__((always_inline)) inline FixedPoint GlyphRun::DevicePoint(WidePoint p) const {
  return {RunSaturate(WideSum(WideProduct(p.x, device_.a), WideProduct(p.y, device_.c), device_.e)),
          RunSaturate(WideSum(WideProduct(p.x, device_.b), WideProduct(p.y, device_.d), device_.f))};
}

FixedPoint GlyphRun::KeptCurrent() {
  current_ = {RunSaturate(position_.x), RunSaturate(position_.y)};
  const bool fits = current_.x == position_.x && current_.y == position_.y;
  if (!fits && !positionLost_) {
    positionLost_ = true;
    runtime::NoteSkipped({runtime::kRuntimeDomain, runtime::kBeyondLimit, 0});
  }
  return current_;
}

void GlyphRun::ReserveFor(uint64_t glyphs) {
  // Every code takes at least one byte, so a string's byte count bounds its
  // glyphs; beyond a few thousand the records grow as they come, so that a
  // long string of multi-byte codes does not claim twice its memory.
  constexpr uint64_t kReserveStep = 4096;
  const uint64_t wanted = uint64_t{records_.Size()} + std::min(glyphs, kReserveStep);
  if (wanted > records_.Capacity()) records_.Reserve(static_cast<uint32_t>(wanted));
}

template <bool kPlace>
void GlyphRun::PlaceString(const uint8_t* bytes, uint32_t length) {
  runtime::FontBase& font = *text_.font;
  // Spacing vectors along the writing direction of the text matrix.
  const Fixed charStep = FixedMul(text_.charSpacing, text_.horizontalScale);
  const Fixed wordStep = FixedMul(text_.wordSpacing, text_.horizontalScale);
  const FixedPoint direction = vertical_ ? FixedPoint{textMatrix_.c, textMatrix_.d}
                                         : FixedPoint{textMatrix_.a, textMatrix_.b};
  const FixedPoint charVector = RunScaleVector(direction, charStep);
  const FixedPoint wordVector = RunScaleVector(direction, wordStep);
  // The rise lifts every glyph off the current point without moving it.
  const WidePoint lift = {WideSum(wide_.e, -int64_t{textMatrix_.e}), WideSum(wide_.f, -int64_t{textMatrix_.f})};

  // The glyph box's corners as device vectors, worked out again only when
  // a glyph's box differs from the last (embedded fonts give every glyph
  // the font's box).
  Rect lastBox{};
  FixedPoint lowCorner = RunMapVector(glyphMatrix_, 0, 0);
  FixedPoint highCorner = lowCorner;

  const uint8_t* cursor = bytes;
  const uint8_t* end = bytes + length;
  while (cursor < end) {
    runtime::GlyphInfo info;
    const uint8_t* next = font.NextGlyph(cursor, end, info);
    // A decoder that does not move on would loop for ever; one that runs
    // past the end would read outside the string.
    if (next <= cursor || next > end) runtime::ThrowRuntime(runtime::kMalformed);
    // Word spacing belongs to the single-byte code 32 only, whatever else a
    // font calls a space, and whether or not its decoder says so.
    const bool singleByteSpace = next - cursor == 1 && *cursor == 32;
    cursor = next;
    runtime::ChargeWork(context_, kGlyphWork);

    WidePoint origin = {WideSum(position_.x, lift.x), WideSum(position_.y, lift.y)};
    if (vertical_) {
      origin.x = WideSum(origin.x, WideProduct(info.verticalOriginX, wide_.a), WideProduct(info.verticalOriginY, wide_.c));
      origin.y = WideSum(origin.y, WideProduct(info.verticalOriginX, wide_.b), WideProduct(info.verticalOriginY, wide_.d));
    }
    WidePoint advance = vertical_ ? WidePoint{WideProduct(info.advance, wide_.c), WideProduct(info.advance, wide_.d)}
                                  : WidePoint{WideProduct(info.advance, wide_.a), WideProduct(info.advance, wide_.b)};
    advance = {WideSum(advance.x, charVector.x), WideSum(advance.y, charVector.y)};
    if (singleByteSpace) {
      advance = {WideSum(advance.x, wordVector.x), WideSum(advance.y, wordVector.y)};
    } else {
      nonSpace_ = true;
    }

    const WidePoint after = {WideSum(position_.x, advance.x), WideSum(position_.y, advance.y)};
    if constexpr (!kPlace) {
      position_ = after;
      continue;
    }
    GlyphRecord record;
    record.glyph = info.glyph;
    record.origin = DevicePoint(origin);
    record.end = DevicePoint({WideSum(after.x, lift.x), WideSum(after.y, lift.y)});
    const Rect box = font.GlyphBox(info.glyph);
    if (!box.IsEmpty()) {
      boxBottom_ = std::min(boxBottom_, box.y0);
      boxTop_ = std::max(boxTop_, box.y1);
    }
    if (!(box == lastBox)) {
      lastBox = box;
      lowCorner = RunMapVector(glyphMatrix_, box.x0, box.y0);
      highCorner = RunMapVector(glyphMatrix_, box.x1, box.y1);
    }
    record.boxLow = RunAddPoints(record.origin, lowCorner);
    record.boxHigh = RunAddPoints(record.origin, highCorner);
    if (records_.Size() == records_.Capacity()) ReserveFor(uint64_t{records_.Size()} + 16);
    records_.PushBack(record);
    position_ = after;
  }
}

FixedPoint GlyphRun::ShowString(const uint8_t* bytes, uint32_t length) {
  ReserveFor(length);
  PlaceString<true>(bytes, length);
  return KeptCurrent();
}

FixedPoint GlyphRun::ShowArray(const TextArrayElement* elements, uint32_t count) {
  return WalkArray<true>(elements, count);
}

FixedPoint GlyphRun::AdvanceOverString(const uint8_t* bytes, uint32_t length) {
  PlaceString<false>(bytes, length);
  return KeptCurrent();
}

FixedPoint GlyphRun::AdvanceOverArray(const TextArrayElement* elements, uint32_t count) {
  return WalkArray<false>(elements, count);
}

template <bool kPlace>
FixedPoint GlyphRun::WalkArray(const TextArrayElement* elements, uint32_t count) {
  if constexpr (kPlace) {
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (elements[i].IsString()) bytes += elements[i].payload.string->length;
    }
    ReserveFor(bytes);
    adjustments_.PushBack(0);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const TextArrayElement& element = elements[i];
    if (element.IsString()) {
      PlaceString<kPlace>(element.payload.string->Bytes(), element.payload.string->length);
      if constexpr (kPlace) adjustments_.PushBack(0);
      continue;
    }
    if (element.tag != TextArrayElement::kAdjustment &&
        element.tag != static_cast<uint32_t>(runtime::ObjectTag::kInteger)) {
      runtime::ThrowRuntime(runtime::kMalformed);
    }
    const Fixed t = RunThousandthOf(element.payload.adjustment);
    const WidePoint step = vertical_ ? WidePoint{wide_.c, wide_.d} : WidePoint{wide_.a, wide_.b};
    const int64_t back = runtime::NegateSat(t);
    position_ = {WideSum(position_.x, WideProduct(step.x, back)), WideSum(position_.y, WideProduct(step.y, back))};
    if constexpr (kPlace) {
      Fixed& sum = adjustments_[adjustments_.Size() - 1];
      sum = runtime::FixedAddSat(sum, t);
    }
  }
  return KeptCurrent();
}

bool GlyphRun::InkRowsAhead(Fixed& y0, Fixed& y1) const {
  // Every origin lies on the current point's device row when no matrix
  // turns the writing direction off the row: advances, spacing and TJ
  // steps then move along x alone, in the same arithmetic as placing.
  runtime::FontBase& font = *text_.font;
  if (vertical_ || !font.SharesOneGlyphBox() || textMatrix_.b != 0 || rendering_.b != 0 || device_.b != 0)
    return false;
  const Rect box = font.GlyphBox(0);
  if (box.IsEmpty()) return false;
  const FixedPoint device = DevicePoint({WideSum(position_.x, wide_.e, -int64_t{textMatrix_.e}),
                                          WideSum(position_.y, wide_.f, -int64_t{textMatrix_.f})});
  // BoundingBox and InkBounds of the placed run, on that row.
  const Rect placed = Rect::OffsetSaturating(Matrix::TransformRectBounds(box, glyphMatrix_), device.x, device.y);
  const Rect ink = Rect::InsetSaturated(placed, -InkGrowth(), -InkGrowth());
  y0 = ink.y0;
  y1 = ink.y1;
  return true;
}

Fixed GlyphRun::InkGrowth() const {
  // Past this many pixels the box covers any device already.
  constexpr int64_t kMostReach = 32767;
  return runtime::FixedFromInt(static_cast<int32_t>(std::min(GlyphInkReach(glyphMatrix_), kMostReach)));
}

int64_t GlyphInkReach(const Matrix& glyphMatrix) {
  const int64_t em = std::max({std::llabs(glyphMatrix.a), std::llabs(glyphMatrix.b), std::llabs(glyphMatrix.c),
                               std::llabs(glyphMatrix.d)});
  return ((2 * em) >> 16) + 2;
}

Rect GlyphRun::BoundingBox() const {
  Rect bounds = runtime::kEmptyBoundsStart;
  // Most fonts give every glyph the font's box: the placed box is worked
  // out again only when the box differs from the last glyph's.
  Rect lastBox{};
  Rect lastPlaced{};
  bool known = false;
  for (const GlyphRecord& record : Records()) {
    const Rect box = text_.font->GlyphBox(record.glyph);
    if (box.IsEmpty()) continue;
    if (!known || !(box == lastBox)) {
      lastBox = box;
      lastPlaced = Matrix::TransformRectBounds(box, glyphMatrix_);
      known = true;
    }
    const Rect device = Rect::OffsetSaturating(lastPlaced, record.origin.x, record.origin.y);
    bounds = Rect::Bounds(bounds, device);
  }
  return bounds;
}

Rect GlyphRun::InkBounds() const {
  const Rect bounds = BoundingBox();
  if (bounds.x0 == runtime::kFixedMax || bounds.x0 == runtime::kFixedMin) return bounds;
  return Rect::InsetSaturated(bounds, -InkGrowth(), -InkGrowth());
}

void GlyphRun::AppendOutlines(runtime::ArenaVector<FixedPoint>& path) const {
  for (const GlyphRecord& record : Records()) {
    Matrix placed = glyphMatrix_;
    placed.e = record.origin.x;
    placed.f = record.origin.y;
    text_.font->GlyphOutline(record.glyph, placed, path);
  }
}

void GlyphRun::AddRunBox(StoredPath& path, FixedPoint start, FixedPoint end, Fixed factor) const {
  FixedPoint a = RunMapVector(glyphMatrix_, 0, boxBottom_);
  FixedPoint b = RunMapVector(glyphMatrix_, 0, boxTop_);
  if (factor != runtime::kFixedOne) {
    a = RunScaleVector(a, factor);
    b = RunScaleVector(b, factor);
  }
  path.MoveTo(RunAddPoints(start, a));
  path.LineTo(RunAddPoints(end, a));
  path.LineTo(RunAddPoints(end, b));
  path.LineTo(RunAddPoints(start, b));
  path.Close();
}

void GlyphRun::AddSegmentBoxes(StoredPath& path, Fixed factor) const {
  const std::span<const GlyphRecord> records = Records();
  if (records.empty()) return;
  FixedPoint start = records[0].origin;
  for (size_t i = 1; i < records.size(); ++i) {
    if ((records[i].FlagByte() & GlyphRecord::kSegmentStart) == 0) continue;
    AddRunBox(path, start, records[i - 1].end, factor);
    start = records[i].origin;
  }
  AddRunBox(path, start, records.back().end, factor);
}

}  // namespace raster
