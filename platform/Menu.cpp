/*
 * Keeps menus as records in a registry set whose handles are the record pointers, and shows them
 * as popup windows while TrackPopupMenuEx runs its own message loop. Building calls (CreateMenu,
 * AppendMenuW and the resource reader behind LoadMenuW) fill item lists. Change calls first look
 * the handle up through MenuOf, so a destroyed or foreign handle fails instead of being
 * dereferenced, and they repaint any open popups. During tracking a single Tracking on the
 * tracker's stack, reached through g_tracking, holds the stack of open popups; keys and pen
 * messages move the highlight, open submenus and finally set chosen and done. PopupProc paints
 * from the live menu each time and records the labels it drew, which ShownPopupItemLabel reports.
 */
#include "platform/Menu.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/ControlSupport.h"
#include "platform/Resources.h"
#include "platform/WideText.h"
#include "platform/Window.h"
#include "platform/WindowSystem.h"

namespace platform {
namespace {

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::u16string text;
  HMENU popup = nullptr;
};

struct MenuRecord {
  std::vector<MenuItem> items;
};

// Menus nest at most this deep (in resources and while tracking).
constexpr int kMaxDepth = 8;
// The class name every popup window is created with; PopupProc paints it.
constexpr const char16_t* kPopupClass = u"#32768";

std::set<MenuRecord*>& Menus() {
  static auto* menus = new std::set<MenuRecord*>();
  return *menus;
}

// A handle counts as a menu only while its record is in the registry; a destroyed handle gives
// null.
MenuRecord* MenuOf(HMENU handle) {
  auto* menu = reinterpret_cast<MenuRecord*>(handle);
  return Menus().count(menu) != 0 ? menu : nullptr;
}

// The item an id or position names.
MenuItem* Find(MenuRecord* menu, UINT item, UINT flags) {
  if (menu == nullptr) return nullptr;
  // By position, only this menu's own items count. By id, this level's command items are searched
  // first, then each submenu depth first; with repeated ids the first found wins.
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
  for (auto& entry : menu->items) {
    if (!(entry.flags & MF_POPUP) && entry.id == item) return &entry;
  }
  for (auto& entry : menu->items) {
    if (entry.flags & MF_POPUP) {
      if (MenuItem* found = Find(MenuOf(entry.popup), item, flags); found != nullptr) return found;
    }
  }
  return nullptr;
}

void RepaintOpenPopups();

bool Remove(HMENU handle, UINT item, UINT flags, bool destroy) {
  MenuRecord* menu = MenuOf(handle);
  if (menu == nullptr) return false;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& entry = menu->items[i];
    // By id only this level is searched, unlike Find, and a popup item never matches an id.
    const bool match = (flags & MF_BYPOSITION) ? i == item : (!(entry.flags & MF_POPUP) && entry.id == item);
    if (!match) continue;
    // With destroy, a removed popup item's submenu is destroyed as well.
    if (destroy && (entry.flags & MF_POPUP)) DestroyMenu(entry.popup);
    menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(i));
    RepaintOpenPopups();
    return true;
  }
  return false;
}

// ---- tracking ------------------------------------------------------------------------

struct OpenPopup {
  HMENU menu;
  HWND window;
  int highlighted;
  // Each item's label as the last paint drew it (empty for a separator).
  std::vector<ShownLabel> shown;
};

// done ends TrackPopupMenuEx's loop; chosen is the chosen command id, 0 when nothing was chosen.
struct Tracking {
  HWND owner = nullptr;
  std::vector<OpenPopup> open;
  bool done = false;
  UINT_PTR chosen = 0;
  HFONT font = nullptr;
};

// Points at the Tracking on TrackPopupMenuEx's stack only while it runs, and is null otherwise;
// each use below checks it or runs only inside tracking.
Tracking* g_tracking = nullptr;

// A menu changed while popups are open (the application builds its menus
// anew for a file handed over, under an open menu): the popups show what
// they hold now, or the screen would keep the old items, and a tap would
// choose by the new list an item the old one showed.
void RepaintOpenPopups() {
  if (g_tracking == nullptr) return;
  for (const OpenPopup& popup : g_tracking->open) InvalidateRect(popup.window, nullptr, TRUE);
}

