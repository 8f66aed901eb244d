/*
 * Shows a platform message box over the active view window and turns its answer into the viewer's
 * result codes. Posted inputs tell the viewer when the modal phase begins and ends, and the box
 * itself runs inside a ModalDialogScope.
 */
#include "shell/ShellMessageBoxDialog.h"

#include "platform/Dialog.h"
#include "platform/HandheldShell.h"
#include "shell/AppState.h"
#include "shell/DialogBase.h"
#include "shell/ShellHostWindow.h"
#include "shell/ModalDialogScope.h"

namespace shell {

int32_t ShellMessageBoxDialog::RunModal() {
  Post(app_, {.kind = viewer::InputKind::kModalBegin});
  const ShellHostWindow* owner = ActiveViewWindow(app_);
  const bool yesNo = style_ == kMessageBoxYesNo;
  // The box needs the whole screen: the input panel goes down.
  if (platform::IsInputPanelShown()) platform::SetInputPanelShown(false);
  const platform::UINT type = yesNo ? platform::MB_YESNO | platform::MB_ICONQUESTION
                                    : platform::MB_OK | platform::MB_ICONWARNING;
  int answer = 0;
  {
    ModalDialogScope scope(app_, nullptr);
    answer = platform::MessageBoxW(owner != nullptr ? owner->Handle() : nullptr, text_.Chars(), title_.Chars(), type);
  }
  Post(app_, {.kind = viewer::InputKind::kModalEnd});
  if (answer == platform::IDYES) return static_cast<int32_t>(kResultYes);
  if (answer == platform::IDNO) return static_cast<int32_t>(kResultNo);
  // Any other answer, such as 0 when the box fails, counts as No for a Yes/No box and as OK
  // otherwise.
  return static_cast<int32_t>(yesNo ? kResultNo : kResultOk);
}

}  // namespace shell
