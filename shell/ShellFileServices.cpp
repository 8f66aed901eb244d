/*
 * Serves the runtime's file needs: it creates and deletes the list and browser dialogs and reads
 * and records recent files through the settings helpers.
 */
#include "shell/ShellFileServices.h"

#include <new>

#include "shell/Settings.h"
#include "shell/ShellFileBrowserDialog.h"
#include "shell/ShellListDialog.h"
#include "shell/UnsavedSettingsNotice.h"

namespace shell {

runtime::ListDialog* ShellFileServices::CreateListDialog(bool showBrowse) {
  // nothrow new, so a failed allocation yields null for the runtime to handle.
  return new (std::nothrow) ShellListDialog(app_, showBrowse);
}

void ShellFileServices::DestroyListDialog(runtime::ListDialog* dialog) { delete dialog; }

runtime::FileBrowserDialog* ShellFileServices::CreateFileBrowser() { return new (std::nothrow) ShellFileBrowserDialog(app_); }

void ShellFileServices::DestroyFileBrowser(runtime::FileBrowserDialog* dialog) { delete dialog; }

void ShellFileServices::AddRecentFile(const char16_t* path) {
  WString text;
  // A null path, or one that cannot be copied, records nothing.
  if (path == nullptr || !text.AssignCString(path)) return;
  shell::AddRecentFile(text);
  TellIfSettingsNotSaved(app_);
}

const char16_t* ShellFileServices::GetRecentFile(uint32_t index) {
  recentFile_.Clear();
  // The buffer is cleared first, so an index outside the recent-file range returns the cleared
  // string.
  if (index < kRecentFileCount) ReadWriteRecentFile(index, recentFile_, false);
  return recentFile_.Chars();
}

}  // namespace shell
