#pragma once
// The document properties dialog: five labels with their values, which the
// viewer may fill in while the dialog is open. Each label stands beside its
// value, or above it when the screen is too narrow for a label's longest
// word beside a value; when the rows are taller than the screen the dialog
// scrolls (its scroll bar, the pen, Up and Down, Page Up and Page Down).
#include <cstdint>

#include "shell/DialogTemplates.h"
#include "shell/ShellDialog.h"

namespace shell {

// Odd ids label, even ids value, for the five rows.
inline constexpr uint32_t kPropertiesFirstText = 1401;

class ShellPropertiesDialog final : public ShellDialog<runtime::PropertiesDialog> {
 public:
  explicit ShellPropertiesDialog(AppState& app);

  uint32_t GetTemplateId() override;
  intptr_t OnInitDialog(platform::HWND window) override;
  intptr_t OnSize(platform::WPARAM type, int width, int height) override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  intptr_t OnKeyDown(platform::WPARAM key, int repeat, platform::UINT flags) override;
  intptr_t OnVScroll(int code, int position) override;

 protected:
  void OnTextChanged(uint32_t textId) override;

 private:
  void Layout(int width);
  // Height of the client area the soft-key bar leaves in view.
  int VisibleHeight() const;
  // Shows the row's value whole, or shortened to `room` pixels of height;
  // answers the height it takes.
  int FitValue(int row, platform::HWND value, int width, int room);
  // Scrolls to the last scroll position at or above `offset` pixels.
  void ScrollTo(int offset);
  int SnapDown(int offset) const;
  // The scroll position after the current one (`direction` 1) or before it.
  int NextStop(int direction) const;

  DialogFont font_;
  // Where the template puts the first row and its value, and how far the
  // rows are scrolled up.
  int top_ = 0;
  int left_ = 0;
  int valueLeft_ = 0;
  int scroll_ = 0;
  // The scroll positions: each control's top, from the first row's, in
  // pixels; the last one shows the lowest control whole.
  int stops_[2 * kPropertiesRows] = {};
  int stopCount_ = 0;
  int lastStop_ = 0;
  // The width of the layout whose scroll bar change is laying the rows out
  // again (0 outside one): a narrower one is the bar just shown.
  int layoutWidthOutside_ = 0;
};

}  // namespace shell
