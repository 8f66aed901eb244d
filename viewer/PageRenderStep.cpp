// The page render step: a render request's page drawn into its host
// bitmap. The bitmap is first fitted to the visible part of the page (kept,
// shifted with only the exposed strips left to draw, or replaced); then
// each area still to draw is painted through the page renderer, band by
// band, and the finished pixels are shown as they come.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "paint/PagePaintSetup.h"
#include "raster/HostRowWriter.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/ViewerHooks.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"
#include "viewer/OwnedHostBitmap.h"
#include "viewer/PageLayoutParams.h"
#include "viewer/RenderRegion.h"
#include "viewer/ScaledPreview.h"
#include "viewer/WindowPixels.h"

namespace viewer {

using runtime::IntRect;

namespace {

// First pixels shown 100 ms after a page starts, then at most every 500 ms.
constexpr uint32_t kFirstShowMilliseconds = 100;
constexpr uint32_t kNextShowMilliseconds = 500;
constexpr int32_t kMaxRestarts = 16;
// The undrawn map's factor when the view keeps its scale: 1.0 in 16.16. A
// zoom gives the page a new bitmap, so the map never rescales.
constexpr runtime::Fixed kUnitScale = 0x10000;

// Rows of one area of the page into the request's bitmap. Painted bands
// write their rows into the bitmap as they paint them, while each row is
// still in the cache; a finished band is then only shown.
class BitmapRowSink final : public paint::PageRowSink {
 public:
  BitmapRowSink(RenderRegion& region, RenderRequest* request, const raster::HostRowWriter& writer,
                const IntRect& area, RenderObserver* observer, void (*shown)(RenderRegion&, RenderRequest*, const IntRect&))
      : region_(region),
        request_(request),
        writer_(writer),
        live_(writer, request->bitmap->Handle(), -request->originX, -request->originY, 0, 0),
        area_(area),
        observer_(observer),
        shown_(shown) {}

  raster::DeviceRowOutput* LiveRows() override {
    written_ = true;
    return &live_;
  }
  // Rows taken while they paint are not read again from the band.
  bool ReadsOnlyWrittenPixels() const override { return written_; }

  void Rows(int32_t y0, int32_t count, int32_t width, const uint8_t* first, int64_t rowStep) override {
    runtime::HostBitmap& handle = request_->bitmap->Handle();
    if (!written_) {
      if (const runtime::HostPixelLayout* layout = handle.Begin(0)) {
        writer_.Write(*layout, area_.x0 - request_->originX, y0 - request_->originY, width, count, first, rowStep,
                      area_.x0, y0);
      }
      handle.End();
    }
    const IntRect drawn{area_.x0, y0, area_.x0 + width, y0 + count};
    request_->delivered = UnionPixels(request_->delivered, drawn);
    if (observer_ != nullptr) observer_->OnAreaDrawn(request_->page, drawn);
    shown_(region_, request_, drawn);
  }

