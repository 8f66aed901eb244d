/*
 * Hit-tests one page's characters against a SelectionQuery. BeginString skips strings that cannot
 * matter. OnChar takes each character's position and glyph box and keeps the first and last ones
 * that HitsBox accepts under the page's mode. On a page holding a point, OnChar also keeps the
 * character nearest that point. CollectPages reads these four results after Play.
 */
#include "text/PageTextCollector.h"

#include <cstdlib>

#include "text/TextRun.h"

namespace text {

namespace {

bool RectsMeetClosed(const runtime::Rect& a, const runtime::Rect& b) {
  return a.x0 <= b.x1 && a.y0 <= b.y1 && a.x1 >= b.x0 && a.y1 >= b.y0;
}

}  // namespace

// The query is held by reference, so it must outlive the collector.
PageTextCollector::PageTextCollector(TextPage& page, int32_t pageIndex, const SelectionQuery& query, uint32_t mode)
    : TextHandler(page, 0, pageIndex, false, false), query_(query), pageIndex_(pageIndex), mode_(mode) {}

int PageTextCollector::BeginString(bool isRepeat, bool fontHasUnicode, bool isVisible) {
  // Repeated, invisible and Unicode-less strings are skipped and yield no hits.
  if (isRepeat || !fontHasUnicode || !isVisible) return 0;
  // A point on this page may be nearest to any string; otherwise only
  // strings that meet the page's rectangle can hold hits.
  if (query_.pointAPage == pageIndex_ || query_.pointBPage == pageIndex_) return 1;
  const runtime::Rect box = CurrentRun()->BoundingBox();
  if (pageIndex_ == query_.startPage) return RectsMeetClosed(box, query_.startRect) ? 1 : 0;
  if (pageIndex_ == query_.endPage) return RectsMeetClosed(box, query_.endRect) ? 1 : 0;
  // On a middle page, every string is played.
  return 1;
}

void PageTextCollector::OnChar(uint32_t, bool, bool) {
  TextHit hit;
  hit.position = Position();
  hit.box = CurrentRun()->GlyphRect(CurrentGlyphIndex());
  // first_ is set once and last_ on every hit, so together they bracket the hits in play order.
  if (SelectionQuery::HitsBox(query_, pageIndex_, hit.box, mode_)) {
    if (!first_.HasValue()) first_.Assign(hit);
    last_.Assign(hit);
  }
  if (query_.pointAPage == pageIndex_) Nearest(nearestA_, distanceA_, query_.pointA, hit);
  if (query_.pointBPage == pageIndex_) Nearest(nearestB_, distanceB_, query_.pointB, hit);
}

void PageTextCollector::Nearest(runtime::Optional<TextHit>& best, int64_t& bestDistance, runtime::FixedPoint point,
                                const TextHit& hit) {
  // The box centre's distance: horizontal plus vertical; ties keep the
  // earlier character.
  const int64_t cx = (static_cast<int64_t>(hit.box.x0) + hit.box.x1) / 2;
  const int64_t cy = (static_cast<int64_t>(hit.box.y0) + hit.box.y1) / 2;
  // For example, box (0,0,10,20) and point (2,3) give centre (5,10) and a distance of 3+7=10. The
  // sums are done in 64 bits so that they do not overflow.
  const int64_t distance = std::llabs(cx - point.x) + std::llabs(cy - point.y);
  if (distance >= bestDistance) return;
  bestDistance = distance;
  best.Assign(hit);
}

}  // namespace text
