// Window and client rectangles, moving and sizing, coordinate mapping and
// hit testing.
#include <algorithm>

#include "platform/Device.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace {

// Frame and scroll bars around the client area.
RECT Insets(const WindowRecord& window) {
  // WS_BORDER gives one border width, and a caption equal to exactly WS_DLGFRAME replaces it with
  // the dialog frame. WS_EX_CLIENTEDGE adds to either. With border b and bar width w,
  // WS_BORDER|WS_VSCROLL with the bar visible gives {b, b, b+w, b}. A bar counts only if its style
  // bit is set and bars[1] (vertical) or bars[0] (horizontal) is visible.
  int border = 0;
  if (window.style & WS_BORDER) border = GetSystemMetrics(SM_CXBORDER);
  if ((window.style & WS_CAPTION) == WS_DLGFRAME) border = GetSystemMetrics(SM_CXDLGFRAME);
  if (window.exStyle & WS_EX_CLIENTEDGE) border += GetSystemMetrics(SM_CXEDGE);
  RECT insets{border, border, border, border};
  if ((window.style & WS_VSCROLL) && window.bars[1].visible) insets.right += GetSystemMetrics(SM_CXVSCROLL);
  if ((window.style & WS_HSCROLL) && window.bars[0].visible) insets.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return insets;
}

// A point in the frame returns the window itself. Children are tried front to back, the first
// visible one containing the point wins, and the search recurses into it. A disabled child stops
// the descent, so its parent receives the point.
HWND DeepestChildAt(HWND window, POINT screen) {
  const WindowRecord* record = Local(window);
  if (record == nullptr) return nullptr;
  const RECT client = ClientRectOnScreen(window);
  if (!Contains(client, screen)) return window;
  for (HWND child : record->children) {
    const WindowRecord* childRecord = Local(child);
    if (childRecord == nullptr || !(childRecord->style & WS_VISIBLE)) continue;
    if (Contains(WindowRectOnScreen(child), screen)) {
      if (childRecord->style & WS_DISABLED) return window;
      return DeepestChildAt(child, screen);
    }
  }
  return window;
}

}  // namespace

namespace window_system {

RECT Offset(RECT rect, int dx, int dy) { return RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy}; }

bool Intersect(const RECT& a, const RECT& b, RECT& out) {
  // out is written even when the rectangles don't overlap; only the return value tells whether it
  // is non-empty.
  out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return out.left < out.right && out.top < out.bottom;
}

bool Contains(const RECT& rect, POINT point) {
  // Right and bottom edges are exclusive: {0,0,10,10} contains (9,9) but not (10,0).
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The client origin is always (0,0). A size smaller than the frame is clamped: a 4-wide window
// with 3-pixel borders gives width 0, not -2.
RECT ClientSize(const WindowRecord& window) {
  const RECT insets = Insets(window);
  const int width = window.rect.right - window.rect.left - insets.left - insets.right;
  const int height = window.rect.bottom - window.rect.top - insets.top - insets.bottom;
  return RECT{0, 0, std::max(0, width), std::max(0, height)};
}

LPARAM PointParam(int x, int y) {
  // Each coordinate is cut to 16 signed bits so negatives survive packing: x = -5 becomes low word
  // 0xFFFB.
  return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
}

}  // namespace window_system

// A child's rect is relative to its parent's client area, so this climbs the parent chain. A
// top-level rect is already in screen coordinates.
RECT WindowRectOnScreen(HWND window) {
  const WindowRecord* record = Local(window);
  if (record == nullptr) return RECT{};
  if (record->parent == nullptr) return record->rect;
  const RECT parentClient = ClientRectOnScreen(record->parent);
  return Offset(record->rect, parentClient.left, parentClient.top);
}

RECT ClientRectOnScreen(HWND window) {
  const WindowRecord* record = Local(window);
  if (record == nullptr) return RECT{};
  const RECT outer = WindowRectOnScreen(window);
  const RECT size = ClientSize(*record);
  const RECT insets = Insets(*record);
  return RECT{outer.left + insets.left, outer.top + insets.top, outer.left + insets.left + size.right,
              outer.top + insets.top + size.bottom};
}

