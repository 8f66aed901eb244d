/*
 * Measures each shown string and works out how it relates to the line gathered so far. Build
 * decodes the string's characters to find its non-blank span, its scripts and its strong
 * direction, then lays an oriented box along its baseline from the run's glyph positions. Classify
 * checks that measure against the line state in a fixed order (Unicode, matrix, frame, heights,
 * then the gap from MeasureGap) and returns a TextRelation. Update then folds the string into the
 * state according to the relation and step-back flag it is passed. The state keeps a piece box
 * beside the line box, so a right-to-left piece drawn left of the previous one can still join the
 * line.
 */
#include "text/TextExtractState.h"

#include <algorithm>
#include <cmath>

#include "text/BidiOrder.h"
#include "text/CharClass.h"
#include "text/TextRun.h"
#include "runtime/errors/ErrorTrap.h"

namespace text {

namespace {

using runtime::Fixed;

// Start and end points closer than this (4/65536) give no direction.
constexpr double kMinDirectionLength = 4.0 / 65536.0;

// Inverted bounds: the first UniteRects with a real rectangle yields that rectangle unchanged.
constexpr runtime::Rect kEmptyBounds{runtime::kFixedMax, runtime::kFixedMax, runtime::kFixedMin,
                                     runtime::kFixedMin};

double Length(runtime::FixedPoint v) {
  return std::hypot(runtime::FixedToDouble(v.x), runtime::FixedToDouble(v.y));
}

// `box` in the frame of `target` when it may be turned; unchanged when it
// has a fixed direction.
OrientedBox TurnedInto(const OrientedBox& box, const OrientedBox& target) {
  // The turn is applied into a fresh box, so neither argument is modified.
  OrientedBox turned;
  const uint32_t turn = Orientation::RelativeTurn(box, target);
  return Orientation::ApplyTurn(turned, box, turn);
}

// Exact comparison with the fixed-point identity; a scaled but unrotated matrix does not count.
bool IdentityMatrix(const Fixed (&m)[4]) {
  return m[0] == runtime::kFixedOne && m[1] == 0 && m[2] == 0 && m[3] == runtime::kFixedOne;
}

// The blocks of the right-to-left scripts: Hebrew to the Arabic
// extensions, their presentation forms, and the historic scripts'.
bool InRightToLeftBlock(uint32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// The strong direction of a letter: kLeftToRight, kRightToLeft, or 0 for
// digits, punctuation, spaces and marks. Once a string is `known` to hold
// a left-to-right letter, only a right-to-left one tells more: the class
// table is read for letters in those scripts' blocks alone.
uint8_t StrongDirection(uint32_t c, uint8_t known) {
  // ASCII letters fold to lower case by setting bit 0x20, so 'A' (0x41) tests as 'a' (0x61); every
  // other ASCII character is neutral.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? StringTextInfo::kLeftToRight : 0;
  // Skips the class-table lookup once the string is known to be left-to-right, unless the
  // character could still add right-to-left.
  if ((known & StringTextInfo::kLeftToRight) != 0 && !InRightToLeftBlock(c)) return 0;
  switch (BidiOrder::KindOf(c)) {
    case BidiOrder::kLeft: return StringTextInfo::kLeftToRight;
    case BidiOrder::kRight: return StringTextInfo::kRightToLeft;
    default: return 0;
  }
}

// Whether `gap` (negative: the string overlaps what it is measured from)
// reaches back further than the line's reach, about one average advance.
bool GoesBack(int64_t gap, int64_t average) { return gap < 0 && -gap * 65536 > average * 68812; }

runtime::Rect UniteRects(const runtime::Rect& a, const runtime::Rect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

uint32_t StringTextInfo::CountedGlyphs() const {
  const uint32_t total = leadingBlank + inner + trailingBlank;
  // Clamped at zero so that controls can never make the count wrap around.
  return total > controls ? total - controls : 0;
}

StringTextInfo StringTextInfo::Build(const uint8_t* begin, const uint8_t* end, uint32_t glyphCount,
                                     uint32_t firstGlyph, runtime::FontResource& font, const TextRun& run,
                                     bool repeatOrInvisible) {
  StringTextInfo info;
  info.glyphCount = glyphCount;
  info.hasUnicode = font.HasUnicode(begin, end);
  // Without Unicode every glyph counts as printable.
  uint32_t firstNonBlank = 0;
  // Without Unicode the direction runs from the first glyph to the last one.
  uint32_t lastNonBlank = glyphCount == 0 ? 0 : glyphCount - 1;
  if (info.hasUnicode) {
    bool seen = false;
    uint32_t glyph = 0;
    uint32_t controlsSoFar = 0;
    // Stops at the end of the bytes or after glyphCount glyphs; `glyph` is then the number of
    // glyphs actually decoded.
    for (const uint8_t* at = begin; at < end && glyph < glyphCount; ++glyph) {
      runtime::DecodedChar decoded;
      const uint8_t* next = font.NextChar(&decoded, at, end);
      // If NextChar fails to advance or overruns, `at` jumps to `end`, which ends the loop rather
      // than spinning on it.
      at = next > at && next <= end ? next : end;
      bool nonBlank = false;
      uint32_t controls = 0;
      ForEachCodePoint(decoded, [&](uint32_t c) {
        if (CharClass::IsNonBlank(c)) {
          if (!seen) info.firstChar = c;
          nonBlank = true;
          seen = true;
          info.lastChar = c;
        }
        if (CharClass::IsControl(c)) ++controls;
        if (CharClass::IsCjk(c)) info.scripts |= kCjk;
        if (CharClass::IsHiragana(c)) info.scripts |= kCjk | kHiragana;
        if (CharClass::IsKatakana(c)) info.scripts |= kCjk | kKatakana;
        // Passing the scripts gathered so far lets StrongDirection skip the lookup once a
        // left-to-right letter has been seen.
        info.scripts |= StrongDirection(c, info.scripts);
      });
      if (nonBlank) {
        // `inner` spans from the first non-blank glyph to the last one and includes blanks between
        // them: in " ab c " it is 4 (glyphs 1 to 4).
        if (info.inner == 0) firstNonBlank = glyph;
        lastNonBlank = glyph;
        info.inner = glyph - firstNonBlank + 1;
        // Controls are added only for glyphs that hold a non-blank character.
        controlsSoFar += controls;
        info.controls = controlsSoFar;
      }
    }
    if (info.inner == 0) {
      // An all-blank string counts every decoded glyph as leading blank.
      info.leadingBlank = glyph;
      firstNonBlank = 0;
      lastNonBlank = glyph == 0 ? 0 : glyph - 1;
    } else {
      info.leadingBlank = firstNonBlank;
      // Six glyphs with the last non-blank at 4 give one trailing blank.
      info.trailingBlank = glyph - 1 - lastNonBlank;
    }
    info.endsWithBullet = CharClass::IsBullet(info.lastChar);
  } else {
    info.inner = glyphCount;
  }
  const runtime::Matrix& m = run.TextMatrixBefore();
  info.matrix[0] = m.a;
  info.matrix[1] = m.b;
  info.matrix[2] = m.c;
  info.matrix[3] = m.d;
  info.rect = kEmptyBounds;
  // When the glyph range runs past the run, the rectangle is left empty.
  if (glyphCount == 0 || firstGlyph + glyphCount > run.GlyphCount()) return info;
  for (uint32_t i = firstGlyph; i < firstGlyph + glyphCount; ++i) info.rect = UniteRects(info.rect, run.GlyphRect(i));
  if (repeatOrInvisible) return info;  // no geometry: the box stays empty
  // The direction runs from the start of the first non-blank glyph to the end of the last, so
  // blanks cannot tilt it.
  const runtime::FixedPoint start = run.PointAtChar(firstGlyph + firstNonBlank, false);
  const runtime::FixedPoint stop = run.PointAtChar(firstGlyph + lastNonBlank, true);
  const double dx = runtime::FixedToDouble(stop.x) - runtime::FixedToDouble(start.x);
  const double dy = runtime::FixedToDouble(stop.y) - runtime::FixedToDouble(start.y);
  const double length = std::hypot(dx, dy);
  // A string that is too short has no direction, so its box stays empty and Classify places it in
  // place.
  if (length < kMinDirectionLength) return info;
  const double c = dx / length;
  const double s = dy / length;
  const double sx = runtime::FixedToDouble(start.x);
  const double sy = runtime::FixedToDouble(start.y);
  // The frame has u along the string and v across it (u = x·c + y·s, v = −x·s + y·c); for
  // horizontal text u = x and v = y.
  const double baseline = -sx * s + sy * c;
  OrientedBox& box = info.box;
  // With fewer than two glyphs from the first non-blank to the last, the direction comes from a
  // single glyph, so the box may still be turned to fit the line.
  box.flags = info.inner < 2 ? OrientedBox::kTurnable : 0;
  box.cos = runtime::FixedFromFloat(c);
  box.sin = runtime::FixedFromFloat(s);
  box.uMin = runtime::FixedFromFloat(sx * c + sy * s);
  box.uMax = runtime::FixedFromFloat(sx * c + sy * s + length);
  box.vMin = runtime::FixedFromFloat(baseline - Length(run.DescentVector()));
  box.vMax = runtime::FixedFromFloat(baseline + Length(run.AscentVector()));
  info.showBox = box;
  // The show box is stretched along u to the end of the run's last glyph; the max keeps it from
  // ending before the string's own box does.
  const runtime::FixedPoint showEnd = run.PointAtChar(run.GlyphCount() - 1, true);
  const Fixed reach =
      runtime::FixedFromFloat(runtime::FixedToDouble(showEnd.x) * c + runtime::FixedToDouble(showEnd.y) * s);
  info.showBox.uMax = std::max(box.uMax, reach);
  return info;
}

Fixed TextExtractState::AverageAdvance() const {
  if (lineBox.IsEmpty() || glyphCount == 0) return 0;
  return static_cast<Fixed>(lineBox.Length() / static_cast<int64_t>(glyphCount));
}

uint32_t TextExtractState::Classify(const StringTextInfo& info, const runtime::TextPosition& position,
                                    bool rubyAllowed, bool stepBackAllowed, bool* stepsBack) const {
  if (stepsBack != nullptr) *stepsBack = false;
  // The order of these checks matters: each later test assumes the earlier ones passed, such as
  // matching matrices and a usable direction.
  if (firstText) return kFirstText;
  if (info.hasUnicode != hasUnicode) return kNewBlock;
  if (info.HasNonBlank() && !lineHasNonBlank) return kNewBlock;
  // A line with the identity matrix accepts any string matrix; any other line matrix must match
  // exactly.
  if (!IdentityMatrix(matrix) && !std::equal(matrix, matrix + 4, info.matrix)) return kNewBlock;
  if (info.box.IsEmpty()) return kInPlace;
  // If the line cannot be put into the string's frame, the two are not on one baseline.
  if (TurnedInto(lineBox, info.box).IsEmpty()) return kNewBlock;
  if (!info.hasUnicode && runtime::TextPosition::Equals(position, lastStringStart)) return kInPlace;
  const bool ruby = rubyAllowed && info.hasUnicode &&
                    (info.scripts & (StringTextInfo::kHiragana | StringTextInfo::kKatakana)) != 0;
  const bool setBack = stepBackAllowed && StepsBack(info);
  if (stepsBack != nullptr) *stepsBack = setBack;
  const uint32_t gap = ClassifyGap(info, ruby, setBack);
  if (gap == kNewBlock) return gap;
  // A blank string never opens a word gap; it is placed in place unless it starts a new block.
  return info.HasNonBlank() ? gap : kInPlace;
}

bool TextExtractState::StepsBack(const StringTextInfo& info) const {
  if (!info.hasUnicode || !lineHasNonBlank) return false;
  // A left-to-right letter in the string or in the piece before it rules out a step back.
  if (((info.scripts | pieceScripts) & StringTextInfo::kLeftToRight) != 0) return false;
  if (((info.scripts | scripts) & StringTextInfo::kRightToLeft) == 0) return false;
  const LineGap forward = MeasureGap(info, false);
  if (!GoesBack(forward.gap, forward.average)) return false;
  // The step counts only if the string goes back from the line's end but, measured by its whole
  // show, ends near the start of the piece before it.
  return !GoesBack(MeasureGap(info, true).gap, forward.average);
}

LineGap TextExtractState::MeasureGap(const StringTextInfo& info, bool stepsBack) const {
  // Both boxes in one frame: the string's when it has a direction of its
  // own, else the line's.
  OrientedBox line = lineBox;
  OrientedBox piece = pieceBox;
  // A string that steps back is set before the piece with its show.
  OrientedBox added = stepsBack ? info.showBox : info.box;
  // The frame is chosen so that a box with a fixed direction is never turned to fit one that may
  // be turned.
  if (added.IsTurnable() && !line.IsTurnable()) {
    added = TurnedInto(added, line);
    piece = TurnedInto(piece, line);
  } else {
    line = TurnedInto(line, added);
    piece = TurnedInto(piece, added);
  }
  LineGap measure;
  measure.average = AverageAdvance();
  measure.lineHeight = line.Height();
  measure.stringHeight = added.Height();
  // `span` is the height both boxes cover together across the baseline.
  measure.span = static_cast<int64_t>(std::max(line.vMax, added.vMax)) - std::min(line.vMin, added.vMin);
  if (stepsBack) {
    measure.gap = static_cast<int64_t>(piece.uMin) - added.uMax;
  } else {
    // Once pieces have stepped back, the next string continues from the current piece instead of
    // from the line's far end.
    measure.gap = static_cast<int64_t>(added.uMin) - (hasPiecesSetBack ? piece.uMax : line.uMax);
  }
  return measure;
}

bool TextExtractState::JoinsLargeInitial(const StringTextInfo& info) const {
  // Only a line of one short string can be an initial.
  if (firstText || stringCount != 1 || glyphCount == 0 || glyphCount > kMaxInitialGlyphs) return false;
  if (!lineHasNonBlank || !info.HasNonBlank() || info.hasUnicode != hasUnicode || info.box.IsEmpty()) return false;
  const LineGap m = MeasureGap(info, false);
  // More than 1.9 times as tall (124518 / 65536).
  if (m.stringHeight <= 0 || m.lineHeight * 65536 <= 124518 * m.stringHeight) return false;
  // Beside it: starting no further back than the string's height from the
  // initial's end, and not reaching out of its height by more than half
  // the string's.
  return m.gap >= -m.stringHeight && m.span <= m.lineHeight + m.stringHeight / 2;
}

uint32_t TextExtractState::ClassifyGap(const StringTextInfo& info, bool rubyTest, bool stepsBack) const {
  const LineGap m = MeasureGap(info, stepsBack);
  const int64_t average = m.average;
  const int64_t hL = m.lineHeight;
  const int64_t hS = m.stringHeight;
  const int64_t span = m.span;
  const int64_t gap = m.gap;
  // A kana string joins as ruby when the line is more than 1.6 times its height and the two span
  // less than the line's height plus twice the string's.
  if (rubyTest && hL > 8 * hS / 5 && span < hL + 2 * hS) return kRuby;
  // A string more than twice the line's height starts a new block.
  if (2 * hL < hS) return kNewBlock;
  if (span > hL + hS + 4) return kNewBlock;
  // More than nine tenths of the two heights apart across the line.
  if (hL + hS > 0 && span * 65536 > 58982 * (hL + hS)) return kNewBlock;
  if (GoesBack(gap, average)) return kNewBlock;
  // With an average of 10, a gap over 30 (over 100 after a bullet) is wide, a gap under 4 is the
  // same word, and anything between is the next word.
  const int64_t wide = lastEndsWithBullet ? 10 * average : 3 * average;
  if (gap > wide) return kWideGap;
  if (gap < 4 * average / 10) return kSameWord;
  return kNextWord;
}

void TextExtractState::Update(const StringTextInfo& info, const runtime::TextPosition& position,
                              uint32_t relation, bool stepsBack) {
  switch (relation) {
    case kFirstText:
      firstText = false;
      // The first string defines the line's frame, matrix, scripts and counts.
      lineBox = info.box;
      std::copy(info.matrix, info.matrix + 4, matrix);
      if (lineBox.IsEmpty()) {
        // No usable direction: an upright box from the rectangle.
        lineBox = info.rect.IsEmpty() ? OrientedBox{} : OrientedBox::FromRect(info.rect);
        matrix[0] = runtime::kFixedOne;
        matrix[1] = matrix[2] = 0;
        matrix[3] = runtime::kFixedOne;
      }
      // Word, character and piece boxes all start out as the line box.
      wordBox = charBox = pieceBox = lineBox;
      lineRect = info.rect;
      firstChar = info.firstChar;
      lastChar = info.lastChar;
      lastEndsWithBullet = info.endsWithBullet;
      scripts = info.scripts;
      pieceScripts = info.scripts;
      hasUnicode = info.hasUnicode;
      lineHasNonBlank = info.HasNonBlank();
      glyphCount = info.CountedGlyphs();
      stringCount = 1;
      lineStart = position;
      lastStringStart = position;
      lastGlyphIndex = info.glyphCount == 0 ? 0 : info.glyphCount - 1;
      break;
    case kSameWord:
    case kNextWord:
    case kWideGap: {
      // Only Unicode strings widen the line box; others still update the counts and the word and
      // character boxes.
      if (info.hasUnicode) {
        OrientedBox united;
        OrientedBox::Union(united, lineBox, info.box);
        // A line shown one glyph per string holds two non-blank glyphs
        // along its baseline now: its direction is known, and the line
        // must not be read turned or backwards when blocks are stacked.
        if (!united.IsEmpty() && info.HasNonBlank() && lineHasNonBlank) united.flags &= ~OrientedBox::kTurnable;
        if (!united.IsEmpty()) lineBox = united;
      }
      wordBox = info.box;
      charBox = info.box;
      glyphCount += info.CountedGlyphs();
      ++stringCount;
      if (info.HasNonBlank()) {
        lastChar = info.lastChar;
        lastEndsWithBullet = info.endsWithBullet;
      }
      lineHasNonBlank = lineHasNonBlank || info.HasNonBlank();
      scripts |= info.scripts;
      if (stepsBack) {
        // A string that steps back starts a new piece made of itself alone.
        hasPiecesSetBack = true;
        pieceBox = info.box;
        pieceScripts = info.scripts;
      } else {
        OrientedBox piece;
        OrientedBox::Union(piece, pieceBox, info.box);
        if (!piece.IsEmpty()) pieceBox = piece;
        pieceScripts |= info.scripts;
      }
      if (!info.rect.IsEmpty()) lineRect = UniteRects(lineRect, info.rect);
      lastStringStart = position;
      lastGlyphIndex = info.glyphCount == 0 ? 0 : info.glyphCount - 1;
      break;
    }
    case kRuby: {
      OrientedBox united;
      // Ruby widens only the character box; the line's counts and its last string start are left
      // alone.
      OrientedBox::Union(united, charBox, info.box);
      if (!united.IsEmpty()) charBox = united;
      break;
    }
    case kInPlace:
    default:
      // A string in place only moves the last string start and glyph index, so the next no-Unicode
      // string shown at the same position is also placed in place.
      lastStringStart = position;
      lastGlyphIndex = info.glyphCount == 0 ? 0 : info.glyphCount - 1;
      break;
  }
}

}  // namespace text
