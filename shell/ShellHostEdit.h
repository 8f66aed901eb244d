#pragma once
// The page-number box: a centred one-line edit field with its own font,
// sized to the box (smaller when the box's text would not fit it
// otherwise), where Enter goes to the typed page.
#include "runtime/host/HostControls.h"
#include "shell/ShellHostWindow.h"

namespace shell {

inline constexpr platform::DWORD kEditStyle = 0x50010085;  // child, visible, tab stop, centred, multi-line, auto scroll

// Selects the whole text of `window` when it is an edit control, so that
// what is typed next replaces it; other windows are left alone.
void SelectAllIfEdit(platform::HWND window);

class ShellHostEdit final : public HostControl<runtime::HostEdit> {
 public:
  static ShellHostEdit* Create(shell::ShellHostWindow* parent);
  // Deletes the font, then the window.
  ~ShellHostEdit() override;

  // Places the box and makes its font again for the new height.
  void SetBounds(const runtime::HostRect& rect) override;
  // Shows the text, in a smaller font when it would not fit the box.
  void SetText(const char16_t* text) override;
  platform::HFONT Font() const { return font_; }
  const char16_t* TypedText() override { return GetText(); }
  void SelectAll() override { SelectAllIfEdit(Handle()); }

 private:
  explicit ShellHostEdit(AppState& app) : HostControl(app) {}
  // The font for the box's height, or a smaller one that fits the whole
  // text into the box's width; made again only when its height changes.
  void RemakeFont();
  platform::HFONT MakeFont(platform::LONG height) const;
  // How wide the box's text is in `font`, and how much room it has.
  int TextWidth(platform::HFONT font);
  int TextRoom() const;
  static platform::LRESULT SubclassProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);

  platform::HFONT font_ = nullptr;
  platform::LONG fontHeight_ = 0;
  platform::WNDPROC original_ = nullptr;
};

}  // namespace shell