 private:
  RenderRegion& region_;
  RenderRequest* request_;
  const raster::HostRowWriter& writer_;
  raster::HostBitmapRowOutput live_;
  bool written_ = false;
  IntRect area_;
  RenderObserver* observer_;
  void (*shown_)(RenderRegion&, RenderRequest*, const IntRect&);
};

// The view changed under a drawing: its step starts over (RenderStep).
[[noreturn]] void ThrowViewChanged(runtime::LibraryContext* context) {
  runtime::ThrowError(context, runtime::ErrorRecord{runtime::kViewerDomain, 3, 1});
}

// White rows over `part`, through `sink`.
void WriteWhiteRows(paint::PageRowSink& sink, runtime::ArenaAllocator& arena, const IntRect& part) {
  const size_t bytes = static_cast<size_t>(part.x1 - part.x0) * 4;
  auto* row = static_cast<uint8_t*>(arena.Alloc(bytes));
  std::memset(row, 0xFF, bytes);
  sink.Rows(part.y0, part.y1 - part.y0, part.x1 - part.x0, row, 0);
}

// Keeps a request alive while a thread draws it, and lets it go however
// the drawing ends: a request still owned by this thread is finished; one
// handed back meanwhile keeps the state it was given, so that it is drawn
// again (by any thread, now that this one is no longer inside it).
struct DrawingHold {
  RenderRegion& region;
  RenderRequest* request;
  const runtime::ThreadState* me;
  ~DrawingHold() {
    if (request->drawer == me) request->drawer = nullptr;
    if (request->owner == me &&
        (request->state == kRequestPreparing || request->state == kRequestDrawing || request->state == kRequestTaken)) {
      // While an error unwinds the page view may only note that the page
      // no longer draws.
      if (std::uncaught_exceptions() > 0) {
        region.SetState(request, kRequestDone, true);
      } else {
        // Telling the host that nothing draws any more goes through the
        // main stack, which takes memory, and a destructor must not throw.
        // The request and the page view's count are set before the host is
        // told: what fails to reach it is only its busy notice.
        runtime::TryCatch(
            region.Context(), [&] { region.SetState(request, kRequestDone, false); }, runtime::TakeAnyError);
      }
    }
    region.Release(request);
  }
};

// A bitmap made to take a request's old one's place, given back when an
// error comes before it does.
struct FreshBitmap {
  runtime::LibraryContext* context;
  OwnedHostBitmap* bitmap;
  ~FreshBitmap() {
    if (bitmap != nullptr) runtime::DestroyAndFree(context, bitmap);
  }
  OwnedHostBitmap* Take() { return std::exchange(bitmap, nullptr); }
};

}  // namespace

void RenderRegion::ProcessRequest(RenderRequest* request) {
  request->refs.Up();
  runtime::ThreadState* me = context_->scheduler != nullptr ? context_->scheduler->current : nullptr;
  request->drawer = me;
  DrawingHold hold{*this, request, me};
  SetState(request, kRequestPreparing);
  // A view that changed under the drawing starts the page over, unless the
  // page is no longer wanted at all. Commands change the view only between
  // slices, so a view that keeps changing within the step is a fault of
  // ours: the page is left for the next revalidation rather than tried for
  // ever.
  for (int32_t restarts = 0; RenderStep(request) != 0 && request->state != kRequestDone && restarts < kMaxRestarts;
       ++restarts) {
  }
}

int32_t RenderRegion::RenderStep(RenderRequest* request) {
  // The view moved on before this page was begun or started over: it is
  // not drawn at all.
  if (!IsPageWanted(request->page)) return 0;
  int32_t again = 0;
  bool failed = false;
  runtime::ErrorRecord error{};
  const bool ran = runtime::TryCatch(context_, [&] {
    request->incomplete = true;
    request->delivered = {};
    if (request->state != kRequestPreparing) SetState(request, kRequestPreparing);
    PagePlacement placement;
    if (layout_ == nullptr || !PagePlacement::Build(*layout_, request->page, placement)) {
      request->incomplete = false;
      return;
    }
    request->placement = placement;
    request->hasPlacement = true;
    // In the reflow modes the page is its reflowed column, drawn from the
    // reflow the layout sized its cell by; a page the reflow found nothing
    // on is laid out, and drawn, as it is.
    const bool reflow = IsReflowMode(layout_->params.layoutMode) && reflowed_.PageFlag(request->page, true) != 0;
    request->drawing = {raster::RenderState::kPlainMode, reflow ? &reflowed_ : nullptr};
    SetState(request, kRequestDrawing);
    request->pageRect = LayoutRectInWindow(*layout_, layout_->PageRect(request->page));
    request->visible = VisibleInWindow(*layout_, request->page);
    if (request->visible.IsEmpty()) {
      request->incomplete = false;
      return;
    }
    PrepareBitmap(request);
    request->showAt = runtime::Deadline(context_, kFirstShowMilliseconds);
    const bool drawn = DrawDirtyAreas(request);
    // A page cut short by memory stays to be drawn (see EndFailedStep).
    request->incomplete = !drawn;
    if (!drawn) {
      // Noted first: showing the stripes may itself run out of memory.
      NoteOutOfMemory(request->page);
      ShowCutShort(request);
    }
    AddDirtyRect(request, {}, true);
  }, [&](const runtime::ErrorRecord& held) {
    error = held;
    if (held.IsRuntime(runtime::kCancelled)) return runtime::kPassOn;
    if (held.Is(runtime::kDataIoDomain, 0)) {
      // Drawn again when revalidated with more data there.
      request->incomplete = true;
    } else if (held.Is(runtime::kViewerDomain, 3)) {
      again = 1;
    } else {
      failed = true;
    }
    return runtime::kHandled;
  });
  if (ran) return 0;
  if (failed) {
    EndFailedStep(request, error);
    return 0;
  }
  return again;
}

void RenderRegion::NoteOutOfMemory(int32_t page) {
  bool told = true;
  runtime::CatchAllExceptCancel(context_, [&] {
    told = outOfMemoryPages_.Contains(page);
    if (!told) outOfMemoryPages_.Add(page, page + 1);
  });
  if (!told) {
    outOfMemoryUntold_ = true;
    TellSoon();
  }
}

void RenderRegion::ShowCutShort(RenderRequest* request) {
  // White alone would pass for paper with nothing on it, and the rows
  // drawn before the failure for the page: the stripes say it is not
  // drawn yet. The marked pixels stay waiting, so the page is drawn again
  // when it is shown again.
  ShowRepainted(request, request->MarkCutShort());
}

void RenderRegion::ShowRepainted(RenderRequest* request, const IntRect& pixels) {
  if (pixels.IsEmpty() || !request->hasPlacement || layout_ == nullptr) return;
  invalid_ = UnionPixels(invalid_, PagePixelsInWindow(*layout_, request->page, pixels));
  FlushInvalidRect();
}

void RenderRegion::TellSoon() {
  // The viewer tells at its work timer's next tick, which a page drawn on
  // the main thread would not otherwise bring.
  if (context_->viewer != nullptr) context_->viewer->StartWorkTimer();
}

void RenderRegion::EndFailedStep(RenderRequest* request, const runtime::ErrorRecord& error) {
  // What was not drawn shows white, never the unset or stale pixels of the
  // bitmap: a page that cannot be drawn is blank, not black. A page that
  // ran out of memory keeps what is not drawn waiting for the next view
  // change (see NoteOutOfMemory).
  if (error.IsRuntime(runtime::kOutOfMemory)) {
    // Noted first: showing the stripes may itself run out of memory.
    request->incomplete = true;
    NoteOutOfMemory(request->page);
    ShowCutShort(request);
    return;
  }
  ShowRepainted(request, request->WhitenUndrawn());
  // The pixels drawn so far stay; the page is not tried again until the
  // view changes.
  request->incomplete = false;
  request->ClearUndrawn();
  // A page of a file cut short or gone fails whatever it holds: that is
  // said once, the page itself says nothing.
  if (!fileLostNoted_ && document_.Source()->Lost()) {
    fileLostNoted_ = true;
    fileLostUntold_ = true;
    TellSoon();
  }
}

void RenderRegion::PrepareBitmap(RenderRequest* request) {
  const IntRect& page = request->pageRect;
  const IntRect& visible = request->visible;
  const int64_t pageWidth = int64_t{page.x1} - page.x0, pageHeight = int64_t{page.y1} - page.y0;
  const runtime::Rect64& window = layout_->window;
  // The visible part and, on the side the view moves toward, the lead
  // margins beyond it, so that the next scrolls show pixels drawn already.
  const IntRect& m = leadMargins_;
  const auto grown = [](int32_t v, int32_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + by, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  };
  const IntRect ahead = IntersectPixels(
      {grown(visible.x0, -m.x0), grown(visible.y0, -m.y0), grown(visible.x1, m.x1), grown(visible.y1, m.y1)}, page);
  // A bitmap as large as the window and the margins (or the page, when
  // smaller), so that scrolling within it needs no new one; it covers the
  // visible part and what lies ahead.
  const int32_t width = static_cast<int32_t>(
      std::clamp<int64_t>(std::min<int64_t>(pageWidth, window.x1 - window.x0 + m.x0 + m.x1), 1, 32767));
  const int32_t height = static_cast<int32_t>(
      std::clamp<int64_t>(std::min<int64_t>(pageHeight, window.y1 - window.y0 + m.y0 + m.y1), 1, 32767));
  const int32_t wantX0 = ahead.x0 - page.x0, wantY0 = ahead.y0 - page.y0;
  const int32_t nx = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(wantX0, pageWidth - width)));
  const int32_t ny = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(wantY0, pageHeight - height)));
  const IntRect wanted{wantX0, wantY0, ahead.x1 - page.x0, ahead.y1 - page.y0};
  const IntRect whole{nx, ny, nx + width, ny + height};

  OwnedHostBitmap* bitmap = request->bitmap;
  // Pixels drawn one way are no part of a page drawn another way.
  const bool sameDrawing = request->drawing.mode == request->bitmapDrawing.mode &&
                           request->drawing.override == request->bitmapDrawing.override;
  const bool samePage = bitmap != nullptr && sameDrawing && SamePlacement(request->placement, request->bitmapPlacement);
  if (samePage && bitmap->Width() == width && bitmap->Height() == height &&
      ContainsPixels(request->BitmapRect(), wanted)) {
    return;
  }
  // The undrawn map says which pixels of the bitmap are right. While the
  // bitmap moves or is replaced it may not yet agree: the bitmap counts as
  // drawn for no placement until it does, so that a failure on the way
  // leaves the page to be drawn afresh rather than shown with stale parts.
  const PagePlacement drawnFor = request->bitmapPlacement;
  request->bitmapPlacement = PagePlacement{};
  IntRect preview{};
  if (samePage && bitmap->Width() == width && bitmap->Height() == height) {
    // The same page pixels, moved: the kept pixels shift with the view, and
    // the map clips what was still to draw to the new rectangle and adds
    // what the old one did not cover.
    const int64_t dx = int64_t{nx} - request->originX, dy = int64_t{ny} - request->originY;
    request->originX = nx;
    request->originY = ny;
    // A move by the bitmap's size or more keeps nothing to shift.
    if (std::llabs(dx) < width && std::llabs(dy) < height) {
      bitmap->Scroll(static_cast<int32_t>(-dx), static_cast<int32_t>(-dy));
    }
    request->undrawn.Update(whole, kUnitScale, false, false);
  } else if (samePage) {
    // The same page pixels in a bitmap of another size (the lead margins
    // moved to another side): what the old bitmap holds is copied over, and
    // only the rest is drawn.
    FreshBitmap fresh{context_, runtime::NewObject<OwnedHostBitmap>(context_, context_, host_, width, height)};
    const IntRect old = request->BitmapRect();
    const IntRect kept = IntersectPixels(old, whole);
    const bool copied = !kept.IsEmpty() &&
                        fresh.bitmap->StretchFrom(*bitmap, {kept.x0 - old.x0, kept.y0 - old.y0, kept.x1 - old.x0, kept.y1 - old.y0},
                                                  {kept.x0 - nx, kept.y0 - ny, kept.x1 - nx, kept.y1 - ny});
    ReplaceBitmap(request, fresh.Take());
    request->originX = nx;
    request->originY = ny;
    request->undrawn.Update(whole, kUnitScale, !copied, !copied);
  } else {
    // A new placement or size: a new bitmap, wholly to draw. The old one
    // goes only once the new one is there.
    FreshBitmap fresh{context_, runtime::NewObject<OwnedHostBitmap>(context_, context_, host_, width, height)};
    // A finished drawing at another scale shows, scaled, until the page is
    // drawn again.
    // Only a page drawn as its content says scales into a preview of itself:
    // a reflowed column breaks its lines anew at another width, and a drawn
    // page is no picture of its reflowed column (nor the column of the page).
    if (bitmap != nullptr && !request->HasUndrawn() && raster::RenderState::IsPlainMode(&request->drawing) &&
        raster::RenderState::IsPlainMode(&request->bitmapDrawing) &&
        ScaledPreview::SameTurn(request->placement, drawnFor)) {
      preview = ScaledPreview::Copy(*bitmap, request->originX, request->originY, drawnFor.matrix, *fresh.bitmap, nx,
                                    ny, request->placement.matrix);
    }
    ReplaceBitmap(request, fresh.Take());
    request->originX = nx;
    request->originY = ny;
    request->undrawn.Update(whole, kUnitScale, true, true);
  }
  request->bitmapPlacement = request->placement;
  request->bitmapDrawing = request->drawing;
  if (!preview.IsEmpty()) {
    if (observer_ != nullptr) observer_->OnPreview(request->page, preview);
    const IntRect shown{preview.x0 + nx, preview.y0 + ny, preview.x1 + nx, preview.y1 + ny};
    request->unshown = UnionPixels(request->unshown, shown);
    invalid_ = UnionPixels(invalid_, PagePixelsInWindow(*layout_, request->page, request->unshown));
    request->unshown = {};
    FlushInvalidRect();
  }
}

