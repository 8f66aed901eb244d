#pragma once
// The search's text handler: it takes only visible, non-repeated strings
// with Unicode, feeds their folded characters to a matcher as they arrive
// and stops the page at the first match, or, collecting, keeps every
// match and plays the page to its end. Between words and lines it feeds
// one space; a hyphen that ends a line before a word that goes on is held
// back and dropped, so "exam-" at a line end followed by "ple" matches
// "example". Each line's characters are held until the line ends and fed
// in the order they are read, so right-to-left words drawn left to right
// match as typed; a line drawn in pieces, some set left of the one before
// them, is first put in the order its pieces stand.
#include <cstdint>

#include "text/LinePieces.h"
#include "text/TextHandler.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/containers/ArenaVector.h"

namespace text {

class SearchPattern;

class TextExtractConsumer final : public TextHandler {
 public:
  TextExtractConsumer(TextPage& page, int32_t pageIndex, SearchPattern& pattern, const runtime::TextPosition& start);

  int BeginString(bool isRepeat, bool fontHasUnicode, bool isVisible) override;
  void EndString() override {}
  int BeginGlyphs(const uint8_t* begin, const uint8_t* end, const TextRun& run, bool isLastString,
                  bool startsNewBlock) override;
  void EndGlyphs(bool) override {}
  int BeginGlyph(bool, bool) override { return 1; }
  void EndGlyph() override {}
  void OnChar(uint32_t code, bool isLastChar, bool isFirstChar) override;
  uint32_t ClassifyWideGap() override { return kWideGap; }
  int AllowsRubyTest() override { return 1; }
  bool KeepsPiecesSetBack() const override { return true; }

  // Every match is appended to `matches` in the order read, overlapping
  // ones included, and the page plays on: one play finds all of them.
  void CollectInto(runtime::ArenaVector<runtime::TextRange>* matches) { collected_ = matches; }
  // The page ended: a whole-word match that waited for the character
  // after it is taken.
  void Finish();
  bool Found() const { return found_; }
  const runtime::TextRange& Match() const { return match_; }

 private:
  // A character of the line being held, or the separator between two
  // words of it (`separator` set, standing where the next word starts).
  struct HeldChar {
    uint32_t code;
    runtime::TextPosition position;
    bool separator;
  };

  // Puts the held line into reading order and feeds it; the line is
  // empty afterwards.
  void FeedLine();
  // Feeds a character of the line, with the separator pending before it,
  // and holds a dash back until the next character shows whether it breaks
  // a word at the line's end.
  void Take(uint32_t code, const runtime::TextPosition& position);
  // Feeds one character (at `position`) to the matcher; stops the page on
  // a match.
  void Feed(uint32_t code, const runtime::TextPosition& position);
  // Ends the search at the match: by stopping the page while it plays; a
  // collecting search keeps the match and goes on.
  void StopAtMatch();
  // Falls back to the longest border of the `matched` characters matched.
  void FallBack(uint32_t matched);

  runtime::ArenaAllocator arena_;
  // The pattern and its failure table (longest proper border of each
  // prefix), for matching a stream.
  runtime::ArenaVector<uint32_t> pattern_;
  runtime::ArenaVector<uint32_t> border_;
  // Where each matched character stood, by its index in the pattern.
  runtime::ArenaVector<runtime::TextPosition> positions_;
  // Whether the character fed before each matched character was a
  // separator (whole-word matching).
  runtime::ArenaVector<uint8_t> afterSeparator_;
  // The line's characters in the order drawn, and its pieces.
  runtime::ArenaVector<HeldChar> line_;
  LinePieces pieces_;
  runtime::ArenaVector<HeldChar> scratch_;
  // Words of the line are parted before its next character.
  bool wordGap_ = false;
  // Characters fed now stand before the range's start in reading order.
  bool passOver_ = false;
  // A character at or after the range's start has been fed: the rest of
  // the page is searched.
  bool startReached_ = false;
  // The page is playing: a match stops it.
  bool playing_ = true;
  bool wholeWord_ = false;
  // The character fed last was a separator; the range's start counts as
  // one.
  bool lastWasSeparator_ = true;
  // A whole-word match waits for the next character to be a separator.
  bool pending_ = false;
  runtime::TextPosition start_;
  uint32_t matched_ = 0;
  uint32_t last_ = 0x20;
  bool lineBreak_ = false;
  bool separatorPending_ = false;
  bool hyphenHeld_ = false;
  uint32_t heldHyphen_ = 0;
  uint32_t heldBefore_ = 0;
  runtime::TextPosition hyphenAt_;
  bool found_ = false;
  runtime::TextRange match_;
  runtime::ArenaVector<runtime::TextRange>* collected_ = nullptr;
};

}  // namespace text
