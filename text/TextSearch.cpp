/*
 * Builds the folded search pattern and runs it over one page at a time. The pattern folds each
 * code point of the typed UTF-16 string, so its length can differ from the string's. Each page is
 * loaded, played into a TextExtractConsumer built with the pattern and start position, and then
 * finished before its result is read.
 */
#include "text/TextSearch.h"

#include "text/CharClass.h"
#include "text/TextExtractConsumer.h"
#include "text/TextPage.h"
#include "text/Utf16.h"
#include "runtime/errors/ErrorTrap.h"

namespace text {

namespace {

// The search's arena: blocks of 4096 bytes, requests from 1024 bytes on in
// blocks of their own.
constexpr uint32_t kSearchArenaBlock = 4096;
constexpr uint32_t kSearchArenaLarge = 1024;

}  // namespace

SearchPattern::SearchPattern(runtime::LibraryContext* owner, const char16_t* begin, const char16_t* end,
                             bool caseFold, uint8_t flag, uint32_t option)
    : chars_(owner, nullptr, kPerChunk), caseFold_(caseFold ? 1 : 0), flag_(flag), option_(option) {
  for (const char16_t* at = begin; at < end; at = Utf16::Advance(at, end)) {
    FoldedChars folded;
    // One code point may fold to several characters or to none, and length_ counts only the
    // characters pushed.
    KanaFold(folded, Utf16::CodePointAt(at, end), caseFold, true, false);
    for (uint32_t i = 0; i < folded.count; ++i) {
      chars_.Push(folded.chars[i]);
      ++length_;
    }
  }
}

TextSearch::TextSearch(runtime::LibraryContext* owner, void* viewer, const runtime::TextPosition& start,
                       const char16_t* begin, const char16_t* end, bool matchCase, uint8_t patternFlag,
                       uint8_t callerByte, uint32_t patternOption, uint32_t callerWord)
    : viewer_(viewer),
      owner_(owner),
      arena_(owner, kSearchArenaBlock, kSearchArenaLarge),
      pattern_(owner, begin, end, !matchCase, patternFlag, patternOption),
      start_(start),
      callerByte_(callerByte),
      callerWord_(callerWord) {
  // Checked on the UTF-16 string, not the folded pattern: a string that folds to nothing passes
  // here and is caught per page.
  if (begin == end) runtime::ThrowRuntime(runtime::kMalformed);
}

bool TextSearch::SearchPage(pdf::Document& document, int32_t pageIndex, content::FontSource* fonts,
                            TextFontSource* textFonts, runtime::TextRange& found) {
  // A pattern that folded to nothing (soft hyphens alone) matches nothing.
  if (pattern_.Length() == 0) return false;
  TextPage page = TextPage::Load(owner_, document, pageIndex, fonts, textFonts);
  TextExtractConsumer consumer(page, pageIndex, pattern_, start_);
  page.Play(consumer);
  // Finish comes after the play and before Found is read, so the consumer settles what is still
  // open at the page's end.
  consumer.Finish();
  if (!consumer.Found()) return false;
  found = consumer.Match();
  return true;
}

void TextSearch::CollectPage(pdf::Document& document, int32_t pageIndex, content::FontSource* fonts,
                             TextFontSource* textFonts, runtime::ArenaVector<runtime::TextRange>& matches) {
  if (pattern_.Length() == 0) return;
  TextPage page = TextPage::Load(owner_, document, pageIndex, fonts, textFonts);
  TextExtractConsumer consumer(page, pageIndex, pattern_, start_);
  // Matches go into the caller's vector during the play, so the collector is set before Play.
  consumer.CollectInto(&matches);
  page.Play(consumer);
  consumer.Finish();
}

}  // namespace text
