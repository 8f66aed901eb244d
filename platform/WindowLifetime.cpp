// Creating and destroying windows, children and owned windows included.
#include <algorithm>

#include "platform/Controls.h"
#include "platform/Device.h"
#include "platform/WideText.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace {

// WM_DESTROY goes to the parent before its children. The children list is copied because handlers
// may change it. Each child is marked destroying so a DestroyWindow from inside a handler returns
// at once.
void SendDestroy(HWND window) {
  if (!IsWindow(window)) return;
  SendMessageW(window, WM_DESTROY, 0, 0);
  WindowRecord* record = Local(window);
  if (record == nullptr) return;
  const std::vector<HWND> children = record->children;
  for (HWND child : children) {
    if (WindowRecord* childRecord = Local(child); childRecord != nullptr) childRecord->destroying = true;
    SendDestroy(child);
  }
}

// Removal runs bottom-up. It drops the window's timers, unlinks it from its parent and from
// topLevel, and clears every global handle that names it.
void RemoveRecords(HWND window) {
  State& state = S();
  WindowRecord* record = LookupWindow(window);
  if (record == nullptr) return;
  const std::vector<HWND> children = record->children;
  for (HWND child : children) RemoveRecords(child);
  std::erase_if(state.timers, [&](const TimerRecord& timer) { return timer.window == window; });
  if (record->parent != nullptr) {
    if (WindowRecord* parent = LookupWindow(record->parent); parent != nullptr) std::erase(parent->children, window);
  }
  std::erase(state.topLevel, window);
  if (state.focus == window) state.focus = nullptr;
  if (state.capture == window) state.capture = nullptr;
  if (state.active == window) state.active = nullptr;
  if (state.lastActive == window) state.lastActive = nullptr;
  if (state.lastClickWindow == window) state.lastClickWindow = nullptr;
  state.windows.erase(Key(window));
}

}  // namespace

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* parameter) {
  State& state = S();
  const ClassRecord* windowClass = FindClass(WideView(className));
  if (windowClass == nullptr) {
    // Built-in control classes are registered only when a name is not found, and the lookup is
    // then retried once.
    RegisterControlClasses();
    windowClass = FindClass(WideView(className));
  }
  if (windowClass == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const bool child = (style & WS_CHILD) != 0;
  if (child && Local(parent) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Any non-null parent must be a local window, even for a top-level window, where it only selects
  // the owner.
  if (parent != nullptr && Local(parent) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto record = std::make_unique<WindowRecord>();
  // Handles come from a counter advanced by kHandleStep.
  const HWND handle = reinterpret_cast<HWND>(state.nextHandle);
  state.nextHandle += kHandleStep;
  record->handle = handle;
  record->className = windowClass->name;
  record->classStyle = windowClass->info.style;
  record->background = windowClass->info.hbrBackground;
  record->cursor = windowClass->info.hCursor;
  record->procedure = windowClass->info.lpfnWndProc;
  record->instance = instance;
  // WS_VISIBLE is withheld during WM_CREATE. ShowWindow at the end then shows the window through
  // the normal path.
  record->style = style & ~WS_VISIBLE;
  record->exStyle = exStyle;
  record->text = WideView(windowName);
  // Byte counts round up to whole words: 6 bytes gives 2 words.
  record->extraWords.assign(static_cast<size_t>((windowClass->info.cbWndExtra + 3) / 4), 0);
  record->bars[0].visible = (style & WS_HSCROLL) != 0;
  record->bars[1].visible = (style & WS_VSCROLL) != 0;
  if (child) {
    record->parent = parent;
    record->id = reinterpret_cast<LONG_PTR>(menu);
  } else {
    // An owned window is owned by the root of the given parent, not by the parent itself.
    record->owner = parent == nullptr ? nullptr : RootWindow(parent);
  }
  // A top-level window defaults to the work area, while a child defaults to an empty rect at
  // (0,0). y and height are replaced only together with x and width: x = CW_USEDEFAULT with y = 50
  // still gives y = work.top.
  if (x == CW_USEDEFAULT || width == CW_USEDEFAULT) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (child) work = RECT{};
    if (x == CW_USEDEFAULT) x = work.left, y = work.top;
    if (width == CW_USEDEFAULT) width = work.right - work.left, height = work.bottom - work.top;
  }
  record->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  state.windows.emplace(Key(handle), std::move(record));
  if (child) {
    // A new child goes to the front of its siblings.
    Local(parent)->children.insert(Local(parent)->children.begin(), handle);
  } else {
    InsertTopLevel(handle, true);
    // PublishWindows runs only for the first top-level window created.
    if (!state.published) {
      state.published = true;
      PublishWindows();
    }
  }

  CREATESTRUCTW create{parameter, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                       windowName,  className, exStyle};
  // A -1 from WM_CREATE destroys the window and fails the call. The procedure may also destroy the
  // window itself, which the following check catches.
  if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(handle)) return nullptr;
  const RECT client = ClientSize(*Local(handle));
  SendMessageW(handle, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  SendMessageW(handle, WM_MOVE, 0, PointParam(x, y));
  if (IsWindow(handle) && (style & WS_VISIBLE)) ShowWindow(handle, SW_SHOW);
  return IsWindow(handle) ? handle : nullptr;
}

// A record for another process's window is only forgotten locally. The destroying flag turns
// re-entrant calls into no-ops.
BOOL DestroyWindow(HWND window) {
  State& state = S();
  WindowRecord* record = LookupWindow(window);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (record->remote != nullptr) {
    state.windows.erase(Key(window));
    return TRUE;
  }
  if (record->destroying) return TRUE;
  record->destroying = true;

  // Owned windows go first.
  const std::vector<HWND> tops = state.topLevel;
  // topLevel is copied because each nested DestroyWindow removes entries from it.
  for (HWND top : tops) {
    const WindowRecord* other = Local(top);
    if (other != nullptr && other->owner == window) DestroyWindow(top);
  }
  // Handlers of the owned windows may already have destroyed this window.
  record = Local(window);
  if (record == nullptr) return TRUE;
  const bool shown = IsShownOnScreen(window);
  const RECT screen = WindowRectOnScreen(window);
  record->style &= ~WS_VISIBLE;
  if (shown) InvalidateScreenRect(screen);

  if (state.capture != nullptr && InSubtree(window, state.capture)) ReleaseCapture();
  if (state.active != nullptr && InSubtree(window, state.active)) {
    // Activation moves away while the window still exists. If no candidate is found, nothing stays
    // active.
    const HWND next = NextActivationCandidate(window);
    if (next != nullptr) {
      Activate(next, WA_ACTIVE, reinterpret_cast<LPARAM>(window));
    } else {
      state.active = nullptr;
    }
  }
  if (state.focus != nullptr && InSubtree(window, state.focus)) {
    const HWND lost = state.focus;
    state.focus = nullptr;
    SendFocusChange(lost, nullptr);
  }
  // Messages go out top-down first, and only then are records removed bottom-up.
  SendDestroy(window);
  RemoveRecords(window);
  return TRUE;
}

// LookupWindow also finds proxies of other processes' windows, so those count as windows too.
BOOL IsWindow(HWND window) { return LookupWindow(window) != nullptr; }

}  // namespace platform
