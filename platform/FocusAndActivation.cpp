// The active window, the keyboard focus and the pen capture, and switching
// to another application and back.
#include "platform/Device.h"
#include "platform/Screen.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace window_system {

// The system's bar shows the active window's title.
void RefreshTaskBar() {
  const DeviceProfile& profile = GetDeviceProfile();
  PaintDesktop(RECT{0, 0, profile.width, profile.taskBarHeight});
}

void SendFocusChange(HWND old, HWND next) {
  if (old != nullptr && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
  if (next != nullptr && S().focus == next && IsWindow(next)) {
    SendMessageW(next, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
}

void Activate(HWND root, WORD how, LPARAM previousForNew) {
  State& state = S();
  const HWND old = state.active;
  if (old == root) return;
  // Menu bars, popups and the input panel never take the activation.
  if (const WindowRecord* record = LookupWindow(root); record != nullptr && (record->exStyle & WS_EX_NOACTIVATE)) return;
  state.active = root;
  if (root != nullptr) {
    state.lastActive = root;
    state.anotherApplication = false;
    // A window raised over others shows the parts they covered: painted
    // now, or the screen keeps their pixels there.
    if (InsertTopLevel(root, true) && IsShownOnScreen(root)) RepaintWholeWindow(root);
  }
  RefreshTaskBar();
  if (old != nullptr && IsWindow(old)) {
    SendMessageW(old, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(root));
  }
  if (root != nullptr && IsWindow(root) && state.active == root) {
    SendMessageW(root, WM_ACTIVATE, how, previousForNew);
  }
  // The focus always lies inside the active window.
  if (state.focus != nullptr && (state.active == nullptr || !InSubtree(state.active, state.focus))) {
    const HWND lost = state.focus;
    state.focus = nullptr;
    SendFocusChange(lost, nullptr);
  }
}

// The next window to activate when the active one goes away.
HWND NextActivationCandidate(HWND leaving) {
  const WindowRecord* record = LookupWindow(leaving);
  if (record != nullptr && record->owner != nullptr) {
    const WindowRecord* owner = Local(record->owner);
    if (owner != nullptr && !owner->destroying && (owner->style & WS_VISIBLE)) return record->owner;
  }
  for (HWND candidate : S().topLevel) {
    const WindowRecord* other = Local(candidate);
    if (candidate != leaving && other != nullptr && !other->destroying && (other->style & WS_VISIBLE) &&
        !(other->style & WS_DISABLED) && !(other->exStyle & WS_EX_NOACTIVATE)) {
      return candidate;
    }
  }
  return nullptr;
}

namespace {

// The window a switch to `root` activates: a window that waits for a popup
// of its own (a modal dialog, which disabled it) hands the activation to
// the topmost such popup, so that the dialog stays in front of the window
// it waits over instead of going under it.
HWND ForegroundTarget(HWND root) {
  const WindowRecord* record = LookupWindow(root);
  if (record == nullptr || !(record->style & WS_DISABLED)) return root;
  for (HWND candidate : S().topLevel) {
    const WindowRecord* popup = Local(candidate);
    if (popup == nullptr || popup->destroying || !(popup->style & WS_VISIBLE) || (popup->style & WS_DISABLED) ||
        (popup->exStyle & WS_EX_NOACTIVATE)) {
      continue;
    }
    // Owned by root, directly or through other popups (a chain of owners
    // is short; the bound only guards against a loop).
    HWND owner = popup->owner;
    for (int depth = 0; owner != nullptr && depth < 64; ++depth) {
      if (owner == root) return candidate;
      const WindowRecord* next = Local(owner);
      owner = next != nullptr ? next->owner : nullptr;
    }
  }
  return root;
}

}  // namespace

}  // namespace window_system

BOOL SetForegroundWindow(HWND window) {
  // The lowest bit asks for the window's popups too; ours come along anyway.
  window = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) & ~uintptr_t{1});
  const WindowRecord* record = LookupWindow(window);
  if (record == nullptr) return FALSE;
  if (record->remote != nullptr) return SetRemoteForeground(*record->remote);
  S().anotherApplication = false;
  const HWND root = ForegroundTarget(RootWindow(window));
  if (S().active != root) Activate(root, WA_ACTIVE, reinterpret_cast<LPARAM>(S().active));
  return TRUE;
}

HWND GetForegroundWindow() { return S().anotherApplication ? nullptr : S().active; }

HWND SetActiveWindow(HWND window) {
  const HWND old = S().active;
  const HWND root = RootWindow(window);
  if (root == nullptr) return nullptr;
  Activate(root, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  return old;
}

HWND GetActiveWindow() { return S().active; }

HWND SetFocus(HWND window) {
  State& state = S();
  const HWND old = state.focus;
  if (window != nullptr) {
    const WindowRecord* record = Local(window);
    if (record == nullptr) return nullptr;
    // A window in a disabled one (the owner of a modal dialog) takes no
    // focus: activating its top-level window would raise it above the
    // dialog it waits for, and leave that dialog unseen and its owner
    // open to commands that close it under the dialog.
    for (const WindowRecord* r = record; r != nullptr; r = Local(r->parent)) {
      if (r->style & WS_DISABLED) return nullptr;
    }
    const HWND root = RootWindow(window);
    if (state.active != root) Activate(root, WA_ACTIVE, reinterpret_cast<LPARAM>(state.active));
    if (!IsWindow(window)) return nullptr;
  }
  if (state.focus == window) return old;
  const HWND previous = state.focus;
  state.focus = window;
  SendFocusChange(previous, window);
  return previous;
}

HWND GetFocus() { return S().focus; }

HWND SetCapture(HWND window) {
  State& state = S();
  const HWND old = state.capture;
  if (Local(window) == nullptr) return old;
  state.capture = window;
  if (old != nullptr && old != window && IsWindow(old)) {
    SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  }
  return old;
}

BOOL ReleaseCapture() {
  State& state = S();
  const HWND old = state.capture;
  state.capture = nullptr;
  if (old != nullptr && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return S().capture; }

void SwitchToAnotherApplication() {
  State& state = S();
  if (state.anotherApplication) return;
  const HWND old = state.active;
  state.anotherApplication = true;
  state.active = nullptr;
  RefreshTaskBar();
  if (old != nullptr && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 0), 0);
  if (state.focus != nullptr) {
    const HWND lost = state.focus;
    state.focus = nullptr;
    SendFocusChange(lost, nullptr);
  }
}

void ReturnFromAnotherApplication() {
  State& state = S();
  if (!state.anotherApplication) return;
  state.anotherApplication = false;
  HWND back = state.lastActive;
  if (Local(back) == nullptr || !IsShownOnScreen(back)) back = NextActivationCandidate(nullptr);
  if (back != nullptr) Activate(back, WA_ACTIVE, 0);
}

bool IsAnotherApplicationActive() { return S().anotherApplication; }

}  // namespace platform
