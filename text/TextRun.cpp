/*
 * Measures the glyphs of one text-showing operation in page space. The constructor folds the text
 * matrix and CTM into m_ and derives the ascent, descent and cell offsets from the font.
 * ShowString and ShowArray call PlaceString once per string, which decodes codes with the font,
 * advances the run-relative point x_, y_ and records each glyph's points and cell. After each
 * show, the text matrix is the start matrix moved by the point reached.
 */
#include "text/TextRun.h"

#include <algorithm>
#include <cmath>

#include "content/GraphicsState.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"

namespace text {

namespace {

double ToDouble(runtime::Fixed v) { return runtime::FixedToDouble(v); }

}  // namespace

TextRun::TextRun(runtime::ArenaAllocator& arena, const content::GraphicsState& state, const runtime::Matrix& textMatrix)
    : font_(&state.RequireFont()),
      fontSize_(ToDouble(state.fontSize)),
      charSpacing_(ToDouble(state.charSpacing)),
      wordSpacing_(ToDouble(state.wordSpacing)),
      horizontalScale_(ToDouble(state.horizontalScale)),
      rise_(ToDouble(state.rise)),
      vertical_(font_->WritesVertically()),
      textMatrix_(textMatrix),
      startMatrix_(textMatrix),
      ctm_(state.ctm),
      glyphs_(arena, 16),
      stringCounts_(arena, 4) {
  // m_ is the text matrix times the CTM, row-vector style: a text matrix translating by (10, 20)
  // under a CTM scaling by 2 gives m_[4] = 20 and m_[5] = 40.
  const runtime::Matrix& t = textMatrix;
  const runtime::Matrix& c = state.ctm;
  const double ta = ToDouble(t.a), tb = ToDouble(t.b), tc = ToDouble(t.c), td = ToDouble(t.d);
  const double te = ToDouble(t.e), tf = ToDouble(t.f);
  const double ca = ToDouble(c.a), cb = ToDouble(c.b), cc = ToDouble(c.c), cd = ToDouble(c.d);
  const double ce = ToDouble(c.e), cf = ToDouble(c.f);
  m_[0] = ta * ca + tb * cc;
  m_[1] = ta * cb + tb * cd;
  m_[2] = tc * ca + td * cc;
  m_[3] = tc * cb + td * cd;
  m_[4] = te * ca + tf * cc + ce;
  m_[5] = te * cb + tf * cd + cf;
  // The cell across the baseline: the font's ascent and descent at the
  // font size (horizontal text; vertical text keeps its cell centred).
  const double up = ToDouble(font_->ascent) * fontSize_;
  const double down = ToDouble(font_->descent) * fontSize_;
  // Vertical text takes half the font size either side along text-space x. Horizontal text scales
  // the text-space y vector by ascent or descent, so ascent 0.8 at size 10 under an identity m_
  // gives (0, 8).
  if (vertical_) {
    ascent_ = {runtime::FixedFromFloat(m_[0] * fontSize_ / 2), runtime::FixedFromFloat(m_[1] * fontSize_ / 2)};
    descent_ = {runtime::FixedFromFloat(-m_[0] * fontSize_ / 2), runtime::FixedFromFloat(-m_[1] * fontSize_ / 2)};
  } else {
    ascent_ = {runtime::FixedFromFloat(m_[2] * up), runtime::FixedFromFloat(m_[3] * up)};
    descent_ = {runtime::FixedFromFloat(m_[2] * down), runtime::FixedFromFloat(m_[3] * down)};
  }
  // With ascent (0, 8) and descent (0, -2), lowOffset_ is (0, -2) and highOffset_ is (0, 8); the
  // per-axis minimum keeps this right when the matrix flips or rotates the text.
  lowOffset_ = {std::min(ascent_.x, descent_.x), std::min(ascent_.y, descent_.y)};
  highOffset_ = {std::max(ascent_.x, descent_.x), std::max(ascent_.y, descent_.y)};
}

runtime::Rect TextRun::CellOf(runtime::FixedPoint start, runtime::FixedPoint end) const {
  // The saturating sum grows with each term, so the least corner of the
  // four is the least end plus the least offset, and so on.
  return {runtime::FixedAddSat(std::min(start.x, end.x), lowOffset_.x),
          runtime::FixedAddSat(std::min(start.y, end.y), lowOffset_.y),
          runtime::FixedAddSat(std::max(start.x, end.x), highOffset_.x),
          runtime::FixedAddSat(std::max(start.y, end.y), highOffset_.y)};
}

runtime::FixedPoint TextRun::ToPage(double x, double y) const {
  return {runtime::FixedFromFloat(x * m_[0] + y * m_[2] + m_[4]),
          runtime::FixedFromFloat(x * m_[1] + y * m_[3] + m_[5])};
}

void TextRun::PlaceString(const uint8_t* bytes, uint32_t length) {
  const uint8_t* end = bytes + length;
  uint32_t placed = 0;
  for (const uint8_t* at = bytes; at < end;) {
    runtime::GlyphInfo info;
    const uint8_t* next = font_->NextGlyph(at, end, info);
    // A decoder that stalls or reads past the string is a broken font.
    if (next <= at || next > end) runtime::ThrowRuntime(runtime::kMalformed);
    // Word spacing applies to a single-byte code 32 as well as to any code the font marks as a
    // word space.
    const bool wordSpace = info.wordSpace || (next - at == 1 && *at == 0x20);
    const double spacing = charSpacing_ + (wordSpace ? wordSpacing_ : 0.0);
    const double advance = ToDouble(info.advance) * fontSize_;
    PlacedGlyph glyph;
    glyph.code = info.code;
    if (vertical_) {
      glyph.start = ToPage(x_, y_);
      glyph.advanceEnd = ToPage(x_, y_ + advance);
      y_ += advance - spacing;
      glyph.end = ToPage(x_, y_);
    } else {
      // Rise lifts the points off the baseline without moving x_, and advance and spacing are both
      // scaled by horizontal scaling. Advance 0.5 at size 12 with character spacing 1 and scaling
      // 1 puts advanceEnd at 6, and end and x_ at 7.
      glyph.start = ToPage(x_, y_ + rise_);
      glyph.advanceEnd = ToPage(x_ + advance * horizontalScale_, y_ + rise_);
      x_ += (advance + spacing) * horizontalScale_;
      glyph.end = ToPage(x_, y_ + rise_);
    }
    // Past kMaxGlyphs the glyph is dropped but x_ and y_ have already moved; placed counts only
    // stored glyphs, so the per-string counts sum to GlyphCount.
    if (glyphs_.Size() < kMaxGlyphs) {
      glyph.cell = CellOf(glyph.start, glyph.end);
      box_.x0 = std::min(box_.x0, glyph.cell.x0);
      box_.y0 = std::min(box_.y0, glyph.cell.y0);
      box_.x1 = std::max(box_.x1, glyph.cell.x1);
      box_.y1 = std::max(box_.y1, glyph.cell.y1);
      glyphs_.PushBack(glyph);
      ++placed;
    }
    at = next;
  }
  stringCounts_.PushBack(placed);
}

void TextRun::ShowString(std::span<const uint8_t> bytes) {
  PlaceString(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // x_ and y_ accumulate from construction, so the new matrix is the start matrix translated by
  // all text this run has shown.
  textMatrix_ = runtime::Matrix::Concat(
      runtime::Matrix{runtime::kFixedOne, 0, 0, runtime::kFixedOne, runtime::FixedFromFloat(x_),
                      runtime::FixedFromFloat(y_)},
      startMatrix_);
}

void TextRun::ShowArray(std::span<const raster::TextArrayElement> elements) {
  for (const raster::TextArrayElement& element : elements) {
    if (element.IsString()) {
      PlaceString(element.payload.string->Bytes(), element.payload.string->length);
    } else if (element.tag == static_cast<uint32_t>(runtime::ObjectTag::kInteger) ||
               element.tag == raster::TextArrayElement::kAdjustment) {
      // An adjustment of -250 at size 12 with scaling 1 gives a shift of -3, moving x_ forward by
      // 3; positive numbers move back.
      const double shift = ToDouble(element.payload.adjustment) / 1000.0 * fontSize_;
      if (vertical_) {
        y_ -= shift;
      } else {
        x_ -= shift * horizontalScale_;
      }
    } else {
      runtime::ThrowRuntime(runtime::kMalformed);
    }
  }
  textMatrix_ = runtime::Matrix::Concat(
      runtime::Matrix{runtime::kFixedOne, 0, 0, runtime::kFixedOne, runtime::FixedFromFloat(x_),
                      runtime::FixedFromFloat(y_)},
      startMatrix_);
}

runtime::Fixed TextRun::SpacingBefore(uint32_t i) const {
  if (i == 0 || i >= glyphs_.Size()) return 0;
  const PlacedGlyph& before = glyphs_[i - 1];
  // The gap from glyph i - 1's advance end to glyph i's start is projected on that advance's
  // direction. An advance from (0, 0) to (6, 0) with the next start at (7, 0) gives 1, and kerning
  // back gives a negative value.
  const double dx = ToDouble(before.advanceEnd.x) - ToDouble(before.start.x);
  const double dy = ToDouble(before.advanceEnd.y) - ToDouble(before.start.y);
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0)) return 0;
  const double gx = ToDouble(glyphs_[i].start.x) - ToDouble(before.advanceEnd.x);
  const double gy = ToDouble(glyphs_[i].start.y) - ToDouble(before.advanceEnd.y);
  return runtime::FixedFromFloat((gx * dx + gy * dy) / length);
}

runtime::Fixed TextRun::LeastSpacing() const {
  if (glyphs_.Size() < 2) return 0;
  runtime::Fixed least = SpacingBefore(1);
  for (uint32_t i = 2; i < glyphs_.Size(); ++i) least = std::min(least, SpacingBefore(i));
  return least;
}

void TextRun::GlyphCorners(uint32_t i, runtime::FixedPoint (&corners)[4]) const {
  const PlacedGlyph& glyph = glyphs_[i];
  auto offset = [](runtime::FixedPoint p, runtime::FixedPoint by) {
    return runtime::FixedPoint{runtime::FixedAddSat(p.x, by.x), runtime::FixedAddSat(p.y, by.y)};
  };
  // Offsets add with saturation, so a cell at the edge of the fixed-point range clamps.
  corners[0] = offset(glyph.start, descent_);
  corners[1] = offset(glyph.end, descent_);
  corners[2] = offset(glyph.end, ascent_);
  corners[3] = offset(glyph.start, ascent_);
}

}  // namespace text
