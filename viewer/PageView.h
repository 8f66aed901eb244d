#pragma once
// The model of what the viewer shows of one open document: which pages, at
// which zoom, in which layout and rotation, and where the window lies over
// them. Every change is recorded as a pending anchor and a changed mark;
// the next refresh lays the pages out so that the anchor's page point lands
// at its place in the view. Rendering is reached only through
// RenderScheduling. The viewer's commands come in through PageViewCommands
// and moves over the document (pen, search, links, reading position)
// through PageViewNavigation.
#include <cstdint>

#include "pdf/Destination.h"
#include "pdf/Document.h"
#include "runtime/geometry/Fixed.h"
#include "runtime/host/HostServices.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/ThreadState.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/Rect.h"
#include "runtime/geometry/Rect64.h"
#include "viewer/FocusedLinkSource.h"
#include "viewer/PageLayout.h"
#include "viewer/PageLayoutParams.h"
#include "viewer/PageSizeSource.h"
#include "viewer/PageViewCommands.h"
#include "viewer/PageViewNavigation.h"
#include "viewer/PageViewSettings.h"
#include "viewer/PageViewTaskThread.h"
#include "viewer/ReadingPositionKeeper.h"
#include "viewer/RenderScheduling.h"
#include "viewer/ViewAnchor.h"
#include "viewer/ViewChangeSink.h"
#include "viewer/ViewPositionMath.h"
#include "viewer/ZoomState.h"

namespace text {
class ReflowModel;
}

