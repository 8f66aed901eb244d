// Edit fields: single line (optionally a password), and multi-line with
// word wrap, or without it when they scroll sideways (ES_AUTOHSCROLL);
// selection, caret, and focus notifications to the parent.
#include <algorithm>
#include <limits>
#include <vector>

#include "platform/ControlSupport.h"
#include "platform/Dialog.h"
#include "platform/WideText.h"

namespace platform {
namespace {

// The character cap that Replace and WM_SETTEXT enforce; EM_LIMITTEXT with 0 restores it.
constexpr size_t kDefaultLimit = 30000;

// Per-window state held in g_edits. Anchor and caret are UTF-16 indices into `text` and may be in
// either order; the selection is [min, max). The handlers clamp both indices to text.size().
struct EditState {
  HFONT font = nullptr;
  std::u16string text;
  size_t anchor = 0;  // selection start
  size_t caret = 0;   // selection end
  int scrollX = 0;    // single line: pixels scrolled off the left
  size_t topLine = 0;  // multi-line: first line shown
  size_t limit = kDefaultLimit;
};

// Dropped on WM_DESTROY.
ControlStates<EditState> g_edits;

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }
bool Multiline(HWND window) { return (StyleOf(window) & ES_MULTILINE) != 0; }
// A multi-line field that scrolls sideways breaks lines only where the
// text does.
bool Wraps(HWND window) { return Multiline(window) && (StyleOf(window) & ES_AUTOHSCROLL) == 0; }

// One displayed row: `start` indexes the text. `length` excludes the line break, and for a wrapped
// row it also excludes the blanks skipped after the cut.
struct Line {
  size_t start;
  size_t length;
};

// Measures with the field's font.
class Measure {
 public:
  // Holds the window's DC until destruction; copying is deleted so the DC is released once. The
  // line height is at least 1, so ScrollToCaret and PositionAt can divide by it.
  Measure(HWND window, HFONT font) : window_(window), dc_(GetDC(window)) {
    if (font != nullptr) SelectObject(dc_, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    lineHeight_ = std::max<int>(1, metrics.tmHeight);
  }
  ~Measure() { ReleaseDC(window_, dc_); }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  int Width(std::u16string_view text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
  }
  int lineHeight() const { return lineHeight_; }

 private:
  HWND window_;
  HDC dc_;
  int lineHeight_ = 1;
};

// A password field shows one '*' per character, so indices into the shown string match indices
// into `text`.
std::u16string Shown(HWND window, const EditState& state) {
  if (StyleOf(window) & ES_PASSWORD) return std::u16string(state.text.size(), u'*');
  return state.text;
}

int Margin() { return Scaled(3); }

// Lines of a multi-line field: at line breaks, and wrapped at blanks (a word
// wider than the field is broken where it must) unless the field scrolls
// sideways. Each character is measured once, so a long text costs time in
// proportion to its length.
std::vector<Line> Layout(HWND window, const std::u16string& text, int width, const Measure& measure) {
  // Without wrapping, the width is unbounded, so rows break only at '\n'.
  if (!Wraps(window)) width = std::numeric_limits<int>::max();
  std::vector<Line> lines;
  // prefix[k] is the summed width of the row's first k characters; span(a, b) is the width of [a,
  // b).
  std::vector<int64_t> prefix;  // width of the line's first k characters
  size_t start = 0;
  while (true) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    // For "\r\n", the '\r' stays out of the row.
    const size_t lineEnd = end > start && text[end - 1] == u'\r' ? end - 1 : end;
    prefix.assign(lineEnd - start + 1, 0);
    for (size_t k = start; k < lineEnd; ++k) {
      prefix[k - start + 1] = prefix[k - start] + measure.Width(std::u16string_view(text).substr(k, 1));
    }
    const auto span = [&](size_t from, size_t to) { return prefix[to - start] - prefix[from - start]; };
    size_t at = start;
    // Worked example with 10 px characters, width 100 and "hello world foo". The fit reaches 10
    // because span(0, 11) = 110. The last blank at or before 10 is 5, so the row is "hello" and
    // `at` skips to 6. Then span(6, 15) = 90 fits, giving "world foo".
    while (span(at, lineEnd) > width && lineEnd - at > 1) {
      size_t fit = at + 1;  // at least one character per line
      while (fit < lineEnd && span(at, fit + 1) <= width) ++fit;
      size_t cut = fit;
      const size_t blank = text.rfind(u' ', fit);
      // With no blank after `at`, a long word is cut at `fit`.
      if (blank != std::u16string::npos && blank > at) cut = blank;
      lines.push_back(Line{at, cut - at});
      at = cut;
      while (at < lineEnd && text[at] == u' ') ++at;
    }
    // Each pass pushes a row, even an empty one, so Layout always returns at least one line. The
    // `lines.size() - 1` and `lines[line]` uses rely on this.
    lines.push_back(Line{at, lineEnd - at});
    if (end == text.size()) break;
    // A trailing '\n' yields a final empty row where the caret can sit.
    start = end + 1;
  }
  return lines;
}

// Returns the last row whose start is at or before `position`, so a position at a wrap cut belongs
// to the following row.
size_t LineOf(const std::vector<Line>& lines, size_t position) {
  for (size_t i = lines.size(); i-- > 0;) {
    if (position >= lines[i].start) return i;
  }
  return 0;
}

// Only Replace calls this, so WM_SETTEXT sends no EN_CHANGE.
void Changed(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  NotifyParent(window, EN_CHANGE);
}

// Where a line `lineWidth` pixels wide starts in a field `clientWidth`
// pixels wide: placed by the field's alignment while it fits, otherwise
// scrolled sideways; a wrapping field's lines start at its margin.
int LineX(HWND window, const EditState& state, int lineWidth, int clientWidth) {
  // With a 200 px client, margin 3 and a 100 px line, ES_CENTER gives 50 and ES_RIGHT gives 97.
  // Too wide a line falls back to the scrolled position.
  if (Wraps(window)) return Margin();
  const DWORD style = StyleOf(window);
  if (lineWidth < clientWidth - 2 * Margin()) {
    if (style & ES_CENTER) return (clientWidth - lineWidth) / 2;
    if (style & ES_RIGHT) return clientWidth - Margin() - lineWidth;
  }
  return Margin() - state.scrollX;
}

// Moves topLine just enough to show the caret's row: with 5 visible rows, topLine 0 and the caret
// on row 7, topLine becomes 3. It then keeps the caret's x within [scrollX, scrollX + width], and
// it always repaints.
void ScrollToCaret(HWND window) {
  EditState& state = g_edits.Get(window);
  RECT client{};
  GetClientRect(window, &client);
  const Measure measure(window, state.font);
  const int width = std::max(1, static_cast<int>(client.right) - 2 * Margin());
  if (Multiline(window)) {
    const auto lines = Layout(window, state.text, width, measure);
    const size_t line = LineOf(lines, state.caret);
    const size_t visible = std::max<size_t>(1, static_cast<size_t>(client.bottom / measure.lineHeight()));
    if (line < state.topLine) state.topLine = line;
    if (line >= state.topLine + visible) state.topLine = line - visible + 1;
    if (!Wraps(window)) {
      // Measured from the row's start in the real text, since Shown only changes password fields.
      const int caretX = measure.Width(std::u16string_view(state.text).substr(lines[line].start, state.caret - lines[line].start));
      if (caretX - state.scrollX > width) state.scrollX = caretX - width;
      if (caretX < state.scrollX) state.scrollX = caretX;
    }
  } else {
    const std::u16string shown = Shown(window, state);
    const int caretX = measure.Width(std::u16string_view(shown).substr(0, state.caret));
    if (caretX - state.scrollX > width) state.scrollX = caretX - width;
    if (caretX < state.scrollX) state.scrollX = caretX;
  }
  InvalidateRect(window, nullptr, TRUE);
}

// Replaces the selection with `insert`, trimmed to the room the limit leaves. With limit 10, 9
// characters and no selection, room is 1, so "ab" inserts "a". The caret collapses after the
// insertion before scrolling and notifying.
void Replace(HWND window, std::u16string_view insert) {
  EditState& state = g_edits.Get(window);
  const size_t from = std::min(state.anchor, state.caret);
  const size_t to = std::max(state.anchor, state.caret);
  const size_t room = state.limit - std::min(state.limit, state.text.size() - (to - from));
  insert = insert.substr(0, std::min(insert.size(), room));
  state.text.replace(from, to - from, insert);
  state.anchor = state.caret = from + insert.size();
  ScrollToCaret(window);
  Changed(window);
}

void OnChar(HWND window, WCHAR character) {
  EditState& state = g_edits.Get(window);
  if (StyleOf(window) & ES_READONLY) return;
  // With no selection, the anchor moves one left so Replace deletes the character before the
  // caret. This removes one UTF-16 unit.
  if (character == VK_BACK) {
    if (state.anchor == state.caret && state.caret > 0) state.anchor = state.caret - 1;
    Replace(window, u"");
    return;
  }
  // Enter inserts "\r\n" in a multi-line field; a single-line field drops it.
  if (character == VK_RETURN) {
    if (Multiline(window)) Replace(window, u"\r\n");
    return;
  }
  // Other control characters are dropped, and ES_NUMBER admits only the digits 0 to 9.
  if (character < 0x20) return;
  if ((StyleOf(window) & ES_NUMBER) && (character < u'0' || character > u'9')) return;
  Replace(window, std::u16string_view(&character, 1));
}

// Navigation keys move the caret and collapse the selection onto it; unhandled keys leave the
// state untouched.
void OnKey(HWND window, int key) {
  EditState& state = g_edits.Get(window);
  const size_t size = state.text.size();
  switch (key) {
    case VK_LEFT: state.caret = state.caret > 0 ? state.caret - 1 : 0; break;
    case VK_RIGHT: state.caret = std::min(size, state.caret + 1); break;
    case VK_HOME: state.caret = 0; break;
    case VK_END: state.caret = size; break;
    case VK_DELETE:
      if (StyleOf(window) & ES_READONLY) return;
      // Deletes forward the same way Backspace deletes back, and returns because Replace already
      // scrolls.
      if (state.anchor == state.caret && state.caret < size) state.anchor = state.caret + 1;
      Replace(window, u"");
      return;
    case VK_UP:
    case VK_DOWN: {
      if (!Multiline(window)) return;
      RECT client{};
      GetClientRect(window, &client);
      const Measure measure(window, state.font);
      const auto lines = Layout(window, state.text, std::max(1, static_cast<int>(client.right) - 2 * Margin()), measure);
      const size_t line = LineOf(lines, state.caret);
      // The column counts characters, not pixels, and is clamped to the target row. A caret at
      // column 8 moving onto a 4-character row lands at that row's end.
      const size_t column = state.caret - lines[line].start;
      const size_t target = key == VK_UP ? (line == 0 ? 0 : line - 1) : std::min(lines.size() - 1, line + 1);
      state.caret = lines[target].start + std::min(column, lines[target].length);
      break;
    }
    default: return;
  }
  state.anchor = state.caret;
  ScrollToCaret(window);
}

void Paint(HWND window) {
  EditState& state = g_edits.Get(window);
  ControlPainter painter(window, state.font);
  const RECT client = painter.client();
  // A read-only field is filled grey like a disabled one.
  const bool enabled = IsWindowEnabled(window) && !(StyleOf(window) & ES_READONLY);
  painter.Fill(client, enabled ? GetSysColor(COLOR_WINDOW) : RGB(240, 240, 240));
  if (StyleOf(window) & WS_BORDER) painter.Frame(client, kFrameColor);
  const Measure measure(window, state.font);
  const bool focused = GetFocus() == window;
  const size_t from = std::min(state.anchor, state.caret);
  const size_t to = std::max(state.anchor, state.caret);
  const std::u16string shown = Shown(window, state);
  const int lineHeight = measure.lineHeight();
  const auto drawLine = [&](size_t start, size_t length, int x, int y) {
    const std::u16string_view line = std::u16string_view(shown).substr(start, length);
    // Selection first, then the text over it.
    const size_t selectFrom = std::clamp(from, start, start + length);
    const size_t selectTo = std::clamp(to, start, start + length);
    if (focused && selectTo > selectFrom) {
      const int left = x + measure.Width(line.substr(0, selectFrom - start));
      const int right = x + measure.Width(line.substr(0, selectTo - start));
      painter.Fill(RECT{left, y, right, y + lineHeight}, kSelectionColor);
    }
    SetTextColor(painter.dc(), enabled ? kTextColor : kDisabledTextColor);
    const RECT clip{Margin() / 2, 0, client.right - Margin() / 2, client.bottom};
    ExtTextOutW(painter.dc(), x, y, ETO_CLIPPED, &clip, line.data(), static_cast<UINT>(line.size()), nullptr);
    // Redraws the selected characters in white over the fill, clipped to start at the selection's
    // left edge.
    if (focused && selectTo > selectFrom) {
      SetTextColor(painter.dc(), RGB(255, 255, 255));
      const int left = x + measure.Width(line.substr(0, selectFrom - start));
      const std::u16string_view selected = line.substr(selectFrom - start, selectTo - selectFrom);
      const RECT inner{std::max<LONG>(clip.left, left), clip.top, clip.right, clip.bottom};
      ExtTextOutW(painter.dc(), left, y, ETO_CLIPPED, &inner, selected.data(), static_cast<UINT>(selected.size()),
                  nullptr);
    }
    // The caret is drawn only while the window has the focus, including at the row's end.
    if (focused && state.caret >= start && state.caret <= start + length) {
      const int caretX = x + measure.Width(line.substr(0, state.caret - start));
      painter.Fill(RECT{caretX, y, caretX + std::max(1, Scaled(1)), y + lineHeight}, kTextColor);
    }
  };
  if (Multiline(window)) {
    const auto lines = Layout(window, state.text, std::max(1, static_cast<int>(client.right) - 2 * Margin()), measure);
    int y = Margin() / 2;
    // Rows are drawn from topLine down until the client bottom.
    for (size_t i = state.topLine; i < lines.size() && y < client.bottom; ++i, y += lineHeight) {
      const int lineWidth = measure.Width(std::u16string_view(shown).substr(lines[i].start, lines[i].length));
      drawLine(lines[i].start, lines[i].length, LineX(window, state, lineWidth, client.right), y);
    }
    return;
  }
  const int x = LineX(window, state, measure.Width(shown), client.right);
  // A single line is centred vertically.
  drawLine(0, shown.size(), x, (client.bottom - lineHeight) / 2);
}

size_t PositionAt(HWND window, POINT point) {
  EditState& state = g_edits.Get(window);
  const Measure measure(window, state.font);
  RECT client{};
  GetClientRect(window, &client);
  const std::u16string shown = Shown(window, state);
  size_t start = 0, length = shown.size();
  if (Multiline(window)) {
    const auto lines = Layout(window, state.text, std::max(1, static_cast<int>(client.right) - 2 * Margin()), measure);
    // The row comes from y divided by the line height, offset by topLine. Negative y counts as 0,
    // and rows past the end are clamped to the last.
    const size_t line = std::min(lines.size() - 1, state.topLine + static_cast<size_t>(std::max(0, static_cast<int>(point.y)) / measure.lineHeight()));
    start = lines[line].start;
    length = lines[line].length;
  }
  const int x = LineX(window, state, measure.Width(std::u16string_view(shown).substr(start, length)), client.right);
  for (size_t i = 0; i < length; ++i) {
    // Returns the first character whose midpoint lies right of the click. With 10 px characters at
    // x = 3, a click at 17 meets midpoint 18 at i = 1 and returns start + 1.
    const int middle = x + (measure.Width(std::u16string_view(shown).substr(start, i)) +
                            measure.Width(std::u16string_view(shown).substr(start, i + 1))) / 2;
    if (point.x < middle) return start + i;
  }
  return start + length;
}

}  // namespace

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The creation text is not trimmed to the limit.
      g_edits.Get(window).text = WideView(create->lpszName);
      return 0;
    }
    case WM_SETFONT:
      g_edits.Get(window).font = reinterpret_cast<HFONT>(wParam);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(g_edits.Get(window).font);
    case WM_SETTEXT: {
      EditState& state = g_edits.Get(window);
      // Trims to the limit and resets the selection and scrolling without EN_CHANGE.
      state.text = WideView(reinterpret_cast<LPCWSTR>(lParam)).substr(0, state.limit);
      state.anchor = state.caret = 0;
      state.scrollX = 0;
      state.topLine = 0;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT:
      if (wParam == 0 || lParam == 0) return 0;
      // wParam is the buffer size in characters; the result is whatever WideCopy returns.
      return static_cast<LRESULT>(WideCopy(reinterpret_cast<WCHAR*>(lParam), wParam, g_edits.Get(window).text));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(g_edits.Get(window).text.size());
    case WM_CHAR:
      OnChar(window, static_cast<WCHAR>(wParam));
      return 0;
    case WM_KEYDOWN:
      OnKey(window, static_cast<int>(wParam));
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (Multiline(window) ? DLGC_WANTALLKEYS : 0);
      // A read-only text has no use for Escape: the dialog gets it and
      // ends (Back closes the About box).
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == static_cast<WPARAM>(VK_ESCAPE) &&
          (StyleOf(window) & ES_READONLY) != 0) {
        // Escape on a read-only field leaves it to the dialog.
        code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
      }
      return code;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      EditState& state = g_edits.Get(window);
      // A click collapses the selection at the clicked character, and a double click then selects
      // the whole text.
      state.anchor = state.caret = PositionAt(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (message == WM_LBUTTONDBLCLK) {
        state.anchor = 0;
        state.caret = state.text.size();
      }
      // The focus comes after the caret: a parent that selects the text
      // when the field gets the focus keeps that selection.
      if (GetFocus() != window) SetFocus(window);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_SETFOCUS:
      InvalidateRect(window, nullptr, TRUE);
      NotifyParent(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, TRUE);
      NotifyParent(window, EN_KILLFOCUS);
      return 0;
    case EM_SETSEL: {
      EditState& state = g_edits.Get(window);
      const auto start = static_cast<intptr_t>(wParam);
      const auto end = static_cast<intptr_t>(lParam);
      const size_t size = state.text.size();
      // A negative start collapses the selection onto the caret, and a negative end means the
      // text's end, so (0, -1) selects everything.
      if (start < 0) {
        state.anchor = state.caret;
      } else {
        state.anchor = std::min(static_cast<size_t>(start), size);
        state.caret = end < 0 ? size : std::min(static_cast<size_t>(end), size);
      }
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case EM_GETSEL: {
      const EditState& state = g_edits.Get(window);
      const auto from = static_cast<DWORD>(std::min(state.anchor, state.caret));
      const auto to = static_cast<DWORD>(std::max(state.anchor, state.caret));
      if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = from;
      if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = to;
      // The return value packs each position into 16 bits, while the pointers receive the full
      // values.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(from), static_cast<WORD>(to)));
    }
    case EM_GETRECT: {
      // The rectangle the text is laid out in: the client area less the
      // margins at the sides.
      if (lParam == 0) return 0;
      RECT client{};
      GetClientRect(window, &client);
      *reinterpret_cast<RECT*>(lParam) = RECT{Margin(), 0, std::max<LONG>(Margin(), client.right - Margin()), client.bottom};
      return 0;
    }
    case EM_SCROLLCARET:
      ScrollToCaret(window);
      return TRUE;
    case EM_LIMITTEXT:
      // 0 restores the default. Existing text is not trimmed; the cap only stops Replace from
      // growing it.
      g_edits.Get(window).limit = wParam == 0 ? kDefaultLimit : static_cast<size_t>(wParam);
      return 0;
    case EM_SETREADONLY: {
      const auto style = StyleOf(window);
      // OnChar, OnKey, Paint and WM_GETDLGCODE read this style bit each time.
      SetWindowLongW(window, GWL_STYLE, static_cast<LONG_PTR>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_SIZE:
      // Re-lays the text out at the new size and keeps the caret in view.
      ScrollToCaret(window);
      return 0;
    case WM_DESTROY:
      g_edits.Drop(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace platform