// Separator rows are short; both heights, like every measure here, go through Scaled.
int ItemHeight(const MenuItem& item) { return item.flags & MF_SEPARATOR ? Scaled(7) : Scaled(22); }

// An item's label (the text before its tab) as it fits a popup `width`
// pixels wide: from the check mark's column to the right margin, less its
// shortcut and a gap when it has one. A popup is at most as wide as the
// screen, so a long label is shortened to this room.
ShownLabel FitItemLabel(HDC dc, const MenuItem& item, int width) {
  const size_t tab = item.text.find(u'\t');
  ShownLabel label;
  label.whole = item.text.substr(0, tab);
  // Example, with Scaled leaving values as they are: a popup 160 wide gives 160 - 16 - 6 - 1 =
  // 137, and a 30-pixel shortcut takes 30 + 8 more, leaving 99 pixels for the label.
  label.room = width - Scaled(16) - Scaled(6) - 1;
  if (tab != std::u16string::npos) {
    SIZE size{};
    GetTextExtentPoint32W(dc, item.text.c_str() + tab + 1, static_cast<int>(item.text.size() - tab - 1), &size);
    label.room -= size.cx + Scaled(8);
  }
  // A shortcut wider than the popup can drive the room below 0; it is clamped to 0.
  label.room = std::max(0, label.room);
  label.shown = FitLabel(dc, label.whole, label.room);
  SIZE size{};
  GetTextExtentPoint32W(dc, label.shown.c_str(), static_cast<int>(label.shown.size()), &size);
  label.width = size.cx;
  return label;
}

LRESULT PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only painting is handled here; every other message gets the default handling.
  if (message != WM_PAINT || g_tracking == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  const auto it = std::find_if(g_tracking->open.begin(), g_tracking->open.end(),
                               [&](const OpenPopup& popup) { return popup.window == window; });
  ControlPainter painter(window, g_tracking->font);
  painter.Fill(painter.client(), GetSysColor(COLOR_WINDOW));
  painter.Frame(painter.client(), kFrameColor);
  // Background and frame are painted even for a window that is no longer among the open popups.
  if (it == g_tracking->open.end()) return 0;
  const MenuRecord* menu = MenuOf(it->menu);
  // The recorded labels are rebuilt on every paint so they match the screen; a destroyed menu
  // leaves them empty.
  it->shown.clear();
  if (menu == nullptr) return 0;
  it->shown.resize(menu->items.size());
  // Rows start 1 pixel below the top, inside the frame; ItemAt and Activate count from the same
  // offset.
  int y = 1;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    const int height = ItemHeight(item);
    const RECT row{1, y, painter.client().right - 1, y + height};
    if (item.flags & MF_SEPARATOR) {
      painter.Fill(RECT{Scaled(4), y + height / 2, row.right - Scaled(4), y + height / 2 + 1}, kFrameColor);
    } else {
      const bool lit = static_cast<int>(i) == it->highlighted;
      if (lit) painter.Fill(row, kSelectionColor);
      // Grayed text keeps its colour even when highlighted; otherwise a lit row's text is white.
      const COLORREF color = (item.flags & MF_GRAYED) ? kDisabledTextColor : (lit ? RGB(255, 255, 255) : kTextColor);
      const size_t tab = item.text.find(u'\t');
      ShownLabel& label = it->shown[i];
      // Fitted to the whole client width, the width the room formula in FitItemLabel measures
      // from.
      label = FitItemLabel(painter.dc(), item, painter.client().right);
      painter.Text(RECT{Scaled(16), y, Scaled(16) + label.room, y + height}, label.shown, DT_SINGLELINE | DT_VCENTER,
                   color);
      if (tab != std::u16string::npos) {
        // The shortcut is drawn right-aligned, 8 pixels short of the row's end.
        painter.Text(RECT{Scaled(16), y, row.right - Scaled(8), y + height}, std::u16string_view(item.text).substr(tab + 1),
                     DT_SINGLELINE | DT_VCENTER | DT_RIGHT, color);
      }
      if (item.flags & MF_CHECKED) {
        const int size = Scaled(6);
        painter.Fill(RECT{Scaled(5), y + (height - size) / 2, Scaled(5) + size, y + (height + size) / 2}, color);
      }
      if (item.flags & MF_POPUP) {
        painter.Text(RECT{Scaled(16), y, row.right - Scaled(6), y + height}, u">", DT_SINGLELINE | DT_VCENTER | DT_RIGHT,
                     color);
      }
    }
    y += height;
  }
  return 0;
}

