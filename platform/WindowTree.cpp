// Parents, children, owners and the Z order of top-level windows.
#include <algorithm>

#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace window_system {

// The window is removed and put back either right after the last topmost window (at the front if
// it is topmost itself) or, when top is false, at the very end.
bool InsertTopLevel(HWND window, bool top) {
  auto& list = S().topLevel;
  const auto was = std::find(list.begin(), list.end(), window);
  // Taken before the erase; a window not yet in the list gets the old size, so putting it anywhere
  // but last reports true.
  const size_t before = static_cast<size_t>(was - list.begin());
  std::erase(list, window);
  const WindowRecord* record = LookupWindow(window);
  const bool topmost = record != nullptr && (record->exStyle & WS_EX_TOPMOST);
  size_t position = 0;
  if (!topmost) {
    // This relies on topmost windows being kept together at the front.
    while (position < list.size()) {
      const WindowRecord* other = LookupWindow(list[position]);
      if (other == nullptr || !(other->exStyle & WS_EX_TOPMOST)) break;
      ++position;
    }
  }
  // Sending a window to the bottom ignores its topmost rank.
  if (!top) position = list.size();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), window);
  // E.g. in [A, B, C], raising C to the front puts it at 0 < 2, giving true; moving A to the front
  // gives 0 < 0, false.
  return position < before;
}

void RepaintWholeWindow(HWND window) {
  // The screen area under the whole window, frame included, is invalidated first, then each window
  // of the subtree has its client area invalidated with erasing.
  InvalidateScreenRect(WindowRectOnScreen(window));
  ForSubtree(window, [](HWND each) { InvalidateRect(each, nullptr, TRUE); });
}

// A window counts as in its own subtree; the walk uses LookupWindow, so remote records do not stop
// it, but an unknown handle ends it with false.
bool InSubtree(HWND root, HWND window) {
  for (HWND current = window; current != nullptr;) {
    if (current == root) return true;
    const WindowRecord* record = LookupWindow(current);
    if (record == nullptr) return false;
    current = record->parent;
  }
  return false;
}

}  // namespace window_system

// Only parent links are followed, not owners; null when the window or any ancestor is not a local
// window.
HWND RootWindow(HWND window) {
  HWND current = window;
  while (const WindowRecord* record = Local(current)) {
    if (record->parent == nullptr) return current;
    current = record->parent;
  }
  return nullptr;
}

HWND GetParent(HWND window) {
  const WindowRecord* record = Local(window);
  if (record == nullptr) return nullptr;
  // Child windows report their parent, top-level windows their owner.
  return record->parent != nullptr ? record->parent : record->owner;
}

HWND GetWindow(HWND window, UINT relation) {
  const WindowRecord* record = Local(window);
  if (record == nullptr) return nullptr;
  if (relation == GW_CHILD) return record->children.empty() ? nullptr : record->children.front();
  if (relation == GW_OWNER) return record->owner;
  // Siblings are the top-level list for top-level windows and the parent's children otherwise,
  // both ordered top of the Z order first.
  const std::vector<HWND>* siblings = &S().topLevel;
  if (record->parent != nullptr) siblings = &Local(record->parent)->children;
  if (siblings->empty()) return nullptr;
  // A window missing from its sibling list gives null for next and previous.
  const auto it = std::find(siblings->begin(), siblings->end(), window);
  switch (relation) {
    case GW_HWNDFIRST: return siblings->front();
    case GW_HWNDLAST: return siblings->back();
    case GW_HWNDNEXT: return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == siblings->begin() || it == siblings->end()) ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND GetDlgItem(HWND dialog, int id) {
  const WindowRecord* record = Local(dialog);
  if (record == nullptr) return nullptr;
  // Only direct children are searched; the first in Z order with a matching id wins.
  for (HWND child : record->children) {
    const WindowRecord* childRecord = Local(child);
    if (childRecord != nullptr && childRecord->id == id) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  const WindowRecord* record = Local(window);
  return record == nullptr ? 0 : static_cast<int>(record->id);
}

BOOL IsChild(HWND parent, HWND window) {
  // A window is never its own child.
  if (parent == nullptr || window == nullptr || parent == window) return FALSE;
  const WindowRecord* record = Local(window);
  // Only windows with a parent qualify, so an owned top-level window is not a child of its owner.
  return record != nullptr && record->parent != nullptr && InSubtree(parent, window);
}

}  // namespace platform
