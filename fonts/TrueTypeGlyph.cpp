/*
 * Loads one glyph from "glyf" into a GlyphZone and can hint it. A simple glyph's contour ends,
 * flags and delta-coded coordinates are decoded, scaled to 26.6 through the font's instance
 * scales, and followed by phantom points built from the "hmtx"/"vmtx" metrics. A composite
 * recurses: each component is loaded at the next free point and contour, then transformed and
 * moved by an offset or by matched points; the composite then gets its own phantoms and runs its
 * own program. Truncated data throws through ThrowMalformedFont, while inconsistent values return
 * a kTt code that Build passes back. All loading reads and writes the font's interpreter state,
 * reached through State().
 */
#include "fonts/TrueTypeGlyph.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "fonts/FontError.h"
#include "fonts/TrueTypeFont.h"
#include "fonts/TtFixedMath.h"
#include "runtime/threads/Scheduler.h"

namespace fonts {

namespace {

// Leaves room for the phantom points after the last outline point, so every point index stays
// within 16 bits; LoadSimple refuses an element that would pass it.
constexpr uint32_t kMaxGlyphPoints = 65535 - GlyphZone::kPhantomPoints;

// What one loaded element leaves for its parent.
struct ElementResult {
  uint32_t points = 0;
  uint32_t contours = 0;
  // 65535 means this element set no dropout control; the composite loop takes the first child's
  // value in its place and skips merging it.
  uint32_t scanControl = 65535;
};

struct GlyphMetrics {
  int32_t advance = 0, lsb = 0, advanceHeight = 0, tsb = 0;
};

// Loads a glyph tree depth-first into one zone; elements_ counts every element across the
// recursion, so kMaxElements bounds a whole composite tree, not one level.
class GlyphLoader {
 public:
  GlyphLoader(TrueTypeFont& font, bool hinting, GlyphZone& zone, runtime::ArenaAllocator& work)
      : font_(font), state_(FontState(font)), hinting_(hinting), zone_(zone), work_(work) {}

  uint32_t Load(uint32_t glyph, int depth, uint32_t firstPoint, uint32_t firstContour,
                bool hintable, ElementResult& result);

 private:
  static TtInstanceState& FontState(TrueTypeFont& font);
  GlyphMetrics Metrics(uint32_t glyph, int32_t yMax);
  uint32_t LoadSimple(uint32_t offset, uint32_t length, int32_t contours, uint32_t firstPoint,
                      uint32_t firstContour, ElementResult& result, uint32_t& instructionsAt,
                      uint32_t& instructionLength);
  void SetPhantoms(uint32_t at, const GlyphMetrics& m, int32_t xMin, int32_t yMax);
  uint32_t HintElement(uint32_t firstPoint, uint32_t firstContour, uint32_t points, uint32_t contours,
                       uint32_t instructionsAt, uint32_t instructionLength, bool composite,
                       uint32_t& scanControl);

