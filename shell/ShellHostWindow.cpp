/*
 * Implements the shell's window wrapper. The create functions make a window through Make, which
 * stores the wrapper pointer in the window's user-data word so FromHandle can find it again; the
 * destructor clears that word before destroying the window and any menu bar. Placement converts
 * between the viewer's rectangles (the inside of a bordered window, in parent client coordinates)
 * and window rectangles. Painting goes through a draw target and at most one open WindowSurface at
 * a time. Full-screen mode is a three-state value per window plus the application's record of the
 * full-screen window and its menu bar, and every change ends in Relayout.
 */
#include "shell/ShellHostWindow.h"

#include <algorithm>
#include <new>

#include "platform/Device.h"
#include "platform/HandheldShell.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/SoftKeyBar.h"
#include "shell/WindowScrollBars.h"
#include "shell/WindowSurface.h"

namespace shell {

namespace {

// The longest window text GetText reads; a longer one is cut there.
constexpr int kMaxTextCapacity = 1 << 20;
// Window coordinates far beyond any screen; the window system adds
// coordinates in int, so larger ones are brought back to this range.
constexpr int64_t kMaxWindowCoordinate = 1 << 24;

// Clamps a 64-bit coordinate into plus or minus kMaxWindowCoordinate before narrowing it to int.
// For example, a width of 3,000,000,000 becomes 16,777,216 instead of wrapping to a negative int.
int ClampCoordinate(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, -kMaxWindowCoordinate, kMaxWindowCoordinate));
}
constexpr uint32_t kMainMenuBarTemplate = 106;

// Height of a window's screen rectangle. It is 0 for a null window or when the rectangle cannot be
// read, so callers may pass a bar that does not exist.
int32_t HeightOf(platform::HWND window) {
  platform::RECT rect{};
  if (window == nullptr || !platform::GetWindowRect(window, &rect)) return 0;
  return rect.bottom - rect.top;
}

// The menu bar sits at the bottom of the screen (or just below it when
// hidden), full width, at its own height.
void PlaceMenuBar(platform::HWND bar, int top) {
  const int height = HeightOf(bar);
  platform::MoveWindow(bar, 0, top, platform::GetSystemMetrics(platform::SM_CXSCREEN), height, platform::TRUE);
}

// Sends the same request for both soft keys. Relayout passes kOverrideKey while the bar is hidden
// and kRestoreKey when the bar is back in view.
void OverrideSoftKeys(platform::HWND bar, platform::LPARAM how) {
  platform::SendMessageW(bar, platform::SHCMBM_OVERRIDEKEY, platform::VK_TSOFT1, how);
  platform::SendMessageW(bar, platform::SHCMBM_OVERRIDEKEY, platform::VK_TSOFT2, how);
}


}  // namespace

// Allocates without throwing and deletes the wrapper on any failure, which also destroys its
// window, so the caller gets either a complete view or null. A child gets an empty title. Only a
// top-level view gets the menu bar, and that bar's height is recorded in the application's state.
ShellHostWindow* ShellHostWindow::CreateView(AppState& app, ShellHostWindow* parent, bool scrollBars) {
  auto* wrapper = new (std::nothrow) ShellHostWindow(app);
  if (wrapper == nullptr) return nullptr;
  platform::DWORD style = parent != nullptr ? kChildViewStyle : kTopLevelViewStyle;
  if (scrollBars) style |= kScrollBarsStyle;
  if (!wrapper->Make(kMainWindowClass, parent != nullptr ? u"" : kMainWindowTitle, style,
                     parent != nullptr ? parent->Handle() : nullptr)) {
    delete wrapper;
    return nullptr;
  }
  if (scrollBars) WindowScrollBars(wrapper->window_).Clear();
  if (parent == nullptr) {
    const platform::HWND bar = MakeMenuBar(app.instance, wrapper->window_, kMainMenuBarTemplate, 0);
    if (bar == nullptr) {
      delete wrapper;
      return nullptr;
    }
    app.menuBarHeight = HeightOf(bar);
  }
  return wrapper;
}

// A button needs a parent: it takes the parent's application state and is made as a child of the
// parent's window.
ShellHostWindow* ShellHostWindow::CreateButton(ShellHostWindow* parent) {
  if (parent == nullptr) return nullptr;
  auto* wrapper = new (std::nothrow) ShellHostWindow(parent->app_);
  if (wrapper == nullptr) return nullptr;
  if (!wrapper->Make(platform::WC_BUTTON, u"", kButtonStyle, parent->Handle())) {
    delete wrapper;
    return nullptr;
  }
  return wrapper;
}