void EnsurePopupClass() {
  WNDCLASSW existing{};
  // The class is registered once; later calls find it and return.
  if (GetClassInfoW(nullptr, kPopupClass, &existing)) return;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = PopupProc;
  windowClass.lpszClassName = kPopupClass;
  RegisterClassW(&windowClass);
}

// Opens a popup with its bottom-left (or top-left) corner at a point.
void Open(HMENU menu, int x, int y, bool bottomAligned, int index) {
  // Past kMaxDepth open levels a submenu does not open.
  if (g_tracking->open.size() >= static_cast<size_t>(kMaxDepth)) return;
  // The owner may change or destroy the menu while handling WM_INITMENUPOPUP, or end the tracking,
  // so the record is looked up only afterwards. The low word of lParam is the item's position in
  // its parent menu, 0 for the top one.
  SendMessageW(g_tracking->owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(static_cast<WORD>(index), 0));
  const MenuRecord* record = MenuOf(menu);
  if (record == nullptr || g_tracking->done) return;
  const HDC dc = GetDC(nullptr);
  SelectObject(dc, g_tracking->font);
  int width = Scaled(80), height = 2;
  for (const MenuItem& item : record->items) {
    SIZE size{};
    GetTextExtentPoint32W(dc, item.text.c_str(), static_cast<int>(item.text.size()), &size);
    // The width fits the longest whole text, label and shortcut together, plus 44 pixels of
    // padding, and is at least 80.
    width = std::max<int>(width, size.cx + Scaled(44));
    height += ItemHeight(item);
  }
  ReleaseDC(nullptr, dc);
  const DeviceProfile& screen = GetDeviceProfile();
  width = std::min(width, screen.width);
  height = std::min(height, screen.height);
  // Example: a bottom-aligned popup 100 high at y 300 has its top at 200; the clamps then keep the
  // whole popup on the screen.
  int top = bottomAligned ? y - height : y;
  top = std::clamp(top, 0, std::max(0, screen.height - height));
  const int left = std::clamp(x, 0, std::max(0, screen.width - width));
  // WS_EX_NOACTIVATE and the SW_SHOWNA below keep the owner active while the popup shows.
  const HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPopupClass, u"", WS_POPUP, left, top, width,
                                      height, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return;
  // A highlight of -1 means no item is lit yet.
  g_tracking->open.push_back(OpenPopup{menu, window, -1, {}});
  ShowWindow(window, SW_SHOWNA);
}

void CloseLast() {
  if (g_tracking->open.empty()) return;
  DestroyWindow(g_tracking->open.back().window);
  g_tracking->open.pop_back();
}

void Highlight(size_t level, int index) {
  OpenPopup& popup = g_tracking->open[level];
  if (popup.highlighted == index) return;
  popup.highlighted = index;
  // Only changes of highlight repaint.
  InvalidateRect(popup.window, nullptr, FALSE);
}

// Chooses (or opens) the highlighted item of the innermost popup.
void Activate(size_t level) {
  OpenPopup& popup = g_tracking->open[level];
  const MenuRecord* menu = MenuOf(popup.menu);
  // Nothing happens without a valid highlight, or for a grayed, disabled or separator item.
  if (menu == nullptr || popup.highlighted < 0 || static_cast<size_t>(popup.highlighted) >= menu->items.size()) return;
  const MenuItem& item = menu->items[static_cast<size_t>(popup.highlighted)];
  if (item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) return;
  if (item.flags & MF_POPUP) {
    while (g_tracking->open.size() > level + 1) CloseLast();
    RECT rect{};
    GetWindowRect(popup.window, &rect);
    int y = rect.top + 1;
    // y becomes the highlighted row's top: the popup's top, the frame pixel and the heights of the
    // rows above; the submenu opens there, 24 pixels in.
    for (int i = 0; i < popup.highlighted; ++i) y += ItemHeight(menu->items[static_cast<size_t>(i)]);
    Open(item.popup, rect.left + Scaled(24), y, false, popup.highlighted);
    // The submenu's first item is lit only when Open actually added it.
    if (g_tracking->open.size() > level + 1) Highlight(level + 1, 0);
    return;
  }
  // Choosing a command ends the tracking; TrackPopupMenuEx then closes every popup and delivers
  // the id.
  g_tracking->chosen = item.id;
  g_tracking->done = true;
}

