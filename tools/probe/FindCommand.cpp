/*
 * Searches a document for a word given on the command line and prints each match. FindText
 * converts the UTF-8 word to UTF-16 and starts a SearchJob at the first position with default
 * options and two font sources. It then calls Resume until it returns false, and the listener
 * prints each match as the job reports it. A failure stops the search, yet the count found so far
 * is still printed.
 */
#include "tools/probe/FindCommand.h"
#include "tools/probe/ErrorText.h"

#include <cstdio>
#include <string>

#include "content/DocumentFontSource.h"
#include "text/DocumentTextFontSource.h"
#include "pdf/Document.h"
#include "platform/WideText.h"
#include "runtime/errors/ErrorTrap.h"
#include "viewer/SearchJob.h"

namespace probe {

namespace {

// Prints each match; the document's ends are not wrapped around.
class PrintingSearchListener final : public viewer::SearchListener {
 public:
  // Both answers decline wrapping, so the search ends at the document's ends.
  bool AskResumeFromStart() override { return false; }
  bool AskResumeFromEnd() override { return false; }
  void ShowMatch(const runtime::TextRange& match) override {
    // The page is printed from 1, then the operation, string and glyph of the match's start.
    std::printf("match %d %u.%u.%u\n", match.start.page + 1, match.start.operation, match.start.string,
                match.start.glyph);
  }
};

}  // namespace

int FindText(pdf::Document& document, const char* word, unsigned maxPages) {
  runtime::LibraryContext* context = document.Context();
  const std::u16string text = platform::WideFromUtf8(word);
  content::DocumentFontSource fonts(document);
  text::DocumentTextFontSource unicode(document);
  viewer::SearchJob job(context, document, &fonts, &unicode, runtime::TextPosition{}, text.data(),
                        static_cast<uint32_t>(text.size()), viewer::SearchOptions{});
  // A limit of 0 leaves the search unbounded.
  if (maxPages != 0) job.LimitPages(static_cast<int32_t>(maxPages));
  PrintingSearchListener listener;
  int status = 0;
  runtime::CatchAllExceptCancel(
      context,
      [&] {
        while (job.Resume(listener)) {
        }
      },
      [&](const runtime::ErrorRecord& error) {
        std::fprintf(stderr, "probe: search failed: %s\n", ErrorText(error).c_str());
        status = 1;
      });
  // Printed even after a failure, which returns status 1.
  std::printf("matches: %u\n", job.MatchCount());
  return status;
}

}  // namespace probe
