/*
 * Helpers the dialogs share to place controls, measure their text and read it back. Every
 * measurement goes through ControlTextDc, which selects the control's own font into the control's
 * DC for one call, then restores the previous font and releases the DC. DialogFont applies the
 * minimum-font rule once per dialog and owns the replacement font. DialogTexts keeps a fixed table
 * of text ids, each with an optional control, and pushes a text into its control whenever the
 * window is given.
 */
#include "shell/DialogLayout.h"

#include <algorithm>

#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "shell/DialogBase.h"
#include "shell/Localization.h"

namespace shell {

namespace {

// Measures text in the control's font: a DC with that font selected.
class ControlTextDc {
 public:
  explicit ControlTextDc(platform::HWND control) : control_(control), dc_(platform::GetDC(control)) {
    // A control without a font of its own (null from WM_GETFONT) is measured in the DC's default
    // font.
    const auto font = reinterpret_cast<platform::HFONT>(platform::SendMessageW(control, platform::WM_GETFONT, 0, 0));
    if (dc_ != nullptr && font != nullptr) old_ = platform::SelectObject(dc_, font);
  }
  ~ControlTextDc() {
    if (dc_ == nullptr) return;
    if (old_ != nullptr) platform::SelectObject(dc_, old_);
    platform::ReleaseDC(control_, dc_);
  }
  ControlTextDc(const ControlTextDc&) = delete;
  ControlTextDc& operator=(const ControlTextDc&) = delete;
  platform::HDC Dc() const { return dc_; }

