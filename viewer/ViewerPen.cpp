// The viewer's routing of pen events by window: the divider between the
// bookmark tree and the page view, the page view's pen, the double tap that
// leaves full screen, and the focus a tap moves.
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostControls.h"
#include "runtime/host/HostWindow.h"
#include "viewer/PageView.h"
#include "viewer/PenTarget.h"
#include "viewer/Viewer.h"

namespace viewer {

namespace {

// Runs one pen event's work; an error ends that event only.
template <class Body>
void RunPenEvent(runtime::LibraryContext* context, Body&& body) {
  runtime::TryCatch(context, std::forward<Body>(body), runtime::TakeAnyError);
}

}  // namespace

void Viewer::OnMouseDown(int32_t x, int32_t y, runtime::HostWindow* window, bool doubleTap) {
  if (window == nullptr) return;
  runtime::HostWindow* pageViewWindow = chrome_.PageViewWindow();
  if (window == chrome_.Control(ChromeControl::kButtonBar)) {
    chrome_.OnDividerPen(DividerPen::kDown, y);
  } else if (window == pageViewWindow) {
    if (doubleTap && chrome_.IsEffectiveFullScreen()) {
      chrome_.SetFullScreen(false);
    } else if (penTarget_ != nullptr) {
      RunPenEvent(context_, [&] {
        RunPageViewRequest([this, x, y] {
          if (penTarget_ != nullptr) penTarget_->PenDown(x, y);
        });
      });
    }
  }
  runtime::HostWindow* tree = chrome_.BookmarkTreeControl();
  if ((window == pageViewWindow || (tree != nullptr && window == tree)) && window != penFocus_) {
    penFocus_ = window;
    window->Focus();
  }
}

void Viewer::OnMouseMove(int32_t x, int32_t y, runtime::HostWindow* window) {
  if (window == nullptr) return;
  if (window == chrome_.Control(ChromeControl::kButtonBar)) {
    chrome_.OnDividerPen(DividerPen::kMove, y);
  } else if (window == chrome_.PageViewWindow() && penTarget_ != nullptr) {
    // The page view's thread takes the latest move between its tasks.
    if (OwnPageView() != nullptr) {
      RunPenEvent(context_, [&] {
        RunPageViewRequest([&] { OwnPageView()->RequestPenMove(penTarget_, x, y); }, false);
      });
    } else {
      RunPenEvent(context_, [&] {
        RunPageViewRequest([this, x, y] {
          if (penTarget_ != nullptr) penTarget_->PenMoveTo(x, y);
        });
      });
    }
  }
}

void Viewer::OnMouseUp(int32_t x, int32_t y, runtime::HostWindow* window) {
  if (window == nullptr) return;
  if (window == chrome_.Control(ChromeControl::kButtonBar)) {
    // The dragged divider takes effect, within its limits.
    if (chrome_.OnDividerPen(DividerPen::kUp, y)) RelayoutToContainer();
  } else if (window == chrome_.PageViewWindow() && penTarget_ != nullptr) {
    RunPenEvent(context_, [&] {
      RunPageViewRequest([this, x, y] {
        if (penTarget_ != nullptr) penTarget_->PenUpAt(x, y);
      });
    });
  }
}

void Viewer::OnCaptureLost() {
  if (penTarget_ == nullptr) return;
  RunPenEvent(context_, [&] {
    RunPageViewRequest([this] {
      if (penTarget_ != nullptr) penTarget_->PenCaptureLost();
    });
  });
}

}  // namespace viewer