namespace viewer {

// What the host's scroll bars show.
struct ScrollBarRecord {
  ScrollBarAxis horizontal;
  ScrollBarAxis vertical;
};

class PageViewBusy;
class PenTarget;

class PageView : public PageViewCommands,
                 public PageViewNavigation,
                 private PageViewDeferredWork, private DrawingCountListener {
 public:
  // The document's pages come from `pages`; `render` may be null. The first
  // anchor puts page `firstPage` (clamped) with its corner at (6, 6).
  PageView(runtime::LibraryContext* context, PageSizeSource& pages, RenderScheduling* render,
           const MarginPoint& view, int32_t dpi, int32_t firstPage = 0);
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;
  virtual ~PageView();

  // ---- The page view's thread (PageViewTasks.cpp) ----
  // Starts the thread that runs the page view's requests; without one
  // (no cooperative threads, or no stack left) requests run in place.
  void StartTaskThread();
  // Ends the thread (a request running there unwinds); requests then run
  // in place.
  void StopTaskThread();
  // The running thread, or null.
  PageViewTaskThread* TaskThread();
  // A new window size, applied by the thread's next pass (at once
  // without a thread, or on the thread itself).
  void RequestViewSize(int32_t width, int32_t height);
  // A pen move for `target`, applied likewise; a later move replaces one
  // not yet applied.
  void RequestPenMove(PenTarget* target, int64_t x, int64_t y);
  // The page view's busy state (null: none kept): busy while any of its
  // pages draws. A page view that goes while busy ends its busy state.
  void SetBusyState(PageViewBusy* busy) { busy_ = busy; }
  // Sets the busy state now, or with `deferred` leaves the value for the
  // thread's next pass.
  void SetTaskState(bool deferred, uint32_t value);

  // Lays the pages out again when anything changed; the pending anchor is
  // consumed and the position kept for the next refresh.
  void RefreshLayout();
  // More of the document's bytes arrived: the next refresh lays the pages
  // out again (sizes that could not be read may now be there) and pages
  // drawn without all their data are drawn again.
  void TakeArrivedData() { paramsChanged_ = true; }
  const PageLayout& Layout() const { return layout_; }
  int32_t CurrentPage();
  runtime::Fixed EffectiveZoom();

  // Anchors, scrolling and destinations.
  PageViewNavigation& Navigation() { return *this; }

  // Page space to pixels relative to the window's top-left corner; false
  // when the page is not laid out.
  bool PageToViewMatrix(int32_t page, runtime::Matrix& out);
  // In the reflow modes: page `page` as reflowed, with `toPage` mapping
  // its reflow space into the space PageToViewMatrix places (the column in
  // points, upwards from its foot). Null in other modes or when the page
  // cannot be reflowed; the model lasts until the next layout.
  const text::ReflowModel* ReflowedPage(int32_t page, runtime::Matrix& toPage);
  ScrollBarRecord ScrollBars();
  // After a change has been laid out: the scroll bars, then the current
  // page and the effective zoom, go to `sink`.
  // kIfUnreported tells only when the thread applied a window size after
  // the last report: the fit zooms and the scroll bars changed with it,
  // and nobody was told.
  enum class Report { kAlways, kIfUnreported };
  void AfterViewChange(ViewChangeSink& sink, Report report = Report::kAlways);

  // ---- Paging, zoom, rotation, layout ----
  void DoSetZoom(int32_t mode, runtime::Fixed factor);
  // A zoom from the settings or another program (a float factor): refused
  // when not finite or not positive, clamped to the zoom limits. False when
  // refused.
  bool SetZoomFromFloat(int32_t mode, double factor);
  void SetViewSize(int32_t width, int32_t height);
  // The turn, the zoom, the mode, the screen's scale and the lead margins
  // the view is laid out with.
  const PageViewSettings& Settings() const { return settings_; }
  // A screen whose pixels are not square has a scale of its own along
  // each axis (device pixels per point, 16.16).
  // Test seam: tests draw for a screen whose pixels are not square.
  void SetDeviceScale(runtime::Fixed x, runtime::Fixed y) {
    settings_.scaleX = x;
    settings_.scaleY = y;
    paramsChanged_ = true;
  }
  // Where the view stands, for telling whether anything moved it between
  // two looks: the laid-out place, the zoom, the turn, the mode and the
  // window's size.
  struct ShownPlace {
    ViewAnchor place;
    ZoomState zoom;
    int32_t rotation = 0;
    int32_t layoutMode = 0;
    MarginPoint view;
    friend bool operator==(const ShownPlace&, const ShownPlace&) = default;
  };
  ShownPlace Place();
  bool ParamsChanged() const { return paramsChanged_; }
  bool CanGoNext();
  bool CanGoPrevious();

  // ---- Wiring ----
  // Test seam: tests build a page view without a viewer.
  void SetHost(runtime::HostServices* host) { host_ = host; }
  // A focused link visible before a zoom step, a turn or a change of
  // layout mode is brought back into the window after it (null: none).
  void SetFocusedLinkSource(FocusedLinkSource* source) { linkSource_ = source; }
  // In the reflow modes a new window size, and across the reflow modes'
  // edge a new layout mode, keep the text being read in place through
  // `keeper` (null: they keep nothing).
  void SetReadingPositionKeeper(ReadingPositionKeeper* keeper) { reading_ = keeper; }
  // The commands the viewer gives, as it gives them.
  PageViewCommands& Commands() { return *this; }

 private:
  // ---- PageViewCommands, reached through that interface ----
  PageViewState State() const override;
  void GoToPage(int32_t page, IfCurrent ifCurrent) override;
  void ZoomIn() override { StepZoomBy(true); }
  void ZoomOut() override { StepZoomBy(false); }
  void SetZoom(int32_t fitMode, runtime::Fixed factor) override { DoSetZoom(fitMode, factor); }
  // A change of tool is told to the host (when there is one), which keeps
  // other programs' pen handling off while the zoom rectangle is on.
  void SetPenTool(uint32_t tool) override;
  void RotateLeft() override { Rotate(270); }
  void RotateRight() override { Rotate(90); }
  void SetLayoutMode(int32_t mode) override;
  void NextPage() override;
  void PreviousPage() override;
  void FirstPage() override { GoToPage(0, IfCurrent::kGoAgain); }
  void LastPage() override { GoToPage(pages_.PageCount() - 1, IfCurrent::kGoAgain); }
  void Scroll(ScrollDirection direction, int64_t pixels) override {
    ScrollLine(direction, pixels, false);
  }
  bool HasPendingWork() const override {
    return (render_ != nullptr && render_->HasPendingWork()) ||
           (taskThread_ != nullptr && taskThread_->HasPendingWork());
  }
  void HoldPaint() override { ++paintHolds_; }
  void ReleasePaint() override {
    if (paintHolds_ > 0) --paintHolds_;
  }
  void MarkQueuedRequests() override {
    if (render_ != nullptr) render_->MarkQueuedRequests();
  }
  void FlushInvalidRect() override {
    if (render_ != nullptr && paintHolds_ == 0) render_->FlushInvalidRect();
  }
  void UpdateAfterRequest() override { RefreshLayout(); }
  void ResizeView(int32_t width, int32_t height) override { RequestViewSize(width, height); }
  // Paints the layout as last laid out: laying out reads the document,
  // which may fail or wait, and belongs on the page view's thread, never in
  // a paint. A layout that changes what shows repaints the whole window;
  // so does the end of a pass that gave way while the window was painted
  // from its half-built grid, even when the grid it ends with is the one
  // shown before.
  bool PaintVisibleCells(runtime::ViewSurface& surface, const runtime::HostRect& clip) override {
    if (render_ != nullptr && layoutPassOpen_) render_->ForgetShownGeometry();
    return render_ != nullptr && render_->PaintVisibleCells(surface, clip);
  }

  // What the thread does between tasks, in this order: the pen move, the
  // window size, the busy value, then the view is laid out anew and the
  // render requests follow it (once, after all of them).
  void RunDeferredUpdates() override;

  // ---- PageViewNavigation, reached through that interface ----
  void SetAnchor(const ViewAnchor& anchor) override;
  ViewAnchor AnchorAtViewPoint(int64_t x, int64_t y, int32_t kind) override;
  void ScrollBy(int64_t dx, int64_t dy) override;
  void ScrollLine(ScrollDirection direction, int64_t amount, bool noPageTurn) override;
  void ScrollHalf(ScrollDirection direction) override;
  void ScrollThumbTo(bool verticalBar, int64_t position, int64_t page, int64_t range) override;
  void ScrollRectIntoView(int32_t page, const runtime::Rect& rect, int32_t code, int32_t margin) override;
  void ZoomToRect(const runtime::Rect64& rect) override;
  void GoToDestination(const pdf::DestinationView& destination) override;
  void GoToDestinationArray(pdf::Document& document, const runtime::ObjectHandle& array,
                            int32_t currentPage) override;
  void SetLeadMargin(ScrollDirection direction, int32_t pixels) override {
    settings_.leadMargins[static_cast<int>(direction)] = pixels;
  }

  void StepZoomBy(bool in);
  // The anchor for a view point on `page`, or on the most visible page when
  // `page` is not laid out; false when no page is laid out there or, in
  // page space, the page matrix has no inverse.
  bool TryAnchorAt(int64_t x, int64_t y, int32_t kind, ViewAnchor& out, int32_t page = -1);
  // The laid-out page that holds a point of the window (relative to its
  // corner), or -1.
  int32_t PageUnder(int64_t x, int64_t y) const;
  // Puts a page point (either axis may be left at the page's edge) at the
  // window's top-left corner, never past the page's corner.
  void AnchorPagePoint(int32_t page, bool useX, runtime::Fixed x, bool useY, runtime::Fixed y);
  PagingInput Paging();
  void Rotate(int32_t degrees);
  void AnchorViewCentre();
  void LayOut(const Point64& offset);
  int64_t WindowWidth() const { return layout_.window.x1 - layout_.window.x0; }
  int64_t WindowHeight() const { return layout_.window.y1 - layout_.window.y0; }
  bool Fits(int32_t page, bool continuousTest) const;
  // Whether the focused link meets the window now; then, after a change,
  // it is scrolled back into it.
  bool FocusedLinkVisible();
  void KeepFocusedLink(bool wasVisible);
  // The render side's count of pages being drawn is the busy value.
  void OnDrawingCountChanged(bool deferred, uint32_t drawing) override { SetTaskState(deferred, drawing); }

  runtime::LibraryContext* context_;
  PageSizeSource& pages_;
  RenderScheduling* render_;
  PageLayout layout_;
  MarginPoint view_;
  PageViewSettings settings_;
  // The zoom asked for before the reflow modes were entered, which leaving
  // them brings back: reflow's reading zoom shows a drawn page far larger.
  ZoomState zoomBeforeReflow_;
  bool zoomBeforeReflowHeld_ = false;
  ViewAnchor anchor_;
  // The zoom the reflowed columns were last sized at, for a fitted zoom,
  // and what that zoom was found for. While these stay the same, the
  // columns stay as they are (see LayOut).
  struct ColumnFit {
    runtime::Fixed zoom = 0;
    MarginPoint view;
    int32_t rotation = 0;
    int32_t zoomMode = 0;
    int32_t layoutMode = 0;
    friend bool operator==(const ColumnFit&, const ColumnFit&) = default;
  } columnFit_;
  bool paramsChanged_ = true;
  bool laidOut_ = false;
  // The thread whose layout pass is under way (null: none, or no
  // scheduler). A pass gives way to other threads as it charges its work,
  // so it can stand half done while another thread (the main one, the
  // open job) reaches the view.
  runtime::ThreadState* layoutThread_ = nullptr;
  bool layoutPassOpen_ = false;
  class LayoutPassMark;
  // Lets a pass that another thread has under way finish (RefreshLayout).
  void AwaitLayoutElsewhere();
  uint32_t penTool_ = kPenPan;
  runtime::HostServices* host_ = nullptr;
  uint32_t paintHolds_ = 0;
  FocusedLinkSource* linkSource_ = nullptr;
  ReadingPositionKeeper* reading_ = nullptr;
  PageViewTaskThread* taskThread_ = nullptr;
  // Left for the thread's next pass.
  struct PendingMove {
    bool present = false;
    PenTarget* target = nullptr;
    int64_t x = 0, y = 0;
  } pendingMove_;
  struct PendingSize {
    bool present = false;
    int32_t width = 0, height = 0;
  } pendingSize_;
  bool viewChangeUnreported_ = false;
  PageViewBusy* busy_ = nullptr;
};

}  // namespace viewer