// Repaints the window's whole screen area and reports the client size, sending WM_SIZE even when
// that size did not change.
void UpdateNonClientArea(HWND window) {
  if (WindowRecord* record = Local(window); record != nullptr) {
    const RECT client = ClientSize(*record);
    InvalidateScreenRect(WindowRectOnScreen(window));
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
}

// Records the old rect, screen area and shown state first, because redraw and notifications
// compare against them. Any sent message can destroy the window, hence the IsWindow checks from
// here on.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  WindowRecord* record = Local(window);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const RECT before = record->rect;
  const RECT beforeScreen = WindowRectOnScreen(window);
  const bool wasShown = IsShownOnScreen(window);
  RECT after = before;
  // A move keeps the size: {10,10,110,60} moved to (0,5) becomes {0,5,100,55}.
  if (!(flags & SWP_NOMOVE)) after = Offset(after, x - before.left, y - before.top);
  if (!(flags & SWP_NOSIZE)) {
    after.right = after.left + std::max(0, width);
    after.bottom = after.top + std::max(0, height);
  }
  record->rect = after;
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOPMOST) record->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) record->exStyle &= ~WS_EX_TOPMOST;
    // Apart from HWND_BOTTOM, every insertAfter value, including a sibling handle, puts the window
    // at the front. A child's front is the start of its parent's children list.
    const bool bottom = insertAfter == HWND_BOTTOM;
    if (record->parent == nullptr) {
      InsertTopLevel(window, !bottom);
    } else if (WindowRecord* parent = Local(record->parent); parent != nullptr) {
      std::erase(parent->children, window);
      if (bottom) {
        parent->children.push_back(window);
      } else {
        parent->children.insert(parent->children.begin(), window);
      }
    }
  }
  if (flags & SWP_SHOWWINDOW) record->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) record->style &= ~WS_VISIBLE;
  const bool shown = IsShownOnScreen(window);
  const bool moved = after.left != before.left || after.top != before.top;
  const bool sized = (after.right - after.left) != (before.right - before.left) ||
                     (after.bottom - after.top) != (before.bottom - before.top);
  // Raising with no other change still redraws. The old screen area is invalidated so whatever lay
  // beneath gets repainted, then the window itself is repainted.
  if (!(flags & SWP_NOREDRAW) && (moved || sized || shown != wasShown || !(flags & SWP_NOZORDER))) {
    if (wasShown) InvalidateScreenRect(beforeScreen);
    if (shown) RepaintWholeWindow(window);
  }
  // Only a top-level window that just became shown is activated, and the previously active window
  // is passed as lParam. This happens before the position notifications.
  if (shown && !wasShown && record->parent == nullptr && !(flags & SWP_NOACTIVATE)) {
    Activate(window, WA_ACTIVE, reinterpret_cast<LPARAM>(S().active));
  }
  // Activation sends messages that may have destroyed the window.
  if (!IsWindow(window)) return TRUE;
  WINDOWPOS position{window, insertAfter, after.left, after.top, after.right - after.left, after.bottom - after.top,
                     flags};
  SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  if (moved && IsWindow(window)) SendMessageW(window, WM_MOVE, 0, PointParam(after.left, after.top));
  if (sized && IsWindow(window)) {
    const RECT client = ClientSize(*Local(window));
    SendMessageW(window, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // Never changes z-order or activates. With repaint FALSE, the notifications are still sent.
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (Local(window) == nullptr || rect == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = WindowRectOnScreen(window);
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  const WindowRecord* record = Local(window);
  if (record == nullptr || rect == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ClientSize(*record);
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  // A null window stands for the screen, whose origin is (0,0). For a client at (20,30) mapped to
  // the screen, dx = 20 and dy = 30, so (5,5) becomes (25,35). The return packs dx and dy into low
  // and high words.
  const RECT fromClient = from == nullptr ? RECT{} : ClientRectOnScreen(from);
  const RECT toClient = to == nullptr ? RECT{} : ClientRectOnScreen(to);
  const int dx = fromClient.left - toClient.left;
  const int dy = fromClient.top - toClient.top;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (Local(window) == nullptr || point == nullptr) return FALSE;
  MapWindowPoints(nullptr, window, point, 1);
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (Local(window) == nullptr || point == nullptr) return FALSE;
  MapWindowPoints(window, nullptr, point, 1);
  return TRUE;
}

HWND WindowFromPoint(POINT screenPoint) {
  // topLevel is in front-to-back order. Only the first visible top-level window containing the
  // point is considered, using its rect directly as screen coordinates.
  for (HWND top : S().topLevel) {
    const WindowRecord* record = Local(top);
    if (record == nullptr || !(record->style & WS_VISIBLE)) continue;
    if (!Contains(record->rect, screenPoint)) continue;
    // Input to a disabled window (the owner of a modal dialog) goes nowhere.
    if (record->style & WS_DISABLED) return nullptr;
    return DeepestChildAt(top, screenPoint);
  }
  return nullptr;
}

}  // namespace platform
