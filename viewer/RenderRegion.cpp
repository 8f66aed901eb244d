#include "viewer/RenderRegion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"
#include "viewer/OwnedHostBitmap.h"
#include "viewer/ShownGeometry.h"
#include "viewer/ViewFrame.h"
#include "paint/Type3Painting.h"
#include "viewer/WindowPixels.h"

namespace viewer {

using runtime::IntRect;
using runtime::Rect64;

// ---- RenderRequest ----

RenderRequest::RenderRequest(RenderRegion* owner, int32_t pageIndex)
    : region(owner), page(pageIndex), undrawn(owner->Context()), showAt(owner->Context()) {}

RenderRequest::~RenderRequest() = default;

IntRect RenderRequest::BitmapRect() const {
  if (bitmap == nullptr) return {};
  return {originX, originY, originX + bitmap->Width(), originY + bitmap->Height()};
}

bool RenderRequest::AddUndrawn(const IntRect& rect) {
  const IntRect r = IntersectPixels(rect, BitmapRect());
  if (r.IsEmpty()) return false;
  runtime::Region added(region->Context());
  added.FromRect(r);
  undrawn.Unite(kUndrawnKey, added);
  return true;
}

bool RenderRequest::NextUndrawnArea(IntRect& area) const {
  const raster::IntervalEntry* entry = undrawn.Find(kUndrawnKey);
  if (entry == nullptr) return false;
  const runtime::Region& rest = entry->region;
  // The spans of the bands, from the top: the first is drawn next, unless
  // there are too many to draw one by one.
  uint32_t count = 0;
  IntRect first{};
  for (uint32_t b = 0; b < rest.BandCount(); ++b) {
    const runtime::RegionBand band = rest.Band(b);
    for (const runtime::RegionSpan& span : band.spans) {
      if (span.value == 0 || span.x0 >= span.x1 || band.y0 >= band.y1) continue;
      if (count++ == 0) first = {span.x0, band.y0, span.x1, band.y1};
    }
  }
  area = count > kMostUndrawnAreas ? IntersectPixels(rest.Bounds(), BitmapRect()) : first;
  return !area.IsEmpty();
}

void RenderRequest::MarkDrawn(const IntRect& area) {
  runtime::Region drawn(region->Context());
  drawn.FromRect(area);
  undrawn.Subtract(kUndrawnKey, drawn);
}

namespace {

// The bytes of one pixel of the host's `kind`: white, and the grey of the
// stripes over a page cut short. Zero bytes for a kind not known here.
struct HostPixelColours {
  int32_t bytes = 0;
  uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t grey[4] = {0x80, 0x80, 0x80, 0x80};
};

HostPixelColours ColoursOf(int32_t kind) {
  HostPixelColours colours;
  switch (kind) {
    // 0x8410: the 565 grey nearest 0x808080, stored low byte first or
    // swapped.
    case runtime::kHostRgb565:
      colours.bytes = 2;
      colours.grey[0] = 0x10;
      colours.grey[1] = 0x84;
      break;
    case runtime::kHostRgb565Swapped:
      colours.bytes = 2;
      colours.grey[0] = 0x84;
      colours.grey[1] = 0x10;
      break;
    case runtime::kHostBgr24: colours.bytes = 3; break;
    case runtime::kHostBgrx32:
    case runtime::kHostXrgb32: colours.bytes = 4; break;
    default: break;
  }
  return colours;
}

// The stripes of a page cut short: kCutShortStripeWidth pixels in every
// kCutShortStripePeriod along each row, slanting down to the left.
constexpr int32_t kCutShortStripePeriod = 12;
constexpr int32_t kCutShortStripeWidth = 3;

}  // namespace

template <class PaintRow>
IntRect RenderRequest::PaintUndrawn(PaintRow&& paintRow) {
  const raster::IntervalEntry* entry = undrawn.Find(kUndrawnKey);
  if (entry == nullptr || bitmap == nullptr) return {};
  runtime::HostBitmap& handle = bitmap->Handle();
  const runtime::HostPixelLayout* layout = handle.Begin(0);
  const HostPixelColours colours = ColoursOf(layout != nullptr ? layout->kind : 0);
  IntRect painted{};
  const IntRect bitmapRect = BitmapRect();
  const runtime::Region& rest = entry->region;
  for (uint32_t b = 0; colours.bytes != 0 && b < rest.BandCount(); ++b) {
    const runtime::RegionBand band = rest.Band(b);
    for (const runtime::RegionSpan& span : band.spans) {
      if (span.value == 0) continue;
      const IntRect part = IntersectPixels({span.x0, band.y0, span.x1, band.y1}, bitmapRect);
      if (part.IsEmpty()) continue;
      const int32_t x = part.x0 - originX, width = part.x1 - part.x0;
      if (x < 0 || x + width > layout->width || part.y0 - originY < 0 || part.y1 - originY > layout->height) continue;
      for (int32_t y = part.y0; y < part.y1; ++y) {
        uint8_t* row = layout->firstRow + (y - originY) * layout->rowStride + int64_t{x} * colours.bytes;
        paintRow(row, colours, part.x0, y, width);
      }
      painted = UnionPixels(painted, part);
    }
  }
  handle.End();
  return painted;
}

IntRect RenderRequest::WhitenUndrawn() {
  // White is every bit set in each of the host's pixel kinds.
  return PaintUndrawn([](uint8_t* row, const HostPixelColours& colours, int32_t, int32_t, int32_t width) {
    std::memset(row, 0xFF, static_cast<size_t>(width) * colours.bytes);
  });
}

IntRect RenderRequest::MarkCutShort() {
  // What the drawing handed over stays under the stripes; the rest,
  // unset or left from an earlier view, is white.
  return PaintUndrawn([this](uint8_t* row, const HostPixelColours& colours, int32_t x0, int32_t y, int32_t width) {
    const bool rowDelivered = y >= delivered.y0 && y < delivered.y1;
    for (int32_t i = 0; i < width; ++i) {
      const int32_t x = x0 + i;
      uint8_t* pixel = row + int64_t{i} * colours.bytes;
      if (((x + y) % kCutShortStripePeriod + kCutShortStripePeriod) % kCutShortStripePeriod < kCutShortStripeWidth) {
        std::memcpy(pixel, colours.grey, static_cast<size_t>(colours.bytes));
      } else if (!rowDelivered || x < delivered.x0 || x >= delivered.x1) {
        std::memcpy(pixel, colours.white, static_cast<size_t>(colours.bytes));
      }
    }
  });
}

bool SamePlacement(const PagePlacement& a, const PagePlacement& b) {
  if (a.hasExtraMatrix != b.hasExtraMatrix) return false;
  if (a.hasExtraMatrix && !(a.extraMatrix == b.extraMatrix)) return false;
  return a.rotation == b.rotation && a.matrix == b.matrix && a.rect.x0 == b.rect.x0 && a.rect.y0 == b.rect.y0 &&
         a.rect.x1 == b.rect.x1 && a.rect.y1 == b.rect.y1 && a.scale[0] == b.scale[0] && a.scale[1] == b.scale[1];
}

// ---- RenderRegion ----

RenderRegion::RenderRegion(runtime::LibraryContext* context, pdf::Document& document, runtime::HostServices* host,
                           runtime::HostWindow* window)
    : context_(context),
      document_(document),
      host_(host),
      window_(window),
      colors_(context, &document),
      fonts_(document, &paint::Type3GlyphPainter()),
      renderer_(document, colors_, &fonts_),
      reflowed_(context, document, &fonts_),
      reflowPainter_(document, colors_, &fonts_),
      strips_(context, host),
      queue_(context, context, 4),
      wantedPages_(context),
      pool_(context),
      outOfMemoryPages_(context) {}

RenderRegion::~RenderRegion() {
  // The threads go first: none may still hold a request.
  pool_.Stop();
  for (uint32_t i = 0; i < queue_.Size(); ++i) Release(queue_[i]);
  queue_.Clear();
}

void RenderRegion::Release(RenderRequest* request) {
  if (request == nullptr || !request->refs.Down()) return;
  if (request->bitmap != nullptr) ReplaceBitmap(request, nullptr);
  runtime::DestroyAndFree(context_, request);
}

void RenderRegion::ReplaceBitmap(RenderRequest* request, OwnedHostBitmap* bitmap) {
  if (request->bitmap != nullptr) runtime::DestroyAndFree(context_, request->bitmap);
  request->bitmap = bitmap;
}

void RenderRegion::SetState(RenderRequest* request, int32_t state, bool deferred) {
  const int32_t old = request->state;
  auto count = [&](int32_t s) -> uint32_t* {
    if (s == kRequestPending) return &pending_;
    if (s == kRequestTaken) return &taken_;
    if (s == kRequestPreparing || s == kRequestDrawing) return &drawing_;
    return nullptr;
  };
  const bool wasOwned = old == kRequestPreparing || old == kRequestDrawing;
  const bool owned = state == kRequestPreparing || state == kRequestDrawing;
  if (owned && !wasOwned) {
    request->owner = context_->scheduler != nullptr ? context_->scheduler->current : nullptr;
  } else if (!owned && wasOwned) {
    request->owner = nullptr;
  }
  const uint32_t drawingBefore = drawing_;
  if (uint32_t* c = count(old); c != nullptr && *c > 0) --*c;
  if (uint32_t* c = count(state)) ++*c;
  request->state = state;
  if (drawing_ != drawingBefore && drawingListener_ != nullptr) {
    drawingListener_->OnDrawingCountChanged(deferred, drawing_);
  }
}

RenderRequest* RenderRegion::TakeNextPending() {
  const runtime::ThreadState* me = context_->scheduler != nullptr ? context_->scheduler->current : nullptr;
  for (uint32_t i = 0; i < queue_.Size(); ++i) {
    RenderRequest* request = queue_[i];
    if (request != nullptr && request->state == kRequestPending &&
        (request->drawer == nullptr || request->drawer == me)) {
      SetState(request, kRequestTaken);
      return request;
    }
  }
  return nullptr;
}

void RenderRegion::HandBack(RenderRequest* request) {
  // Its thread is not ended for a view change: it is the request's drawer
  // until it notices (CheckStillValid) and starts the page over, and no
  // other thread writes the bitmap meanwhile.
  SetState(request, kRequestPending);
}

void RenderRegion::Revalidate(RenderRequest* request) {
  PagePlacement now;
  const bool placed = PagePlacement::Build(*layout_, request->page, now);
  const IntRect visible = placed ? VisibleInWindow(*layout_, request->page) : IntRect{};
  const IntRect pageRect = placed ? LayoutRectInWindow(*layout_, layout_->PageRect(request->page)) : IntRect{};
  if (!placed || visible.IsEmpty()) {
    if (request->owner != nullptr) HandBack(request);
    SetState(request, kRequestDone);
    return;
  }
  // The visible part in the page's own pixels.
  const IntRect wanted{visible.x0 - pageRect.x0, visible.y0 - pageRect.y0, visible.x1 - pageRect.x0,
                       visible.y1 - pageRect.y0};
  switch (request->state) {
    case kRequestPreparing:
    case kRequestDrawing:
      if (!request->hasPlacement || !SamePlacement(now, request->placement) ||
          !ContainsPixels(request->BitmapRect(), wanted)) {
        HandBack(request);
      }
      break;
    case kRequestDone:
      // A page whose data was missing is drawn again once more is there,
      // even when its bitmap still covers the view.
      if (request->incomplete || request->bitmap == nullptr || request->HasUndrawn() ||
          !SamePlacement(now, request->bitmapPlacement) || !ContainsPixels(request->BitmapRect(), wanted)) {
        SetState(request, kRequestPending);
      }
      break;
    default:
      break;
  }
}

void RenderRegion::UpdateRenderRequests(const PageLayout& layout) {
  layout_ = &layout;
  // A new view moves the frames, borders and background as well as the
  // pages: the whole window is painted again, not only what gets drawn.
  const uint64_t shown = ShownGeometry::Key(layout);
  if (shown != shownKey_) {
    shownKey_ = shown;
    invalid_ = UnionPixels(invalid_, ShownGeometry::WindowPixels(layout));
  }
  const int32_t count = layout.grid.pageCount;
  SetWantedPages(layout);
  // The new queue: one request per laid-out cell whose page shows.
  runtime::RecordVector<RenderRequest*> next(context_, context_, 4);
  const IntRect& cells = layout.cellRange;
  // Room for every cell first, so that no append fails with a reference
  // taken.
  next.Reserve(static_cast<uint32_t>(std::max<int64_t>(
      1, static_cast<int64_t>(cells.x1 - cells.x0) * std::max(cells.y1 - cells.y0, 0))));
  for (int32_t row = cells.y0; row < cells.y1; ++row) {
    for (int32_t column = cells.x0; column < cells.x1; ++column) {
      const int64_t page = layout.grid.firstPage + static_cast<int64_t>(row) * layout.grid.columns + column;
      if (page < 0 || page >= count) continue;
      const int32_t index = static_cast<int32_t>(page);
      if (VisibleInWindow(layout, index).IsEmpty()) continue;
      RenderRequest* request = nullptr;
      for (uint32_t i = 0; i < queue_.Size(); ++i) {
        if (queue_[i] != nullptr && queue_[i]->page == index) request = queue_[i];
      }
      if (request != nullptr) {
        request->refs.Up();
      } else {
        // Without memory for it the cell waits for the next round.
        request = runtime::TryNewObject<RenderRequest>(context_, this, index);
        if (request == nullptr) continue;
        if (IsPageWanted(index)) {
          ++pending_;
        } else {
          request->state = kRequestDone;
        }
      }
      next.Append(request);
    }
  }
  if (next.Size() > queue_.Size()) queue_.Reserve(next.Size());
  // Requests no longer shown are taken from their threads and let go.
  for (uint32_t i = 0; i < queue_.Size(); ++i) {
    RenderRequest* old = queue_[i];
    bool kept = false;
    for (uint32_t j = 0; j < next.Size(); ++j) kept = kept || next[j] == old;
    if (!kept) {
      if (old->owner != nullptr) HandBack(old);
      SetState(old, kRequestDone);
    }
    Release(old);
  }
  queue_.Clear();
  for (uint32_t j = 0; j < next.Size(); ++j) queue_.Append(next[j]);
  for (uint32_t j = 0; j < queue_.Size(); ++j) Revalidate(queue_[j]);
  StartThreads();
}

void RenderRegion::SetWantedPages(const PageLayout& layout) {
  wantedPages_.Clear();
  const IntRect& cells = layout.cellRange;
  const int64_t last = int64_t{layout.grid.pageCount} - 1;
  if (last < 0 || cells.x0 >= cells.x1) return;
  for (int32_t row = cells.y0; row < cells.y1; ++row) {
    const int64_t rowStart = layout.grid.firstPage + static_cast<int64_t>(row) * layout.grid.columns;
    const int64_t first = std::clamp<int64_t>(rowStart + cells.x0, 0, last);
    const int64_t end = std::clamp<int64_t>(rowStart + cells.x1 - 1, 0, last) + 1;
    if (first < end) wantedPages_.Add(static_cast<int32_t>(first), static_cast<int32_t>(end));
  }
}

DrawingFailure RenderRegion::TakeUntoldFailure() {
  if (std::exchange(fileLostUntold_, false)) return DrawingFailure::kFileLost;
  if (std::exchange(outOfMemoryUntold_, false)) return DrawingFailure::kOutOfMemory;
  return DrawingFailure::kNone;
}

void RenderRegion::MarkQueuedRequests() {
  for (uint32_t i = 0; i < queue_.Size(); ++i) {
    if (queue_[i] != nullptr) queue_[i]->bandPending = true;
  }
}

void RenderRegion::StartThreads() {
  runtime::Scheduler* scheduler = context_->scheduler;
  if (scheduler == nullptr || !context_->threadingEnabled) {
    DrawPendingNow();
    return;
  }
  if (pending_ == 0 && drawing_ + taken_ == 0) {
    FlushInvalidRect();
    return;
  }
  const uint32_t busy = drawing_ + taken_;
  if (busy >= kMaxRenderThreads || pending_ == 0) return;
  pool_.SetTarget(this, busy + std::min(pending_, kMaxRenderThreads - busy));
}

void RenderRegion::DrawPendingNow() {
  while (RenderRequest* request = TakeNextPending()) {
    runtime::CatchAllExceptCancel(context_, [&] { ProcessRequest(request); });
  }
  FlushInvalidRect();
}

void RenderRegion::InvalidateAll() {
  for (uint32_t i = 0; i < queue_.Size(); ++i) {
    RenderRequest* request = queue_[i];
    if (request->owner != nullptr) HandBack(request);
    request->bitmapPlacement = PagePlacement{};
  }
}

void RenderRegion::RedrawPageArea(int32_t page, const IntRect& area) {
  bool any = false;
  for (uint32_t i = 0; i < queue_.Size(); ++i) {
    RenderRequest* request = queue_[i];
    if (request == nullptr || request->page != page || request->bitmap == nullptr) continue;
    bool added = false;
    if (!runtime::CatchAllExceptCancel(context_, [&] { added = request->AddUndrawn(area); })) {
      // Without room to note the area the page is drawn afresh: a bitmap
      // drawn for no placement is replaced at its next step.
      request->bitmapPlacement = PagePlacement{};
      added = true;
    }
    if (!added && !request->HasUndrawn()) continue;
    // A request being drawn takes the area with its others; a finished
    // one is drawn again.
    if (request->state == kRequestDone) SetState(request, kRequestPending);
    any = true;
  }
  if (any) StartThreads();
}

void RenderRegion::SetDecoration(content::AnnotationDecoration* decoration) {
  renderer_.SetDecoration(decoration);
  RedrawShownPages();
}

void RenderRegion::RedrawShownPages() {
  for (uint32_t i = 0; i < queue_.Size(); ++i) {
    const RenderRequest* request = queue_[i];
    if (request != nullptr && request->bitmap != nullptr) RedrawPageArea(request->page, request->BitmapRect());
  }
}

bool RenderRegion::BitmapMatrix(int32_t page, runtime::Matrix& out) const {
  for (uint32_t i = 0; i < queue_.Size(); ++i) {
    const RenderRequest* request = queue_[i];
    if (request == nullptr || request->page != page || request->bitmap == nullptr) continue;
    out = request->bitmapPlacement.matrix;
    return true;
  }
  return false;
}

void RenderRegion::SetLeadMargins(const IntRect& margins) {
  // A margin is a few hundred pixels at most (one and a half inches).
  static constexpr int32_t kMostMargin = 32767;
  const auto bound = [](int32_t v) { return std::clamp(v, 0, kMostMargin); };
  leadMargins_ = {bound(margins.x0), bound(margins.y0), bound(margins.x1), bound(margins.y1)};
}

bool RenderRegion::HasPendingWork() const { return pending_ + taken_ + drawing_ > 0; }

void RenderRegion::FlushInvalidRect() {
  const IntRect r = invalid_;
  invalid_ = {};
  if (r.IsEmpty() || window_ == nullptr) return;
  runtime::HostWindow* window = window_;
  runtime::RunOnMainStack(context_, [&] { window->Invalidate({r.x0, r.y0, r.x1, r.y1}); });
}

double RenderRegion::DotsPerInch() const {
  return 72.0 * runtime::FixedToDouble(runtime::FixedMul(layout_->effectiveZoom, layout_->params.scaleX));
}

}  // namespace viewer
