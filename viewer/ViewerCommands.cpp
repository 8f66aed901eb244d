// Commands, keypad keys, toolbar buttons and scroll bars, carried to the
// page view as requests; and the state of the popup menus.
#include "viewer/Viewer.h"

#include <cstdint>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostControls.h"
#include "runtime/host/HostServices.h"
#include "runtime/host/HostWindow.h"
#include "runtime/threads/CoThread.h"
#include "runtime/threads/MainStackCalls.h"
#include "runtime/threads/ThreadHandle.h"
#include "viewer/DocumentInteraction.h"
#include "viewer/OpenDocument.h"
#include "viewer/PageView.h"
#include "viewer/ReadingPosition.h"
#include "viewer/ViewerText.h"

namespace viewer {
namespace {

// A page-view request whose change keeps the text being read at its place
// in the window, when the viewer shows its own page view of its document.
template <class Change>
auto KeepingReadingPosition(Viewer& viewer, bool keep, const Change& change) {
  // The request captures the viewer by reference and the change by copy, so the viewer must
  // outlive the request. The position is taken before the change runs and restored after it. When
  // `keep` is false or nothing is shown, the position is built with a null document.
  return [&viewer, keep, change] {
    PageView* view = viewer.OwnPageView();
    const viewer::OpenDocument* shown = viewer.Session().Shown();
    pdf::Document* document = keep && shown != nullptr ? shown->Document() : nullptr;
    ReadingPosition kept(document, viewer.Interaction(), view);
    change();
    kept.Restore();
  };
}

// A zoom keeps the reading position only while the window's centre is on
// a page; otherwise it zooms about the centre alone.
bool ZoomKeepsReading(Viewer& viewer) {
  // Without a page view this is false, so the zoom gets no document to keep its place in.
  return viewer.OwnPageView() != nullptr &&
         ReadingPosition::CentreOnPage(*viewer.OwnPageView());
}

}  // namespace

void Viewer::ZoomIn() {
  // ZoomKeepsReading is evaluated when the request is built, not when it runs, so the centre is
  // checked on the view as it is before the zoom.
  RunPageViewRequest(KeepingReadingPosition(*this, ZoomKeepsReading(*this), [this] { pageView_->ZoomIn(); }));
}

void Viewer::ZoomOut() {
  RunPageViewRequest(KeepingReadingPosition(*this, ZoomKeepsReading(*this), [this] { pageView_->ZoomOut(); }));
}

void Viewer::Rotate(bool right) {
  // The rotation is bracketed by BeforeTurn and AfterTurn on the interaction's turns, but only
  // when there is an interaction. The document passed may be null when nothing is shown.
  RunPageViewRequest([this, right] {
    DocumentInteraction* interaction = Interaction();
    pdf::Document* document = session_.Shown() != nullptr ? session_.Shown()->Document() : nullptr;
    if (interaction != nullptr) interaction->turns.BeforeTurn(document, interaction, OwnPageView());
    if (right) {
      pageView_->RotateRight();
    } else {
      pageView_->RotateLeft();
    }
    if (interaction != nullptr) interaction->turns.AfterTurn();
  });
}

void Viewer::SetFitMode(int32_t mode) {
  // The factor is 0 because the mode alone decides the zoom.
  RunPageViewRequest([this, mode] { pageView_->SetZoom(mode, 0); });
}

void Viewer::FindNext() { search_.FindNext(); }

void Viewer::SetLayoutMode(int32_t mode) {
  // Without a page view there is nothing to set and nothing is trapped.
  if (pageView_ == nullptr) return;
  // A mode that cannot be set stays as it was; running out of memory is
  // told (the command's trap), since the view then shows what it showed.
  runtime::TryCatch(
      context_, [&] { RunPageViewRequest([this, mode] { pageView_->SetLayoutMode(mode); }); },
      [](const runtime::ErrorRecord& error) {
        // Only cancellation and out-of-memory go on to the caller's trap; any other error from the
        // request ends here.
        return runtime::PassOnIf(error.IsRuntime(runtime::kCancelled) || error.IsRuntime(runtime::kOutOfMemory));
      });
}

void Viewer::ToggleBookmarks() { ShowBookmarks(!chrome_.BookmarksShown()); }

void Viewer::ShowBookmarks(bool show) {
  runtime::HostWindow* container = chrome_.MainContainer();
  // Asking for the state already shown does nothing, so repeated toggles from a key and a button
  // cannot double the work.
  if (container == nullptr || show == chrome_.BookmarksShown()) return;
  // Without an outline there is no tree to show (the menu item is grayed;
  // a key or a stray command must not hide the page behind an empty pane
  // and leave full screen for it). Hiding a shown tree always works.
  if (show && !chrome_.HasOutline()) return;
  // The effective full-screen state is read before and after SetPane, so the host is told only on
  // a real change. For example, with full screen on and no button bar, showing the tree turns the
  // effective state from true to false: the container leaves full screen first, then the pane is
  // shown and laid out.
  const bool wasFullScreen = chrome_.IsEffectiveFullScreen();
  chrome_.SetPane(chrome_.HasOutline(), show);
  const bool nowFullScreen = chrome_.IsEffectiveFullScreen();
  // ShowPane must run on the main stack, so the whole show, layout and host full-screen sequence
  // runs there in this order. Entering full screen comes last, after the relayout.
  runtime::RunOnMainStack(context_, [&] {
    if (wasFullScreen && !nowFullScreen) container->SetFullScreen(false);
    chrome_.ShowPane(menu_.BookmarkPair(), menu_.Root());
    RelayoutToContainer();
    if (!wasFullScreen && nowFullScreen) container->SetFullScreen(true);
  });
}

void Viewer::OnBookmarkSelected() {
  // On Pocket PC a selection opens its bookmark at once. This is skipped while fillingBookmarks_
  // is set, and the caller is not told.
  if (optionPocketPc_ && !fillingBookmarks_) OpenSelectedBookmark(false);
}

void Viewer::ExecuteCommand(uint32_t id) {
  // Ids outside the command range are dropped before the switch.
  if (id < kFirstCommand || id > kLastCommand) return;
  switch (id) {
    case kCmdExit:
      Quit();
      break;
    case kCmdZoomIn:
      ZoomIn();
      break;
    case kCmdZoomOut:
      ZoomOut();
      break;
    case kCmdQuickZoom:
      if (pageView_ != nullptr) {
        // The tool is chosen from the state at the time of the command: a zoom rectangle becomes
        // pan, and any other tool becomes a zoom rectangle.
        const uint32_t tool =
            pageView_->State().penTool != kPenZoomRectangle ? kPenZoomRectangle : kPenPan;
        RunPageViewRequest([this, tool] { pageView_->SetPenTool(tool); });
      }
      break;
    case kCmdZoomTo:
      ShowZoomDialog();
      break;
    case kCmdFitScreen:
      SetFitMode(kZoomFitPage);
      break;
    case kCmdFitWidth:
      SetFitMode(kZoomFitWidth);
      break;
    case kCmdFindText:
      OpenFindDialog();
      break;
    case kCmdFindNext:
      // Find next needs a search string; with an empty one the command does nothing.
      if (!IsEmptyText(search_.String())) FindNext();
      break;
    case kCmdRotateRight:
      Rotate(true);
      break;
    case kCmdRotateLeft:
      Rotate(false);
      break;
    case kCmdSinglePage:
      SetLayoutMode(kLayoutSinglePage);
      break;
    case kCmdContinuous:
      SetLayoutMode(kLayoutContinuous);
      break;
    case kCmdReflow:
      // Reflow is reached only when its option is on; otherwise the command is ignored.
      if (optionReflow_) SetLayoutMode(kLayoutReflow);
      break;
    case kCmdFullScreen:
      chrome_.SetFullScreen(!chrome_.FullScreen());
      break;
    case kCmdPageNumber:
      ShowGoToPageDialog();
      break;
    case kCmdNextPage:
      RunPageViewRequest([this] { pageView_->NextPage(); });
      break;
    case kCmdPreviousPage:
      RunPageViewRequest([this] { pageView_->PreviousPage(); });
      break;
    case kCmdFirstPage:
      RunPageViewRequest([this] { pageView_->FirstPage(); });
      break;
    case kCmdLastPage:
      RunPageViewRequest([this] { pageView_->LastPage(); });
      break;
    case kCmdOpen:
      ChooseAndOpenDocument(false, nullptr);
      break;
    case kCmdBookmarks:
    case kCmdBookmarkCancel:
      ToggleBookmarks();
      break;
    case kCmdSelect:
      OpenSelectedBookmark(true);
      break;
    case kCmdDetails:
      ShowDetails();
      break;
    case kCmdAbout:
      ShowAbout();
      break;
    case kCmdCancel:
      // Cancel stops a long operation only while the busy soft keys show.
      if (pump_.BusySoftKeysShown()) pump_.CancelLongOperation();
      break;
    default:  // the popups, OK, and 129
      break;
  }
}

// Returns 1 for each listed keypad key, even when it does nothing (for example '*' with no search
// string), and 0 for any other key so the caller can handle it.
int32_t Viewer::OnKeyCommand(char16_t character) {
  switch (character) {
    case u'*':
      if (!IsEmptyText(search_.String())) FindNext();
      return 1;
    case u'1':
      ZoomIn();
      return 1;
    case u'2':
      if (pageView_ != nullptr) SetFitMode(kZoomFitPage);
      return 1;
    case u'3':
      ZoomOut();
      return 1;
    case u'4':
      RunPageViewRequest([this] { pageView_->PreviousPage(); });
      return 1;
    case u'6':
      RunPageViewRequest([this] { pageView_->NextPage(); });
      return 1;
    case u'7':
      OpenFindDialog();
      return 1;
    case u'8':
      Rotate(false);
      return 1;
    case u'9':
      Rotate(true);
      return 1;
    default:
      return 0;
  }
}

// Whatever the control, even one the chrome does not know, the page-view window takes the focus
// back afterwards.
void Viewer::OnToolbarButton(const runtime::HostWindow* control) {
  switch (chrome_.WhichControl(control)) {
    case ChromeControl::kBookmarksButton:
      ToggleBookmarks();
      break;
    case ChromeControl::kFitWidthButton:
      SetFitMode(kZoomFitWidth);
      break;
    case ChromeControl::kFindButton:
      // The find dialog does not open while the busy soft keys show.
      if (!pump_.BusySoftKeysShown()) OpenFindDialog();
      break;
    case ChromeControl::kZoomOutButton:
      ZoomOut();
      break;
    case ChromeControl::kZoomInButton:
      ZoomIn();
      break;
    default:
      break;
  }
  if (runtime::HostWindow* page = chrome_.PageViewWindow()) page->Focus();
}

void Viewer::OnScroll(const runtime::HostWindow* source, ScrollDirection direction, bool byPage) {
  // Only scroll bars of the chrome's page-view window scroll the page view.
  if (pageView_ == nullptr || source == nullptr || source != chrome_.PageViewWindow() || host_ == nullptr) {
    return;
  }
  // A line step is half an inch in pixels. A page step is the view's width or height less half an
  // inch, so half an inch of the old view stays in sight. For example, at 192 dpi a line is 96
  // pixels, and a page of a 600-pixel-high view is 504.
  const int64_t halfInch = host_->GetScreenDpi() / 2;
  int64_t amount = halfInch;
  if (byPage) {
    const PageViewState state = pageView_->State();
    const bool across = direction == ScrollDirection::kLeft || direction == ScrollDirection::kRight;
    amount = int64_t{across ? state.viewWidth : state.viewHeight} - halfInch;
  }
  RunPageViewRequest([this, direction, amount] { pageView_->Scroll(direction, amount); });
}

runtime::MenuItemDesc* Viewer::GetMenuForPopup(uint32_t id) {
  // input.pageView stays null without a page view. Otherwise it points at the local copy of the
  // state, which lives until ForPopup returns.
  PageViewState state;
  MenuStateInput input;
  if (pageView_ != nullptr) {
    state = pageView_->State();
    input.pageView = &state;
  }
  input.hasSearchString = !IsEmptyText(search_.String());
  input.fullScreen = chrome_.FullScreen();
  input.hasOutline = chrome_.HasOutline();
  return menu_.ForPopup(id, input);
}


}  // namespace viewer
