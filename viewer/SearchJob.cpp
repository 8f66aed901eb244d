/*
 * Runs a text search as one or two half-open ranges of text positions. The first range runs from
 * the start to the document end; backwards, it runs from the beginning to the start. The second
 * range is the remaining part, searched only if the listener agrees. Forwards, each step searches
 * a page from a cursor past the last match and moves to the next page when none is left.
 * Backwards, one page's matches are collected at once and handed out from the last. Matches at or
 * beyond high_ are dropped, and LimitPages caps the walk.
 */
#include "viewer/SearchJob.h"

#include <algorithm>
#include <cstring>

#include "text/TextSearch.h"
#include "pdf/Document.h"
#include "runtime/errors/ErrorTrap.h"

namespace viewer {

using runtime::TextPosition;
using runtime::TextRange;

namespace {

constexpr uint32_t kSearchJobArenaBlock = 4096;
constexpr uint32_t kSearchJobArenaLarge = 1024;

// Every offset is zero at a page's very start; the page number is not compared.
bool IsPageStart(const TextPosition& p) {
  return p.operation == 0 && p.string == 0 && p.glyph == 0 && p.character == 0 && p.after == 0;
}

TextPosition PageStart(int32_t page) {
  TextPosition p;
  p.page = page;
  return p;
}

}  // namespace

TextPosition SearchJob::DocumentEnd(int32_t pageCount) {
  TextPosition p;
  // With no pages the position falls on page 0.
  p.page = pageCount > 0 ? pageCount - 1 : 0;
  p.operation = p.string = p.glyph = 0xFFFFFFFFu;
  p.character = 0xFF;
  p.after = 1;
  return p;
}

SearchJob::SearchJob(runtime::LibraryContext* context, pdf::Document& document, content::FontSource* fonts,
                     text::TextFontSource* textFonts, const TextPosition& start, const char16_t* text,
                     uint32_t length, const SearchOptions& options)
    : context_(context),
      document_(document),
      fonts_(fonts),
      textFonts_(textFonts),
      text_(context, context, length),
      options_(options),
      start_(start),
      pageCount_(document.GetPageCount()),
      pageLimit_(pageCount_),
      arena_(context, kSearchJobArenaBlock, kSearchJobArenaLarge),
      pageMatches_(arena_, 8) {
  // The empty string is refused before the copy. With no pages the job is done at once, so Resume
  // returns false.
  if (length == 0) runtime::ThrowMalformed();
  std::memcpy(text_.Data(), text, sizeof(char16_t) * length);
  const TextPosition end = DocumentEnd(pageCount_);
  if (pageCount_ <= 0) {
    phase_ = Phase::kDone;
  } else if (options_.backwards) {
    // Backwards, the first range runs from the document's beginning up to the start.
    BeginRange({}, start_);
  } else {
    BeginRange(start_, end);
  }
}

void SearchJob::BeginRange(const TextPosition& low, const TextPosition& high) {
  low_ = low;
  high_ = high;
  pageMatchesLeft_ = 0;
  // A range that ends exactly where a page begins leaves that page out.
  lastPage_ = high.page > low.page && IsPageStart(high) ? high.page - 1 : high.page;
  // A limit of 0 makes lastPage_ -1, so neither direction walks any page.
  if (lastPage_ >= pageLimit_) lastPage_ = pageLimit_ - 1;
  if (options_.backwards) {
    page_ = lastPage_;
  } else {
    page_ = low.page;
    cursor_ = low;
  }
}

void SearchJob::LimitPages(int32_t count) {
  // Negative counts become 0; counts past the document keep every page.
  pageLimit_ = count < pageCount_ ? std::max(count, 0) : pageCount_;
  if (lastPage_ >= pageLimit_) lastPage_ = pageLimit_ - 1;
  if (options_.backwards && page_ > lastPage_) page_ = lastPage_;
}

bool SearchJob::FindOnPage(int32_t page, const TextPosition& from, TextRange& match) {
  text::TextSearch search(context_, nullptr, from, text_.Data(), text_.Data() + text_.Count(),
                             options_.matchCase, options_.wholeWord ? 1 : 0, 0, 0, 0);
  if (!search.SearchPage(document_, page, fonts_, textFonts_, match)) return false;
  // A match at or after the range's end counts as none on this page.
  return TextPosition::Less(match.start, high_);
}

void SearchJob::CollectPage(int32_t page) {
  pageMatches_.Clear();
  pageMatchesLeft_ = 0;
  // Only the range's first page starts at low_; every other page starts at its beginning.
  const TextPosition from = page == low_.page ? low_ : PageStart(page);
  // One play of the page finds all its matches: a search per match,
  // each from one character after the last, would play a page of many
  // matches as many times.
  text::TextSearch search(context_, nullptr, from, text_.Data(), text_.Data() + text_.Count(),
                             options_.matchCase, options_.wholeWord ? 1 : 0, 0, 0, 0);
  search.CollectPage(document_, page, fonts_, textFonts_, pageMatches_);
  // The range ends before the first match at or after its end.
  uint32_t kept = 0;
  while (kept < pageMatches_.Size() && TextPosition::Less(pageMatches_[kept].start, high_)) ++kept;
  pageMatches_.EraseRange(kept, pageMatches_.Size());
  pageMatchesLeft_ = kept;
}

bool SearchJob::NextInRange(TextRange& match) {
  if (options_.backwards) {
    while (pageMatchesLeft_ == 0) {
      // page_ < 0 also covers a lastPage_ of -1 left by LimitPages.
      if (page_ < low_.page || page_ < 0) return false;
      CollectPage(page_--);
    }
    // Matches come out last first, so a backwards search moves toward the beginning.
    match = pageMatches_[--pageMatchesLeft_];
    return true;
  }
  while (page_ <= lastPage_) {
    if (FindOnPage(page_, cursor_, match)) {
      // The next search starts just past this match's start, so the same match is not found again.
      cursor_ = match.start;
      cursor_.after = 1;
      return true;
    }
    // When a page has no more matches, the walk goes on from the next page's start; passing
    // lastPage_ ends it.
    cursor_ = PageStart(++page_);
  }
  return false;
}

bool SearchJob::Resume(SearchListener& listener) {
  while (phase_ != Phase::kDone) {
    TextRange match;
    bool found = false;
    {
      // A failing page ends the job.
      runtime::ErrorTrap trap(context_);
      if (!trap.Run([&] { found = NextInRange(match); })) {
        // The job is done before the error passes on, so any later Resume returns false.
        phase_ = Phase::kDone;
        trap.Rethrow();
      }
    }
    if (found) {
      ++matches_;
      listener.ShowMatch(match);
      return true;
    }
    if (phase_ == Phase::kSecond) {
      phase_ = Phase::kDone;
      break;
    }
    const TextPosition end = DocumentEnd(pageCount_);
    if (!options_.backwards) {
      // A search that began at the document's start has covered everything, so it asks nothing.
      if (TextPosition::Equals(start_, TextPosition{}) || !listener.AskResumeFromStart()) {
        phase_ = Phase::kDone;
        break;
      }
      phase_ = Phase::kSecond;
      BeginRange({}, start_);
    } else {
      // Backwards, a start at the document end has likewise covered everything.
      if (TextPosition::Equals(start_, end) || !listener.AskResumeFromEnd()) {
        phase_ = Phase::kDone;
        break;
      }
      phase_ = Phase::kSecond;
      BeginRange(start_, end);
    }
  }
  return false;
}

}  // namespace viewer
