/*
 * Lets search read the shown document and show its matches in the page view. The visible-page
 * bounds are read from a freshly refreshed layout. ShowMatch makes the match the selection, then
 * scrolls to its bounds. On a reflowed page those bounds come from the reflow's rectangles mapped
 * through the page matrix; otherwise they come from the outline of the match's glyphs on its first
 * page. When no bounds can be found, it only goes to the page.
 */
#include "viewer/DocumentSearchSource.h"

#include <algorithm>

#include "text/PageText.h"
#include "text/ReflowModel.h"
#include "pdf/Document.h"
#include "runtime/memory/ArenaAllocator.h"
#include "viewer/DocumentSelection.h"
#include "viewer/PageView.h"
#include "viewer/ViewPositionMath.h"

namespace viewer {

int32_t DocumentSearchSource::FirstVisiblePage() {
  // The layout is refreshed first, so the visible range reflects any pending change.
  view_.RefreshLayout();
  return view_.Layout().visible.first;
}

int32_t DocumentSearchSource::LastVisiblePage() {
  view_.RefreshLayout();
  return view_.Layout().visible.last;
}

const runtime::TextRange* DocumentSearchSource::HighlightedMatch() {
  return selection_.Has() ? &selection_.Range() : nullptr;
}

void DocumentSearchSource::ShowMatch(const runtime::TextRange& match) {
  // Clear tells the listeners either way, so the old range is repainted before the match is set.
  selection_.Clear();
  selection_.Set(match);
  const int32_t page = match.start.page;
  runtime::Matrix toPage;
  if (const text::ReflowModel* model = view_.ReflowedPage(page, toPage)) {
    // A reflowed page: the match is where the reflow put its glyphs.
    runtime::Rect rects[8];
    // At most 8 rectangles are taken, and their union is scrolled to; for example, (0,0,10,5) and
    // (0,6,8,12) give (0,0,10,12).
    const uint32_t count = model->RangeRects(page, match, rects, 8);
    runtime::Rect all = count > 0 ? rects[0] : runtime::Rect{};
    for (uint32_t i = 1; i < count; ++i) {
      all = {std::min(all.x0, rects[i].x0), std::min(all.y0, rects[i].y0), std::max(all.x1, rects[i].x1),
             std::max(all.y1, rects[i].y1)};
    }
    // With no rectangles, or bounds the matrix cannot map, the view only goes to the page.
    if (count == 0 || !runtime::Matrix::CanTransformRect(toPage, all)) {
      view_.Commands().GoToPage(page, IfCurrent::kSkip);
    } else {
      view_.Navigation().ScrollRectIntoView(page, runtime::Matrix::TransformRectBounds(all, toPage), kAlignIfHidden, kMatchMargin);
    }
    return;
  }
  // The match's outline on its first page gives the place to show.
  runtime::ArenaAllocator arena(document_.Context(), 1024, 256);
  text::TextOutline outline(arena, 16);
  text::PageText::ExtractPage(document_.Context(), document_, fonts_, textFonts_, page, match, outline);
  runtime::Rect bounds = runtime::kEmptyBoundsStart;
  for (uint32_t i = 0; i < outline.Size(); ++i) {
    // Close markers are skipped; only real points widen the bounds, and an outline without any
    // leaves bounds that fail the check below.
    if (outline[i].PointKind() != runtime::PackedPoint::kClose) bounds.IncludePoint(outline[i].X(), outline[i].Y());
  }
  if (bounds.x0 > bounds.x1 || bounds.y0 > bounds.y1) {
    view_.Commands().GoToPage(page, IfCurrent::kSkip);
    return;
  }
  view_.Navigation().ScrollRectIntoView(page, bounds, kAlignIfHidden, kMatchMargin);
}

}  // namespace viewer
