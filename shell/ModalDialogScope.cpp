#include "shell/ModalDialogScope.h"

#include <utility>

#include "platform/Dialog.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/DialogBase.h"
#include "shell/ShellHostWindow.h"

namespace shell {

namespace {

platform::HWND MainWindow(const AppState& app) {
  if (ShellHostWindow* active = ActiveViewWindow(app); active != nullptr && active->Handle() != nullptr) {
    return active->Handle();
  }
  return platform::FindWindowW(kMainWindowClass, nullptr);
}

}  // namespace

ModalDialogScope::ModalDialogScope(AppState& app, DialogBase* dialog) : app_(app), outer_(app.innermostDialog) {
  ++app.modalDialogs;
  app.innermostDialog = dialog;
  ++app.modalCount;
  if (ShellHostWindow* active = ActiveViewWindow(app); active != nullptr) active->SuspendFullScreen();
}

ModalDialogScope::~ModalDialogScope() {
  AppState& app = app_;
  --app.modalDialogs;
  app.innermostDialog = outer_;
  if (app.modalCount > 0) --app.modalCount;
  if (ShellHostWindow* active = ActiveViewWindow(app); active != nullptr) active->ResumeFullScreen();
  if (app.modalDialogs == 0 && !app.handedOverPath.IsEmpty()) {
    const platform::HWND window = MainWindow(app);
    if (window != nullptr) platform::PostMessageW(window, kOpenHandedOverMessage, 0, 0);
  }
}

bool IsModalDialogRunning(const AppState& app) { return app.modalDialogs > 0; }

bool IsHandOverWaiting(const AppState& app) { return !app.handedOverPath.IsEmpty(); }

void ReceiveHandedOverFile(AppState& app, const WString& path) {
  // A later hand-over replaces one that still waits: the user's last
  // request wins.
  app.handedOverPath.Copy(path);
  if (app.modalDialogs == 0) {
    // The second start waits for this message's answer, so the file is
    // opened from this instance's own loop after the answer has gone: an
    // open that asks for a password would otherwise hold the other process
    // until the user answers, or until its wait runs out.
    const platform::HWND window = MainWindow(app);
    if (window == nullptr || !platform::PostMessageW(window, kOpenHandedOverMessage, 0, 0)) OpenWaitingHandOver(app);
    return;
  }
  if (app.innermostDialog != nullptr && app.innermostDialog->Window() != nullptr) {
    EndDialogWithPanel(app.innermostDialog->Window(), platform::IDCANCEL);
  }
}

void OpenWaitingHandOver(AppState& app) {
  if (app.modalDialogs != 0 || app.handedOverPath.IsEmpty()) return;
  WString path(std::move(app.handedOverPath));
  app.handedOverPath.Clear();
  Post(app, {.kind = viewer::InputKind::kOpenPath, .text = path.Chars()});
}

}  // namespace shell