namespace {

void ShowDrawnRows(RenderRegion& region, RenderRequest* request, const IntRect& drawn);

// Bands that ran out of memory at their smallest were painted only as far
// as they went, and a part left out for want of memory (a font, an image)
// is missing from them: either way the area is not drawn.
bool RanOutOfMemory(const paint::PageRenderer::Result& result) {
  return (result.failed && result.error.IsRuntime(runtime::kOutOfMemory)) || result.skipped.outOfMemory;
}

}  // namespace

bool RenderRegion::DrawDirtyAreas(RenderRequest* request) {
  runtime::ArenaAllocator arena(context_, runtime::kJobArenaBlockBytes, runtime::kJobArenaThreshold);
  runtime::HostBitmap& handle = request->bitmap->Handle();
  const runtime::HostPixelLayout* layout = handle.Begin(0);
  const int32_t kind = layout != nullptr ? layout->kind : 0;
  handle.End();
  const raster::HostRowWriter writer(arena, kind);
  paint::PageRenderer::Area area;
  area.viewRotation = layout_->viewRotation;
  const double dpi = DotsPerInch();
  // A reflowed page's marks go through the reflow's placement too.
  const bool reflow = request->drawing.override != nullptr;
  // The model is held while the painting yields: a layout meanwhile may
  // reflow other pages or change the column.
  const ReflowPages::Hold held(reflowed_, reflow ? request->page : -1);
  const text::ReflowModel* model = held.Model();
  // A page whose reflow ran out of memory is not drawn: white would pass
  // for a page with nothing on it. It waits as a band out of memory does.
  if (reflow && held.OutOfMemory()) return false;
  // The page, its resources and its content program are set up once for
  // every area the step draws (a scroll leaves up to two strips).
  std::optional<paint::PagePaintSetup> setup;
  if (!reflow && request->HasUndrawn()) setup.emplace(document_, request->page);
  IntRect next{}, last{};
  while (request->NextUndrawnArea(next)) {
    // Each area drawn leaves the map; one that stays would be drawn for
    // ever.
    if (next == last) break;
    last = next;
    area.pixels = next;
    request->delivered = {};
    BitmapRowSink sink(*this, request, writer, area.pixels, observer_, &ShowDrawnRows);
    if (!reflow) {
      // The page is drawn with the matrix it was laid out with, so that it
      // fills its cell exactly whatever its unit or the pixels' shape.
      // A page beyond the renderer's size limit is refused there.
      const runtime::Rect64 laid = layout_->PageRect(request->page);
      area.pageMatrix = &request->placement.matrix;
      area.width = static_cast<int32_t>(std::clamp<int64_t>(runtime::Int64::AddSaturating(laid.x1, -laid.x0), 1,
                                                            paint::PageRenderer::kMaxPixels + 1));
      area.height = static_cast<int32_t>(std::clamp<int64_t>(runtime::Int64::AddSaturating(laid.y1, -laid.y0), 1,
                                                             paint::PageRenderer::kMaxPixels + 1));
      const paint::PageRenderer::Result result = renderer_.Render(*setup, dpi, sink, nullptr, &area);
      // The step ends with what else waits.
      if (RanOutOfMemory(result)) return false;
    } else {
      // A page whose reflow was given up because the column changed under
      // it is drawn again for the new column, not left white and done.
      if (model == nullptr && held.ColumnChanged()) ThrowViewChanged(context_);
      IntRect column{};
      if (model != nullptr) {
        const paint::PageRenderer::Result result =
            reflowPainter_.Render(request->page, *model, dpi, sink, nullptr, &area.pixels, layout_->viewRotation);
        if (RanOutOfMemory(result)) return false;
        column = {0, 0, result.width, result.height};
      }
      // What the column does not reach (its edge rounded apart from the
      // cell's, or no column at all for a page that cannot be loaded) is
      // white.
      const IntRect& a = area.pixels;
      const IntRect rest[2] = {{std::max(a.x0, column.x1), a.y0, a.x1, a.y1},
                               {a.x0, std::max(a.y0, column.y1), std::min(a.x1, column.x1), a.y1}};
      for (const IntRect& part : rest) {
        if (part.IsEmpty()) continue;
        BitmapRowSink white(*this, request, writer, part, observer_, &ShowDrawnRows);
        WriteWhiteRows(white, arena, part);
      }
    }
    const IntRect marked = IntersectPixels(area.pixels, request->BitmapRect());
    bool anyOverlay = false;
    for (PageOverlay* overlay : overlays_) {
      if (overlay == nullptr || marked.IsEmpty() || (reflow && model == nullptr)) continue;
      if (reflow) {
        // Marks follow the text to where the reflow put it.
        overlay->PaintOverReflowed(request->page, *model, PageOverlay::ReflowToPixels(*model, dpi, layout_->viewRotation), marked,
                                   *request->bitmap, request->originX, request->originY);
      } else {
        overlay->PaintOver(request->page, request->placement.matrix, marked, *request->bitmap, request->originX,
                           request->originY);
      }
      anyOverlay = true;
    }
    if (anyOverlay) ShowDrawnRows(*this, request, marked);
    // A column changed while the area painted leaves it painted for a
    // column no longer shown.
    if (reflow && held.ColumnChanged()) ThrowViewChanged(context_);
    // The area is done: a restart goes on with the rest.
    request->MarkDrawn(area.pixels);
  }
  // What is left cannot be drawn.
  request->ClearUndrawn();
  return true;
}

