/*
 * Implements the shell's dialog base. A dialog is created from its RT_DIALOG template with
 * DialogProc as its procedure; at WM_INITDIALOG the DialogBase pointer is stored in the window's
 * user data, and later messages are routed through it to the virtual handlers. OnInitDialog makes
 * the window full screen, decides whether the Pocket PC input panel stays up, and builds a menu
 * bar with one or two soft keys. RunModalDialog wraps the modal run in kModalBegin/kModalEnd posts
 * and a ModalDialogScope, then maps the platform's result to the viewer's codes. On a Smartphone,
 * Back is overridden while a text field has the focus, so that it edits the text.
 */
#include "shell/DialogBase.h"

#include "platform/Device.h"
#include "platform/HandheldShell.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/Help.h"
#include "shell/ShellHostWindow.h"
#include "shell/Localization.h"
#include "shell/ModalDialogScope.h"
#include "shell/SoftKeyBar.h"

namespace shell {

namespace {

// Room a dialog needs above the input panel to keep the panel up.
constexpr int kRoomAbovePanel = 150;
constexpr platform::UINT kFocusGained = 256;
constexpr platform::UINT kFocusLost = 512;
constexpr platform::UINT kAcceleratorCode = 0x1000;

bool IsSmartphone() { return GetPlatformType() == kPlatformSmartphone; }
bool IsPocketPc() { return GetPlatformType() == kPlatformPocketPc; }

// Returns null when the resource is missing. Otherwise it returns the locked template, which the
// dialog-creating calls read directly.
const platform::DLGTEMPLATE* FindTemplate(platform::HINSTANCE instance, uint32_t id) {
  const platform::HRSRC resource =
      platform::FindResourceW(instance, platform::MAKEINTRESOURCEW(id), platform::RT_DIALOG);
  if (resource == nullptr) return nullptr;
  return static_cast<const platform::DLGTEMPLATE*>(
      platform::LockResource(platform::LoadResource(instance, resource)));
}

// The panel's state as the system reports it.
bool ReadPanel(platform::InputPanelInfo* panel) {
  *panel = platform::InputPanelInfo{};
  // The structure is zeroed and given its size before the query. A failed query returns false, and
  // the caller then lowers the panel.
  panel->cbSize = platform::kDeviceInputPanelInfoSize;
  return platform::InputPanelInfoRequest(platform::SPI_GETSIPINFO, 0, panel, 0) != 0;
}

}  // namespace

// With no soft keys this gives false. On a Smartphone any soft keys count as two; elsewhere both
// the left item and its next item must carry a label.
bool DialogBase::ShowsTwoSoftKeys() const {
  if (softKeys_ == nullptr) return false;
  return IsSmartphone() || (HasLabel(softKeys_) && HasLabel(softKeys_->next));
}

intptr_t DialogBase::OnInitDialog(platform::HWND window) {
  window_ = window;
  const bool twoSoftKeys = ShowsTwoSoftKeys();
  if (!title_.IsEmpty()) platform::SetWindowTextW(window, title_.Chars());
  platform::SetForegroundWindow(window);

  platform::DWORD flags = platform::DIALOG_FULL_SCREEN;
  if (IsPocketPc()) {
    flags |= platform::DIALOG_EMPTY_MENU;
    if (!twoSoftKeys) flags |= platform::DIALOG_DONE_BUTTON;
    // The panel stays up only for a dialog that asked for it and only when it leaves enough room.
    // Example: work area top 26 and panel top 200 gives 174 >= 150, so it is kept; panel top 150
    // gives 124, so DIALOG_PANEL_DOWN is added.
    bool keepPanel = false;
    if (wantsInputPanel_ != 0) {
      platform::RECT work{};
      platform::SystemParametersInfoW(platform::SPI_GETWORKAREA, 0, &work, 0);
      platform::InputPanelInfo panel{};
      keepPanel = ReadPanel(&panel) && panel.rcSipRect.top - work.top >= kRoomAbovePanel;
    }
    if (keepPanel) {
      // Raising is deferred: the first WM_WINDOWPOSCHANGED that shows the window clears this flag
      // and shows the panel.
      panelRaised_ = 1;
    } else {
      flags |= platform::DIALOG_PANEL_DOWN;
    }
  }
  platform::DialogInitInfo init{1, window, flags};
  platform::InitFullScreenDialog(&init);

  // A Pocket PC dialog without a text field gets a bar with no panel button.
  const platform::DWORD barFlags =
      IsPocketPc() && wantsInputPanel_ == 0 ? platform::MENUBAR_NO_PANEL_BUTTON : platform::DWORD{0};
  menuBar_ = MakeMenuBar(app_.instance, window, ChooseMenuBarId(softKeys_, !twoSoftKeys), barFlags);
  // Without a menu bar the dialog ends at once with Cancel, which RunModalDialog reports as
  // kResultCancel.
  if (menuBar_ == nullptr) {
    platform::EndDialog(window, platform::IDCANCEL);
    return 0;
  }
  if (twoSoftKeys) UpdateSoftKeys(menuBar_, softKeys_, nullptr);
  // A text field may have taken the focus before the bar existed (the
  // dialog came to the foreground above): Back edits it from the start.
  const platform::HWND focus = platform::GetFocus();
  if (IsSmartphone() && focus != nullptr && platform::IsChild(window, focus) &&
      IsTextEntryControl(platform::GetDlgCtrlID(focus))) {
    platform::SendMessageW(menuBar_, platform::SHCMBM_OVERRIDEKEY, platform::VK_TBACK, kOverrideKey);
  }
  return 0;
}

void DialogBase::SetTitle(const char16_t* text) {
  title_.AssignCString(text);
  if (window_ != nullptr) platform::SetWindowTextW(window_, title_.Chars());
}

intptr_t DialogBase::Run() { return RunModalDialog(*this); }

void DialogBase::Close() {
  if (window_ != nullptr) platform::EndDialog(window_, platform::IDCANCEL);
}

// lParam at WM_INITDIALOG is the DialogBase passed by RunModalDialog or CreateModelessDialog.
// Messages that arrive before it, or after WM_DESTROY has cleared the user data, find no dialog
// and return 0.
intptr_t DialogBase::DialogProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                platform::LPARAM lParam) {
  if (message == platform::WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<DialogBase*>(lParam);
    platform::SetWindowLongW(window, platform::GWL_USERDATA, lParam);
    if (dialog != nullptr) dialog->OnInitDialog(window);
    return 0;
  }
  auto* dialog = reinterpret_cast<DialogBase*>(platform::GetWindowLongW(window, platform::GWL_USERDATA));
  if (dialog == nullptr) return 0;
  switch (message) {
    // Clearing the user data and both handles means Close, SetTitle and later messages no longer
    // touch the destroyed window.
    case platform::WM_DESTROY:
      dialog->OnDestroy();
      platform::SetWindowLongW(window, platform::GWL_USERDATA, 0);
      dialog->window_ = nullptr;
      dialog->menuBar_ = nullptr;
      return 1;
    case platform::WM_SIZE:
      // Minimising the dialog ends it with Cancel and lowers the panel. Maximise notifications
      // about other windows are ignored.
      if (wParam == platform::SIZE_MINIMIZED) {
        EndDialogWithPanel(window, platform::IDCANCEL);
        return 0;
      }
      if (wParam == platform::SIZE_MAXSHOW || wParam == platform::SIZE_MAXHIDE) return 0;
      dialog->OnSize(wParam, platform::LOWORD(static_cast<platform::DWORD>(lParam)),
                     platform::HIWORD(static_cast<platform::DWORD>(lParam)));
      return 1;
    case platform::WM_PAINT: return dialog->OnPaint();
    case platform::WM_ERASEBKGND:
      return dialog->OnEraseBkgnd(reinterpret_cast<platform::HDC>(wParam)) != 0 ? 1 : 0;
    case platform::WM_SETTINGCHANGE: dialog->OnSettingChange(wParam, lParam); return 1;
    case platform::WM_WINDOWPOSCHANGED: {
      const auto* position = reinterpret_cast<const platform::WINDOWPOS*>(lParam);
      // This runs once per raise request, only when the window is being shown, and not while the
      // splash screen is up.
      if (position != nullptr && (position->flags & platform::SWP_SHOWWINDOW) != 0 && dialog->panelRaised_ != 0) {
        dialog->panelRaised_ = 0;
        if (dialog->app_.splashShowing == 0 && !platform::IsInputPanelShown()) platform::SetInputPanelShown(true);
      }
      return 1;
    }
    case platform::WM_NOTIFY: return dialog->OnNotify(wParam, lParam);
    case platform::WM_HELP: ShowHelp(); return 1;
    case platform::WM_KEYDOWN:
      return dialog->OnKeyDown(wParam, platform::LOWORD(static_cast<platform::DWORD>(lParam)),
                               platform::HIWORD(static_cast<platform::DWORD>(lParam)));
    case platform::WM_COMMAND: {
      // A command the dialog handled stops here. Otherwise OK and Cancel end the dialog when their
      // code is 0 or kAcceleratorCode; other notification codes from those ids fall through.
      if (dialog->OnCommand(wParam, lParam)) return 0;
      const int id = platform::LOWORD(static_cast<platform::DWORD>(wParam));
      const platform::UINT code = platform::HIWORD(static_cast<platform::DWORD>(wParam));
      if ((id == platform::IDOK || id == platform::IDCANCEL) && (code == 0 || code == kAcceleratorCode)) {
        EndDialogWithPanel(window, id);
        return 1;
      }
      if (IsSmartphone() && dialog->menuBar_ != nullptr && dialog->IsTextEntryControl(id)) {
        // While a text field has the focus, Back deletes a character.
        if (code == kFocusGained) {
          platform::SendMessageW(dialog->menuBar_, platform::SHCMBM_OVERRIDEKEY, platform::VK_TBACK, kOverrideKey);
        } else if (code == kFocusLost) {
          platform::SendMessageW(dialog->menuBar_, platform::SHCMBM_OVERRIDEKEY, platform::VK_TBACK, kRestoreKey);
        }
      }
      return 0;
    }
    case platform::WM_TIMER: dialog->OnTimer(wParam); return 0;
    case platform::WM_HSCROLL:
      // The high word of wParam is the thumb position, read as a signed 16-bit value.
      return dialog->OnHScroll(platform::LOWORD(static_cast<platform::DWORD>(wParam)),
                               static_cast<int16_t>(platform::HIWORD(static_cast<platform::DWORD>(wParam))),
                               reinterpret_cast<platform::HWND>(lParam));
    case platform::WM_VSCROLL:
      return dialog->OnVScroll(platform::LOWORD(static_cast<platform::DWORD>(wParam)),
                               static_cast<int16_t>(platform::HIWORD(static_cast<platform::DWORD>(wParam))));
    case platform::WM_HOTKEY:
      // On a Smartphone the Back hot key is forwarded to the focused control rather than closing
      // the dialog.
      if (IsSmartphone() && platform::HIWORD(static_cast<platform::DWORD>(lParam)) == platform::VK_TBACK) {
        platform::SendBackKeyToFocus(message, wParam, lParam);
        return 1;
      }
      return 0;
    default: return 0;
  }
}