// The popup level and item under a screen point, or false.
bool ItemAt(POINT point, size_t& level, int& index) {
  // Searched innermost first, since later popups lie on top of earlier ones.
  for (size_t i = g_tracking->open.size(); i-- > 0;) {
    RECT rect{};
    GetWindowRect(g_tracking->open[i].window, &rect);
    if (point.x < rect.left || point.x >= rect.right || point.y < rect.top || point.y >= rect.bottom) continue;
    const MenuRecord* menu = MenuOf(g_tracking->open[i].menu);
    int y = rect.top + 1;
    level = i;
    // A point on the frame, between no rows, gives index -1, which clears the highlight.
    index = -1;
    for (size_t item = 0; menu != nullptr && item < menu->items.size(); ++item) {
      const int height = ItemHeight(menu->items[item]);
      if (point.y >= y && point.y < y + height) index = static_cast<int>(item);
      y += height;
    }
    return true;
  }
  return false;
}

void OnKey(int key) {
  if (g_tracking->open.empty()) return;
  // Keys act only on the innermost popup.
  const size_t level = g_tracking->open.size() - 1;
  OpenPopup& popup = g_tracking->open[level];
  const MenuRecord* menu = MenuOf(popup.menu);
  if (menu == nullptr) {
    // The menu was destroyed while shown (the application built its menus
    // anew under it, for a file handed over): nothing of it can be chosen
    // any more, so the tracking ends.
    g_tracking->done = true;
    return;
  }
  const int count = static_cast<int>(menu->items.size());
  const auto selectable = [&](int i) { return !(menu->items[static_cast<size_t>(i)].flags & MF_SEPARATOR); };
  switch (key) {
    case VK_DOWN:
    case VK_UP: {
      if (count == 0) return;
      const int step = key == VK_DOWN ? 1 : -1;
      int next = popup.highlighted;
      for (int tries = 0; tries < count; ++tries) {
        // Example with 4 items: Up with nothing lit starts from 0, giving (0 - 1 + 4) % 4 = 3, the
        // last item; Down gives (-1 + 1 + 4) % 4 = 0. Separators are stepped over, at most count
        // tries.
        next = ((next < 0 && step < 0 ? 0 : next) + step + count) % count;
        if (selectable(next)) break;
      }
      Highlight(level, next);
      return;
    }
    case VK_RIGHT:
    case VK_RETURN:
      // Right only opens a submenu; Return also chooses a command.
      if (key == VK_RIGHT && (popup.highlighted < 0 || popup.highlighted >= count ||
                              !(menu->items[static_cast<size_t>(popup.highlighted)].flags & MF_POPUP))) {
        return;
      }
      Activate(level);
      return;
    case VK_LEFT:
    case VK_ESCAPE:
      // Left or Escape closes one level; at the top level it ends tracking with nothing chosen.
      if (level > 0) {
        CloseLast();
      } else {
        g_tracking->done = true;
      }
      return;
    case VK_TSOFT1:
    case VK_TSOFT2:
      // The soft key again dismisses the menu.
      g_tracking->done = true;
      return;
    default: return;
  }
}

}  // namespace

// True only while TrackPopupMenuEx runs.
bool IsMenuTracking() { return g_tracking != nullptr; }

HMENU CreatePopupMenu() {
  auto* menu = new MenuRecord();
  Menus().insert(menu);
  return reinterpret_cast<HMENU>(menu);
}

// Menu bars and popup menus are the same kind of record.
HMENU CreateMenu() { return CreatePopupMenu(); }

