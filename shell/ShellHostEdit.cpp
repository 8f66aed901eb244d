/*
 * Implements the page-number box as an edit control whose window procedure is replaced. Its font
 * is made again whenever the bounds or the text change, so the text fits the box. Create makes the
 * window, subclasses it and builds the first font. The destructor detaches the font and restores
 * the old procedure before the font is deleted. Enter posts a typed-page input to the application
 * instead of reaching the control.
 */
#include "shell/ShellHostEdit.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/Gdi.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/WString.h"

namespace shell {

void SelectAllIfEdit(platform::HWND window) {
  // Room for ten characters and the terminator. A longer class name is cut off, and so never
  // equals the four-letter name.
  char16_t name[11] = {};
  platform::GetClassNameW(window, name, 11);
  WString className;
  className.AssignCString(name);
  className.UpperAscii();
  // The class name was upper-cased above, so the test ignores ASCII case.
  if (!className.EqualsCString(u"EDIT")) return;
  // A selection from 0 to -1 covers the whole text; the scroll that follows keeps the caret in
  // view.
  platform::SendMessageW(window, platform::EM_SETSEL, 0, -1);
  platform::SendMessageW(window, platform::EM_SCROLLCARET, 0, 0);
}

ShellHostEdit* ShellHostEdit::Create(shell::ShellHostWindow* parent) {
  if (parent == nullptr) return nullptr;
  // The box is only allowed under a window that exists, and it reports no memory as null rather
  // than throwing.
  auto* edit = new (std::nothrow) ShellHostEdit(parent->State());
  if (edit == nullptr) return nullptr;
  if (!edit->Make(platform::WC_EDIT, u"", kEditStyle, parent->Handle())) {
    delete edit;
    return nullptr;
  }
  // The previous procedure is kept in original_, so SubclassProc can pass messages on and the
  // destructor can put it back.
  edit->original_ = reinterpret_cast<platform::WNDPROC>(platform::SetWindowLongW(
      edit->Handle(), platform::GWL_WNDPROC, reinterpret_cast<platform::LONG_PTR>(&ShellHostEdit::SubclassProc)));
  // Comes after subclassing, since it needs the window's height and text.
  edit->RemakeFont();
  return edit;
}

ShellHostEdit::~ShellHostEdit() {
  if (Handle() != nullptr && original_ != nullptr) {
    // The control is told to drop its font before the font is deleted, so it never holds a deleted
    // handle.
    platform::SendMessageW(Handle(), platform::WM_SETFONT, 0, 0);
    platform::SetWindowLongW(Handle(), platform::GWL_WNDPROC, reinterpret_cast<platform::LONG_PTR>(original_));
  }
  if (font_ != nullptr) platform::DeleteObject(font_);
  font_ = nullptr;
}

void ShellHostEdit::SetBounds(const runtime::HostRect& rect) {
  shell::ShellHostWindow::SetBounds(rect);
  RemakeFont();
}

void ShellHostEdit::SetText(const char16_t* text) {
  shell::ShellHostWindow::SetText(text);
  RemakeFont();
}

platform::HFONT ShellHostEdit::MakeFont(platform::LONG height) const {
  platform::LOGFONTW logical{};
  logical.lfHeight = height;
  logical.lfWeight = platform::FW_NORMAL;
  logical.lfPitchAndFamily = platform::FF_SWISS;
  // Six characters, so the terminator is copied too.
  std::copy_n(u"Arial", 6, logical.lfFaceName);
  return platform::CreateFontIndirectW(&logical);
}

int ShellHostEdit::TextWidth(platform::HFONT font) {
  const char16_t* text = GetText();
  const int length = static_cast<int>(std::char_traits<char16_t>::length(text));
  platform::SIZE size{};
  const platform::HDC dc = platform::GetDC(Handle());
  // With no device context the width counts as 0, which always fits, so no smaller font is tried.
  if (dc == nullptr) return 0;
  const platform::HGDIOBJ old = platform::SelectObject(dc, font);
  platform::GetTextExtentPoint32W(dc, text, length, &size);
  platform::SelectObject(dc, old);
  platform::ReleaseDC(Handle(), dc);
  return size.cx;
}

int ShellHostEdit::TextRoom() const {
  platform::RECT room{};
  platform::SendMessageW(Handle(), platform::EM_GETRECT, 0, reinterpret_cast<platform::LPARAM>(&room));
  // The edit's formatting rectangle gives the room, clamped so that it is never negative.
  return std::max<int>(0, room.right - room.left);
}

void ShellHostEdit::RemakeFont() {
  platform::RECT bounds{};
  platform::GetWindowRect(Handle(), &bounds);
  // Twelve seventeenths of the box, rounded toward 0.
  platform::LONG height = static_cast<platform::LONG>((int64_t{bounds.bottom} - bounds.top) * 12 / 17);
  // The usual case, a new page number that fits as the one before did.
  if (font_ != nullptr && fontHeight_ == height && TextWidth(font_) <= TextRoom()) return;
  platform::HFONT font = MakeFont(height);
  // A text too wide for the box at that size ("1000/1000") is written
  // smaller rather than cut: each try scales the height by the room over
  // the width, and a font's width follows its height only roughly.
  constexpr platform::LONG kSmallestHeight = 6;
  // At most four tries, and only while the height is above the 6-pixel floor.
  for (int attempt = 0; attempt < 4 && font != nullptr && height > kSmallestHeight; ++attempt) {
    const int width = TextWidth(font), room = TextRoom();
    // No room at all (a box not yet sized) stops the shrinking, rather than driving the height to
    // the floor.
    if (width <= room || room <= 0) break;
    const platform::LONG smaller =
        std::max(kSmallestHeight, std::min<platform::LONG>(height - 1, static_cast<platform::LONG>(int64_t{height} * room / width)));
    platform::DeleteObject(font);
    height = smaller;
    font = MakeFont(height);
  }
  if (font == nullptr) return;
  // When the result has the current font's height, the new copy is dropped and the installed font
  // stays.
  if (font_ != nullptr && height == fontHeight_) {
    platform::DeleteObject(font);
    return;
  }
  // The font is installed and the box redrawn before the old font is deleted.
  platform::SendMessageW(Handle(), platform::WM_SETFONT, reinterpret_cast<platform::WPARAM>(font), platform::TRUE);
  if (font_ != nullptr) platform::DeleteObject(font_);
  font_ = font;
  fontHeight_ = height;
}

platform::LRESULT ShellHostEdit::SubclassProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                         platform::LPARAM lParam) {
  auto* wrapper = shell::ShellHostWindow::FromHandle(window);
  auto* edit = dynamic_cast<ShellHostEdit*>(wrapper);
  // Messages for a window that is not one of these boxes, or that has no saved procedure, get
  // default handling.
  if (edit == nullptr || edit->original_ == nullptr) return platform::DefWindowProcW(window, message, wParam, lParam);
  // Enter becomes a typed-page input naming this box as its source, and the control never sees the
  // key.
  if (message == platform::WM_KEYDOWN && wParam == platform::VK_RETURN) {
    Post(edit->State(), {.kind = viewer::InputKind::kTypedPage, .source = static_cast<runtime::HostEdit*>(edit)});
    return 0;
  }
  // The Enter character is swallowed, so that the box stays one line.
  if (message == platform::WM_CHAR && wParam == u'\r') return 0;
  return platform::CallWindowProcW(edit->original_, window, message, wParam, lParam);
}

}  // namespace shell
