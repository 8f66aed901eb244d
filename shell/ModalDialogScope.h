#pragma once
// What holds while a shell dialog runs modally, for every kind of dialog
// (the template dialogs and the message box):
// - full screen is suspended, so the dialog shows with the task bar and
//   no strip of the page above it, and resumes when the last dialog ends;
// - a file handed over by a second instance waits: it is opened from the
//   application's own message loop once no dialog runs, never inside a
//   dialog's modal loop, where the document would be drawn under and over
//   the dialog while it keeps the input.
#include "platform/Messages.h"
#include "shell/WString.h"

namespace shell {

struct AppState;
class DialogBase;

class ModalDialogScope {
 public:
  // `dialog` is null for a dialog the shell cannot end itself.
  ModalDialogScope(AppState& app, DialogBase* dialog);
  ~ModalDialogScope();
  ModalDialogScope(const ModalDialogScope&) = delete;
  ModalDialogScope& operator=(const ModalDialogScope&) = delete;

 private:
  AppState& app_;
  DialogBase* outer_;
};

// Posted to the main window when the last dialog has ended and a handed-over
// file waits.
inline constexpr platform::UINT kOpenHandedOverMessage = platform::WM_APP + 1;

// True while a shell dialog runs modally.
bool IsModalDialogRunning(const AppState& app);
// True while a handed-over file waits; a dialog asked for then is not shown
// (it ends at once with Cancel).
bool IsHandOverWaiting(const AppState& app);
// A path from a second instance. Without a dialog running it is opened at
// once; otherwise it waits, and the innermost dialog ends with Cancel so
// that the user sees the file, as the device does.
void ReceiveHandedOverFile(AppState& app, const WString& path);
// The handed-over file, when one waits and no dialog runs.
void OpenWaitingHandOver(AppState& app);

}  // namespace shell
