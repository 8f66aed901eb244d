#pragma once
// The render side of the page view: one render request per visible page,
// rebuilt whenever the view is laid out anew, and up to three cooperative
// render threads that turn pending requests into page bitmaps. The window
// is painted from those bitmaps (PaintVisibleCells).
//
// Everything runs on one operating-system thread. Commands change the
// layout on the main thread between scheduler slices; a request whose page
// moved under the thread that draws it is taken from that thread (which is
// killed, so it cannot write into a bitmap that is being replaced) and
// drawn again by another.
#include <cstdint>

#include "color/ColorContext.h"
#include "paint/PageRenderer.h"
#include "paint/ReflowPainter.h"
#include "content/DocumentFontSource.h"
#include "pdf/Document.h"
#include "runtime/threads/Event.h"
#include "runtime/host/HostServices.h"
#include "runtime/host/HostWindow.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/containers/RangeSet.h"
#include "runtime/containers/RecordVector.h"
#include "runtime/host/ViewSurface.h"
#include "viewer/PageLayout.h"
#include "viewer/PageOverlay.h"
#include "viewer/ReflowPages.h"
#include "viewer/RenderRequest.h"
#include "viewer/RenderScheduling.h"
#include "viewer/RenderThreadPool.h"
#include "viewer/StripFill.h"

namespace viewer {

// What a test or a tool may watch of the drawing.
class RenderObserver {
 public:
  // Page pixels `area` of `page` were drawn into its bitmap.
  virtual void OnAreaDrawn(int32_t page, const runtime::IntRect& area) = 0;
  // A new bitmap of `page` shows the old one scaled over `area` (page
  // pixels of the new bitmap) until it is drawn.
  virtual void OnPreview(int32_t page, const runtime::IntRect& area) {
    (void)page;
    (void)area;
  }

 protected:
  ~RenderObserver() = default;
};

// A failure of drawing that the user is to be told of.
enum class DrawingFailure : uint8_t {
  kNone,
  kOutOfMemory,  // a page needs more memory than there is
  kFileLost,     // the document's file can no longer be read
};

class RenderRegion final : public RenderScheduling {
 public:
  // Pages of `document` are drawn into bitmaps of `host`; `window` (may be
  // null) is told what to repaint.
  RenderRegion(runtime::LibraryContext* context, pdf::Document& document, runtime::HostServices* host,
               runtime::HostWindow* window);
  ~RenderRegion();
  RenderRegion(const RenderRegion&) = delete;
  RenderRegion& operator=(const RenderRegion&) = delete;

  // ---- RenderScheduling ----
  // Rebuilds the requests for the visible cells of `layout`, revalidates
  // them and starts render threads for the pending ones. Without a
  // scheduler the pending pages are drawn at once.
  void UpdateRenderRequests(const PageLayout& layout) override;
  void InvalidateAll() override;
  void SetLeadMargins(const runtime::IntRect& margins) override;
  bool HasPendingWork() const override;
  void FlushInvalidRect() override;
  // The window goes before the region: nothing is told to repaint after.
  void DetachWindow() { window_ = nullptr; }
  void MarkQueuedRequests() override;
  void ForgetShownGeometry() override { shownKey_ = 0; }
  // Paints the visible cells of the last layout over `clip` (window
  // pixels): frames, borders and shadows, and each page's bitmap or white.
  bool PaintVisibleCells(runtime::ViewSurface& surface, const runtime::HostRect& clip) override;
  ReflowPages* Reflow() override { return &reflowed_; }
  void SetDrawingListener(DrawingCountListener* listener) override { drawingListener_ = listener; }

  // The first queued request in state 1 becomes taken (state 2); one that
  // another thread is still inside a drawing of is left to that thread.
  RenderRequest* TakeNextPending();
  // Draws a taken request on the running thread until it is finished or
  // taken from it.
  void ProcessRequest(RenderRequest* request);

  // Changes a request's state and the counters; entering 3 or 4 records
  // the running thread as its owner, leaving them hands it back. The
  // drawing listener hears of a change of the number drawing, `deferred`
  // when it is made while an error unwinds.
  void SetState(RenderRequest* request, int32_t state, bool deferred = false);
  void Release(RenderRequest* request);
  // Drawn page pixels of `request` to show; shown where the page lies in
  // the window by then, when due or forced, after which a view that changed
  // under the drawing raises ("PDFViewer", 3).
  void AddDirtyRect(RenderRequest* request, const runtime::IntRect& rect, bool force);

  // The pages of the visible rows, from the first visible column to the
  // last, as the last rebuild laid them out: only these are drawn. A
  // request made for another page starts finished, and a drawing whose
  // page left the set ends without drawing.
  bool IsPageWanted(int32_t page) const { return wantedPages_.Contains(page); }
  // Test seam: tests check which pages the region still wants.
  const runtime::RangeSet& WantedPages() const { return wantedPages_; }

