/*
 * Declares the dialog factory the viewer reaches through the runtime's dialog services interface:
 * seven Create and Destroy pairs that share one reference to the app state.
 */
#pragma once
// The shell's modal dialogs for the viewer, each a plain heap object.
#include "runtime/host/DialogServices.h"

namespace shell {

struct AppState;

// Inherited virtually, so a class that derives from several services keeps a single DialogServices
// base.
class ShellDialogServices : public virtual runtime::DialogServices {
 public:
  explicit ShellDialogServices(AppState& app) : app_(app) {}

  runtime::TextBoxDialog* CreateTextBox() override;
  void DestroyTextBox(runtime::TextBoxDialog* dialog) override;
  runtime::FindDialog* CreateFindDialog() override;
  void DestroyFindDialog(runtime::FindDialog* dialog) override;
  runtime::GoToPageDialog* CreateGoToPageDialog() override;
  void DestroyGoToPageDialog(runtime::GoToPageDialog* dialog) override;
  runtime::ZoomDialog* CreateZoomDialog() override;
  void DestroyZoomDialog(runtime::ZoomDialog* dialog) override;
  runtime::TextEntryDialog* CreatePasswordDialog() override;
  void DestroyPasswordDialog(runtime::TextEntryDialog* dialog) override;
  runtime::PropertiesDialog* CreatePropertiesDialog() override;
  void DestroyPropertiesDialog(runtime::PropertiesDialog* dialog) override;
  runtime::MessageBoxDialog* CreateMessageBox() override;
  void DestroyMessageBox(runtime::MessageBoxDialog* box) override;

 private:
  // Held as a reference, so the app state must outlive this object, and copy assignment is
  // unavailable.
  AppState& app_;
};

}  // namespace shell
