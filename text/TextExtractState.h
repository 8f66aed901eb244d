#pragma once
// The line state of text extraction: each shown string is measured
// (StringTextInfo) and compared with the line gathered so far, which gives
// its relation to it (Classify), and then joins the state (Update).
#include <cstdint>

#include "text/OrientedBox.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/Rect.h"
#include "runtime/objects/TextPosition.h"

#include "runtime/objects/FontResource.h"

namespace text {

class TextRun;

// Calls `visit` with each code point of a decoded character: its single
// code point, or its UTF-16 units with surrogate pairs combined (any other
// unit stands for itself). A code without Unicode gives none.
template <class Visit>
void ForEachCodePoint(const runtime::DecodedChar& decoded, Visit&& visit) {
  if (!decoded.HasUnits()) {
    if (decoded.codePoint != 0) visit(decoded.codePoint);
    return;
  }
  for (const char16_t* unit = decoded.unitsBegin; unit < decoded.unitsEnd; ++unit) {
    const uint32_t high = *unit;
    if (high >= 0xD800 && high <= 0xDBFF && unit + 1 < decoded.unitsEnd && unit[1] >= 0xDC00 &&
        unit[1] <= 0xDFFF) {
      const uint32_t low = *++unit;
      visit((((high & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000);
    } else {
      visit(high);
    }
  }
}

// Relations of a string to the line before it.
enum TextRelation : uint32_t {
  kFirstText = 0,
  kNewBlock = 1,
  kSameWord = 2,
  kNextWord = 3,
  kWideGap = 4,
  kInPlace = 5,
  kRuby = 6,
};

struct StringTextInfo {
  static constexpr uint8_t kCjk = 1;
  static constexpr uint8_t kHiragana = 2;
  static constexpr uint8_t kKatakana = 4;
  // Strong letters of either direction (a Latin or CJK letter; a Hebrew or
  // Arabic one): digits and punctuation are neither.
  static constexpr uint8_t kLeftToRight = 8;
  static constexpr uint8_t kRightToLeft = 16;

  uint32_t leadingBlank = 0;
  uint32_t inner = 0;  // glyphs from the first to the last non-blank glyph
  uint32_t trailingBlank = 0;
  uint32_t controls = 0;  // control characters among the non-blank glyphs
  uint32_t glyphCount = 0;
  uint32_t firstChar = 0x61;
  uint32_t lastChar = 0x61;
  bool hasUnicode = false;
  bool endsWithBullet = false;
  uint8_t scripts = 0;
  OrientedBox box;
  // The box reaching on to where the show ends, when it ends further
  // along: a piece of right-to-left text shown left to right in several
  // strings (a show's array) steps back by the whole show, not by its
  // first string.
  OrientedBox showBox;
  runtime::Rect rect;
  // The linear part of the text matrix the string was shown with.
  runtime::Fixed matrix[4] = {runtime::kFixedOne, 0, 0, runtime::kFixedOne};

  // Measures the `glyphCount` glyphs of [begin, end), which are the run's
  // glyphs from `firstGlyph` on. With `repeatOrInvisible` the string has
  // no geometry.
  static StringTextInfo Build(const uint8_t* begin, const uint8_t* end, uint32_t glyphCount,
                              uint32_t firstGlyph, runtime::FontResource& font, const TextRun& run,
                              bool repeatOrInvisible);
  bool HasNonBlank() const { return inner != 0; }
  // What the string adds to the line's glyph count.
  uint32_t CountedGlyphs() const;
};

// The string against the line, both in one frame: the line's average
// advance, the two heights, the height they span together and the gap
// from the line's end to the string's start.
struct LineGap {
  int64_t average = 0;
  int64_t lineHeight = 0;
  int64_t stringHeight = 0;
  int64_t span = 0;
  int64_t gap = 0;
};

struct TextExtractState {
  bool firstText = true;
  OrientedBox lineBox;
  OrientedBox wordBox;
  OrientedBox charBox;
  // The strings set on the line one after another since it started or
  // since a string stepped back before them: a string that steps back is
  // set beside them, and their scripts are the text on the other side of
  // the step.
  OrientedBox pieceBox;
  uint8_t pieceScripts = 0;
  // A string has stepped back on the line: the next string is measured
  // from the end of the piece it follows, not from the line's end.
  bool hasPiecesSetBack = false;
  runtime::Rect lineRect{runtime::kFixedMax, runtime::kFixedMax, runtime::kFixedMin, runtime::kFixedMin};
  runtime::TextPosition lineStart;
  runtime::TextPosition lastStringStart;
  uint32_t lastGlyphIndex = 0;
  uint32_t glyphCount = 0;
  // Strings the line holds (those that joined it, the first included).
  uint32_t stringCount = 0;
  uint32_t firstChar = 0;
  uint32_t lastChar = 0;
  bool lastEndsWithBullet = false;
  bool hasUnicode = false;
  bool lineHasNonBlank = false;
  uint8_t scripts = 0;
  runtime::Fixed matrix[4] = {runtime::kFixedOne, 0, 0, runtime::kFixedOne};

  // Back to the first-text state: empty boxes, identity matrix, cleared
  // counters.
  void Reset() { *this = TextExtractState(); }
  // The relation of the string to the line (a TextRelation). With
  // `stepBackAllowed` a string that StepsBack is measured from the left
  // end of the piece set before it instead of from the line's end;
  // `stepsBack` (when given) tells whether it was.
  uint32_t Classify(const StringTextInfo& info, const runtime::TextPosition& position, bool rubyAllowed,
                    bool stepBackAllowed, bool* stepsBack = nullptr) const;
  uint32_t ClassifyGap(const StringTextInfo& info, bool rubyTest, bool stepsBack) const;
  // With `stepsBack` the gap runs from the string's end to the start of
  // the piece set before it; else from the end of the line, or of the
  // piece when one has stepped back, to the string's start.
  LineGap MeasureGap(const StringTextInfo& info, bool stepsBack) const;
  // Whether the string is a piece of right-to-left text drawn from its
  // right end: it goes back beyond the line's reach from the line's end,
  // but its show ends about where the piece set before it starts, and
  // neither of the two holds a left-to-right letter while the string or
  // the line holds a right-to-left one (digits, punctuation and spaces
  // between Hebrew pieces go with them). Left-to-right text that goes
  // back (drawn over itself, or backwards) is no such piece.
  bool StepsBack(const StringTextInfo& info) const;
  // `stepsBack`: the string joins the line as a piece set left of the
  // piece before it (StepsBack).
  void Update(const StringTextInfo& info, const runtime::TextPosition& position, uint32_t relation,
              bool stepsBack);
  // Whether the line is a large initial that the string goes on from: one
  // short string (kMaxInitialGlyphs glyphs at most) more than 1.9 times as
  // tall as the string, which starts beside it, at its end and within its
  // height. The initial then belongs to the string's line instead of
  // making a line (and a block) of its own.
  bool JoinsLargeInitial(const StringTextInfo& info) const;
  static constexpr uint32_t kMaxInitialGlyphs = 12;
  // The line's length along its direction per glyph; 0 for an empty line.
  runtime::Fixed AverageAdvance() const;
  bool HoldsText() const { return !firstText; }
};

}  // namespace text
