/*
 * A modal dialog that shows one text control, filled from the runtime's text-box resource and
 * sized to the client area with a fixed inset. The OK soft key closes it. Its template depends on
 * the compact layout and, when that is off, on whether the platform is a Smartphone.
 */
#include "shell/ShellTextBoxDialog.h"

#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Window.h"
#include "shell/DialogCommands.h"
#include "shell/DialogTemplates.h"
#include "shell/Localization.h"

namespace shell {

namespace {

constexpr DialogTexts::Slot kTextBoxTexts[] = {{runtime::kTextBoxTextResource, kTextBoxText}};
constexpr int kTextBoxFontControls[] = {kTextBoxText};
constexpr int kTextBoxInset = 4;

}  // namespace

ShellTextBoxDialog::ShellTextBoxDialog(AppState& app) : ShellDialog(app, kTextBoxTexts, 1) {}

uint32_t ShellTextBoxDialog::GetTemplateId() {
  if (IsCompactLayout()) return kTextBoxCompactTemplate;
  return GetPlatformType() == kPlatformSmartphone ? kTextBoxSmartphoneTemplate : kTextBoxTemplate;
}

intptr_t ShellTextBoxDialog::OnInitDialog(platform::HWND window) {
  DialogBase::OnInitDialog(window);
  Texts().ShowAll(window);
  font_.Apply(window, kTextBoxFontControls, 1);
  const platform::SIZE client = ClientSize(window);
  // The control takes its first place here from the current client size, through the same code
  // that handles later resizes.
  OnSize(0, client.cx, client.cy);
  // The text is read from its start.
  platform::SendDlgItemMessageW(window, kTextBoxText, platform::EM_SETSEL, 0, 0);
  // Moving the selection alone does not move the view, so the control also scrolls to the caret to
  // bring the top of the text into view.
  platform::SendDlgItemMessageW(window, kTextBoxText, platform::EM_SCROLLCARET, 0, 0);
  return 0;
}

intptr_t ShellTextBoxDialog::OnSize(platform::WPARAM, int width, int height) {
  // For example, a 240x268 client gives a control at (4,4) that is 232 by 260.
  PlaceControl(Window(), kTextBoxText, kTextBoxInset, kTextBoxInset, width - 2 * kTextBoxInset,
               height - 2 * kTextBoxInset);
  return 0;
}

bool ShellTextBoxDialog::OnCommand(platform::WPARAM wParam, platform::LPARAM) {
  // The OK soft key ends the dialog with 0, and EndOnSoftKey's answer tells whether the command
  // was handled.
  return EndOnSoftKey(Window(), wParam, kCommandOk, 0);
}

}  // namespace shell