  TrueTypeFont& font_;
  TtInstanceState& state_;
  bool hinting_;
  GlyphZone& zone_;
  runtime::ArenaAllocator& work_;
  uint32_t elements_ = 0;
};

TtInstanceState& GlyphLoader::FontState(TrueTypeFont& font) { return font.State(); }

// Long metrics are 4 bytes each; a glyph past longCount takes the last advance and its lsb from
// the int16 array after them. For example, with longCount 3, glyph 5 reads its advance at byte 8
// and its lsb at 12 + 2*2 = 16. A missing table or a read past its end gives 0.
GlyphMetrics GlyphLoader::Metrics(uint32_t glyph, int32_t yMax) {
  GlyphMetrics m;
  const SfntTableEntry* hmtx = font_.Find(TrueTypeFont::Tag('h', 'm', 't', 'x'));
  const uint32_t longCount = font_.NumberOfHMetrics();
  auto tableValue = [&](const SfntTableEntry* table, uint64_t at, bool isSigned) -> int32_t {
    if (table == nullptr || at + 2 > table->length) return 0;
    return isSigned ? font_.I16(table->offset + at) : static_cast<int32_t>(font_.U16(table->offset + at));
  };
  // With no long metrics, advance and lsb stay 0.
  if (longCount != 0) {
    if (glyph < longCount) {
      m.advance = tableValue(hmtx, 4 * uint64_t{glyph}, false);
      m.lsb = tableValue(hmtx, 4 * uint64_t{glyph} + 2, true);
    } else {
      m.advance = tableValue(hmtx, 4 * uint64_t{longCount - 1}, false);
      m.lsb = tableValue(hmtx, 4 * uint64_t{longCount} + 2 * uint64_t{glyph - longCount}, true);
    }
  }
  if (font_.HasVerticalMetrics()) {
    const SfntTableEntry* vmtx = font_.Find(TrueTypeFont::Tag('v', 'm', 't', 'x'));
    const uint32_t vCount = font_.NumOfLongVerMetrics();
    if (glyph < vCount) {
      m.advanceHeight = tableValue(vmtx, 4 * uint64_t{glyph}, false);
      m.tsb = tableValue(vmtx, 4 * uint64_t{glyph} + 2, true);
    } else {
      m.advanceHeight = tableValue(vmtx, 4 * uint64_t{vCount - 1}, false);
      m.tsb = tableValue(vmtx, 4 * uint64_t{vCount} + 2 * uint64_t{glyph - vCount}, true);
    }
  } else {
    // Without vertical metrics: ascent 800, descent -200 and yMax 700 give a height of 1000 and a
    // tsb of 100.
    m.advanceHeight = font_.Ascent() - font_.Descent();
    m.tsb = font_.Ascent() - yMax;
  }
  return m;
}

// Phantoms in font units: phantom 0 is the origin (xMin - lsb), 1 the advance point and 2 and 3
// the vertical top and bottom. For example, xMin 50, lsb 40 and advance 500 put the origin at x 10
// and the advance at x 510.
void GlyphLoader::SetPhantoms(uint32_t at, const GlyphMetrics& m, int32_t xMin, int32_t yMax) {
  const int32_t x1 = xMin - m.lsb;
  const int32_t top = yMax + m.tsb;
  const int32_t xs[8] = {x1, x1 + m.advance, 0, 0, x1, xMin, 0, 0};
  const int32_t ys[8] = {0, 0, top, top - m.advanceHeight, 0, 0, top, yMax};
  for (uint32_t i = 0; i < GlyphZone::kPhantomPoints; ++i) {
    zone_.unscaledX[at + i] = xs[i];
    zone_.unscaledY[at + i] = ys[i];
    // Phantoms are off-curve and get scaled cur and ref positions, so the glyph program sees them
    // like outline points.
    zone_.onCurve[at + i] = 0;
    zone_.curX[at + i] = zone_.refX[at + i] = state_.xScale.Apply(xs[i]);
    zone_.curY[at + i] = zone_.refY[at + i] = state_.yScale.Apply(ys[i]);
  }
}

uint32_t GlyphLoader::LoadSimple(uint32_t offset, uint32_t length, int32_t contours, uint32_t firstPoint,
                                 uint32_t firstContour, ElementResult& result, uint32_t& instructionsAt,
                                 uint32_t& instructionLength) {
  // The glyph's bytes, read through one checked view rather than a
  // checked call per byte: the flags and coordinates are most of a glyph.
  const std::span<const uint8_t> bytes = font_.Bytes(offset, length);
  const uint8_t* data = bytes.data();
  const size_t end = bytes.size();
  // Starts past the 10-byte header (contour count and box) that Load has already read.
  size_t p = 10;
  // Compares against the remaining bytes (end - p) rather than p + n, so the sum cannot overflow;
  // short data throws instead of returning a code.
  auto need = [&](size_t n) {
    if (n > end - p) ThrowMalformedFont();
  };
  auto u16At = [&](size_t at) { return static_cast<uint32_t>((uint32_t{data[at]} << 8) | data[at + 1]); };
  // A zero contour count with more than a header reaches here and is refused.
  if (contours < 1) return kTtBadContourCount;
  zone_.Reserve(work_, firstPoint, firstContour + static_cast<uint32_t>(contours));
  need(2 * size_t(contours));
  int32_t previous = -1;
  for (int32_t i = 0; i < contours; ++i) {
    const int32_t e = static_cast<int32_t>(u16At(p + 2 * size_t(i)));
    // Ends must strictly increase. They are local to this element; the composite loop later adds
    // its point offset to them.
    if (e <= previous) return kTtBadContourEnds;
    zone_.contourEnds[firstContour + static_cast<uint32_t>(i)] = static_cast<uint16_t>(e);
    previous = e;
  }
  p += 2 * size_t(contours);
  const uint32_t points = static_cast<uint32_t>(previous) + 1;
  if (firstPoint + points > kMaxGlyphPoints) return kTtBadContourEnds;
  need(2);
  instructionLength = u16At(p);
  p += 2;
  need(instructionLength);
  // Absolute offset into the font data, as HintElement's Bytes call expects.
  instructionsAt = static_cast<uint32_t>(offset + p);
  p += instructionLength;
  zone_.Reserve(work_, firstPoint + points, firstContour + static_cast<uint32_t>(contours));
  // One work unit per 32 points plus one; for example, 100 points charge 4.
  runtime::ChargeWork(font_.Context(), static_cast<int32_t>(points / 32 + 1));
  uint8_t* flags = zone_.touch + firstPoint;  // flags are kept here until the coordinates are read
  // Flag bit 3 repeats the flag for the count in the next byte; a count beyond the remaining
  // points is malformed, so the flags never run past the element.
  for (uint32_t i = 0; i < points;) {
    need(1);
    const uint8_t flag = data[p++];
    flags[i++] = flag;
    if ((flag & 8) != 0) {
      need(1);
      uint32_t repeat = data[p++];
      if (repeat > points - i) ThrowMalformedFont();
      while (repeat-- > 0) flags[i++] = flag;
    }
  }
  // One axis: a byte with its sign in `sameOrPositive` (short), else a
  // repeat of the last value (same) or a 16-bit delta.
  auto readAxis = [&](int32_t* out, uint8_t shortBit, uint8_t sameOrPositive) {
    // Coordinates are deltas summed from 0, so out[i] is absolute in font units. For x: bits 2 and
    // 16 with byte 5 add 5; bit 2 alone adds -5; neither reads a signed 16-bit delta; bit 16 alone
    // keeps the previous value.
    int32_t value = 0;
    for (uint32_t i = 0; i < points; ++i) {
      const uint8_t flag = flags[i];
      if ((flag & shortBit) != 0) {
        need(1);
        const int32_t d = data[p++];
        value += (flag & sameOrPositive) != 0 ? d : -d;
      } else if ((flag & sameOrPositive) == 0) {
        need(2);
        value += static_cast<int16_t>(u16At(p));
        p += 2;
      }
      out[i] = value;
    }
  };
  // All X data precedes all Y data, so the axes must be read in this order.
  readAxis(zone_.unscaledX + firstPoint, 2, 16);
  readAxis(zone_.unscaledY + firstPoint, 4, 32);
  for (uint32_t i = 0; i < points; ++i) {
    zone_.onCurve[firstPoint + i] = flags[i] & 1;
    // touch held the flags; clearing it means the interpreter starts with no point touched.
    flags[i] = 0;
  }
  result.points = points;
  result.contours = static_cast<uint32_t>(contours);
  return 0;
}

uint32_t GlyphLoader::HintElement(uint32_t firstPoint, uint32_t firstContour, uint32_t points,
                                  uint32_t contours, uint32_t instructionsAt, uint32_t instructionLength,
                                  bool composite, uint32_t& scanControl) {
  // The view indexes from this element's first point, so phantom 0 sits at index `points`.
  GlyphZone view = zone_.Tail(firstPoint, firstContour);
  view.pointCount = points;
  view.contourCount = contours;
  const uint32_t pp = points;
  // Put the origin phantom on the grid, moving the outline with it.
  const int32_t shift = GridRounded(view.curX[pp]) - view.curX[pp];
  if (shift != 0) {
    for (uint32_t i = 0; i < points + GlyphZone::kPhantomPoints; ++i) view.curX[i] = AddSaturated(view.curX[i], shift);
  }
  // The advance is rounded to whole pixels, and phantom 1 is rebuilt from phantom 0's rounded
  // place.
  const int32_t advance = SubSaturated(view.curX[pp + 1], view.curX[pp]);
  view.curX[pp + 1] = AddSaturated(view.curX[pp], GridRounded(advance));
  // The top phantom is rounded. The height is rounded by its magnitude, so a negative height
  // rounds like its positive, and phantom 3 stays whole pixels from phantom 2.
  const int32_t height = SubSaturated(view.curY[pp + 3], view.curY[pp + 2]);
  view.curY[pp + 2] = GridRounded(view.curY[pp + 2]);
  view.curY[pp + 3] = AddSaturated(view.curY[pp + 2], height >= 0 ? GridRounded(height)
                                                                  : NegSaturated(GridRounded(NegSaturated(height))));
  // After the phantom moves, the current positions become the reference ones and nothing is
  // touched.
  for (uint32_t i = 0; i < points + GlyphZone::kPhantomPoints; ++i) {
    view.refX[i] = view.curX[i];
    view.refY[i] = view.curY[i];
    view.touch[i] = 0;
  }
  const std::span<const uint8_t> program = font_.Bytes(instructionsAt, instructionLength);
  // Records the value before the run and clears the flag, so a composite can tell whether its own
  // program set scan control.
  state_.scanControlChanged = false;
  const uint32_t before = state_.scanControl;
  uint32_t error = 0;
  // Bit 0 of instruction control set skips glyph programs, which leaves only the phantom rounding
  // above.
  if (instructionLength > 0 && (state_.instructionControl & 1) == 0) {
    error = TTInterp::RunGlyphProgram(state_, view, program.data(), instructionLength, !composite);
  }
  if (error != 0) return error;
  // Dropout control for this size, or 2 when none is asked for.
  if (!composite || state_.scanControl != before || state_.scanControlChanged) {
    // A composite whose program left scan control alone skips this and keeps the value merged from
    // its components.
    const uint32_t control = state_.scanControl & 0xFFFF;
    const uint32_t low = control & 0xFF;
    // Bit 8 asks at sizes up to the low byte (255 means every size), bit 9 when rotated and bit 10
    // when stretched. For example, 0x00010109 gives 1 at ppem 9 and 2 at ppem 12.
    const bool asks = ((control & 0x100) != 0 && (low == 255 || static_cast<uint32_t>(state_.ppem) <= low)) ||
                      ((control & 0x200) != 0 && state_.rotated) || ((control & 0x400) != 0 && state_.stretched);
    scanControl = asks ? (state_.scanControl >> 16) : 2;
  }
  return 0;
}

uint32_t GlyphLoader::Load(uint32_t glyph, int depth, uint32_t firstPoint, uint32_t firstContour,
                           bool hintable, ElementResult& result) {
  // Counts every element loaded for this glyph, components included.
  if (++elements_ > TrueTypeGlyph::kMaxElements) return kTtCompositeTooDeep;
  uint32_t offset = 0, length = 0;
  const bool hasData = font_.LocateGlyph(glyph, offset, length);
  int32_t contours = 0;
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  if (hasData) {
    // A located glyph shorter than its header is truncated and throws; an impossible contour count
    // or box returns a code instead.
    if (length < 10) ThrowMalformedFont();
    contours = font_.I16(offset);
    if (contours < -1) return kTtBadContourNumber;
    xMin = font_.I16(offset + 2);
    yMin = font_.I16(offset + 4);
    xMax = font_.I16(offset + 6);
    yMax = font_.I16(offset + 8);
    if (xMin > xMax || yMin > yMax) return kTtBadGlyphBox;
  }
  const GlyphMetrics metrics = Metrics(glyph, yMax);
  // Components under a non-unit matrix arrive with hintable false, so only their parent's program
  // hints them.
  const bool hint = hinting_ && hintable;
  uint32_t instructionsAt = 0, instructionLength = 0;

  if (!hasData || (contours == 0 && length == 10)) {
    // No outline data: one contour of one on-curve point at the origin.
    zone_.Reserve(work_, firstPoint + 1, firstContour + 1);
    zone_.unscaledX[firstPoint] = zone_.unscaledY[firstPoint] = 0;
    zone_.onCurve[firstPoint] = 1;
    zone_.touch[firstPoint] = 0;
    zone_.contourEnds[firstContour] = 0;
    // A one-point element still gets phantoms and, when hinted, phantom rounding;
    // instructionLength stays 0, so no program runs.
    result.points = 1;
    result.contours = 1;
  } else if (contours >= 0) {
    const uint32_t error =
        LoadSimple(offset, length, contours, firstPoint, firstContour, result, instructionsAt, instructionLength);
    if (error != 0) return error;
  }

  // Simple and empty elements are scaled here from font units; composites skip this because their
  // components scaled themselves.
  if (contours >= 0 || !hasData) {
    const uint32_t n = result.points;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t at = firstPoint + i;
      zone_.curX[at] = zone_.refX[at] = state_.xScale.Apply(zone_.unscaledX[at]);
      zone_.curY[at] = zone_.refY[at] = state_.yScale.Apply(zone_.unscaledY[at]);
    }
    // Phantoms follow the element's last point, which is where HintElement and a parent's
    // USE_MY_METRICS read them.
    SetPhantoms(firstPoint + n, metrics, xMin, yMax);
    if (hint) {
      return HintElement(firstPoint, firstContour, n, result.contours, instructionsAt, instructionLength,
                         false, result.scanControl);
    }
    return 0;
  }

