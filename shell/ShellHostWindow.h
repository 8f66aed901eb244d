#pragma once
// The shell's wrapper of every window and control it makes for the viewer:
// view windows (top-level with their soft-key menu bar, or children),
// owner-drawn buttons, the page-number box and the bookmark tree. The
// wrapper lives in its window's user-data word; it places, labels and
// draws on the window and carries the window's full-screen mode.
#include <cstdint>

#include "platform/Controls.h"
#include "runtime/host/HostWindow.h"
#include "shell/DrawTarget.h"
#include "shell/SoftKeyPopups.h"
#include "shell/WString.h"

namespace shell {

struct AppState;
class WindowSurface;

// Full-screen states of a window.
inline constexpr uint8_t kFullScreenOff = 0;
inline constexpr uint8_t kFullScreenSuspended = 1;
inline constexpr uint8_t kFullScreenOn = 2;

// Style bits of the windows the shell makes.
inline constexpr platform::DWORD kTopLevelViewStyle = 0x12000000;  // visible, clip children
inline constexpr platform::DWORD kChildViewStyle = 0x56000000;     // child, visible, clip siblings and children
inline constexpr platform::DWORD kScrollBarsStyle = 0x00B00000;    // border, both scroll bars
inline constexpr platform::DWORD kButtonStyle = 0x5001000B;        // child, visible, tab stop, owner-drawn

class ShellHostWindow : public runtime::HostWindow {
 public:
  // A view window of the main class for the application of `app`: top-level
  // (with its soft-key menu bar from template 106) when `parent` is null,
  // else a child. Null when the window or the top-level window's menu bar
  // could not be made.
  static ShellHostWindow* CreateView(AppState& app, ShellHostWindow* parent, bool scrollBars);
  // An owner-drawn button in `parent`, of the parent's application; null
  // on failure.
  static ShellHostWindow* CreateButton(ShellHostWindow* parent);
  // The wrapper stored in a window, or null.
  static ShellHostWindow* FromHandle(platform::HWND window);

  // Destroys the window (and a top-level window's menu bar).
  ~ShellHostWindow() override;
  ShellHostWindow(const ShellHostWindow&) = delete;
  ShellHostWindow& operator=(const ShellHostWindow&) = delete;

  // runtime::HostWindow.
  void SetRect(const runtime::HostRect& rect) override { SetBounds(rect); }
  void GetRect(runtime::HostRect* rect) const override { GetBounds(rect); }
  void SetText(const char16_t* text) override;

  // Places the window in its parent's client area; a bordered window is
  // grown by its border so that its inside has the rectangle.
  virtual void SetBounds(const runtime::HostRect& rect);
  void GetBounds(runtime::HostRect* rect) const;
  void Show(bool show) override;
  bool DrawBitmap(runtime::HostBitmap& source, const runtime::HostRect& sourceRect,
                  const runtime::HostRect& destination) override;
  // Marks the rectangle of the client area for the next WM_PAINT.
  void Invalidate(const runtime::HostRect& rect) override;
  // The viewer's surface on the window: BeginPaint while the window has an
  // area waiting to be painted (inside WM_PAINT), else GetDC, so that a
  // paint outside WM_PAINT is not clipped away. One surface at a time:
  // null while one is open or when no target could be made.
  runtime::ViewSurface* OpenSurface() override;
  void CloseSurface(runtime::ViewSurface* surface) override;
  // Ends a paint the viewer may have left unfinished (an error between
  // opening and closing its surface): closes the surface and validates
  // the window, so it is not asked to paint again and again.
  void FinishPaint();
  // A target for one painting step: on the WM_DRAWITEM device context while
  // the window draws an item, else BeginPaint (paint) or GetDC.
  DrawTarget* CreateDrawTarget(bool paint);
  void ReleaseDrawTarget(DrawTarget* target);
  // The window's text; valid until the next call.
  const char16_t* GetText();
  void Focus() override;

  // Full screen.
  void SetFullScreen(bool on) override;
  void SuspendFullScreen();
  void ResumeFullScreen();
  void SetActive(bool active);
  void SetFullScreenMenuBar(platform::HWND bar);
  void Relayout(bool force);
  // Test seam: tests check the window's full-screen state.
  uint8_t FullScreenState() const { return fullScreen_; }
  bool IsActive() const { return active_ != 0; }

  // Popups of the window's soft keys.
  SoftKeyPopups& Popups() { return popups_; }

  // The draw-item record, set by the window procedure for one WM_DRAWITEM.
  void SetDrawItem(const platform::DRAWITEMSTRUCT* record) { drawItem_ = record; }

  platform::HWND Handle() const { return window_; }
  // The state of the application the window belongs to.
  AppState& State() const { return app_; }

 protected:
  explicit ShellHostWindow(AppState& app) : app_(app) {}
  // Makes the window and stores the wrapper in it; false on failure. The
  // application's state is the create parameter, for a main-class window
  // to keep from its first message on.
  bool Make(const char16_t* className, const char16_t* title, platform::DWORD style, platform::HWND parent);
  bool HasBorder() const;

 private:
  AppState& app_;
  platform::HWND window_ = nullptr;
  uint8_t active_ = 0;
  uint8_t fullScreen_ = kFullScreenOff;
  WString text_;
  const platform::DRAWITEMSTRUCT* drawItem_ = nullptr;
  WindowSurface* surface_ = nullptr;
  SoftKeyPopups popups_;
};

// A control that the viewer knows by a runtime type of its own (the
// page-number box, the bookmark tree): both the control's runtime type and
// the shell's wrapper, the control's window operations being the wrapper's.
template <class RuntimeControl>
class HostControl : public ShellHostWindow, public RuntimeControl {
 public:
  void SetRect(const runtime::HostRect& rect) override { SetBounds(rect); }
  void GetRect(runtime::HostRect* rect) const override { GetBounds(rect); }
  void SetText(const char16_t* text) override { shell::ShellHostWindow::SetText(text); }
  void Show(bool show) override { shell::ShellHostWindow::Show(show); }
  void Focus() override { shell::ShellHostWindow::Focus(); }
  void SetFullScreen(bool on) override { shell::ShellHostWindow::SetFullScreen(on); }
  bool DrawBitmap(runtime::HostBitmap& source, const runtime::HostRect& sourceRect,
                  const runtime::HostRect& destination) override {
    return shell::ShellHostWindow::DrawBitmap(source, sourceRect, destination);
  }

 protected:
  explicit HostControl(AppState& app) : ShellHostWindow(app) {}
};

}  // namespace shell