// IsWindow rejects a stale handle. A window whose user-data word the destructor has cleared yields
// null.
ShellHostWindow* ShellHostWindow::FromHandle(platform::HWND window) {
  if (window == nullptr || !platform::IsWindow(window)) return nullptr;
  return reinterpret_cast<ShellHostWindow*>(platform::GetWindowLongW(window, platform::GWL_USERDATA));
}

// A top-level window starts at the work area's position and size. A child starts at 0,0 with zero
// size until SetBounds places it. The wrapper pointer is stored only after CreateWindowExW
// returns, so the application's state travels as the create parameter for messages that arrive
// before that.
bool ShellHostWindow::Make(const char16_t* className, const char16_t* title, platform::DWORD style,
                      platform::HWND parent) {
  int x = 0, y = 0, width = 0, height = 0;
  if (parent == nullptr) {
    platform::RECT work{};
    platform::SystemParametersInfoW(platform::SPI_GETWORKAREA, 0, &work, 0);
    x = work.left;
    y = work.top;
    width = work.right - work.left;
    height = work.bottom - work.top;
  }
  window_ = platform::CreateWindowExW(0, className, title, style, x, y, width, height, parent, nullptr,
                                      app_.instance, &app_);
  if (window_ == nullptr) return false;
  platform::SetWindowLongW(window_, platform::GWL_USERDATA, reinterpret_cast<platform::LONG_PTR>(this));
  return true;
}

// After the surface goes, the application's full-screen record is dropped if it names this window,
// so that no later relayout uses this handle. The user-data word is cleared before DestroyWindow,
// so FromHandle returns null for messages sent during destruction. The menu bar is found and
// destroyed separately.
ShellHostWindow::~ShellHostWindow() {
  // A surface left open ends its painting step while the window still exists.
  delete surface_;
  surface_ = nullptr;
  if (window_ == nullptr) return;
  AppState& app = app_;
  if (app.fullScreenWindow == window_) {
    app.fullScreenWindow = nullptr;
    app.fullScreenMenuBar = nullptr;
  }
  platform::SetWindowLongW(window_, platform::GWL_USERDATA, 0);
  const platform::HWND bar = platform::FindMenuBar(window_);
  if (bar != nullptr) platform::DestroyWindow(bar);
  platform::DestroyWindow(window_);
}

bool ShellHostWindow::HasBorder() const {
  return (static_cast<platform::DWORD>(platform::GetWindowLongW(window_, platform::GWL_STYLE)) &
          platform::WS_BORDER) != 0;
}

void ShellHostWindow::SetText(const char16_t* text) { platform::SetWindowTextW(window_, text != nullptr ? text : u""); }

// Equal rectangles return early, which avoids a move and a repaint. Example with a 1-pixel border:
// the inside rectangle 10,20,110,70 becomes a window at 9,19 of size 102 by 52, and GetBounds
// turns that back into 10,20,110,70. The arithmetic is done in int64_t and clamped.
void ShellHostWindow::SetBounds(const runtime::HostRect& rect) {
  runtime::HostRect current{};
  GetBounds(&current);
  if (current.left == rect.left && current.top == rect.top && current.right == rect.right &&
      current.bottom == rect.bottom) {
    return;
  }
  const bool border = HasBorder();
  const int64_t dx = border ? platform::GetSystemMetrics(platform::SM_CXBORDER) : 0;
  const int64_t dy = border ? platform::GetSystemMetrics(platform::SM_CYBORDER) : 0;
  const int x = ClampCoordinate(rect.left - dx);
  const int y = ClampCoordinate(rect.top - dy);
  const int width = ClampCoordinate(int64_t{rect.right} - rect.left + 2 * dx);
  const int height = ClampCoordinate(int64_t{rect.bottom} - rect.top + 2 * dy);
  // Only bordered windows go to the bottom of the Z order.
  platform::SetWindowPos(window_, platform::HWND_BOTTOM, x, y, width, height, border ? 0 : platform::SWP_NOZORDER);
}

