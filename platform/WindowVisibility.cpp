// Showing, hiding, enabling and disabling windows.
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

// Any hidden or non-local window on the way up makes the answer false.
bool IsShownOnScreen(HWND window) {
  for (HWND current = window; current != nullptr;) {
    const WindowRecord* record = Local(current);
    if (record == nullptr || !(record->style & WS_VISIBLE)) return false;
    current = record->parent;
  }
  // A null window is never shown.
  return window != nullptr;
}

BOOL ShowWindow(HWND window, int command) {
  WindowRecord* record = Local(window);
  if (record == nullptr) return FALSE;
  const bool wasVisible = (record->style & WS_VISIBLE) != 0;
  // Minimizing hides; every other command except SW_HIDE shows.
  const bool show = command != SW_HIDE && command != SW_MINIMIZE;
  // With no change in visibility, showing an already visible top-level window still activates it
  // unless the command forbids activation or it is already active.
  if (show == wasVisible) {
    if (show && record->parent == nullptr && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
        S().active != window) {
      Activate(window, WA_ACTIVE, reinterpret_cast<LPARAM>(S().active));
    }
    return wasVisible;
  }
  // The procedure may destroy the window in reply, so the rest is skipped when the handle is gone.
  SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (!IsWindow(window)) return wasVisible;
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  // Hiding never activates through SetWindowPos; activation is handed on separately below.
  if (command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || !show) flags |= SWP_NOACTIVATE;
  SetWindowPos(window, nullptr, 0, 0, 0, 0, flags);
  if (!show && S().active == window) {
    // The hidden window is passed as the previous active window.
    Activate(NextActivationCandidate(window), WA_ACTIVE, reinterpret_cast<LPARAM>(window));
  }
  if (!show && S().focus != nullptr && InSubtree(window, S().focus)) {
    // A hidden control cannot keep the focus; it goes back to its window.
    const HWND root = RootWindow(window);
    // Hiding a top-level window itself clears the focus, since its root is the window.
    SetFocus(root != window && IsShownOnScreen(root) ? root : nullptr);
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND window) { return IsShownOnScreen(window) ? TRUE : FALSE; }

BOOL EnableWindow(HWND window, BOOL enable) {
  WindowRecord* record = Local(window);
  if (record == nullptr) return FALSE;
  const bool wasDisabled = (record->style & WS_DISABLED) != 0;
  // A request that matches the current state returns at once, with no message and no repaint.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    record->style &= ~WS_DISABLED;
  } else {
    record->style |= WS_DISABLED;
    // Focus and capture leave the disabled window and its descendants before WM_ENABLE goes out.
    if (S().focus != nullptr && InSubtree(window, S().focus)) SetFocus(nullptr);
    if (S().capture != nullptr && InSubtree(window, S().capture)) ReleaseCapture();
  }
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  // The window is invalidated so it repaints in its new state.
  InvalidateRect(window, nullptr, TRUE);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  const WindowRecord* record = Local(window);
  // Remote and unknown windows report as disabled.
  return record != nullptr && !(record->style & WS_DISABLED);
}

}  // namespace platform
