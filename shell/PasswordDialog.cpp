/*
 * Runs the password prompt as a modal dialog. It shows a wrapped prompt above a one-line field,
 * with OK and Cancel as soft keys and the input panel wanted. RunModal sets the labels and title
 * and clears the last text, then runs. OnInitDialog shows the texts, applies fonts, lays out and
 * focuses the field. OnSize relays out, and OnDestroy reads up to 256 characters of typed text
 * while the field still exists.
 */
#include "shell/PasswordDialog.h"

#include <algorithm>

#include "platform/Dialog.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/DialogCommands.h"
#include "shell/DialogTemplates.h"
#include "shell/Localization.h"

namespace shell {

namespace {

constexpr DialogTexts::Slot kPasswordTexts[] = {{runtime::kPasswordPromptResource, kPasswordPrompt}};
constexpr int kPasswordFontControls[] = {kPasswordPrompt, kPasswordField};
constexpr uint32_t kPasswordLimit = 256;
constexpr uint32_t kOkColumn = 52;
constexpr uint32_t kCancelColumn = 56;
constexpr int kPromptMargin = 4;

}  // namespace

void LayOutPromptAndField(platform::HWND dialog, int promptId, int fieldId, int width) {
  const platform::HWND prompt = platform::GetDlgItem(dialog, promptId);
  if (prompt == nullptr) return;
  const int room = std::max(1, width - 2 * kPromptMargin);
  const int line = LineHeight(prompt);
  const int promptHeight = std::max(line, WrappedTextHeight(prompt, room));
  PlaceControl(dialog, promptId, kPromptMargin, kPromptMargin, room, promptHeight);
  PlaceControl(dialog, fieldId, kPromptMargin, 2 * kPromptMargin + promptHeight, room, line + kPromptMargin + 2);
}

PasswordDialog::PasswordDialog(AppState& app)
    : DialogBase(app),
      texts_(kPasswordTexts, 1),
      cancel_{kCommandCancel, nullptr},
      ok_{kCommandOk, nullptr, nullptr, &cancel_} {
  SetWantsInputPanel(true);
  SetSoftKeys(&ok_);
}

void PasswordDialog::SetItemText(uint32_t resourceId, const char16_t* text) {
  // A changed prompt can wrap to a different height, so the layout is redone, but only once the
  // window exists.
  if (texts_.Set(resourceId, text, Window()) && Window() != nullptr) {
    Layout(ClientSize(Window()).cx);
  }
}

int32_t PasswordDialog::RunModal() {
  // The labels follow the language of the moment.
  ok_.text = GetLocalizedString(kOkColumn);
  cancel_.text = GetLocalizedString(kCancelColumn);
  SetTitle(kMainWindowTitle);
  // Cleared before every run so a previous password cannot be read back after this dialog.
  typed_.Clear();
  return static_cast<int32_t>(Run());
}

uint32_t PasswordDialog::GetTemplateId() { return kPasswordTemplate; }

intptr_t PasswordDialog::OnInitDialog(platform::HWND window) {
  DialogBase::OnInitDialog(window);
  texts_.ShowAll(window);
  font_.Apply(window, kPasswordFontControls, 2);
  Layout(ClientSize(window).cx);
  FocusField(window, kPasswordField);
  return 0;
}

void PasswordDialog::Layout(int width) { LayOutPromptAndField(Window(), kPasswordPrompt, kPasswordField, width); }

intptr_t PasswordDialog::OnSize(platform::WPARAM, int width, int) {
  Layout(width);
  return 0;
}

// Reading here, while the controls still exist, keeps whatever was typed however the dialog ends.
void PasswordDialog::OnDestroy() { ReadControlText(Window(), kPasswordField, kPasswordLimit, typed_); }

bool PasswordDialog::OnCommand(platform::WPARAM wParam, platform::LPARAM) {
  // Only the OK and Cancel soft keys end the dialog; other commands go to EndOnSoftKey's result.
  return EndOnSoftKey(Window(), wParam, kCommandOk, kCommandCancel);
}

bool PasswordDialog::IsTextEntryControl(int id) { return id == kPasswordField; }

}  // namespace shell
