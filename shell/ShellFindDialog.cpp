/*
 * Runs the find dialog, which has a search field and three option check boxes. Options are written
 * to the boxes when the dialog opens, and the boxes and typed text are read back in OnDestroy,
 * before the window goes away. The prompt, field and boxes are stacked again on each resize to
 * fill the width.
 */
#include "shell/ShellFindDialog.h"

#include <algorithm>

#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Window.h"
#include "shell/DialogCommands.h"
#include "shell/DialogTemplates.h"
#include "shell/Localization.h"

namespace shell {

namespace {

constexpr DialogTexts::Slot kFindTexts[] = {{kFindPromptText, kFindPrompt},
                                            {kFindSearchText, kFindField},
                                            {kFindMatchCaseText, kFindMatchCaseBox},
                                            {kFindWholeWordText, kFindWholeWordBox},
                                            {kFindBackwardsText, kFindBackwardsBox}};
constexpr int kFindFontControls[] = {kFindPrompt, kFindField, kFindMatchCaseBox, kFindWholeWordBox,
                                     kFindBackwardsBox};
constexpr uint32_t kFindFieldLimit = 256;
constexpr int kFindGap = 4;

}  // namespace

ShellFindDialog::ShellFindDialog(AppState& app) : ShellDialog(app, kFindTexts, 5) { SetWantsInputPanel(true); }

// Indices 0 to 2 match the three boxes in id order from kFindMatchCaseBox; other indices are
// ignored when set and read as false.
void ShellFindDialog::SetOption(uint32_t option, bool on) {
  if (option < 3) options_[option] = on ? 1 : 0;
}

bool ShellFindDialog::GetOption(uint32_t option) const { return option < 3 && options_[option] != 0; }

uint32_t ShellFindDialog::GetTemplateId() { return IsCompactLayout() ? kFindCompactTemplate : kFindTemplate; }

intptr_t ShellFindDialog::OnInitDialog(platform::HWND window) {
  DialogBase::OnInitDialog(window);
  Texts().ShowAll(window);
  // The box ids are assumed to be consecutive, starting at kFindMatchCaseBox.
  for (int box = 0; box < 3; ++box) {
    platform::CheckDlgButton(window, kFindMatchCaseBox + box,
                             options_[box] != 0 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
  }
  font_.Apply(window, kFindFontControls, 5);
  Layout(ClientSize(window).cx);
  FocusField(window, kFindField);
  return 0;
}

void ShellFindDialog::Layout(int width) {
  const platform::HWND window = Window();
  const platform::HWND prompt = platform::GetDlgItem(window, kFindPrompt);
  if (prompt == nullptr) return;
  // The field keeps its left edge and its height and takes the width with
  // the same margin on the right; the prompt above it may need more lines
  // than the template gave it.
  const platform::RECT field = ControlRect(window, kFindField);
  const int x = field.left;
  const int room = std::max(1, width - 2 * x);
  const int line = LineHeight(prompt);
  const int promptHeight = std::max(line, WrappedTextHeight(prompt, room));
  const int fieldHeight = std::max<int>(field.bottom - field.top, line + 4);
  PlaceControl(window, kFindPrompt, x, kFindGap, room, promptHeight);
  int y = 2 * kFindGap + promptHeight;
  PlaceControl(window, kFindField, x, y, room, fieldHeight);
  y += fieldHeight + 2 * kFindGap;
  for (int box = 0; box < 3; ++box) {
    PlaceControl(window, kFindMatchCaseBox + box, x, y, room, line + kFindGap);
    y += line + 2 * kFindGap;
  }
}

intptr_t ShellFindDialog::OnSize(platform::WPARAM, int width, int) {
  Layout(width);
  return 0;
}

void ShellFindDialog::OnDestroy() {
  // The typed text, up to 256 characters, and the box states are read while the controls still
  // exist, so they outlive the window.
  ReadControlText(Window(), kFindField, kFindFieldLimit, typed_);
  for (int box = 0; box < 3; ++box) {
    options_[box] = platform::IsDlgButtonChecked(Window(), kFindMatchCaseBox + box) == platform::BST_CHECKED ? 1 : 0;
  }
}

bool ShellFindDialog::OnCommand(platform::WPARAM wParam, platform::LPARAM) {
  // Only the find and cancel soft keys end the dialog.
  return EndOnSoftKey(Window(), wParam, kCommandFind, kCommandCancel);
}

bool ShellFindDialog::IsTextEntryControl(int id) { return id == kFindField; }

}  // namespace shell
