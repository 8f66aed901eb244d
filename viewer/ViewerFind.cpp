// The Find dialog: it shows the current search string and options, and on
// OK with a string takes them over and runs Find Next at once.
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostDialogs.h"
#include "runtime/host/HostServices.h"
#include "runtime/objects/WideString.h"
#include "viewer/Viewer.h"

namespace viewer {

namespace {

// Text ids of the dialog's controls and the check boxes' option numbers.
constexpr uint32_t kFindLabel = 1101;
constexpr uint32_t kFindField = 1102;
constexpr uint32_t kFindMatchCaseLabel = 1103;
constexpr uint32_t kFindWholeWordLabel = 1104;
constexpr uint32_t kFindBackwardsLabel = 1105;
constexpr uint32_t kOptionMatchCase = 0;
constexpr uint32_t kOptionWholeWord = 1;
constexpr uint32_t kOptionBackwards = 2;
// Columns of the UI string table.
constexpr uint32_t kTextFind = 28;
constexpr uint32_t kTextMatchCase = 29;
constexpr uint32_t kTextWholeWord = 30;
constexpr uint32_t kTextBackwards = 31;

}  // namespace

void Viewer::OpenFindDialog() {
  if (pageView_ == nullptr || host_ == nullptr || pump_.BusySoftKeysShown() || findDialogOpen_) return;
  runtime::FindDialog* dialog = host_->CreateFindDialog();
  if (dialog == nullptr) return;
  findDialogOpen_ = true;
  // Gives the dialog back and clears the open mark however the run ends.
  struct FindDialogHold {
    Viewer& viewer;
    runtime::FindDialog* dialog;
    ~FindDialogHold() {
      viewer.host_->DestroyFindDialog(dialog);
      viewer.findDialogOpen_ = false;
    }
  } hold{*this, dialog};
  dialog->SetTitle(messages_.Caption());
  dialog->SetItemText(kFindLabel, Text(kTextFind));
  dialog->SetItemText(kFindField, search_.String());
  dialog->SetItemText(kFindMatchCaseLabel, Text(kTextMatchCase));
  dialog->SetItemText(kFindWholeWordLabel, Text(kTextWholeWord));
  dialog->SetItemText(kFindBackwardsLabel, Text(kTextBackwards));
  const SearchOptions& options = search_.Options();
  dialog->SetOption(kOptionMatchCase, options.matchCase);
  dialog->SetOption(kOptionWholeWord, options.wholeWord);
  dialog->SetOption(kOptionBackwards, options.backwards);
  dialog->SetSoftKeys(menu_.FindCancelPair());
  int32_t result = 0;
  {
    const ModalDialogs::Scope scope(messages_.Modals(), dialog);
    result = dialog->RunModal();
  }
  const char16_t* typed = dialog->GetText();
  if (result != runtime::kDialogOk || typed == nullptr || typed[0] == u'\0') return;
  SearchOptions chosen;
  chosen.matchCase = dialog->GetOption(kOptionMatchCase);
  chosen.wholeWord = dialog->GetOption(kOptionWholeWord);
  chosen.backwards = dialog->GetOption(kOptionBackwards);
  // A string the viewer cannot keep (no memory) starts no search; the
  // shortage goes to the command's trap, which tells the user.
  search_.SetSearch(typed, chosen);
  FindNext();
}

}  // namespace viewer
