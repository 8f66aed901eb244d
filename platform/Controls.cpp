/*
 * Registers the window classes of the built-in controls and implements what they share: a painter
 * wrapping BeginPaint and EndPaint with the control's font and a transparent background, label
 * shortening by measured width, WM_COMMAND notifications to the parent, and the window scroll bars
 * kept in each window's record. SetScrollInfo normalizes range, page and position before storing
 * them, so GetScrollInfo reads back a consistent state, and it updates the frame when a bar
 * appears or disappears.
 */
#include "platform/Controls.h"

#include <algorithm>

#include "platform/ControlSupport.h"
#include "platform/WindowSystem.h"

namespace platform {

LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);

void RegisterControlClasses() {
  struct Entry {
    LPCWSTR name;
    WNDPROC procedure;
    UINT style;
  };
  static const Entry entries[] = {
      {WC_STATIC, StaticProc, 0},        {WC_BUTTON, ButtonProc, CS_DBLCLKS},   {WC_EDIT, EditProc, CS_DBLCLKS},
      {TRACKBAR_CLASS, TrackBarProc, 0}, {WC_TREEVIEW, TreeViewProc, CS_DBLCLKS}, {WC_LISTVIEW, ListViewProc, CS_DBLCLKS},
  };
  for (const Entry& entry : entries) {
    WNDCLASSW existing{};
    // A class already registered is left alone, so repeated calls, such as each
    // InitCommonControlsEx, register nothing twice.
    if (GetClassInfoW(nullptr, entry.name, &existing)) continue;
    WNDCLASSW windowClass{};
    windowClass.style = entry.style;
    windowClass.lpfnWndProc = entry.procedure;
    windowClass.lpszClassName = entry.name;
    RegisterClassW(&windowClass);
  }
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
  RegisterControlClasses();
  return TRUE;
}

ControlPainter::ControlPainter(HWND window, HFONT font) : window_(window), dc_(BeginPaint(window, &paint_)) {
  GetClientRect(window, &client_);
  // Without a font the DC keeps the one BeginPaint gave it.
  if (font != nullptr) SelectObject(dc_, font);
  SetBkMode(dc_, TRANSPARENT);
}

// Closes the paint begun in the constructor; copying is deleted so this runs once per BeginPaint.
ControlPainter::~ControlPainter() { EndPaint(window_, &paint_); }

void ControlPainter::Fill(const RECT& rect, COLORREF color) {
  const HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc_, &rect, brush);
  DeleteObject(brush);
}

void ControlPainter::Frame(const RECT& rect, COLORREF color) {
  const HBRUSH brush = CreateSolidBrush(color);
  FrameRect(dc_, &rect, brush);
  DeleteObject(brush);
}

void ControlPainter::Text(const RECT& rect, std::u16string_view text, UINT format, COLORREF color) {
  SetTextColor(dc_, color);
  // DrawTextW takes a writable rectangle, so a copy is passed.
  RECT area = rect;
  DrawTextW(dc_, text.data(), static_cast<int>(text.size()), &area, format);
}

// The label as it fits: whole, or shortened with an ellipsis; never a
// letter cut in half.
std::u16string FitLabel(HDC dc, std::u16string_view text, int width) {
  const auto widthOf = [&](std::u16string_view piece) {
    SIZE size{};
    GetTextExtentPoint32W(dc, piece.data(), static_cast<int>(piece.size()), &size);
    return static_cast<int>(size.cx);
  };
  if (widthOf(text) <= width) return std::u16string(text);
  size_t keep = text.size();
  // Each step drops one more UTF-16 unit from the end, trims trailing spaces and measures the rest
  // plus an ellipsis; e.g. for "Chapter 12" too wide, "Chapter 1…" is tried, then "Chapter…" once
  // the space is trimmed.
  while (keep > 0) {
    --keep;
    // Not between the two halves of a surrogate pair.
    if (keep > 0 && text[keep] >= 0xDC00 && text[keep] <= 0xDFFF) continue;
    std::u16string shortened(text.substr(0, keep));
    while (!shortened.empty() && shortened.back() == u' ') shortened.pop_back();
    shortened += u'\u2026';
    if (widthOf(shortened) <= width) return shortened;
  }
  // Reached when even the ellipsis alone is too wide; it is returned anyway.
  return std::u16string(u"\u2026");
}

void NotifyParent(HWND control, UINT code) {
  const HWND parent = GetParent(control);
  if (parent == nullptr) return;
  // The low word holds the control's ID and the high word the notification code; lParam carries
  // the control's handle.
  SendMessageW(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(control)), static_cast<WORD>(code)),
               reinterpret_cast<LPARAM>(control));
}

// ---- window scroll bars ------------------------------------------------------------

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw) {
  WindowRecord* record = LookupWindow(window);
  if (record == nullptr || info == nullptr || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  ScrollBarState& state = record->bars[bar];
  if (info->fMask & SIF_RANGE) {
    state.minimum = info->nMin;
    // A maximum below the minimum is raised to it, so the range always spans at least one unit.
    state.maximum = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) state.page = static_cast<int>(std::min<UINT>(info->nPage, 0x7FFFFFFF));
  if (info->fMask & SIF_POS) state.position = info->nPos;
  // Example: range 0..99 with page 30 gives range 100; the page stays 30 and the position is
  // clamped to 0..70, the last place a full page still fits.
  const int range = state.maximum - state.minimum + 1;
  state.page = std::clamp(state.page, 0, range);
  state.position = std::clamp(state.position, state.minimum, std::max(state.minimum, state.maximum - std::max(state.page - 1, 0)));
  // A bar shows only while there is something to scroll, unless the caller
  // asks to keep it (SIF_DISABLENOSCROLL): it then stays, with nothing to
  // scroll, and the window keeps its width.
  const bool wasVisible = state.visible;
  const DWORD styleBit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  const bool scrollable = state.maximum > state.minimum && state.page < range;
  state.visible = (record->style & styleBit) && (scrollable || (info->fMask & SIF_DISABLENOSCROLL) != 0);
  // Only a change of visibility alters the non-client area.
  if (wasVisible != state.visible) UpdateNonClientArea(window);
  if (redraw) InvalidateScreenRect(WindowRectOnScreen(window));
  return state.position;
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info) {
  const WindowRecord* record = LookupWindow(window);
  if (record == nullptr || info == nullptr || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  const ScrollBarState& state = record->bars[bar];
  if (info->fMask & SIF_RANGE) {
    info->nMin = state.minimum;
    info->nMax = state.maximum;
  }
  if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(state.page);
  if (info->fMask & SIF_POS) info->nPos = state.position;
  // Read back as stored; SetScrollInfo never changes it.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = state.trackPosition;
  return TRUE;
}

}  // namespace platform
