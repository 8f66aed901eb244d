// Calling a window procedure, and what a window does with a message its
// procedure leaves to the default.
#include "platform/Gdi.h"
#include "platform/Resources.h"
#include "platform/WideText.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

// A null procedure yields 0 without any call; otherwise the result is exactly what the procedure
// returns.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (procedure == nullptr) return 0;
  return procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Local gives null for windows of other processes and unknown handles, so every message to those
  // gets 0 here.
  WindowRecord* record = Local(window);
  if (record == nullptr) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SETTEXT:
      // lParam is read as a wide, null-terminated string that replaces the stored title.
      record->text = WideView(reinterpret_cast<LPCWSTR>(lParam));
      // The task bar shows only the active window's title, so other windows' title changes leave
      // it alone.
      if (window == S().active) RefreshTaskBar();
      return TRUE;
    case WM_GETTEXT: {
      // A zero buffer length or a null buffer copies nothing and reports 0 characters.
      if (wParam == 0 || lParam == 0) return 0;
      return static_cast<LRESULT>(WideCopy(reinterpret_cast<WCHAR*>(lParam), wParam, record->text));
    }
    case WM_GETTEXTLENGTH:
      // The count is in UTF-16 code units of the stored text, without a terminator.
      return static_cast<LRESULT>(record->text.size());
    case WM_PAINT: {
      // Painting nothing still erases the background.
      PAINTSTRUCT paint{};
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      // With no class brush, 0 tells the caller nothing was erased.
      if (record->background == nullptr) return 0;
      RECT client{};
      GetClientRect(window, &client);
      // For this message wParam carries the device context to fill.
      FillRect(reinterpret_cast<HDC>(wParam), &client, record->background);
      return 1;
    }
    case WM_ACTIVATE:
      // Activation moves the focus to the window only when the focus is not already on it or one
      // of its descendants, so a control that had the focus keeps it.
      if (LOWORD(wParam) != WA_INACTIVE && (S().focus == nullptr || !InSubtree(window, S().focus))) {
        SetFocus(window);
      }
      return 0;
    case WM_SETCURSOR:
      if (record->cursor != nullptr) SetCursor(record->cursor);
      // TRUE is returned whether or not a cursor was set.
      return TRUE;
    case WM_HELP:
      // Help climbs the parent chain until some procedure handles it or a window without a parent
      // answers 0.
      if (record->parent != nullptr) return SendMessageW(record->parent, WM_HELP, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

}  // namespace platform
