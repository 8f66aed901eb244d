/*
 * Prints a PDF document's text to standard output. PrintText turns "all" or a 1-based page number
 * into page indexes and calls PrintPage for each. PrintPage builds a page model inside an error
 * trap and puts it in reading order unless content order is asked for. ModelText then turns that
 * model into UTF-8 text. The two font sources are made once per PrintText call and shared by every
 * page.
 */
#include "tools/probe/TextCommand.h"
#include "tools/probe/ErrorText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/CharClass.h"
#include "text/PageModel.h"
#include "text/ReadingOrder.h"
#include "content/DocumentFontSource.h"
#include "text/DocumentTextFontSource.h"
#include "pdf/Document.h"
#include "pdf/PageTree.h"
#include "platform/WideText.h"
#include "runtime/errors/ErrorTrap.h"

namespace probe {

namespace {

// The blocks, one line per line and a blank line between blocks; a word
// broken by a hyphen at a line's end is joined with its rest.
std::string ModelText(const text::PageModel& model) {
  std::u16string out;
  const auto& chars = model.Chars();
  const auto& lines = model.Lines();
  bool firstBlock = true;
  for (const text::TextBlockRecord& block : model.Blocks()) {
    if (!firstBlock) out += u'\n';
    firstBlock = false;
    const uint32_t end = block.firstLine + block.lineCount;
    for (uint32_t i = block.firstLine; i < end; ++i) {
      const text::TextLineRecord& line = lines[i];
      uint32_t stop = line.firstChar + line.charCount;
      while (stop > line.firstChar && chars[stop - 1] == 0x20) --stop;
      bool joined = false;
      // A join needs a next line in the same block, at least two characters left on this line and
      // a non-empty next line, so a block's last line is never joined.
      if (i + 1 < end && stop - line.firstChar >= 2 && lines[i + 1].charCount > 0) {
        joined = text::CharClass::JoinsBrokenWord(chars[stop - 2], chars[stop - 1], chars[lines[i + 1].firstChar]);
      }
      // When joined, the character at stop - 1 is dropped and no newline follows, so the next line
      // continues the word.
      for (uint32_t k = line.firstChar; k < (joined ? stop - 1 : stop); ++k) AppendUtf16(out, chars[k]);
      if (!joined) out += u'\n';
    }
  }
  return platform::Utf8FromWide(out);
}

// One page's text; an error ends the page with an "error" line after the
// text gathered before it.
void PrintPage(pdf::Document& document, content::DocumentFontSource& fonts, text::DocumentTextFontSource& unicode,
               int32_t index, bool contentOrder) {
  runtime::LibraryContext* context = document.Context();
  text::PageModel model(context);
  std::string error;
  runtime::CatchAllExceptCancel(
      context,
      [&] {
        model.Build(document, index, &fonts, &unicode,
                    text::PageModel::kNoLimits | (contentOrder ? text::PageModel::kDrawnOrder : 0));
      },
      [&](const runtime::ErrorRecord& failure) { error = ErrorText(failure); });
  // Reading order runs even after an error, so the text gathered before the error is still printed
  // in order.
  if (!contentOrder) text::ReadingOrder::Apply(model);
  const std::string text = ModelText(model);
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!error.empty()) std::fprintf(stderr, "probe: page %d: %s\n", index + 1, error.c_str());
}

}  // namespace

void AppendUtf16(std::u16string& out, uint32_t c) {
  // Surrogate values and values past U+10FFFF both become U+FFFD.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
    return;
  }
  // Example: U+1F600 less 0x10000 is 0xF600, which gives the high unit 0xD83D and the low unit
  // 0xDE00.
  out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
  out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
}

int PrintText(pdf::Document& document, const char* page, unsigned maxPages, bool contentOrder) {
  int32_t count = pdf::PageTree::CountPages(document);
  content::DocumentFontSource fonts(document);
  text::DocumentTextFontSource unicode(document);
  if (std::strcmp(page, "all") == 0) {
    // A maxPages of 0 leaves the count uncapped.
    if (maxPages != 0 && static_cast<unsigned>(count) > maxPages) count = static_cast<int32_t>(maxPages);
    for (int32_t index = 0; index < count; ++index) {
      PrintPage(document, fonts, unicode, index, contentOrder);
      std::fputs("\f\n", stdout);
    }
    return 0;
  }
  char* stop = nullptr;
  const long number = std::strtol(page, &stop, 10);
  // Rejects an empty string, trailing characters such as "3x", and numbers outside 1 to count.
  if (stop == page || *stop != '\0' || number < 1 || number > count) {
    std::fprintf(stderr, "probe: no page %s (the document has %d)\n", page, count);
    return 1;
  }
  PrintPage(document, fonts, unicode, static_cast<int32_t>(number - 1), contentOrder);
  return 0;
}

}  // namespace probe
