#include "text/TextExtractConsumer.h"

#include "text/BidiOrder.h"
#include "text/CharClass.h"
#include "text/TextSearch.h"
#include "runtime/errors/ErrorTrap.h"

namespace text {

namespace {

constexpr uint32_t kConsumerArenaBlock = 4096;

}  // namespace

TextExtractConsumer::TextExtractConsumer(TextPage& page, int32_t pageIndex, SearchPattern& pattern,
                                         const runtime::TextPosition& start)
    : TextHandler(page, 0, pageIndex, pattern.CaseFold(), true),
      arena_(Owner(), kConsumerArenaBlock, kConsumerArenaBlock / 4),
      pattern_(arena_, pattern.Length()),
      border_(arena_, pattern.Length()),
      positions_(arena_, pattern.Length()),
      afterSeparator_(arena_, pattern.Length()),
      line_(arena_, 0),
      pieces_(arena_),
      scratch_(arena_, 0),
      wholeWord_(pattern.WholeWord()),
      start_(start) {
  const uint32_t length = pattern.Length();
  for (uint32_t i = 0; i < length; ++i) {
    pattern_.PushBack(pattern.At(i));
    positions_.PushBack(runtime::TextPosition{});
    afterSeparator_.PushBack(0);
  }
  // border_[i]: the longest proper prefix of pattern[0..i] that is also
  // its suffix.
  for (uint32_t i = 0; i < length; ++i) border_.PushBack(0);
  for (uint32_t i = 1, k = 0; i < length; ++i) {
    while (k > 0 && pattern_[i] != pattern_[k]) k = border_[k - 1];
    if (pattern_[i] == pattern_[k]) ++k;
    border_[i] = k;
  }
}

int TextExtractConsumer::BeginString(bool isRepeat, bool fontHasUnicode, bool isVisible) {
  return !isRepeat && fontHasUnicode && isVisible ? 1 : 0;
}

int TextExtractConsumer::BeginGlyphs(const uint8_t*, const uint8_t*, const TextRun&, bool, bool) {
  const uint32_t relation = CurrentRelation();
  if (CurrentStepsBack()) {
    if (relation == kInPlace) return 0;
    // The separator for a gap goes between the string and the piece it
    // steps back over, with the strings that follow it on the line before
    // it: a piece set left first, then the string's left of it.
    if (relation != kSameWord) {
      pieces_.Begin(line_.Size(), true);
      line_.PushBack(HeldChar{0x20, Position(), true});
    }
    pieces_.Begin(line_.Size(), true);
    return 1;
  }
  switch (relation) {
    case kRuby: return 0;  // beside the line, not part of its text
    case kNewBlock:
      FeedLine();
      lineBreak_ = true;
      separatorPending_ = true;
      break;
    case kNextWord:
    case kWideGap: wordGap_ = true; break;
    default: break;
  }
  // A blank string or a mark stays with the piece it is drawn over.
  if (relation != kInPlace) pieces_.Begin(line_.Size(), false);
  return 1;
}

void TextExtractConsumer::OnChar(uint32_t code, bool, bool) {
  if (wordGap_) {
    wordGap_ = false;
    line_.PushBack(HeldChar{0x20, Position(), true});
  }
  line_.PushBack(HeldChar{code, Position(), false});
}

void TextExtractConsumer::FeedLine() {
  wordGap_ = false;
  pieces_.Arrange(line_, 0, scratch_);
  pieces_.Clear();
  BidiOrder::ToLogical(Owner(), line_.begin(), line_.Size(), [](const HeldChar& held) { return held.code; });
  // The range starts at (or just after) a character of this line: what
  // comes before it in reading order is passed over, whatever its place
  // on the page. A match in right-to-left text ends at the character drawn
  // first, and the search goes on after it in reading order.
  uint32_t from = 0;
  if (!startReached_) {
    runtime::TextPosition at = start_;
    at.after = 0;
    for (uint32_t i = 0; i < line_.Size(); ++i) {
      if (line_[i].separator || !runtime::TextPosition::Equals(line_[i].position, at)) continue;
      from = i + (start_.after != 0 ? 1 : 0);
      break;
    }
  }
  for (uint32_t i = 0; i < line_.Size() && !found_; ++i) {
    const HeldChar& held = line_[i];
    passOver_ = i < from;
    if (from != 0 && i == from) startReached_ = true;
    if (held.separator) {
      separatorPending_ = true;
      continue;
    }
    Take(held.code, held.position);
  }
  if (from != 0) startReached_ = true;
  passOver_ = false;
  line_.Clear();
}

void TextExtractConsumer::Take(uint32_t code, const runtime::TextPosition& position) {
  if (hyphenHeld_) {
    hyphenHeld_ = false;
    if (lineBreak_ && CharClass::JoinsBrokenWord(heldBefore_, heldHyphen_, code)) {
      // A word broken at the line's end: the hyphen and the line break go.
      separatorPending_ = false;
    } else {
      Feed(heldHyphen_, hyphenAt_);
    }
  }
  if (separatorPending_) {
    separatorPending_ = false;
    Feed(0x20, position);
  }
  lineBreak_ = false;
  if (CharClass::IsDash(code) && !CharClass::IsNonWordChar(last_)) {
    heldBefore_ = last_;
    // Held until the next character shows whether a line break follows.
    hyphenHeld_ = true;
    heldHyphen_ = code;
    hyphenAt_ = position;
    return;
  }
  Feed(code, position);
}

void TextExtractConsumer::FallBack(uint32_t matched) {
  // The longest border's characters are the last ones matched.
  const uint32_t border = border_[matched - 1];
  for (uint32_t i = 0; i < border; ++i) {
    positions_[i] = positions_[matched - border + i];
    afterSeparator_[i] = afterSeparator_[matched - border + i];
  }
  matched_ = border;
}

void TextExtractConsumer::StopAtMatch() {
  if (collected_ != nullptr) {
    collected_->PushBack(match_);
    return;
  }
  found_ = true;
  if (playing_) runtime::ThrowError(Owner(), runtime::ErrorRecord{runtime::kTextExtractDomain, 0, 1});
}

void TextExtractConsumer::Finish() {
  // The last line is fed after the page has stopped playing: a match in it
  // ends the search without a stop to catch.
  playing_ = false;
  FeedLine();
  if (!pending_ || found_) return;
  pending_ = false;
  StopAtMatch();
}

void TextExtractConsumer::Feed(uint32_t code, const runtime::TextPosition& position) {
  if (found_) return;
  if (!CharClass::IsNonBlank(code)) code = 0x20;
  if (code == 0x20 && last_ == 0x20) return;  // white space counts once
  last_ = code;
  const bool afterSeparator = lastWasSeparator_;
  lastWasSeparator_ = CharClass::IsNonWordChar(code);
  if (passOver_ || (!startReached_ && runtime::TextPosition::Less(position, start_))) {
    // Whatever stands before the range's start, the range begins a word.
    lastWasSeparator_ = true;
    matched_ = 0;
    return;
  }
  startReached_ = true;
  if (pending_) {
    pending_ = false;
    if (lastWasSeparator_) StopAtMatch();
  }
  const uint32_t length = pattern_.Size();
  while (matched_ > 0 && pattern_[matched_] != code) FallBack(matched_);
  if (pattern_[matched_] != code) return;
  positions_[matched_] = position;
  afterSeparator_[matched_] = afterSeparator ? 1 : 0;
  if (++matched_ < length) return;
  const bool wordStart = afterSeparator_[0] != 0;
  // Right-to-left text is matched in reading order, its characters drawn
  // from the last to the first: the range runs from the first drawn to the
  // last drawn.
  match_.start = positions_[0];
  match_.end = positions_[0];
  for (uint32_t i = 1; i < length; ++i) {
    if (runtime::TextPosition::Less(positions_[i], match_.start)) match_.start = positions_[i];
    if (runtime::TextPosition::Greater(positions_[i], match_.end)) match_.end = positions_[i];
  }
  match_.end.after = 1;
  if (!wholeWord_) StopAtMatch();
  FallBack(length);
  // A whole word also needs a separator (or the page's end) after it.
  if (wholeWord_ && wordStart) pending_ = true;
}

}  // namespace text