 private:
  platform::HWND control_;
  platform::HDC dc_;
  platform::HGDIOBJ old_ = nullptr;
};

// Chinese, Japanese and Korean text may break between any two characters.
bool BreaksAnywhere(char16_t c) { return c >= 0x2E80 && c <= 0xFFEF; }

// An empty control, or a failed resize, leaves `out` empty. The buffer is given length + 1 so the
// terminator fits, and the string is trimmed in case the text came back shorter.
void ReadWindowText(platform::HWND control, WString& out) {
  out.Clear();
  const int length = platform::GetWindowTextLengthW(control);
  if (length <= 0) return;
  char16_t* buffer = out.Resize(static_cast<uint32_t>(length));
  if (buffer == nullptr) return;
  platform::GetWindowTextW(control, buffer, length + 1);
  out.TrimToTerminator();
}

}  // namespace

platform::RECT ControlRect(platform::HWND dialog, int id) {
  platform::RECT rect{};
  const platform::HWND control = platform::GetDlgItem(dialog, id);
  if (control == nullptr) return rect;
  platform::GetWindowRect(control, &rect);
  // A null source maps from screen coordinates. The count of 2 covers the top-left and
  // bottom-right corners.
  platform::MapWindowPoints(nullptr, dialog, reinterpret_cast<platform::POINT*>(&rect), 2);
  return rect;
}

void PlaceControl(platform::HWND dialog, int id, int x, int y, int width, int height) {
  const platform::HWND control = platform::GetDlgItem(dialog, id);
  // Negative sizes are clamped to 0.
  if (control != nullptr) platform::MoveWindow(control, x, y, std::max(0, width), std::max(0, height), 1);
}

platform::SIZE TextExtent(platform::HWND control) {
  WString text;
  ReadWindowText(control, text);
  return TextExtentIn(control, text.Chars());
}

platform::SIZE TextExtentIn(platform::HWND control, const char16_t* text) {
  platform::SIZE size{};
  ControlTextDc dc(control);
  if (dc.Dc() == nullptr) return size;
  int length = 0;
  while (text != nullptr && text[length] != 0) ++length;
  // An empty text has width 0 but one line's height, so an empty label still reserves a line.
  if (length == 0) {
    platform::TEXTMETRICW metrics{};
    if (platform::GetTextMetricsW(dc.Dc(), &metrics)) size.cy = metrics.tmHeight;
    return size;
  }
  platform::GetTextExtentPoint32W(dc.Dc(), text, length, &size);
  return size;
}

int WrappedTextHeight(platform::HWND control, int width) {
  WString text;
  ReadWindowText(control, text);
  return WrappedTextHeightIn(control, text.Chars(), text.Length(), width);
}

int WrappedTextHeightIn(platform::HWND control, const char16_t* text, uint32_t length, int width) {
  // An empty text measures as one line, matching TextExtentIn. With no DC the height is 0.
  if (length == 0) return LineHeight(control);
  ControlTextDc dc(control);
  if (dc.Dc() == nullptr) return 0;
  // DT_CALCRECT keeps the width, which is at least 1, and sets bottom to the height of the wrapped
  // text.
  platform::RECT rect{0, 0, std::max(1, width), 0};
  platform::DrawTextW(dc.Dc(), text, static_cast<int>(length), &rect,
                      platform::DT_CALCRECT | platform::DT_WORDBREAK | platform::DT_NOPREFIX);
  return rect.bottom - rect.top;
}

int LongestWordWidth(platform::HWND control) {
  WString text;
  ReadWindowText(control, text);
  ControlTextDc dc(control);
  if (dc.Dc() == nullptr) return 0;
  int widest = 0;
  const char16_t* chars = text.Chars();
  // Example: "ab 日x" yields "ab", then "日" on its own, then "x", and the widest of the three is
  // returned.
  for (uint32_t start = 0; start < text.Length();) {
    uint32_t end = start;
    while (end < text.Length() && chars[end] != u' ' && chars[end] != u'\n' && !BreaksAnywhere(chars[end])) ++end;
    // A character of a script written without blanks is a word of its own.
    if (end == start && end < text.Length() && BreaksAnywhere(chars[end])) ++end;
    if (end > start) {
      platform::SIZE size{};
      platform::GetTextExtentPoint32W(dc.Dc(), chars + start, static_cast<int>(end - start), &size);
      widest = std::max(widest, static_cast<int>(size.cx));
    }
    // end equals start only for a blank at index 0, which this steps over; the loop below then
    // skips runs of blanks and line breaks.
    start = end > start ? end : end + 1;
    while (start < text.Length() && (chars[start] == u' ' || chars[start] == u'\n')) ++start;
  }
  return widest;
}

int LineHeight(platform::HWND control) {
  ControlTextDc dc(control);
  platform::TEXTMETRICW metrics{};
  // Falls back to 12 when there is no DC or the font metrics cannot be read.
  if (dc.Dc() == nullptr || !platform::GetTextMetricsW(dc.Dc(), &metrics)) return 12;
  return metrics.tmHeight;
}

void ReadControlText(platform::HWND dialog, int id, uint32_t limit, WString& out) {
  out.Clear();
  char16_t* buffer = out.Resize(limit);
  if (buffer == nullptr) return;
  // The buffer holds `limit` characters plus the terminator, so a longer text is cut at `limit`.
  platform::GetDlgItemTextW(dialog, id, buffer, static_cast<int>(limit) + 1);
  out.TrimToTerminator();
}

platform::SIZE ClientSize(platform::HWND window) {
  platform::RECT client{};
  platform::GetClientRect(window, &client);
  return platform::SIZE{client.right - client.left, client.bottom - client.top};
}

bool EndOnSoftKey(platform::HWND dialog, platform::WPARAM wParam, uint32_t okId, uint32_t cancelId) {
  const uint32_t id = platform::LOWORD(static_cast<platform::DWORD>(wParam));
  // OK is checked first, so if both ids are equal the dialog ends with OK.
  if (id != okId && (cancelId == 0 || id != cancelId)) return false;
  EndDialogWithPanel(dialog, id == okId ? platform::IDOK : platform::IDCANCEL);
  return true;
}

void FocusField(platform::HWND dialog, int id) {
  const platform::HWND field = platform::GetDlgItem(dialog, id);
  if (field == nullptr) return;
  platform::SetFocus(field);
  // Selecting from 0 to -1 selects the whole text.
  platform::SendMessageW(field, platform::EM_SETSEL, 0, -1);
  platform::SendMessageW(field, platform::EM_SCROLLCARET, 0, 0);
}

DialogFont::~DialogFont() {
  if (font_ != nullptr) platform::DeleteObject(font_);
}

void DialogFont::Apply(platform::HWND dialog, const int* ids, int count) {
  // The controls share the dialog's font: the first one decides, the
  // others take the same replacement.
  for (int i = 0; i < count; ++i) {
    const platform::HWND control = platform::GetDlgItem(dialog, ids[i]);
    if (control == nullptr) continue;
    if (font_ == nullptr) {
      // The first control found decides. If FixDialogFont fails, Apply stops and no control is
      // changed.
      if (!FixDialogFont(dialog, control, &font_, kDialogFontMask)) return;
    } else {
      platform::SendMessageW(control, platform::WM_SETFONT, reinterpret_cast<platform::WPARAM>(font_), 0);
    }
  }
}

// Entries beyond kMaxSlots are dropped.
DialogTexts::DialogTexts(const Slot* slots, int count) : count_(std::min(count, kMaxSlots)) {
  for (int i = 0; i < count_; ++i) slots_[i] = slots[i];
}

int DialogTexts::Find(uint32_t textId) const {
  for (int i = 0; i < count_; ++i) {
    // The first matching slot wins, so a repeated text id is never found in its later slots.
    if (slots_[i].textId == textId) return i;
  }
  return -1;
}

bool DialogTexts::Set(uint32_t textId, const char16_t* text, platform::HWND window) {
  const int slot = Find(textId);
  // For an unknown id or a failed assignment, neither the stored text nor the control changes.
  if (slot < 0 || !texts_[slot].AssignCString(text)) return false;
  if (window != nullptr && slots_[slot].controlId != 0) {
    platform::SetDlgItemTextW(window, slots_[slot].controlId, texts_[slot].Chars());
  }
  return true;
}

const WString& DialogTexts::Get(uint32_t textId) const {
  // An unknown id gets one shared empty string.
  static const WString kEmpty;
  const int slot = Find(textId);
  return slot < 0 ? kEmpty : texts_[slot];
}

void DialogTexts::ShowAll(platform::HWND window) const {
  for (int i = 0; i < count_; ++i) {
    // Slots with control id 0 are kept for the dialog's own use and are not shown.
    if (slots_[i].controlId != 0) platform::SetDlgItemTextW(window, slots_[i].controlId, texts_[i].Chars());
  }
}

}  // namespace shell
