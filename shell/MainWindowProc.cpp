/*
 * Turns the window messages of every shell window into viewer input events, each posted
 * synchronously through shell::Post to the application whose state the window keeps.
 * MainWindowProc reads that state and the window's wrapper, then hands each message to a small
 * handler or forwards it straight away. Some posts return a value that decides the message's
 * result: a drawn button, a painted window, or the items of a popup menu. Full screen is resumed
 * on most user input and suspended on a hot key. Scroll positions are saturated to 32 bits before
 * they reach the viewer.
 */
#include "shell/MainWindowProc.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/Menu.h"
#include "platform/Window.h"
#include "runtime/host/MenuItemDesc.h"
#include "shell/AppState.h"
#include "shell/CommandLine.h"
#include "shell/Help.h"
#include "shell/ShellHostWindow.h"
#include "shell/ModalDialogScope.h"
#include "shell/Settings.h"
#include "viewer/PageViewCommands.h"

namespace shell {

namespace {

using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// Bit 30 of a key message's lParam: the key was already down (a repeat).
constexpr uintptr_t kKeyRepeatBit = uintptr_t{1} << 30;
// Notification code of an edit control that got the focus.
constexpr platform::WORD kEditGotFocus = 256;
// How long the overridden Back key waits before it cancels, so that its
// release is not taken by the window that appears next.
constexpr uint32_t kBackKeyDelayMilliseconds = 500;

// Scroll-bar request codes.
constexpr platform::WORD kScrollLineUp = 0;
constexpr platform::WORD kScrollLineDown = 1;
constexpr platform::WORD kScrollPageUp = 2;
constexpr platform::WORD kScrollPageDown = 3;
constexpr platform::WORD kScrollThumbTrack = 5;
constexpr platform::WORD kScrollTop = 6;
constexpr platform::WORD kScrollBottom = 7;
constexpr platform::WORD kScrollEnd = 8;

using viewer::InputKind;

// Posts an event carrying only a kind, an optional source window and an id; callers needing
// coordinates or text build the event themselves.
void Post(const AppState& app, InputKind kind, ShellHostWindow* source = nullptr, uint32_t id = 0) {
  shell::Post(app, {.kind = kind, .id = id, .source = source});
}

// Does nothing unless a full-screen window is recorded and it still has a wrapper.
void ResumeFullScreen(const AppState& app) {
  if (app.fullScreenWindow == nullptr) return;
  ShellHostWindow* wrapper = ShellHostWindow::FromHandle(app.fullScreenWindow);
  if (wrapper != nullptr) wrapper->ResumeFullScreen();
}

void RelayoutActiveView(const AppState& app) {
  ShellHostWindow* active = ActiveViewWindow(app);
  if (active != nullptr) active->Relayout(false);
}

// Clamps to the int32 range: for example 3,000,000,000 becomes 2,147,483,647.
int32_t Saturate(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// On activation, focus is restored and kBackground is posted with id 0. Losing activation to a
// window outside this application (lParam 0) posts kReleaseMemory and kBackground with id 1.
void OnActivate(const AppState& app, ShellHostWindow* wrapper, WPARAM wParam, LPARAM lParam) {
  const bool active = platform::LOWORD(wParam) != platform::WA_INACTIVE;
  if (active) {
    Post(app, InputKind::kRestoreFocus);
    Post(app, InputKind::kBackground, nullptr, 0);
  }
  if (wrapper != nullptr) {
    wrapper->SetActive(active);
    ResumeFullScreen(app);
  }
  // Another application takes over: give its memory back and slow down.
  if (!active && lParam == 0) {
    Post(app, InputKind::kReleaseMemory);
    Post(app, InputKind::kBackground, nullptr, 1);
  }
  // The relayout comes after the events above, so the view is laid out once focus and foreground
  // state are posted.
  if (active) RelayoutActiveView(app);
}

// The DRAWITEMSTRUCT is lent to the button only for the synchronous post, with id 1 when the
// button is pressed. A nonzero answer means the viewer drew it; otherwise the default procedure
// gets the message.
LRESULT OnDrawItem(const AppState& app, platform::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto* item = reinterpret_cast<const platform::DRAWITEMSTRUCT*>(lParam);
  ShellHostWindow* button = item != nullptr ? ShellHostWindow::FromHandle(item->hwndItem) : nullptr;
  if (button == nullptr) return 0;
  button->SetDrawItem(item);
  const uint32_t drawn = shell::Post(app, {.kind = InputKind::kDrawButton,
                                      .id = (item->itemState & platform::ODS_SELECTED) != 0 ? 1u : 0u,
                                      .source = button})
                             .value;
  // The struct belongs to this message, so the button must not keep it past the post.
  button->SetDrawItem(nullptr);
  if (drawn != 0) return platform::TRUE;
  return platform::DefWindowProcW(window, message, wParam, lParam);
}

// Resumes full screen, then forwards the virtual key code as the event's id.
LRESULT OnKeyDown(const AppState& app, ShellHostWindow* wrapper, WPARAM wParam, LPARAM lParam) {
  ResumeFullScreen(app);
  const int key = static_cast<int>(wParam);
  // A repeat that arrives after the key went up would scroll on and on.
  if ((static_cast<uintptr_t>(lParam) & kKeyRepeatBit) != 0 &&
      (static_cast<uint16_t>(platform::GetAsyncKeyState(key)) & 0x8000) == 0) {
    return 0;
  }
  Post(app, InputKind::kKey, wrapper, static_cast<uint32_t>(key));
  return 0;
}

// Edit focus is the only notification forwarded, and any other notification is dropped. A control
// that sent a command with no notification counts as a toolbar button. Otherwise the low word is a
// menu or accelerator id, and id 0 is ignored.
LRESULT OnCommand(AppState& app, WPARAM wParam, LPARAM lParam) {
  const platform::WORD notification = platform::HIWORD(wParam);
  ShellHostWindow* control = lParam != 0 ? ShellHostWindow::FromHandle(reinterpret_cast<platform::HWND>(lParam)) : nullptr;
  if (notification != 0) {
    if (notification == kEditGotFocus && control != nullptr) Post(app, InputKind::kControlFocus, control);
    return 0;
  }
  if (control != nullptr) {
    Post(app, InputKind::kToolbarButton, control);
    return 0;
  }
  const uint32_t id = platform::LOWORD(wParam);
  if (id == 0) return 0;
  // Without the button bar the bookmark list takes the Back key for its
  // Cancel; the next menu bar installs that.
  if (id == kCommandBookmarks && (app.optionBits & 4) == 0) app.backKeyState = kBackKeyPending;
  Post(app, InputKind::kCommand, nullptr, id);
  return 0;
}

// Line and page requests become relative scrolls in the bar's direction. Thumb, top and bottom
// requests become an absolute position. Any other request posts the current position again, and
// end of scroll posts nothing.
LRESULT OnScroll(const AppState& app, platform::HWND window, ShellHostWindow* wrapper, bool vertical, WPARAM wParam) {
  ResumeFullScreen(app);
  platform::SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = platform::SIF_ALL;
  platform::GetScrollInfo(window, vertical ? platform::SB_VERT : platform::SB_HORZ, &info);
  const platform::WORD request = platform::LOWORD(wParam);
  const viewer::ScrollDirection back = vertical ? viewer::ScrollDirection::kUp : viewer::ScrollDirection::kLeft;
  const viewer::ScrollDirection on = vertical ? viewer::ScrollDirection::kDown : viewer::ScrollDirection::kRight;
  const auto scroll = [&](InputKind kind, viewer::ScrollDirection direction) {
    Post(app, kind, wrapper, static_cast<uint32_t>(direction));
    return 0;
  };
  switch (request) {
    case kScrollLineUp: return scroll(InputKind::kScrollLine, back);
    case kScrollLineDown: return scroll(InputKind::kScrollLine, on);
    case kScrollPageUp: return scroll(InputKind::kScrollPage, back);
    case kScrollPageDown: return scroll(InputKind::kScrollPage, on);
    case kScrollEnd: return 0;
    default: break;
  }
  int64_t position = info.nPos;
  if (request == kScrollThumbTrack) position = info.nTrackPos;
  if (request == kScrollTop) position = info.nMin;
  // The last full page, for example nMin 0, nMax 999 and nPage 100 give 899. The event then
  // carries offset 899, page 100 and extent 999.
  if (request == kScrollBottom) position = int64_t{info.nMax} - info.nPage;
  // The arithmetic is done in 64 bits because nMax - nMin and similar differences can exceed int32
  // when nMin is negative.
  const int32_t offset = Saturate(position - info.nMin);
  const int32_t page = Saturate(int64_t{info.nPage});
  const int32_t extent = Saturate(int64_t{info.nMax} - info.nMin);
  shell::Post(app, {.kind = vertical ? InputKind::kScrollVerticalTo : InputKind::kScrollHorizontalTo,
               .x = offset,
               .y = page,
               .id = static_cast<uint32_t>(extent),
               .source = wrapper});
  return 0;
}

// Only popups registered with this window's wrapper are filled in; others go to the default
// procedure. The viewer answers with a linked list in menu order. The nth descriptor sets gray and
// check state on the item at position n.
LRESULT OnInitMenuPopup(const AppState& app, platform::HWND window, ShellHostWindow* wrapper, UINT message,
                        WPARAM wParam, LPARAM lParam) {
  const auto menu = reinterpret_cast<platform::HMENU>(wParam);
  uint32_t id = 0;
  if (wrapper == nullptr || !wrapper->Popups().Find(menu, &id)) {
    return platform::DefWindowProcW(window, message, wParam, lParam);
  }
  UINT position = 0;
  const runtime::MenuItemDesc* first = shell::Post(app, {.kind = InputKind::kMenuPopup, .id = id}).menu;
  for (const runtime::MenuItemDesc* item = first; item != nullptr; item = item->next) {
    platform::EnableMenuItem(menu, position,
                             platform::MF_BYPOSITION | (item->grayed != 0 ? platform::MF_GRAYED : platform::MF_ENABLED));
    platform::CheckMenuItem(menu, position,
                            platform::MF_BYPOSITION | (item->checked != 0 ? platform::MF_CHECKED : platform::MF_UNCHECKED));
    ++position;
  }
  return 0;
}

LRESULT OnHotKey(const AppState& app, platform::HWND window, LPARAM lParam) {
  const auto bits = static_cast<uintptr_t>(lParam);
  // The release comes as a hot key too; acting on it would cancel twice.
  if ((platform::LOWORD(bits) & platform::MOD_KEYUP) != 0) return 0;
  // The overridden Back key cancels the bookmark list. Sleep blocks this thread for the delay,
  // then the command is sent synchronously to this same procedure.
  if (platform::HIWORD(bits) == platform::VK_TBACK) {
    platform::Sleep(kBackKeyDelayMilliseconds);
    platform::SendMessageW(window, platform::WM_COMMAND, kCommandBookmarkCancel, 0);
    return 0;
  }
  // Any other hot key suspends full screen, so the system's own handling shows over the page.
  if (app.fullScreenWindow != nullptr) {
    ShellHostWindow* fullScreen = ShellHostWindow::FromHandle(app.fullScreenWindow);
    if (fullScreen != nullptr) fullScreen->SuspendFullScreen();
  }
  return 0;
}

}  // namespace

// Rejects NaN, infinities, zero and negatives; for example -1.0f and 0.0f return false and leave
// *factor untouched.
bool AcceptZoomFactor(float requested, float* factor) {
  if (!std::isfinite(requested) || !(requested > 0.0f)) return false;
  *factor = ClampZoomFactor(requested);
  return true;
}

LRESULT MainWindowProc(platform::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state must be kept on WM_CREATE before WindowState can find it for this or any later
  // message.
  if (message == platform::WM_CREATE) KeepWindowState(window, lParam);
  AppState* state = WindowState(window);
  // A window made without the application's state has nothing to report to.
  if (state == nullptr) return platform::DefWindowProcW(window, message, wParam, lParam);
  AppState& app = *state;
  ShellHostWindow* wrapper = ShellHostWindow::FromHandle(window);
  // The coordinates are decoded for every message but only the pen events use them.
  const int x = platform::GET_X_LPARAM(lParam);
  const int y = platform::GET_Y_LPARAM(lParam);
  const auto pen = [&](InputKind kind) { shell::Post(app, {.kind = kind, .x = x, .y = y, .source = wrapper}); };
  switch (message) {
    case platform::WM_SIZE:
      // Minimised and other windows' maximise notices change nothing here. Other sizes carry the
      // new client width and height from lParam's low and high words.
      if (wParam == platform::SIZE_MINIMIZED || wParam == platform::SIZE_MAXSHOW || wParam == platform::SIZE_MAXHIDE) {
        return 0;
      }
      if (wrapper != nullptr) {
        shell::Post(app, {.kind = InputKind::kSize,
                     .x = platform::LOWORD(static_cast<uintptr_t>(lParam)),
                     .y = platform::HIWORD(static_cast<uintptr_t>(lParam)),
                     .source = wrapper});
      }
      return 0;
    case platform::WM_ACTIVATE:
      OnActivate(app, wrapper, wParam, lParam);
      return 0;
    case platform::WM_PAINT:
      // A window the viewer does not paint must still be validated, or it
      // would be asked again and again.
      if (wrapper != nullptr) {
        // A result of 0 falls through to the default procedure, which validates the window. A
        // result of 2 validates through the wrapper, and any other nonzero result is taken as
        // fully handled.
        const uint32_t painted = shell::Post(app, {.kind = InputKind::kPaint, .source = wrapper}).value;
        // The page view's surface was opened and closed by the viewer;
        // the window is validated here, even after a failed paint.
        if (painted == 2) wrapper->FinishPaint();
        if (painted != 0) return 0;
      }
      return platform::DefWindowProcW(window, message, wParam, lParam);
    case platform::WM_CLOSE:
      // The viewer decides what closing means; the window stays.
      Post(app, InputKind::kCommand, nullptr, kCommandExit);
      return 0;
    case platform::WM_SETTINGCHANGE:
      // Only the input panel and work area changes move the usable area; other setting changes are
      // ignored.
      if (wParam == kSettingInputPanel || wParam == kSettingWorkArea) RelayoutActiveView(app);
      return 0;
    case platform::WM_DRAWITEM:
      return OnDrawItem(app, window, message, wParam, lParam);
    case platform::WM_COPYDATA: {
      WString path;
      // Only copy data that yields a path is treated as a hand-over from a second instance.
      if (PathFromCopyData(wParam, reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam), path)) {
        ReceiveHandedOverFile(app, path);
      }
      return 0;
    }
    case kOpenHandedOverMessage:
      OpenWaitingHandOver(app);
      return 0;
    case platform::WM_NOTIFY: {
      const auto* header = reinterpret_cast<const platform::NMHDR*>(lParam);
      // Tree selection changes are sent back to the tree control itself, and its answer becomes
      // this message's result.
      if (header != nullptr && header->code == platform::TVN_SELCHANGEDW) {
        return platform::SendMessageW(header->hwndFrom, kTreeNotifyMessage, wParam, lParam);
      }
      return platform::DefWindowProcW(window, message, wParam, lParam);
    }
    case platform::WM_HELP:
      ShowHelp();
      return 0;
    case platform::WM_KEYDOWN:
      return OnKeyDown(app, wrapper, wParam, lParam);
    case platform::WM_KEYUP:
      return 0;
    case platform::WM_COMMAND:
      return OnCommand(app, wParam, lParam);
    case platform::WM_HSCROLL:
    case platform::WM_VSCROLL:
      return OnScroll(app, window, wrapper, message == platform::WM_VSCROLL, wParam);
    case platform::WM_INITMENUPOPUP:
      return OnInitMenuPopup(app, window, wrapper, message, wParam, lParam);
    case platform::WM_MOUSEMOVE:
      pen(InputKind::kPenMove);
      return 0;
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONDBLCLK:
      ResumeFullScreen(app);
      // Capture keeps pen moves and the pen up coming here even when the pen leaves the window.
      platform::SetCapture(window);
      pen(message == platform::WM_LBUTTONDOWN ? InputKind::kPenDown : InputKind::kPenDoubleTap);
      return 0;
    case platform::WM_LBUTTONUP:
      pen(InputKind::kPenUp);
      // Capture is released after kPenUp is posted, so the capture loss that follows reaches the
      // viewer after the pen up.
      platform::ReleaseCapture();
      return 0;
    case platform::WM_ENTERMENULOOP:
      return 0;
    case platform::WM_EXITMENULOOP:
      ResumeFullScreen(app);
      return 0;
    case platform::WM_CAPTURECHANGED:
      Post(app, InputKind::kCaptureLost);
      return 0;
    case platform::WM_HOTKEY:
      return OnHotKey(app, window, lParam);
    case kZoomQueryMessage:
      // The answer is the shown zoom's bits; 0 when no viewer is connected.
      return app.viewer != nullptr ? static_cast<LRESULT>(app.viewer->ShownZoomBits()) : 0;
    case kZoomSetMessage: {
      float factor = 0.0f;
      // The low 32 bits of wParam are read as a float, so 0x3F800000 asks for 1.0. The accepted
      // factor travels back as bits in the event's id.
      if (AcceptZoomFactor(std::bit_cast<float>(static_cast<uint32_t>(wParam)), &factor)) {
        Post(app, InputKind::kZoomSet, nullptr, std::bit_cast<uint32_t>(factor));
      }
      return 0;
    }
    default:
      return platform::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace shell
