/*
 * Makes the viewer's view windows, tree views, buttons and edit boxes as the shell's own host
 * objects, and frees each by deleting it. A title given beforehand is kept and put on the active
 * view window only when that is asked for.
 */
#include "shell/ShellWindowServices.h"

#include "shell/AppState.h"
#include "shell/ShellHostEdit.h"
#include "shell/ShellHostTreeView.h"
#include "shell/ShellHostWindow.h"

namespace shell {

namespace {

// Null for a host window that is not one of the shell's windows.
ShellHostWindow* OwnWindow(runtime::HostWindow* window) { return dynamic_cast<ShellHostWindow*>(window); }

}  // namespace

runtime::HostWindow* ShellWindowServices::CreateViewWindow(runtime::HostWindow* parent, bool scrollBars) {
  ShellHostWindow* owner = nullptr;
  // A null parent makes an unowned view; a parent of another kind yields null instead of an
  // unowned view.
  if (parent != nullptr) {
    owner = OwnWindow(parent);
    if (owner == nullptr) return nullptr;
  }
  return ShellHostWindow::CreateView(app_, owner, scrollBars);
}

void ShellWindowServices::DestroyWindow(runtime::HostWindow* window) { delete window; }

runtime::HostTreeView* ShellWindowServices::CreateTreeView(runtime::HostWindow* parent) {
  return ShellHostTreeView::Create(OwnWindow(parent));
}

void ShellWindowServices::DestroyTreeView(runtime::HostTreeView* tree) { delete tree; }

runtime::HostWindow* ShellWindowServices::CreateButton(runtime::HostWindow* parent) {
  return ShellHostWindow::CreateButton(OwnWindow(parent));
}

void ShellWindowServices::DestroyButtonWindow(runtime::HostWindow* window) { delete window; }

runtime::HostEdit* ShellWindowServices::CreateEdit(runtime::HostWindow* parent) {
  return ShellHostEdit::Create(OwnWindow(parent));
}

void ShellWindowServices::DestroyEdit(runtime::HostEdit* edit) { delete edit; }

// Only stored: SetActiveViewText applies it later, and an empty text there leaves the title
// unchanged.
void ShellWindowServices::SetPendingText(const char16_t* text) { windowTitle_.AssignCString(text); }

void ShellWindowServices::SetActiveViewText() {
  ShellHostWindow* active = ActiveViewWindow(app_);
  if (active != nullptr && !windowTitle_.IsEmpty()) active->SetText(windowTitle_.Chars());
}

}  // namespace shell