  const runtime::RecordVector<RenderRequest*>& Queue() const { return queue_; }
  void SetObserver(RenderObserver* observer) { observer_ = observer; }
  // What is marked over the drawn pages (null: nothing), one overlay per
  // slot: the selection's in slot 0, the links' in slot 1. Their marks
  // must not depend on the order they are made in.
  static constexpr uint32_t kOverlaySlots = 2;
  void SetOverlay(PageOverlay* overlay, uint32_t slot = 0) {
    if (slot < kOverlaySlots) overlays_[slot] = overlay;
  }
  // Offered every annotation of the pages drawn (null: none); the pages
  // shown are drawn again with it.
  void SetDecoration(content::AnnotationDecoration* decoration);
  // Every shown page is drawn again (its overlays' marks changed all over).
  void RedrawShownPages();
  // The page pixels `area` of `page`'s shown bitmap are drawn again (an
  // overlay's marks moved there). Nothing for a page without a bitmap.
  void RedrawPageArea(int32_t page, const runtime::IntRect& area);
  // The page-space to page-pixel matrix of `page`'s bitmap; false when the
  // page has none.
  bool BitmapMatrix(int32_t page, runtime::Matrix& out) const;
  // In the reflow modes: page `page` as reflowed, when it has a bitmap,
  // with `toPixels` mapping its reflow space to that bitmap's page pixels;
  // null otherwise.
  const text::ReflowModel* ReflowBitmapMatrix(int32_t page, runtime::Matrix& toPixels);
  // The next failure of drawing the user has not been told of, given out
  // once (kNone when there is none): running out of memory once for each
  // page it stopped, the lost file once.
  DrawingFailure TakeUntoldFailure();
  bool HasUntoldFailure() const { return outOfMemoryUntold_ || fileLostUntold_; }
  runtime::LibraryContext* Context() const { return context_; }

 private:
  friend class RenderThread;
  // One step: 1 when it must run again at once (the view changed under it).
  int32_t RenderStep(RenderRequest* request);
  // Draws what waits to be drawn; false when an area ran out of memory,
  // which then still waits.
  bool DrawDirtyAreas(RenderRequest* request);
  // Makes the bitmap fit the request's visible part: kept, shifted, or
  // replaced; the request's undrawn map follows (the page blit).
  void PrepareBitmap(RenderRequest* request);
  void Revalidate(RenderRequest* request);
  void CheckStillValid(RenderRequest* request);
  // A request whose drawing no longer fits the view goes back to state 1;
  // its thread notices at its next check and starts the page over.
  void HandBack(RenderRequest* request);
  void StartThreads();
  void SetWantedPages(const PageLayout& layout);
  void DrawPendingNow();
  double DotsPerInch() const;
  void ReplaceBitmap(RenderRequest* request, OwnedHostBitmap* bitmap);
  // A step of `request` ended with `error` (neither a cancellation nor a
  // view change): what it did not draw shows white, and a failure the user
  // must hear of is noted.
  void EndFailedStep(RenderRequest* request, const runtime::ErrorRecord& error);
  // Drawing `page` ran out of memory. Memory is no fault of the page: it is
  // left unfinished, so that the next view change draws it again, and the
  // user hears of it once for the page.
  void NoteOutOfMemory(int32_t page);
  // Marks what of the request's page waits to be drawn as cut short by
  // memory, and shows it.
  void ShowCutShort(RenderRequest* request);
  // Shows `pixels` of the request's page, painted over in its bitmap.
  void ShowRepainted(RenderRequest* request, const runtime::IntRect& pixels);
  void TellSoon();

  runtime::LibraryContext* context_;
  pdf::Document& document_;
  runtime::HostServices* host_;
  runtime::HostWindow* window_;
  color::ColorContext colors_;
  content::DocumentFontSource fonts_;
  paint::PageRenderer renderer_;
  // The reflow modes draw the pages' reflowed columns.
  ReflowPages reflowed_;
  paint::ReflowPainter reflowPainter_;
  // The dashed line between reflowed pages.
  StripFill strips_;
  const PageLayout* layout_ = nullptr;
  runtime::RecordVector<RenderRequest*> queue_;
  runtime::RangeSet wantedPages_;
  RenderThreadPool pool_;
  RenderObserver* observer_ = nullptr;
  PageOverlay* overlays_[kOverlaySlots] = {};
  uint32_t pending_ = 0, taken_ = 0, drawing_ = 0;
  DrawingCountListener* drawingListener_ = nullptr;
  // Window pixels to repaint.
  runtime::IntRect invalid_;
  // What the window showed at the last rebuild (ShownGeometry::Key).
  uint64_t shownKey_ = 0;
  // Drawn ahead of the view: x0 left, y0 up, x1 right, y1 down.
  runtime::IntRect leadMargins_;
  // Pages whose drawing ran out of memory, each told of once.
  runtime::RangeSet outOfMemoryPages_;
  bool outOfMemoryUntold_ = false;
  bool fileLostNoted_ = false;
  bool fileLostUntold_ = false;
};

}  // namespace viewer