  // A composite: its components, one after the other.
  if (depth + 1 > std::min<int>(font_.Limits().maxComponentDepth, TrueTypeGlyph::kMaxDepth)) {
    return kTtCompositeTooDeep;
  }
  // Component records are checked against this glyph's own length; a short record throws.
  const uint64_t end = uint64_t{offset} + length;
  uint64_t p = uint64_t{offset} + 10;
  auto need = [&](uint64_t n) {
    if (p + n > end) ThrowMalformedFont();
  };
  uint32_t points = 0, contourTotal = 0, count = 0;
  bool haveInstructions = false;
  bool savedMetrics = false;
  int32_t savedX[2] = {0, 0}, savedY[2] = {0, 0};
  uint32_t flags = 0;
  do {
    // Caps the number of component records in this composite at maxp's maxComponentElements.
    if (++count > font_.Limits().maxComponentElements) return kTtCompositeTooDeep;
    need(4);
    flags = font_.U16(p);
    const uint32_t child = font_.U16(p + 2);
    p += 4;
    int32_t arg1, arg2;
    // Bit 0 picks 16-bit arguments. Bit 1 makes them signed offsets; otherwise they are point
    // numbers, read unsigned.
    if ((flags & 1) != 0) {
      need(4);
      arg1 = (flags & 2) != 0 ? font_.I16(p) : static_cast<int32_t>(font_.U16(p));
      arg2 = (flags & 2) != 0 ? font_.I16(p + 2) : static_cast<int32_t>(font_.U16(p + 2));
      p += 4;
    } else {
      need(2);
      arg1 = (flags & 2) != 0 ? static_cast<int8_t>(font_.U8(p)) : static_cast<int32_t>(font_.U8(p));
      arg2 = (flags & 2) != 0 ? static_cast<int8_t>(font_.U8(p + 1)) : static_cast<int32_t>(font_.U8(p + 1));
      p += 2;
    }
    // Bit 3 gives one scale for both axes, bit 6 one per axis and bit 7 a full 2x2. Each F2Dot14
    // value times 4 gains two fraction bits; for example, 0x2000 (one half) becomes 0x8000.
    Fixed a = runtime::kFixedOne, b = 0, c = 0, d = runtime::kFixedOne;
    bool scaled = false;
    if ((flags & 8) != 0) {
      need(2);
      a = d = font_.I16(p) * 4;
      p += 2;
      scaled = true;
    } else if ((flags & 0x40) != 0) {
      need(4);
      a = font_.I16(p) * 4;
      d = font_.I16(p + 2) * 4;
      p += 4;
      scaled = true;
    } else if ((flags & 0x80) != 0) {
      need(8);
      a = font_.I16(p) * 4;
      b = font_.I16(p + 2) * 4;
      c = font_.I16(p + 4) * 4;
      d = font_.I16(p + 6) * 4;
      p += 8;
      scaled = true;
    }
    // Bit 8 on any record means the composite's own program follows the last record.
    if ((flags & 0x100) != 0) haveInstructions = true;
    // Only a matrix that keeps or flips each axis at unit size passes hintable on to the child.
    const bool unitDiagonal = b == 0 && c == 0 && std::abs(a) == runtime::kFixedOne && std::abs(d) == runtime::kFixedOne;
    // Each child is placed right after what is already loaded, so its phantoms land just past its
    // own points.
    const uint32_t childPoint = firstPoint + points;
    const uint32_t childContour = firstContour + contourTotal;
    ElementResult sub;
    const uint32_t error = Load(child, depth + 1, childPoint, childContour, hintable && unitDiagonal, sub);
    if (error != 0) return error;
    // The component's own matrix, applied to its placed points.
    if (scaled && !(a == runtime::kFixedOne && b == 0 && c == 0 && d == runtime::kFixedOne)) {
      for (uint32_t i = 0; i < sub.points; ++i) {
        const uint32_t at = childPoint + i;
        const int32_t x = zone_.curX[at], y = zone_.curY[at];
        // x' = x·a + y·c and y' = x·b + y·d, applied in 26.6 after the child was scaled and
        // perhaps hinted.
        zone_.curX[at] = FixedDotSaturated(x, a, y, c);
        zone_.curY[at] = FixedDotSaturated(x, b, y, d);
        const int32_t rx = zone_.refX[at], ry = zone_.refY[at];
        zone_.refX[at] = FixedDotSaturated(rx, a, ry, c);
        zone_.refY[at] = FixedDotSaturated(rx, b, ry, d);
      }
      // A mirroring matrix reverses the component's contours.
      if (int64_t{a} * d - int64_t{b} * c < 0) {
        uint32_t start = 0;
        for (uint32_t k = 0; k < sub.contours; ++k) {
          const uint32_t last = zone_.contourEnds[childContour + k];
          // Ends are still local to the child here, so they index from childPoint; an end past the
          // child's points stops the reversal.
          if (last >= sub.points) break;
          std::reverse(zone_.curX + childPoint + start, zone_.curX + childPoint + last + 1);
          std::reverse(zone_.curY + childPoint + start, zone_.curY + childPoint + last + 1);
          std::reverse(zone_.refX + childPoint + start, zone_.refX + childPoint + last + 1);
          std::reverse(zone_.refY + childPoint + start, zone_.refY + childPoint + last + 1);
          std::reverse(zone_.unscaledX + childPoint + start, zone_.unscaledX + childPoint + last + 1);
          std::reverse(zone_.unscaledY + childPoint + start, zone_.unscaledY + childPoint + last + 1);
          std::reverse(zone_.onCurve + childPoint + start, zone_.onCurve + childPoint + last + 1);
          start = last + 1;
        }
      }
    }
    int32_t dx, dy;
    if ((flags & 2) != 0) {
      int64_t ox = arg1, oy = arg2;
      // Bit 11 scales the offset by the larger scale on each axis, unless bit 12 is set; for
      // example, offset 100 with a = 0.5 gives 50.
      if ((flags & 0x800) != 0 && (flags & 0x1000) == 0) {
        ox = runtime::FixedMul(static_cast<Fixed>(ox), std::max(std::abs(a), std::abs(b)));
        oy = runtime::FixedMul(static_cast<Fixed>(oy), std::max(std::abs(c), std::abs(d)));
      }
      // Scaled to 26.6. Bit 2 rounds it to the grid only when hinting is on for the whole glyph
      // (hinting_, not hint).
      dx = state_.xScale.ApplySymmetric(static_cast<int32_t>(ox));
      dy = state_.yScale.ApplySymmetric(static_cast<int32_t>(oy));
      if ((flags & 4) != 0 && hinting_) {
        dx = GridRounded(dx);
        dy = GridRounded(dy);
      }
    } else {
      // Point numbers: the parent's point (already placed) meets the
      // component's point.
      const uint32_t parentPoint = static_cast<uint32_t>(arg1);
      const uint32_t ownPoint = static_cast<uint32_t>(arg2);
      // The parent point must be among the points already loaded into this composite from earlier
      // components, and the own point among the child's; otherwise kTtBadContourEnds.
      if (parentPoint >= points || ownPoint >= sub.points) return kTtBadContourEnds;
      dx = SubSaturated(zone_.curX[firstPoint + parentPoint], zone_.curX[childPoint + ownPoint]);
      dy = SubSaturated(zone_.curY[firstPoint + parentPoint], zone_.curY[childPoint + ownPoint]);
    }
    if (dx != 0 || dy != 0) {
      // Only outline points move; the child's phantoms stay where it loaded them.
      for (uint32_t i = 0; i < sub.points; ++i) {
        zone_.curX[childPoint + i] = AddSaturated(zone_.curX[childPoint + i], dx);
        zone_.curY[childPoint + i] = AddSaturated(zone_.curY[childPoint + i], dy);
        zone_.refX[childPoint + i] = AddSaturated(zone_.refX[childPoint + i], dx);
        zone_.refY[childPoint + i] = AddSaturated(zone_.refY[childPoint + i], dy);
      }
    }
    // Bit 9 takes the composite's origin and advance phantoms from this child. They are saved now
    // because the next child is loaded over them.
    if ((flags & 0x200) != 0) {
      savedMetrics = true;
      for (int k = 0; k < 2; ++k) {
        savedX[k] = zone_.curX[childPoint + sub.points + static_cast<uint32_t>(k)];
        savedY[k] = zone_.curY[childPoint + sub.points + static_cast<uint32_t>(k)];
      }
    }
    // The first child's value is taken as is. After that, bits 0–1 survive only where both values
    // have them, and bit 2 is kept from the result; for example, 5 merged with 2 gives 4.
    if (result.scanControl == 65535) {
      result.scanControl = sub.scanControl;
    } else if (sub.scanControl != 65535) {
      result.scanControl &= (sub.scanControl & 3) | 4;
    }
    // Makes the child's ends relative to this composite; for example, after a 10-point first
    // component, a second component's end 5 becomes 15.
    for (uint32_t k = 0; k < sub.contours; ++k) {
      zone_.contourEnds[childContour + k] = static_cast<uint16_t>(zone_.contourEnds[childContour + k] + points);
    }
    points += sub.points;
    contourTotal += sub.contours;
  } while ((flags & 0x20) != 0);
  // The composite's program sits after the last component record.
  if (haveInstructions) {
    need(2);
    instructionLength = font_.U16(p);
    p += 2;
    need(instructionLength);
    instructionsAt = static_cast<uint32_t>(p);
  }
  result.points = points;
  result.contours = contourTotal;
  zone_.Reserve(work_, firstPoint + points, firstContour + contourTotal);
  const uint32_t pp = firstPoint + points;
  // These phantoms overwrite the last child's phantoms; saved USE_MY_METRICS values then replace
  // the first two.
  SetPhantoms(pp, metrics, xMin, yMax);
  if (savedMetrics) {
    for (uint32_t k = 0; k < 2; ++k) {
      zone_.curX[pp + k] = zone_.refX[pp + k] = savedX[k];
      zone_.curY[pp + k] = zone_.refY[pp + k] = savedY[k];
    }
  }
  if (hint && instructionLength > 0) {
    // Starts from the merged component value, which HintElement replaces only when the composite's
    // program changed scan control.
    uint32_t scan = result.scanControl;
    const uint32_t error = HintElement(firstPoint, firstContour, points, contourTotal, instructionsAt,
                                       instructionLength, true, scan);
    if (error != 0) return error;
    result.scanControl = scan;
  }
  return 0;
}

}  // namespace

// Resets the zone's counts first, so a failed build leaves them at zero. Returns Load's code as
// is, or 0 with the counts set; the root is loaded hintable at depth 0.
uint32_t TrueTypeGlyph::Build(TrueTypeFont& font, uint32_t glyph, bool hinting, GlyphZone& zone,
                              runtime::ArenaAllocator& work) {
  GlyphLoader loader(font, hinting, zone, work);
  ElementResult result;
  zone.pointCount = 0;
  zone.contourCount = 0;
  zone.Reserve(work, 0, 1);
  const uint32_t error = loader.Load(glyph, 0, 0, 0, true, result);
  if (error != 0) return error;
  zone.pointCount = result.points;
  zone.contourCount = result.contours;
  return 0;
}

}  // namespace fonts
