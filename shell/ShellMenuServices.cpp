/*
 * Replaces the soft-key menu bar of the active view window with a new one built for the given soft
 * keys. The old bar's back-key override is restored before that bar is destroyed. A pending
 * override is installed on the new bar, and a new bar that replaces the full-screen window's bar
 * is handed to that window. The new bar's height is kept in this object and in the app state.
 */
#include "shell/ShellMenuServices.h"

#include "platform/HandheldShell.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/ShellHostWindow.h"
#include "shell/SoftKeyBar.h"

namespace shell {

namespace {

int32_t BarHeight(platform::HWND bar) {
  platform::RECT rect{};
  platform::GetWindowRect(bar, &rect);
  return rect.bottom - rect.top;
}

}  // namespace

void ShellMenuServices::CreateMenuBar(const runtime::MenuItemDesc* softKeys) {
  AppState& app = app_;
  ShellHostWindow* active = ActiveViewWindow(app);
  if (active == nullptr) return;
  const platform::HWND window = active->Handle();
  const platform::HWND old = platform::FindMenuBar(window);
  bool replacedFullScreenBar = false;
  if (old != nullptr) {
    // The override is undone on the bar that held it, and the state drops to none, so the new bar
    // gets an override only when one is pending.
    if (app.backKeyState == kBackKeyInstalled) {
      platform::SendMessageW(old, platform::SHCMBM_OVERRIDEKEY, platform::VK_TBACK, kRestoreKey);
      app.backKeyState = kBackKeyNone;
    }
    // The full-screen bar pointer is cleared before the bar is destroyed, so it never names a dead
    // window; the flag lets the new bar take its place.
    if (old == app.fullScreenMenuBar) {
      replacedFullScreenBar = true;
      app.fullScreenMenuBar = nullptr;
    }
    platform::DestroyWindow(old);
  }
  const platform::HWND bar = MakeMenuBar(app.instance, window, ChooseMenuBarId(softKeys, false), 0);
  // When no bar can be made, the stored height and the soft keys are left unchanged.
  if (bar == nullptr) return;
  if (app.backKeyState == kBackKeyPending) {
    platform::SendMessageW(bar, platform::SHCMBM_OVERRIDEKEY, platform::VK_TBACK, kOverrideKey);
    app.backKeyState = kBackKeyInstalled;
  }
  menuBarHeight_ = BarHeight(bar);
  app.menuBarHeight = menuBarHeight_;
  if (softKeys != nullptr) UpdateSoftKeys(bar, softKeys, active);
  if (replacedFullScreenBar) {
    ShellHostWindow* fullScreen = ShellHostWindow::FromHandle(app.fullScreenWindow);
    if (fullScreen != nullptr) fullScreen->SetFullScreenMenuBar(bar);
  }
}

}  // namespace shell
