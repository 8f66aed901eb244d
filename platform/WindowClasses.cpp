// Window classes: registration and lookup by name.
#include <algorithm>

#include "platform/WideText.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace window_system {

// Linear search, case-insensitive, so "Button" and "BUTTON" name one class. The pointer refers
// into S().classes.
ClassRecord* FindClass(std::u16string_view name) {
  for (auto& record : S().classes) {
    if (WideEqualsNoCase(record.name, name)) return &record;
  }
  return nullptr;
}

}  // namespace window_system

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  // Null or empty names, a missing procedure, negative extra sizes and cbWndExtra over 1024 are
  // rejected. A name already registered, in any letter case, fails with
  // ERROR_CLASS_ALREADY_EXISTS.
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr ||
      windowClass->cbWndExtra < 0 || windowClass->cbClsExtra < 0 || windowClass->cbWndExtra > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string_view name = WideView(windowClass->lpszClassName);
  if (name.empty() || FindClass(name) != nullptr) {
    SetLastError(name.empty() ? ERROR_INVALID_PARAMETER : ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassRecord record;
  record.info = *windowClass;
  record.name = name;
  record.atom = S().nextAtom++;
  // The name lives in record.name. Both string pointers are cleared so the stored class keeps
  // nothing that points at the caller's strings.
  record.info.lpszClassName = nullptr;
  record.info.lpszMenuName = nullptr;
  S().classes.push_back(std::move(record));
  return S().classes.back().atom;
}

// Refuses while any window record still carries the class name, and the instance is ignored. The
// return is TRUE only if a class was actually erased.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  const std::u16string_view name = WideView(className);
  for (const auto& [key, window] : S().windows) {
    if (WideEqualsNoCase(window->className, name)) return FALSE;  // still in use
  }
  return std::erase_if(S().classes, [&](const ClassRecord& record) { return WideEqualsNoCase(record.name, name); }) > 0;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, WNDCLASSW* windowClass) {
  const ClassRecord* record = FindClass(WideView(className));
  if (record == nullptr || windowClass == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  *windowClass = record->info;
  // The stored copy has a null name pointer, so the caller's own pointer is filled in. The menu
  // name stays null.
  windowClass->lpszClassName = className;
  return TRUE;
}

}  // namespace platform
