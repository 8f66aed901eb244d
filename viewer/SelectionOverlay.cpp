/*
 * Marks the document selection on drawn page bitmaps by inverting their pixels. Attach ties the
 * overlay to a render region and makes it a selection listener. The region calls PaintOver or
 * PaintOverReflowed as it draws a page. Around a change, BeforeSelectionChange records the pixel
 * areas of the current marks and AfterSelectionChange has those and the new ones redrawn. A
 * one-page cache holds the last page's outline, and a change counter keeps a read that a change
 * overlapped out of that cache.
 */
#include "viewer/SelectionOverlay.h"

#include <algorithm>
#include <utility>

#include "text/ReflowModel.h"
#include "pdf/Document.h"
#include "runtime/errors/ErrorTrap.h"
#include "viewer/OwnedHostBitmap.h"
#include "viewer/RenderRegion.h"
#include "viewer/SelectionHighlight.h"

namespace viewer {

// Bytes per pixel of a host layout kind; Invert skips the bitmap when this is zero.
int32_t HostPixelBytes(int32_t kind);

namespace {


// A page-space rectangle in whole page pixels, rounded outward; empty when
// it cannot be mapped.
runtime::IntRect ToPixels(const runtime::Matrix& toPixels, const runtime::Rect& rect) {
  if (!runtime::Matrix::CanTransformRect(toPixels, rect)) return {};
  return runtime::Rect::ToPixelBounds(runtime::Matrix::TransformRectBounds(rect, toPixels));
}

}  // namespace

SelectionOverlay::SelectionOverlay(pdf::Document& document, DocumentSelection& selection, content::FontSource* fonts,
                                   text::TextFontSource* textFonts)
    : document_(document), selection_(selection), fonts_(fonts), textFonts_(textFonts) {}

SelectionOverlay::~SelectionOverlay() { Attach(nullptr); }

void SelectionOverlay::Attach(RenderRegion* region) {
  // The old region is detached first so it stops calling this overlay.
  if (region_ != nullptr) region_->SetOverlay(nullptr);
  region_ = region;
  if (region_ != nullptr) region_->SetOverlay(this);
  // The overlay listens only while attached; the result of AddListener decides whether it is later
  // removed.
  if (region_ != nullptr && !listening_) listening_ = selection_.AddListener(this);
  if (region_ == nullptr && listening_) {
    selection_.RemoveListener(this);
    listening_ = false;
  }
  // Drops the cached page so the next paint reads the outline again.
  cachedPage_ = -1;
}

bool SelectionOverlay::PageRects(int32_t page) {
  if (!selection_.Has()) return false;
  // A copy: reading the page's text may let other work run, which may
  // change the selection meanwhile.
  const runtime::TextRange range = selection_.Range();
  // Pages outside the range hold none of it and never touch the cache.
  if (page < range.start.page || page > range.end.page) return false;
  if (page == cachedPage_) return rectCount_ > 0;
  // The page counts as cached only once its outline is complete and the
  // selection did not change while it was read.
  cachedPage_ = -1;
  rectCount_ = 0;
  const uint32_t generation = generation_;
  uint32_t count = 0;
  // A page whose text cannot be read shows no marks; the page itself is
  // still drawn.
  runtime::CatchAllExceptCancel(document_.Context(), [&] {
    count = SelectionHighlight::PageRects(document_, fonts_, textFonts_, page, range, rects_, kMaxRects);
  });
  // A change arrived during the read: nothing is cached and the page shows no marks this time; the
  // repaint that AfterSelectionChange asks for reads it again.
  if (generation != generation_) return false;
  rectCount_ = count;
  cachedPage_ = page;
  return rectCount_ > 0;
}

void SelectionOverlay::PaintOver(int32_t page, const runtime::Matrix& toPixels, const runtime::IntRect& area,
                                 OwnedHostBitmap& bitmap, int32_t originX, int32_t originY) {
  if (!PageRects(page)) return;
  Invert(rects_, rectCount_, toPixels, area, bitmap, originX, originY);
}

void SelectionOverlay::PaintOverReflowed(int32_t page, const text::ReflowModel& model,
                                         const runtime::Matrix& toPixels, const runtime::IntRect& area,
                                         OwnedHostBitmap& bitmap, int32_t originX, int32_t originY) {
  if (!selection_.Has()) return;
  runtime::Rect rects[kMaxRects];
  // Reflowed boxes are not cached; they are computed on each paint into a stack array.
  const uint32_t count = model.RangeRects(page, selection_.Range(), rects, kMaxRects);
  Invert(rects, count, toPixels, area, bitmap, originX, originY);
}

void SelectionOverlay::Invert(const runtime::Rect* rects, uint32_t count, const runtime::Matrix& toPixels,
                              const runtime::IntRect& area, OwnedHostBitmap& bitmap, int32_t originX, int32_t originY) {
  if (count == 0) return;
  runtime::HostBitmap& handle = bitmap.Handle();
  const runtime::HostPixelLayout* layout = handle.Begin(0);
  const int32_t bytes = layout != nullptr ? HostPixelBytes(layout->kind) : 0;
  if (bytes > 0 && layout->firstRow != nullptr) {
    // The bitmap covers page pixels starting at the origin.
    const runtime::IntRect inBitmap{originX, originY, originX + layout->width, originY + layout->height};
    for (uint32_t i = 0; i < count; ++i) {
      const runtime::IntRect r = ToPixels(toPixels, rects[i]);
      // The mark is cut to the rectangle, the area being painted and the bitmap: r {10,10,50,20},
      // area {0,0,30,100} and a 40 x 100 bitmap at (5,0) give {10,10,30,20}.
      const runtime::IntRect part{std::max({r.x0, area.x0, inBitmap.x0}), std::max({r.y0, area.y0, inBitmap.y0}),
                                  std::min({r.x1, area.x1, inBitmap.x1}), std::min({r.y1, area.y1, inBitmap.y1})};
      if (part.IsEmpty()) continue;
      // Inverting keeps the text readable on any colour, and drawing the
      // area again takes the mark away.
      for (int32_t y = part.y0; y < part.y1; ++y) {
        // Offsets are taken relative to the origin and widened to 64 bits before the stride
        // multiply.
        uint8_t* row = layout->firstRow + static_cast<int64_t>(y - originY) * layout->rowStride;
        uint8_t* from = row + static_cast<int64_t>(part.x0 - originX) * bytes;
        uint8_t* to = row + static_cast<int64_t>(part.x1 - originX) * bytes;
        // Each byte is flipped, so every channel of the pixel is inverted.
        for (uint8_t* p = from; p < to; ++p) *p = static_cast<uint8_t>(~*p);
      }
    }
  }
  // End pairs with the Begin above and runs whether or not anything was inverted.
  handle.End();
}

uint32_t SelectionOverlay::MarkedAreas(MarkedArea* out) {
  if (region_ == nullptr || !selection_.Has()) return 0;
  const runtime::TextRange range = selection_.Range();
  // At most kMostMarkedPages pages count: a range from page 3 to page 30 stops at page 18.
  const int32_t last = std::min(range.end.page, range.start.page + static_cast<int32_t>(kMostMarkedPages) - 1);
  uint32_t count = 0;
  for (int32_t page = range.start.page; page <= last && page >= 0; ++page) {
    runtime::Matrix toPixels;
    const runtime::Rect* rects = rects_;
    uint32_t rectCount = 0;
    runtime::Rect reflowed[kMaxRects];
    // A reflowed page is tried first; otherwise the page must have a bitmap matrix, meaning the
    // region shows it, and hold part of the selection.
    if (const text::ReflowModel* model = region_->ReflowBitmapMatrix(page, toPixels)) {
      // A reflowed page: the boxes the reflow gave the glyphs.
      rects = reflowed;
      rectCount = model->RangeRects(page, range, reflowed, kMaxRects);
    } else if (region_->BitmapMatrix(page, toPixels) && PageRects(page)) {
      rectCount = rectCount_;
    }
    // The union of a page's marks, so each marked page gives one area; `out` must hold
    // kMostMarkedPages entries.
    runtime::IntRect all{};
    for (uint32_t i = 0; i < rectCount; ++i) {
      const runtime::IntRect r = ToPixels(toPixels, rects[i]);
      if (r.IsEmpty()) continue;
      all = all.IsEmpty() ? r
                          : runtime::IntRect{std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1),
                                             std::max(all.y1, r.y1)};
    }
    if (!all.IsEmpty()) out[count++] = {page, all};
  }
  return count;
}

void SelectionOverlay::BeforeSelectionChange() {
  // Only noted here: drawing now would mark the old selection again.
  oldCount_ = MarkedAreas(oldAreas_);
}

void SelectionOverlay::AfterSelectionChange() {
  // The bump makes any outline read still under way drop its result.
  ++generation_;
  cachedPage_ = -1;
  // Cleared here, so a second change notice without a Before redraws no old areas.
  const uint32_t oldCount = std::exchange(oldCount_, 0);
  if (region_ == nullptr) return;
  // Redrawing the old areas paints them afresh, which takes the old inversion away.
  for (uint32_t i = 0; i < oldCount; ++i) region_->RedrawPageArea(oldAreas_[i].page, oldAreas_[i].area);
  MarkedArea fresh[kMostMarkedPages];
  const uint32_t count = MarkedAreas(fresh);
  for (uint32_t i = 0; i < count; ++i) region_->RedrawPageArea(fresh[i].page, fresh[i].area);
}

}  // namespace viewer
