/*
 * Turns a soft-key description into a menu bar. ChooseMenuBarId picks the bar template and
 * MakeMenuBar creates the bar. UpdateSoftKeys then labels both buttons and fills each key's popup
 * through BuildLevel. Every popup handle is registered with the window so its items' states can be
 * asked for later, and the registry is cleared on each update.
 */
#include "shell/SoftKeyBar.h"

#include "platform/HandheldShell.h"
#include "platform/Menu.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/ShellHostWindow.h"
#include "shell/Localization.h"
#include "shell/WString.h"

namespace shell {

namespace {

// Popups nest only a few levels; a description that loops or runs deeper
// is cut off here.
constexpr int kMaxPopupDepth = 8;
// Caps the items on one level, so a next list that loops back ends in failure instead of running
// forever.
constexpr int kMaxPopupItems = 256;

bool BuildLevel(platform::HMENU menu, const runtime::MenuItemDesc* first, ShellHostWindow* wrapper, int depth) {
  if (depth > kMaxPopupDepth) return false;
  // The menu may be a reused soft-key popup, so its old items are removed first, from position 0
  // until none are left.
  while (platform::GetMenuItemCount(menu) > 0) {
    if (!platform::DeleteMenu(menu, 0, platform::MF_BYPOSITION)) return false;
  }
  const bool smartphone = GetPlatformType() == kPlatformSmartphone;
  bool ok = true;
  int count = 0;
  for (const runtime::MenuItemDesc* item = first; item != nullptr; item = item->next) {
    if (++count > kMaxPopupItems) return false;
    WString label;
    label.AssignCString(item->text);
    // On Smartphone, a labelled item with a shortcut gets a tab and the shortcut character after
    // its text.
    if (smartphone && !label.IsEmpty() && item->shortcut != 0) {
      const char16_t tail[2] = {u'\t', item->shortcut};
      label.Append(tail, 2);
    }
    if (item->submenu != nullptr) {
      const platform::HMENU popup = platform::CreatePopupMenu();
      if (popup == nullptr) return false;
      // Registered before its items are built, so a popup whose build fails still maps to its id.
      if (wrapper != nullptr) wrapper->Popups().Register(popup, item->id);
      // A failed sublevel makes the result false, but the remaining items are still added.
      ok = BuildLevel(popup, item->submenu, wrapper, depth + 1) && ok;
      if (!platform::AppendMenuW(menu, platform::MF_POPUP, reinterpret_cast<platform::UINT_PTR>(popup),
                                 label.Chars())) {
        // A popup that is not attached to the menu would not be freed with it, so it is destroyed
        // here.
        platform::DestroyMenu(popup);
        return false;
      }
      continue;
    }
    platform::UINT flags = platform::MF_STRING;
    if (item->grayed) flags |= platform::MF_GRAYED;
    if (label.IsEmpty()) flags |= platform::MF_SEPARATOR;
    if (item->checked) flags |= platform::MF_CHECKED;
    ok = platform::AppendMenuW(menu, flags, item->id, label.Chars()) && ok;
  }
  return ok;
}

}  // namespace

bool HasLabel(const runtime::MenuItemDesc* item) {
  return item != nullptr && item->text != nullptr && item->text[0] != 0;
}

uint32_t ChooseMenuBarId(const runtime::MenuItemDesc* softKeys, bool none) {
  // For example, a labelled left key with a submenu and a labelled right key without one give 108;
  // a right key missing altogether counts as unlabelled.
  if (none || softKeys == nullptr) return 102;
  const runtime::MenuItemDesc* left = softKeys;
  const runtime::MenuItemDesc* right = left->next;
  const bool leftLabel = HasLabel(left);
  const bool rightLabel = HasLabel(right);
  const bool leftPopup = left->submenu != nullptr;
  const bool rightPopup = right != nullptr && right->submenu != nullptr;
  if (leftLabel && rightLabel) {
    if (leftPopup && rightPopup) return 109;
    if (leftPopup) return 108;
    if (rightPopup) return 107;
    return 106;
  }
  if (leftLabel) return leftPopup ? 104 : 103;
  if (rightLabel) return 105;
  return 102;
}

platform::HWND MakeMenuBar(platform::HINSTANCE instance, platform::HWND parent, uint32_t templateId,
                           platform::DWORD flags) {
  platform::MenuBarInfo info{};
  info.cbSize = platform::kDeviceMenuBarInfoSize;
  info.hwndParent = parent;
  info.dwFlags = flags;
  info.nToolBarId = templateId;
  info.hInstRes = instance;
  if (!platform::CreateSoftKeyBar(&info)) return nullptr;
  return info.hwndMB;
}

bool SetSoftKey(platform::HWND bar, const char16_t* text, uint32_t id, int index) {
  if (text == nullptr && id == 0) return true;
  platform::TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  // By index, so `index` is the button's position on the bar (0 for the left key, 1 for the
  // right), not its command id.
  info.dwMask = platform::TBIF_BYINDEX | platform::TBIF_TEXT | platform::TBIF_COMMAND;
  info.idCommand = static_cast<int>(id);
  info.pszText = const_cast<char16_t*>(text != nullptr ? text : u"");
  return platform::SendMessageW(bar, platform::TB_SETBUTTONINFOW, static_cast<platform::WPARAM>(index),
                                reinterpret_cast<platform::LPARAM>(&info)) != 0;
}

platform::HMENU GetSoftKeyMenu(platform::HWND bar, int index) {
  platform::TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = platform::TBIF_BYINDEX | platform::TBIF_LPARAM;
  if (platform::SendMessageW(bar, platform::TB_GETBUTTONINFOW, static_cast<platform::WPARAM>(index),
                             reinterpret_cast<platform::LPARAM>(&info)) == -1) {
    return nullptr;
  }
  // The button's lParam carries its popup handle, and IsMenu turns a button without a live menu
  // into null.
  const auto menu = reinterpret_cast<platform::HMENU>(info.lParam);
  return platform::IsMenu(menu) ? menu : nullptr;
}

bool BuildPopupMenu(platform::HMENU menu, const runtime::MenuItemDesc* first, ShellHostWindow* wrapper) {
  return menu != nullptr && BuildLevel(menu, first, wrapper, 0);
}

bool UpdateSoftKeys(platform::HWND bar, const runtime::MenuItemDesc* softKeys, ShellHostWindow* wrapper) {
  if (bar == nullptr || softKeys == nullptr) return false;
  // Only the first two items are keys; anything after the right key is ignored.
  const runtime::MenuItemDesc* keys[2] = {softKeys, softKeys->next};
  bool ok = true;
  for (int index = 0; index < 2; ++index) {
    if (keys[index] != nullptr) ok = SetSoftKey(bar, keys[index]->text, keys[index]->id, index) && ok;
  }
  // Cleared before rebuilding, so handles from an earlier bar no longer map to ids.
  if (wrapper != nullptr) wrapper->Popups().Clear();
  for (int index = 0; index < 2; ++index) {
    if (keys[index] == nullptr || keys[index]->submenu == nullptr) continue;
    const platform::HMENU menu = GetSoftKeyMenu(bar, index);
    if (menu == nullptr) {
      ok = false;
      continue;
    }
    // The key's own menu is registered under the key's id, and its submenus under theirs.
    if (wrapper != nullptr) wrapper->Popups().Register(menu, keys[index]->id);
    ok = BuildPopupMenu(menu, keys[index]->submenu, wrapper) && ok;
  }
  return ok;
}

}  // namespace shell
