// A window's words (procedure, styles, identifier, user data, class bytes)
// and its text.
#include "platform/WideText.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace {

// Reported by both word accessors when the index is neither a named word nor an in-range extra
// word.
constexpr DWORD kErrorInvalidIndex = 1413;

}  // namespace

// A named index reads the matching record field. Any other index addresses the class's extra words
// in steps of 4. An unknown handle returns 0 and sets ERROR_INVALID_WINDOW_HANDLE, so a stored 0
// and a failure differ only in the last error.
LONG_PTR GetWindowLongW(HWND window, int index) {
  const WindowRecord* record = Local(window);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(record->procedure);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(record->instance);
    // Creation sets either the parent (for a child) or the owner (otherwise), so this gives
    // whichever one exists.
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(record->parent != nullptr ? record->parent : record->owner);
    case GWL_ID: return record->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(record->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(record->exStyle);
    case GWL_USERDATA: return record->userData;
    default: break;
  }
  // The index is a byte offset in steps of 4, but each slot holds a full LONG_PTR. With cbWndExtra
  // 10 there are (10+3)/4 = 3 words, so indexes 0, 4 and 8 work, while 12, 6 or -4 fail.
  if (index >= 0 && index % 4 == 0 && static_cast<size_t>(index / 4) < record->extraWords.size()) {
    return record->extraWords[static_cast<size_t>(index / 4)];
  }
  SetLastError(kErrorInvalidIndex);
  return 0;
}

// Returns the previous value. GWL_HINSTANCE and GWL_HWNDPARENT are not in this switch, so they
// reach the extra-word check instead of being set.
LONG_PTR SetWindowLongW(HWND window, int index, LONG_PTR value) {
  WindowRecord* record = Local(window);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(record->procedure);
      // The new procedure handles the next message sent or dispatched. The returned old one can be
      // passed to CallWindowProcW to chain to it.
      record->procedure = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWL_ID:
      old = record->id;
      record->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(record->style);
      // The style is stored with no message or repaint. Because Insets reads WS_BORDER and the
      // scroll bits, the client size changes at once without a WM_SIZE.
      record->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(record->exStyle);
      record->exStyle = static_cast<DWORD>(value);
      return old;
    case GWL_USERDATA:
      old = record->userData;
      record->userData = value;
      return old;
    default: break;
  }
  if (index >= 0 && index % 4 == 0 && static_cast<size_t>(index / 4) < record->extraWords.size()) {
    old = record->extraWords[static_cast<size_t>(index / 4)];
    record->extraWords[static_cast<size_t>(index / 4)] = value;
    return old;
  }
  SetLastError(kErrorInvalidIndex);
  return 0;
}

// The window procedure decides how the text is stored. A null text is sent as an empty string, and
// the result is TRUE only if the procedure returns nonzero.
BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (Local(window) == nullptr) return FALSE;
  const LPCWSTR safe = text == nullptr ? u"" : text;
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(safe)) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  // The buffer is terminated before the handle check, so an unknown window leaves the caller an
  // empty string. The capacity goes to WM_GETTEXT as wParam.
  buffer[0] = 0;
  if (Local(window) == nullptr) return 0;
  return static_cast<int>(
      SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) {
  if (Local(window) == nullptr) return 0;
  // The length is whatever the procedure answers to WM_GETTEXTLENGTH, not a count taken from the
  // record.
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

int GetClassNameW(HWND window, LPWSTR buffer, int capacity) {
  const WindowRecord* record = Local(window);
  if (record == nullptr || buffer == nullptr || capacity <= 0) return 0;
  // The name comes from the record, not through a message, and is cut to fit capacity by WideCopy.
  return static_cast<int>(WideCopy(buffer, static_cast<size_t>(capacity), record->className));
}

}  // namespace platform