// Reverses SetBounds. A child's screen rectangle is mapped into its parent's client coordinates,
// then a border is taken off each side, giving the inside rectangle the viewer set.
void ShellHostWindow::GetBounds(runtime::HostRect* rect) const {
  platform::RECT bounds{};
  platform::GetWindowRect(window_, &bounds);
  const auto style = static_cast<platform::DWORD>(platform::GetWindowLongW(window_, platform::GWL_STYLE));
  if ((style & platform::WS_CHILD) != 0) {
    platform::POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
    platform::MapWindowPoints(nullptr, platform::GetParent(window_), corners, 2);
    bounds = platform::RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  if ((style & platform::WS_BORDER) != 0) {
    const int dx = platform::GetSystemMetrics(platform::SM_CXBORDER);
    const int dy = platform::GetSystemMetrics(platform::SM_CYBORDER);
    bounds = platform::RECT{bounds.left + dx, bounds.top + dy, bounds.right - dx, bounds.bottom - dy};
  }
  *rect = runtime::HostRect{bounds.left, bounds.top, bounds.right, bounds.bottom};
}

void ShellHostWindow::Show(bool show) { platform::ShowWindow(window_, show ? platform::SW_SHOW : platform::SW_HIDE); }

// While a WM_DRAWITEM record is set, drawing goes to that record's device context whatever `paint`
// says. Without a window, a lent target on a null context is returned.
DrawTarget* ShellHostWindow::CreateDrawTarget(bool paint) {
  if (drawItem_ != nullptr) return DrawTarget::OpenLent(drawItem_->hDC);
  if (window_ == nullptr) return DrawTarget::OpenLent(nullptr);
  return paint ? DrawTarget::OpenPaint(window_) : DrawTarget::OpenWindow(window_);
}

void ShellHostWindow::ReleaseDrawTarget(DrawTarget* target) { delete target; }

bool ShellHostWindow::DrawBitmap(runtime::HostBitmap& source, const runtime::HostRect& sourceRect,
                            const runtime::HostRect& destination) {
  // Every bitmap the shell hands out is an off-screen bitmap.
  if (dynamic_cast<const OffscreenBitmap*>(&source) == nullptr) return false;
  // Always a paint target; the local WindowSurface takes the target over for the length of this
  // call.
  DrawTarget* target = CreateDrawTarget(true);
  if (target == nullptr) return false;
  WindowSurface surface(target);
  return surface.CopyBitmap(source, sourceRect, destination);
}

// FALSE leaves the background unerased, so the next WM_PAINT draws over the old pixels.
void ShellHostWindow::Invalidate(const runtime::HostRect& rect) {
  if (window_ == nullptr) return;
  const platform::RECT area = ToPlatformRect(rect);
  platform::InvalidateRect(window_, &area, platform::FALSE);
}

// A second open while a surface exists returns null. If the surface cannot be allocated, the
// target is released here, since nothing else took it over.
runtime::ViewSurface* ShellHostWindow::OpenSurface() {
  if (surface_ != nullptr) return nullptr;
  platform::RECT update{};
  const bool painting = window_ != nullptr && platform::GetUpdateRect(window_, &update, platform::FALSE) != 0;
  DrawTarget* target = CreateDrawTarget(painting);
  if (target == nullptr) return nullptr;
  surface_ = new (std::nothrow) WindowSurface(target);
  if (surface_ == nullptr) ReleaseDrawTarget(target);
  return surface_;
}

// Only the surface this window handed out is closed; null or any other pointer is ignored, so a
// second close has no effect.
void ShellHostWindow::CloseSurface(runtime::ViewSurface* surface) {
  if (surface == nullptr || surface != surface_) return;
  delete surface_;
  surface_ = nullptr;
}

// Unlike CloseSurface, this deletes whatever surface is open and then validates the whole client
// area.
void ShellHostWindow::FinishPaint() {
  delete surface_;
  surface_ = nullptr;
  if (window_ != nullptr) platform::ValidateRect(window_, nullptr);
}

// Tries 200, 400, 800 and so on characters, up to kMaxTextCapacity. A copy shorter than capacity -
// 1 shows the whole text fit. For example, a 250-character text copies 199 into 200, so the loop
// retries with 400 and stops. A failed resize stops the loop with whatever text_ holds.
const char16_t* ShellHostWindow::GetText() {
  for (int capacity = 200; capacity <= kMaxTextCapacity; capacity *= 2) {
    char16_t* buffer = text_.Resize(static_cast<uint32_t>(capacity));
    if (buffer == nullptr) break;
    const int copied = platform::GetWindowTextW(window_, buffer, capacity);
    text_.TrimToTerminator();
    if (copied < capacity - 1) break;
  }
  return text_.Chars();
}

void ShellHostWindow::Focus() { platform::SetFocus(window_); }

// Turning on records this window and its menu bar as the application's full-screen pair. Turning
// off, from on or suspended, drops that record only if it still names this window. A request
// matching the current state returns without a relayout.
void ShellHostWindow::SetFullScreen(bool on) {
  AppState& app = app_;
  if (on && fullScreen_ == kFullScreenOff) {
    app.fullScreenWindow = window_;
    app.fullScreenMenuBar = platform::FindMenuBar(window_);
    fullScreen_ = kFullScreenOn;
  } else if (!on && fullScreen_ != kFullScreenOff) {
    if (app.fullScreenWindow == window_) {
      app.fullScreenWindow = nullptr;
      app.fullScreenMenuBar = nullptr;
    }
    fullScreen_ = kFullScreenOff;
  } else {
    return;
  }
  Relayout(false);
}

// Suspending keeps the application's full-screen record, so Relayout shows the bars while this
// stays the full-screen window.
void ShellHostWindow::SuspendFullScreen() {
  if (fullScreen_ != kFullScreenOn) return;
  fullScreen_ = kFullScreenSuspended;
  Relayout(false);
}

void ShellHostWindow::ResumeFullScreen() {
  // Resuming is refused while the application counts any open modal.
  if (fullScreen_ != kFullScreenSuspended || app_.modalCount != 0) return;
  fullScreen_ = kFullScreenOn;
  Relayout(false);
}

// Deactivation passes force, because Relayout returns at once for an inactive window; this way the
// bars are restored as the window loses activity.
void ShellHostWindow::SetActive(bool active) {
  if ((active_ != 0) == active) return;
  active_ = active ? 1 : 0;
  Relayout(!active);
}

// Only the window the application records as full screen may replace the full-screen menu bar.
void ShellHostWindow::SetFullScreenMenuBar(platform::HWND bar) {
  if (app_.fullScreenWindow != window_) return;
  app_.fullScreenMenuBar = bar;
  Relayout(false);
}

// Three cases. The full-screen window, while active and on, hides the task bar, fills the screen
// and drops its bar below the bottom edge. The full-screen window in any other state brings its
// bar back. Any other window restores its own bar and, when top-level, fills the work area.
void ShellHostWindow::Relayout(bool force) {
  if (active_ == 0 && !force) return;
  const int screenWidth = platform::GetSystemMetrics(platform::SM_CXSCREEN);
  const int screenHeight = platform::GetSystemMetrics(platform::SM_CYSCREEN);
  const AppState& app = app_;
  if (app.fullScreenWindow == window_) {
    const platform::HWND bar = app.fullScreenMenuBar;
    if (active_ != 0 && fullScreen_ == kFullScreenOn) {
      platform::SetFullScreenParts(window_, platform::HIDE_TASK_BAR | platform::HIDE_START_ICON);
      platform::MoveWindow(window_, 0, 0, screenWidth, screenHeight, platform::TRUE);
      if (bar != nullptr) {
        // Top at screenHeight puts the whole bar just below the visible screen.
        PlaceMenuBar(bar, screenHeight);
        // The soft keys still reach the window while their bar is hidden.
        OverrideSoftKeys(bar, kOverrideKey);
      }
    } else {
      if (bar != nullptr) {
        PlaceMenuBar(bar, screenHeight - HeightOf(bar));
        OverrideSoftKeys(bar, kRestoreKey);
      }
      platform::SetFullScreenParts(window_, platform::SHOW_TASK_BAR | platform::SHOW_START_ICON);
    }
    return;
  }
  const platform::HWND bar = platform::FindMenuBar(window_);
  if (bar != nullptr) {
    PlaceMenuBar(bar, screenHeight - HeightOf(bar));
    OverrideSoftKeys(bar, kRestoreKey);
  }
  platform::SetFullScreenParts(window_, platform::SHOW_TASK_BAR | platform::SHOW_START_ICON);
  const auto style = static_cast<platform::DWORD>(platform::GetWindowLongW(window_, platform::GWL_STYLE));
  if ((style & platform::WS_CHILD) != 0) return;
  // A top-level window fills the work area down to the input panel when it
  // is up, else down to its menu bar.
  platform::RECT work{};
  platform::SystemParametersInfoW(platform::SPI_GETWORKAREA, 0, &work, 0);
  // Example: work area top 26 and bottom 294. With the input panel up at 214, the height is 214 -
  // 26 = 188. With the panel down and a bar at 268, the height is 242. std::max keeps the height
  // from going negative.
  int bottom = work.bottom;
  platform::InputPanelInfo panel{};
  // The size field is filled in before the request, which reads it.
  panel.cbSize = platform::kDeviceInputPanelInfoSize;
  if (platform::InputPanelInfoRequest(platform::SPI_GETSIPINFO, 0, &panel, 0) &&
      (panel.fdwFlags & platform::SIPF_ON) != 0) {
    bottom = panel.rcSipRect.top;
  } else if (bar != nullptr) {
    platform::RECT barRect{};
    platform::GetWindowRect(bar, &barRect);
    bottom = barRect.top;
  }
  platform::MoveWindow(window_, work.left, work.top, work.right - work.left, std::max(0, bottom - int{work.top}),
                       platform::TRUE);
}

}  // namespace shell
