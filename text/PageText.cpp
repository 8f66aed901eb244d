/*
 * Turns a selection on screen into a text range, and a selected range into outline points.
 * CollectPages loads every page from the start page to the end page and plays it into a
 * PageTextCollector. It merges each page's hits into the earliest first hit, the latest last hit
 * and the earliest nearest hits, then chooses the range by mode. ExtractPage plays one page into a
 * TextExtractor that appends to the outline. On the end page it adds the edge after the last box.
 */
#include "text/PageText.h"

#include <utility>

#include "text/PageTextCollector.h"
#include "text/TextExtractor.h"
#include "text/TextPage.h"

namespace text {

namespace {

// A closed overlap test: boxes that only touch along an edge still count as meeting.
bool Meets(const runtime::Rect& box, const runtime::Rect& rect) {
  return box.x0 <= rect.x1 && box.y0 <= rect.y1 && box.x1 >= rect.x0 && box.y1 >= rect.y0;
}

bool Inside(const runtime::Rect& box, const runtime::Rect& rect) {
  // A box without area counts as inside any rectangle, so containment modes never reject it.
  if (box.IsEmpty()) return true;
  return box.x0 >= rect.x0 && box.y0 >= rect.y0 && box.x1 <= rect.x1 && box.y1 <= rect.y1;
}

// Keeps the hit found on a later page when `better` prefers it.
template <class Better>
void Merge(runtime::Optional<TextHit>& kept, const runtime::Optional<TextHit>& found, Better better) {
  if (!found.HasValue()) return;
  // The comparison is strict, so an equal position keeps the hit already kept.
  if (!kept.HasValue() || better(found->position, kept->position)) kept.Assign(*found);
}

}  // namespace

bool SelectionQuery::HitsBox(const SelectionQuery& query, int32_t page, const runtime::Rect& box, uint32_t mode) {
  const runtime::Rect* rect = nullptr;
  // When startPage equals endPage, only the start rectangle is used. Pages strictly between the
  // two are taken whole, whatever the box, and pages outside the span never are.
  if (page == query.startPage) {
    rect = &query.startRect;
  } else if (page == query.endPage) {
    rect = &query.endRect;
  } else {
    return page > query.startPage && page < query.endPage;
  }
  // Modes 0 and 2 test overlap and any other mode tests containment. For example, box (0,0,10,10)
  // against rect (5,5,20,20) meets it, so it is a hit in mode 0 but not in mode 1.
  return mode == 0 || mode == 2 ? Meets(box, *rect) : Inside(box, *rect);
}

runtime::Optional<runtime::TextRange> PageText::CollectPages(runtime::LibraryContext* owner, pdf::Document& document,
                                                            content::FontSource* fonts, TextFontSource* textFonts,
                                                            const SelectionQuery& query, int32_t mode) {
  runtime::Optional<TextHit> first, last, nearestA, nearestB;
  for (int32_t page = query.startPage; page <= query.endPage; ++page) {
    // Only the boundary pages use the query's modes. Middle pages get 0, but HitsBox takes them
    // whole anyway.
    const uint32_t pageMode = page == query.startPage ? query.startMode : page == query.endPage ? query.endMode : 0;
    // Each page is loaded and played on its own, and its collector's hits are merged after Play.
    TextPage text = TextPage::Load(owner, document, page, fonts, textFonts);
    PageTextCollector collector(text, page, query, pageMode);
    text.Play(collector);
    Merge(first, collector.First(), runtime::TextPosition::Less);
    Merge(last, collector.Last(), runtime::TextPosition::Greater);
    Merge(nearestA, collector.NearestA(), runtime::TextPosition::Less);
    Merge(nearestB, collector.NearestB(), runtime::TextPosition::Less);
  }
  runtime::Optional<runtime::TextRange> result;
  auto choose = [&](const runtime::TextPosition& start, const runtime::TextPosition& end) {
    result.Assign(runtime::TextRange{start, end});
  };
  // An unknown mode yields nothing, although every page has already been scanned.
  if (mode < 0 || mode > 2) return result;
  const bool hits = first.HasValue() && last.HasValue();
  if (mode == 0 || mode == 1) {
    if (hits) choose(first->position, last->position);
    return result;
  }
  // When both points found a character, they are ordered by position so that start never follows
  // end.
  if (nearestA.HasValue() && nearestB.HasValue()) {
    runtime::TextPosition start = nearestA->position;
    runtime::TextPosition end = nearestB->position;
    if (runtime::TextPosition::Greater(start, end)) std::swap(start, end);
    start.after = 0;
    end.after = 1;
    choose(start, end);
  } else if (!nearestA.HasValue() && !nearestB.HasValue()) {
    if (hits) choose(first->position, last->position);
  } else {
    // When only one point found a character, it is paired with the last hit if that hit meets its
    // page's rectangle under mode 2. Otherwise it is paired with the first hit under the same
    // test. If neither meets, there is no range.
    const TextHit& nearest = nearestA.HasValue() ? *nearestA : *nearestB;
    if (last.HasValue() && SelectionQuery::HitsBox(query, last->position.page, last->box, 2)) {
      choose(nearest.position, last->position);
    } else if (first.HasValue() && SelectionQuery::HitsBox(query, first->position.page, first->box, 2)) {
      choose(nearest.position, first->position);
    }
  }
  // A tap without a rectangle on one page is a caret.
  if (result.HasValue() && query.startPage == query.endPage && query.startRect.IsEmpty()) {
    result->end = result->start;
  }
  return result;
}

void PageText::ExtractPage(runtime::LibraryContext* owner, pdf::Document& document, content::FontSource* fonts,
                           TextFontSource* textFonts, int32_t pageIndex, const runtime::TextRange& range,
                           TextOutline& outline) {
  // A page outside the range is not even loaded.
  if (pageIndex < range.start.page || pageIndex > range.end.page) return;
  TextPage text = TextPage::Load(owner, document, pageIndex, fonts, textFonts);
  TextExtractor extractor(text, pageIndex, range, outline);
  text.Play(extractor);
  // Only the end page gets the closing edge, and only if the extractor kept a box. Corners 1 and 2
  // of that box become a move point and then a line point.
  if (range.end.page != pageIndex || !extractor.HasLastBox()) return;
  // The caret edge after the last character: its cell's end side.
  const auto& box = extractor.LastBox();
  runtime::PackedPoint point;
  runtime::PackedPoint::Pack(point, box[1].x, box[1].y, runtime::PackedPoint::kMove);
  outline.PushBack(point);
  runtime::PackedPoint::Pack(point, box[2].x, box[2].y, runtime::PackedPoint::kLine);
  outline.PushBack(point);
}

}  // namespace text
