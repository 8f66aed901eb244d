// Update areas: invalidation, validation and immediate painting.
#include <algorithm>

#include "platform/Screen.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

void InvalidateScreenRect(const RECT& screen) {
  PaintDesktop(screen);
  std::vector<HWND> all, frameOnly;
  for (HWND top : S().topLevel) ForSubtree(top, [&](HWND window) { all.push_back(window); });
  for (HWND window : all) {
    if (!IsShownOnScreen(window)) continue;
    const RECT client = ClientRectOnScreen(window);
    RECT overlap;
    if (Intersect(client, screen, overlap)) {
      const RECT local = Offset(overlap, -client.left, -client.top);
      InvalidateRect(window, &local, TRUE);
    } else if (Intersect(WindowRectOnScreen(window), screen, overlap)) {
      // Only the frame (border, scroll bars) lies under the rectangle: no
      // client paint will come to repaint it afterwards, so it is repainted
      // now, or whatever was drawn over it (the wait mark) stays there.
      frameOnly.push_back(window);
    }
  }
  for (HWND window : frameOnly) PaintWindowFrame(window);
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (window == nullptr) {
    const std::vector<HWND> tops = S().topLevel;
    for (HWND top : tops) InvalidateRect(top, nullptr, erase);
    return TRUE;
  }
  WindowRecord* record = Local(window);
  if (record == nullptr) return FALSE;
  const RECT client = ClientSize(*record);
  RECT area = client;
  if (rect != nullptr && !Intersect(*rect, client, area)) return TRUE;
  if (area.right <= area.left || area.bottom <= area.top) return TRUE;
  if (record->updatePending) {
    record->update = RECT{std::min(record->update.left, area.left), std::min(record->update.top, area.top),
                          std::max(record->update.right, area.right), std::max(record->update.bottom, area.bottom)};
  } else {
    record->update = area;
  }
  record->updatePending = true;
  record->erasePending = record->erasePending || erase;
  AddQueueBits(QS_PAINT);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  WindowRecord* record = Local(window);
  if (record == nullptr) return FALSE;
  RECT covered;
  // Only a rectangle covering the whole update area validates it; a part
  // leaves the bounding rectangle pending.
  if (rect == nullptr || (Intersect(*rect, record->update, covered) && covered.left == record->update.left &&
                          covered.top == record->update.top && covered.right == record->update.right &&
                          covered.bottom == record->update.bottom)) {
    record->updatePending = false;
    record->erasePending = false;
    record->update = RECT{};
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  const WindowRecord* record = Local(window);
  if (record == nullptr || !record->updatePending) {
    if (rect != nullptr) *rect = RECT{};
    return FALSE;
  }
  if (rect != nullptr) *rect = record->update;
  return TRUE;
}

}  // namespace platform
