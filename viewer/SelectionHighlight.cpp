/*
 * Turns a text range into rectangles on one page. PageRects extracts the page's outline for the
 * range into a short-lived arena and folds each closed quadrilateral into its bounds in page
 * space. RectsInView takes those bounds, or a reflowed page's own boxes, and maps them through the
 * view's matrix into window pixel rectangles.
 */
#include "viewer/SelectionHighlight.h"

#include <algorithm>

#include "text/PageText.h"
#include "text/ReflowModel.h"
#include "pdf/Document.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/geometry/Matrix.h"
#include "viewer/PageView.h"

namespace viewer {

namespace {

constexpr uint32_t kOutlineArenaBlock = 1024;
constexpr uint32_t kOutlineArenaLarge = 256;

}  // namespace

uint32_t SelectionHighlight::PageRects(pdf::Document& document, content::FontSource* fonts,
                                       text::TextFontSource* textFonts, int32_t page,
                                       const runtime::TextRange& range, runtime::Rect* out, uint32_t capacity) {
  if (capacity == 0) return 0;
  // The arena and the outline live only for this call; `out` receives copies of the bounds, not
  // pointers into the arena.
  runtime::ArenaAllocator arena(document.Context(), kOutlineArenaBlock, kOutlineArenaLarge);
  text::TextOutline outline(arena, 16);
  text::PageText::ExtractPage(document.Context(), document, fonts, textFonts, page, range, outline);
  uint32_t count = 0;
  runtime::Rect bounds = runtime::kEmptyBoundsStart;
  for (uint32_t i = 0; i < outline.Size(); ++i) {
    if (outline[i].PointKind() != runtime::PackedPoint::kClose) {
      bounds.IncludePoint(outline[i].X(), outline[i].Y());
      continue;
    }
    // One quadrilateral ends here.
    if (bounds.x0 <= bounds.x1 && bounds.y0 <= bounds.y1) {
      // Past `capacity`, each further quadrilateral widens the last slot: with capacity 2 and
      // three quadrilaterals, the third is merged into out[1] and the count stays 2.
      if (count < capacity) {
        out[count++] = bounds;
      } else {
        runtime::Rect& last = out[capacity - 1];
        last = {std::min(last.x0, bounds.x0), std::min(last.y0, bounds.y0), std::max(last.x1, bounds.x1),
                std::max(last.y1, bounds.y1)};
      }
    }
    // Reset after every close, so each quadrilateral's bounds start from scratch.
    bounds = runtime::kEmptyBoundsStart;
  }
  return count;
}

uint32_t SelectionHighlight::RectsInView(PageView& view, pdf::Document& document, content::FontSource* fonts,
                                         text::TextFontSource* textFonts, int32_t page,
                                         const runtime::TextRange& range, runtime::IntRect* out,
                                         uint32_t capacity) {
  runtime::Matrix toView;
  if (capacity == 0 || !view.PageToViewMatrix(page, toView)) return 0;
  // The local buffer caps the result at 64 rectangles whatever `capacity` is; on the text path the
  // 64th then holds the bounds of any beyond it.
  constexpr uint32_t kMost = 64;
  runtime::Rect rects[kMost];
  uint32_t found = 0;
  runtime::Matrix toPage;
  if (const text::ReflowModel* model = view.ReflowedPage(page, toPage)) {
    // A reflowed page shows its glyphs where the reflow put them.
    int32_t overflow = 0;
    toView = runtime::Matrix::ConcatChecked(toPage, toView, overflow);
    // A composed matrix that overflows yields no rectangles at all.
    if (overflow != 0) return 0;
    found = model->RangeRects(page, range, rects, std::min(capacity, kMost));
  } else {
    found = PageRects(document, fonts, textFonts, page, range, rects, std::min(capacity, kMost));
  }
  uint32_t count = 0;
  for (uint32_t i = 0; i < found; ++i) {
    if (!runtime::Matrix::CanTransformRect(toView, rects[i])) continue;
    const runtime::IntRect pixels = runtime::Rect::ToPixelBounds(runtime::Matrix::TransformRectBounds(rects[i], toView));
    // Rectangles that round to nothing in pixels are dropped, so the count can be below `found`.
    if (!pixels.IsEmpty()) out[count++] = pixels;
  }
  return count;
}

}  // namespace viewer
