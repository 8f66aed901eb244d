/*
 * Creates and destroys the viewer's dialogs. Each Create builds the shell class for one runtime
 * dialog interface and gives it the shared app state. The matching Destroy deletes it through the
 * interface pointer. The caller holds each dialog between the two calls and hands it back to the
 * Destroy of the same kind.
 */
#include "shell/ShellDialogServices.h"

#include <new>

#include "shell/PasswordDialog.h"
#include "shell/ShellFindDialog.h"
#include "shell/ShellGoToPageDialog.h"
#include "shell/ShellMessageBoxDialog.h"
#include "shell/ShellPropertiesDialog.h"
#include "shell/ShellTextBoxDialog.h"
#include "shell/ShellZoomDialog.h"

namespace shell {

// Each dialog is a plain heap object; null when memory runs out.
runtime::TextBoxDialog* ShellDialogServices::CreateTextBox() { return new (std::nothrow) ShellTextBoxDialog(app_); }
// Deleting null does nothing, so the null result of a failed Create can be passed back here.
void ShellDialogServices::DestroyTextBox(runtime::TextBoxDialog* dialog) { delete dialog; }
runtime::FindDialog* ShellDialogServices::CreateFindDialog() { return new (std::nothrow) ShellFindDialog(app_); }
void ShellDialogServices::DestroyFindDialog(runtime::FindDialog* dialog) { delete dialog; }
runtime::GoToPageDialog* ShellDialogServices::CreateGoToPageDialog() { return new (std::nothrow) ShellGoToPageDialog(app_); }
void ShellDialogServices::DestroyGoToPageDialog(runtime::GoToPageDialog* dialog) { delete dialog; }
runtime::ZoomDialog* ShellDialogServices::CreateZoomDialog() { return new (std::nothrow) ShellZoomDialog(app_); }
void ShellDialogServices::DestroyZoomDialog(runtime::ZoomDialog* dialog) { delete dialog; }
// The password dialog is the one class here without the Shell prefix; it serves the runtime's
// text-entry interface.
runtime::TextEntryDialog* ShellDialogServices::CreatePasswordDialog() { return new (std::nothrow) PasswordDialog(app_); }
void ShellDialogServices::DestroyPasswordDialog(runtime::TextEntryDialog* dialog) { delete dialog; }
runtime::PropertiesDialog* ShellDialogServices::CreatePropertiesDialog() {
  return new (std::nothrow) ShellPropertiesDialog(app_);
}
void ShellDialogServices::DestroyPropertiesDialog(runtime::PropertiesDialog* dialog) { delete dialog; }
runtime::MessageBoxDialog* ShellDialogServices::CreateMessageBox() { return new (std::nothrow) ShellMessageBoxDialog(app_); }
void ShellDialogServices::DestroyMessageBox(runtime::MessageBoxDialog* box) { delete box; }

}  // namespace shell