intptr_t RunModalDialog(DialogBase& dialog) {
  AppState& app = dialog.State();
  // The handed-over file goes first: a dialog shown now would be ended at
  // once.
  if (IsHandOverWaiting(app)) return kResultCancel;
  // The viewer is told a modal dialog begins. The scope below is destroyed before kModalEnd is
  // posted.
  Post(app, {.kind = viewer::InputKind::kModalBegin});
  intptr_t result = -1;
  {
    ModalDialogScope scope(app, &dialog);
    const ShellHostWindow* owner = ActiveViewWindow(app);
    const platform::DLGTEMPLATE* dialogTemplate = FindTemplate(app.instance, dialog.GetTemplateId());
    if (dialogTemplate != nullptr) {
      // The owner is the viewer's active view window, or no owner when there is none.
      result = platform::DialogBoxIndirectParamW(app.instance, dialogTemplate,
                                                 owner != nullptr ? owner->Handle() : nullptr,
                                                 &DialogBase::DialogProc, reinterpret_cast<platform::LPARAM>(&dialog));
    }
  }
  Post(app, {.kind = viewer::InputKind::kModalEnd});
  // A dialog that WM_QUIT ended leaves the quit waiting for the loop
  // outside: the application is closing, whatever the dialog answered, and
  // a caller that shows dialogs in a loop (the choice of a document) must
  // not show the next one.
  platform::MSG quit{};
  // PM_NOREMOVE leaves WM_QUIT in the queue so that the application's own loop still ends.
  if (platform::PeekMessageW(&quit, nullptr, platform::WM_QUIT, platform::WM_QUIT, platform::PM_NOREMOVE)) {
    return kResultCloseApplication;
  }
  if (result == platform::IDOK) return kResultOk;
  if (result == platform::IDCANCEL) return kResultCancel;
  // Other codes pass through unchanged: -1 when the template is missing, or a code the dialog
  // chose itself in EndDialog.
  return result;
}

// There is no owner and no modal scope. DialogProc keeps using the pointer, so `dialog` must
// outlive its window.
platform::HWND CreateModelessDialog(DialogBase& dialog) {
  const platform::HINSTANCE instance = dialog.State().instance;
  const platform::DLGTEMPLATE* dialogTemplate = FindTemplate(instance, dialog.GetTemplateId());
  if (dialogTemplate == nullptr) return nullptr;
  return platform::CreateDialogIndirectParamW(instance, dialogTemplate, nullptr, &DialogBase::DialogProc,
                                              reinterpret_cast<platform::LPARAM>(&dialog));
}

void EndDialogWithPanel(platform::HWND window, intptr_t code) {
  // The panel is lowered only on a Pocket PC and only if it is currently shown.
  if (IsPocketPc() && platform::IsInputPanelShown()) platform::SetInputPanelShown(false);
  platform::EndDialog(window, code);
}

}  // namespace shell