BOOL AppendMenuW(HMENU handle, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  MenuRecord* menu = MenuOf(handle);
  if (menu == nullptr) return FALSE;
  // A popup item must name a live menu; the parent then owns it, since destroying the parent
  // destroys it too.
  if ((flags & MF_POPUP) && MenuOf(reinterpret_cast<HMENU>(idOrPopup)) == nullptr) return FALSE;
  MenuItem item;
  // MF_BYPOSITION only steers lookups, so it is not stored with the item.
  item.flags = flags & ~MF_BYPOSITION;
  item.id = (flags & MF_POPUP) ? 0 : idOrPopup;
  item.popup = (flags & MF_POPUP) ? reinterpret_cast<HMENU>(idOrPopup) : nullptr;
  // Separators keep no text.
  if (!(flags & MF_SEPARATOR)) item.text = WideView(text);
  menu->items.push_back(std::move(item));
  RepaintOpenPopups();
  return TRUE;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* entry = Find(MenuOf(menu), item, flags);
  // 0xFFFFFFFF reports no such item; otherwise the item's previous grayed and disabled bits come
  // back.
  if (entry == nullptr) return 0xFFFFFFFF;
  const UINT previous = entry->flags & (MF_GRAYED | MF_DISABLED);
  // Only the grayed and disabled bits change, and open popups repaint only when they differ.
  entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  if (previous != (flags & (MF_GRAYED | MF_DISABLED))) RepaintOpenPopups();
  return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* entry = Find(MenuOf(menu), item, flags);
  if (entry == nullptr) return 0xFFFFFFFF;
  const DWORD previous = entry->flags & MF_CHECKED;
  entry->flags = (entry->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  if (previous != (flags & MF_CHECKED)) RepaintOpenPopups();
  return previous;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) { return Remove(menu, item, flags, true) ? TRUE : FALSE; }

int GetMenuItemCount(HMENU handle) {
  const MenuRecord* menu = MenuOf(handle);
  return menu == nullptr ? -1 : static_cast<int>(menu->items.size());
}

UINT GetMenuItemID(HMENU handle, int position) {
  const MenuRecord* menu = MenuOf(handle);
  if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return 0xFFFFFFFF;
  const MenuItem& item = menu->items[static_cast<size_t>(position)];
  return (item.flags & MF_POPUP) ? 0xFFFFFFFF : static_cast<UINT>(item.id);
}

HMENU GetSubMenu(HMENU handle, int position) {
  const MenuRecord* menu = MenuOf(handle);
  if (menu == nullptr || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return nullptr;
  return menu->items[static_cast<size_t>(position)].popup;
}

BOOL DestroyMenu(HMENU handle) {
  MenuRecord* menu = MenuOf(handle);
  if (menu == nullptr) return FALSE;
  // Taken out of the registry first, then each popup item's submenu is destroyed in turn, and the
  // record freed.
  Menus().erase(menu);
  for (const MenuItem& item : menu->items) {
    if (item.flags & MF_POPUP) DestroyMenu(item.popup);
  }
  delete menu;
  RepaintOpenPopups();
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return MenuOf(menu) != nullptr; }

namespace {

// Reads one level of a menu resource; false when it runs past the end.
bool ReadMenuLevel(const uint8_t*& at, const uint8_t* end, HMENU menu, int depth) {
  // Nesting deeper than kMaxDepth fails the whole load.
  if (depth > kMaxDepth) return false;
  for (;;) {
    const auto readWord = [&](uint16_t& word) {
      if (end - at < 2) return false;
      // Words are read little-endian; fewer than two bytes left fails the read.
      word = static_cast<uint16_t>(at[0] | (at[1] << 8));
      at += 2;
      return true;
    };
    uint16_t flags = 0, id = 0;
    if (!readWord(flags)) return false;
    // Popup entries have no id word.
    if (!(flags & MF_POPUP) && !readWord(id)) return false;
    std::u16string text;
    // The text runs to a zero word; data ending first just stops the text, and the next read then
    // fails.
    for (uint16_t c = 0; readWord(c) && c != 0;) text.push_back(static_cast<char16_t>(c));
    if (flags & MF_POPUP) {
      const HMENU popup = CreatePopupMenu();
      if (!ReadMenuLevel(at, end, popup, depth + 1)) {
        DestroyMenu(popup);
        return false;
      }
      AppendMenuW(menu, (flags & ~MF_END) | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text.c_str());
    } else {
      // An entry with neither text nor id becomes a separator.
      AppendMenuW(menu, (flags & ~MF_END) | (text.empty() && id == 0 ? MF_SEPARATOR : 0), id, text.c_str());
    }
    // MF_END marks the last entry of this level.
    if (flags & MF_END) return true;
  }
}

}  // namespace

HMENU LoadMenuW(HINSTANCE module, LPCWSTR name) {
  const HRSRC resource = FindResourceW(module, name, RT_MENU);
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
  const DWORD size = SizeofResource(module, resource);
  if (data == nullptr || size < 4) return nullptr;
  // The first 4 bytes are skipped; a resource of exactly 4 bytes gives an empty menu.
  const uint8_t* at = data + 4;
  const HMENU menu = CreateMenu();
  if (size > 4 && !ReadMenuLevel(at, data + size, menu, 0)) {
    DestroyMenu(menu);
    return nullptr;
  }
  return menu;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void*) {
  // One tracking at a time: a call made while a menu is tracked fails.
  if (MenuOf(menu) == nullptr || g_tracking != nullptr) return FALSE;
  EnsurePopupClass();
  Tracking tracking;
  tracking.owner = owner;
  LOGFONTW font{};
  font.lfHeight = -Scaled(12);
  font.lfWeight = FW_NORMAL;
  std::copy_n(u"Tahoma", 7, font.lfFaceName);
  tracking.font = CreateFontIndirectW(&font);
  // g_tracking points at this stack object until the cleanup after the loop resets it.
  g_tracking = &tracking;
  SendMessageW(owner, WM_ENTERMENULOOP, FALSE, 0);
  Open(menu, x, y, (flags & TPM_BOTTOMALIGN) != 0, 0);
  // When the top popup could not open, the loop is skipped but the owner still gets
  // WM_EXITMENULOOP.
  if (tracking.open.empty()) tracking.done = true;
  MSG message{};
  bool penDown = false;
  while (!tracking.done) {
    if (!GetMessageW(&message, nullptr, 0, 0)) {
      // WM_QUIT is posted again, so the caller's own loop sees it too.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    // The menu takes all input while it is open.
    switch (message.message) {
      case WM_KEYDOWN:
        OnKey(static_cast<int>(message.wParam));
        continue;
      case WM_KEYUP:
      case WM_CHAR:
        continue;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        size_t level = 0;
        int index = -1;
        const bool inside = ItemAt(message.pt, level, index);
        // penDown records a pen-down taken during this tracking, so a lift whose pen-down came
        // before the menu opened chooses nothing.
        if (message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONDBLCLK) penDown = true;
        if (!inside) {
          // A tap outside every popup dismisses the menu.
          if (message.message == WM_LBUTTONDOWN) tracking.done = true;
          continue;
        }
        while (tracking.open.size() > level + 1 && message.message != WM_MOUSEMOVE) CloseLast();
        Highlight(level, index);
        if (message.message == WM_LBUTTONUP && penDown) Activate(level);
        if (message.message == WM_LBUTTONUP) penDown = false;
        continue;
      }
      default:
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
  }
  while (!tracking.open.empty()) CloseLast();
  g_tracking = nullptr;
  DeleteObject(tracking.font);
  SendMessageW(owner, WM_EXITMENULOOP, FALSE, 0);
  // With TPM_RETURNCMD the chosen id is returned, 0 when none, and no WM_COMMAND is sent.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(tracking.chosen);
  // Otherwise a choice reaches the owner as WM_COMMAND, only if the owner still exists.
  if (tracking.chosen != 0 && IsWindow(owner)) {
    SendMessageW(owner, WM_COMMAND, MAKELONG(static_cast<WORD>(tracking.chosen), 0), 0);
  }
  return TRUE;
}

// The item count of the menu an open popup window shows; 0 when no menu is tracked, the window is
// not an open popup, or its menu was destroyed.
int OpenPopupItemCount(HWND popup) {
  if (g_tracking == nullptr) return 0;
  for (const OpenPopup& open : g_tracking->open) {
    const MenuRecord* menu = MenuOf(open.menu);
    if (open.window == popup && menu != nullptr) return static_cast<int>(menu->items.size());
  }
  return 0;
}

// An item's label as the last paint drew it; empty before the first paint, when the index is out
// of range, or when no menu is tracked.
ShownLabel ShownPopupItemLabel(HWND popup, int index) {
  if (g_tracking == nullptr || index < 0) return {};
  for (const OpenPopup& open : g_tracking->open) {
    if (open.window == popup && static_cast<size_t>(index) < open.shown.size()) {
      return open.shown[static_cast<size_t>(index)];
    }
  }
  return {};
}

}  // namespace platform