namespace {

void ShowDrawnRows(RenderRegion& region, RenderRequest* request, const IntRect& drawn) {
  region.AddDirtyRect(request, drawn, false);
}

}  // namespace

void RenderRegion::AddDirtyRect(RenderRequest* request, const IntRect& rect, bool force) {
  request->unshown = UnionPixels(request->unshown, rect);
  if (!force && !request->bandPending && !request->showAt.Passed()) return;
  // Shown where the page is now: a scroll while the page draws moves it in
  // the window but keeps its placement, so the drawing goes on, and rows
  // shown where the page was when the step began would leave its new place
  // on the screen as it was painted at the scroll.
  if (layout_ != nullptr) {
    invalid_ = UnionPixels(invalid_, PagePixelsInWindow(*layout_, request->page, request->unshown));
  }
  request->unshown = {};
  request->bandPending = false;
  FlushInvalidRect();
  CheckStillValid(request);
  request->showAt = runtime::Deadline(context_, kNextShowMilliseconds);
}

void RenderRegion::CheckStillValid(RenderRequest* request) {
  // Revalidation may have handed the request back: the view changed under
  // the drawing even when it has changed back since.
  const runtime::ThreadState* me = context_->scheduler != nullptr ? context_->scheduler->current : nullptr;
  PagePlacement now;
  bool valid = request->owner == me && layout_ != nullptr && PagePlacement::Build(*layout_, request->page, now) &&
               SamePlacement(now, request->placement);
  if (valid) {
    const IntRect page = LayoutRectInWindow(*layout_, layout_->PageRect(request->page));
    const IntRect visible = VisibleInWindow(*layout_, request->page);
    const IntRect wanted{visible.x0 - page.x0, visible.y0 - page.y0, visible.x1 - page.x0, visible.y1 - page.y0};
    valid = ContainsPixels(request->BitmapRect(), wanted);
  }
  if (!valid) ThrowViewChanged(context_);
}

}  // namespace viewer
