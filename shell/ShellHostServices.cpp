/*
 * Implements the host services that the runtime calls. Each Create call makes a shell object on
 * the heap and reports no memory as null; its Destroy call deletes it. Title, menu bar and
 * full-screen calls go to the active view window. CreateMenuBar records the bar height, and
 * GetWorkArea takes it off the screen area. Recent-file and pen-tool writes are followed by a
 * warning, shown once a run, if settings could not be written.
 */
#include "shell/ShellHostServices.h"

#include <new>
#include <string>

#include "platform/Device.h"
#include "platform/Gdi.h"
#include "platform/HandheldShell.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/WideText.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/ShellFileBrowserDialog.h"
#include "shell/ShellFindDialog.h"
#include "shell/ShellGoToPageDialog.h"
#include "shell/ShellHostEdit.h"
#include "shell/ShellHostTreeView.h"
#include "shell/ShellHostWindow.h"
#include "shell/ShellListDialog.h"
#include "shell/Localization.h"
#include "shell/ShellMessageBoxDialog.h"
#include "shell/OffscreenBitmap.h"
#include "shell/PasswordDialog.h"
#include "shell/ShellPropertiesDialog.h"
#include "shell/Settings.h"
#include "shell/SplashPopup.h"
#include "shell/SoftKeyBar.h"
#include "shell/ShellTextBoxDialog.h"
#include "shell/Timer.h"
#include "shell/ShellZoomDialog.h"

namespace shell {

namespace {

// Only busy periods with this reason count as modal and suspend full screen.
constexpr uint8_t kModalReason = 0;
// Key presses, mouse moves and pen or mouse buttons are the input that IsInputPending looks for.
constexpr platform::UINT kInputKinds = platform::QS_KEY | platform::QS_MOUSEMOVE | platform::QS_MOUSEBUTTON;

// Null when the runtime window is not one of the shell's own windows.
ShellHostWindow* OwnWindow(runtime::HostWindow* window) { return dynamic_cast<ShellHostWindow*>(window); }

// Height of the bar's window rectangle in pixels.
int32_t BarHeight(platform::HWND bar) {
  platform::RECT rect{};
  platform::GetWindowRect(bar, &rect);
  return rect.bottom - rect.top;
}

}  // namespace

ShellHostServices::ShellHostServices() {
  waitCursor_ = platform::LoadCursorW(nullptr, platform::IDC_WAIT);
  arrowCursor_ = platform::LoadCursorW(nullptr, platform::IDC_ARROW);
  // The version text reads product name and version, a line break, then engine name and version.
  constexpr char16_t kProduct[] = u"Vantrel Folvane Zo ";
  constexpr char16_t kLineBreak[] = u"\r\n";
  constexpr char16_t kEngine[] = u"Vantrel Folvane Core Engine ";
  versionText_.AssignCString(kProduct);
  // The sizeof arithmetic gives the length of the version array without its terminator.
  versionText_.Append(kProductVersion, sizeof kProductVersion / sizeof(char16_t) - 1);
  versionText_.Append(kLineBreak, 2);
  versionText_.Append(kEngine, sizeof kEngine / sizeof(char16_t) - 1);
  versionText_.Append(kEngineVersion, sizeof kEngineVersion / sizeof(char16_t) - 1);
}

ShellHostServices::~ShellHostServices() { delete splash_; }

void ShellHostServices::ShowSplash(uint32_t milliseconds, const char16_t* caption) {
  // The duration and caption are stored even when the popup cannot be shown.
  splashMilliseconds_ = milliseconds;
  splashCaption_.AssignCString(caption);
  // Any splash already up is replaced by the new one.
  delete splash_;
  splash_ = new (std::nothrow) SplashPopup();
  // A popup that fails to show is not kept, so splash_ is either null or a shown popup.
  if (splash_ != nullptr && !splash_->Show(milliseconds, caption)) {
    delete splash_;
    splash_ = nullptr;
  }
}

// Ends the message loop with exit code 0.
void ShellHostServices::Quit() { platform::PostQuitMessage(0); }

// Each dialog is a plain heap object; null when memory runs out.
runtime::TextBoxDialog* ShellHostServices::CreateTextBox() { return new (std::nothrow) ShellTextBoxDialog(); }
void ShellHostServices::DestroyTextBox(runtime::TextBoxDialog* dialog) { delete dialog; }
runtime::ListDialog* ShellHostServices::CreateListDialog(bool showBrowse) {
  return new (std::nothrow) ShellListDialog(showBrowse);
}
void ShellHostServices::DestroyListDialog(runtime::ListDialog* dialog) { delete dialog; }
runtime::FileBrowserDialog* ShellHostServices::CreateFileBrowser() { return new (std::nothrow) ShellFileBrowserDialog(); }
void ShellHostServices::DestroyFileBrowser(runtime::FileBrowserDialog* dialog) { delete dialog; }
runtime::FindDialog* ShellHostServices::CreateFindDialog() { return new (std::nothrow) ShellFindDialog(); }
void ShellHostServices::DestroyFindDialog(runtime::FindDialog* dialog) { delete dialog; }
runtime::GoToPageDialog* ShellHostServices::CreateGoToPageDialog() { return new (std::nothrow) ShellGoToPageDialog(); }
void ShellHostServices::DestroyGoToPageDialog(runtime::GoToPageDialog* dialog) { delete dialog; }
runtime::ZoomDialog* ShellHostServices::CreateZoomDialog() { return new (std::nothrow) ShellZoomDialog(); }
void ShellHostServices::DestroyZoomDialog(runtime::ZoomDialog* dialog) { delete dialog; }
runtime::TextEntryDialog* ShellHostServices::CreatePasswordDialog() { return new (std::nothrow) PasswordDialog(); }
void ShellHostServices::DestroyPasswordDialog(runtime::TextEntryDialog* dialog) { delete dialog; }
runtime::PropertiesDialog* ShellHostServices::CreatePropertiesDialog() { return new (std::nothrow) ShellPropertiesDialog(); }
void ShellHostServices::DestroyPropertiesDialog(runtime::PropertiesDialog* dialog) { delete dialog; }

runtime::MessageBoxDialog* ShellHostServices::CreateMessageBox() { return new (std::nothrow) ShellMessageBoxDialog(); }

void ShellHostServices::DestroyMessageBox(runtime::MessageBoxDialog* box) { delete box; }

runtime::HostWindow* ShellHostServices::CreateViewWindow(runtime::HostWindow* parent, bool scrollBars) {
  ShellHostWindow* owner = nullptr;
  // A null parent makes a top-level view. A parent that is not a shell window gives null instead
  // of a top-level window.
  if (parent != nullptr) {
    owner = OwnWindow(parent);
    if (owner == nullptr) return nullptr;
  }
  return ShellHostWindow::CreateView(owner, scrollBars);
}

void ShellHostServices::DestroyWindow(runtime::HostWindow* window) { delete window; }

runtime::HostTreeView* ShellHostServices::CreateTreeView(runtime::HostWindow* parent) {
  // A parent that is null or not a shell window gives a null tree, since ShellHostTreeView::Create
  // refuses a null parent.
  return ShellHostTreeView::Create(OwnWindow(parent));
}

void ShellHostServices::DestroyTreeView(runtime::HostTreeView* tree) { delete tree; }

void ShellHostServices::SetActiveViewText() {
  ShellHostWindow* active = ActiveViewWindow();
  // An empty pending title leaves the window's text as it is.
  if (active != nullptr && !windowTitle_.IsEmpty()) active->SetText(windowTitle_.Chars());
}

// Only stored here; SetActiveViewText shows it later.
void ShellHostServices::SetPendingText(const char16_t* text) { windowTitle_.AssignCString(text); }

void ShellHostServices::CreateMenuBar(const runtime::MenuItemDesc* softKeys) {
  ShellHostWindow* active = ActiveViewWindow();
  if (active == nullptr) return;
  AppState& app = App();
  const platform::HWND window = active->Handle();
  // The view window's current bar, if it has one, is destroyed before the new one is made.
  const platform::HWND old = platform::FindMenuBar(window);
  bool replacedFullScreenBar = false;
  if (old != nullptr) {
    // A back-key override on the old bar is released first, so it is not left in place when that
    // bar goes.
    if (app.backKeyState == kBackKeyInstalled) {
      platform::SendMessageW(old, platform::SHCMBM_OVERRIDEKEY, platform::VK_TBACK, kRestoreKey);
      app.backKeyState = kBackKeyNone;
    }
    // When the old bar was the full-screen bar, the new bar is handed to the full-screen window
    // once it exists.
    if (old == app.fullScreenMenuBar) {
      replacedFullScreenBar = true;
      app.fullScreenMenuBar = nullptr;
    }
    platform::DestroyWindow(old);
  }
  const platform::HWND bar = MakeMenuBar(window, ChooseMenuBarId(softKeys, false), 0);
  if (bar == nullptr) return;
  // A requested back-key override is installed on the new bar, and the state becomes installed.
  if (app.backKeyState == kBackKeyPending) {
    platform::SendMessageW(bar, platform::SHCMBM_OVERRIDEKEY, platform::VK_TBACK, kOverrideKey);
    app.backKeyState = kBackKeyInstalled;
  }
  // GetWorkArea reads this height; the application state gets a copy.
  menuBarHeight_ = BarHeight(bar);
  app.menuBarHeight = menuBarHeight_;
  if (softKeys != nullptr) UpdateSoftKeys(bar, softKeys, active);
  if (replacedFullScreenBar) {
    ShellHostWindow* fullScreen = ShellHostWindow::FromHandle(app.fullScreenWindow);
    if (fullScreen != nullptr) fullScreen->SetFullScreenMenuBar(bar);
  }
}

runtime::HostWindow* ShellHostServices::CreateButton(runtime::HostWindow* parent) {
  return ShellHostWindow::CreateButton(OwnWindow(parent));
}

void ShellHostServices::DestroyButtonWindow(runtime::HostWindow* window) { delete window; }

// As with the tree, a parent that is not a shell window gives a null edit.
runtime::HostEdit* ShellHostServices::CreateEdit(runtime::HostWindow* parent) { return ShellHostEdit::Create(OwnWindow(parent)); }

void ShellHostServices::DestroyEdit(runtime::HostEdit* edit) { delete edit; }

runtime::HostBitmap* ShellHostServices::CreateBitmap(int32_t width, int32_t height) {
  return OffscreenBitmap::Create(width, height);
}

void ShellHostServices::DestroyBitmap(runtime::HostBitmap* bitmap) {
  // Every bitmap handed out here is an off-screen bitmap.
  delete static_cast<OffscreenBitmap*>(bitmap);
}

runtime::HostTimer* ShellHostServices::CreateTimer(uint32_t milliseconds, void* context,
                                              runtime::HostTimerCallback callback) {
  return Timer::Create(milliseconds, context, callback);
}

void ShellHostServices::DestroyTimer(runtime::HostTimer* timer) { delete timer; }

int32_t ShellHostServices::GetWorkArea(runtime::HostRect* area) {
  platform::RECT work{};
  // The system work area is shrunk below by the input panel's height while the panel is showing.
  platform::SystemParametersInfoW(platform::SPI_GETWORKAREA, 0, &work, 0);
  platform::InputPanelInfo panel{};
  panel.cbSize = platform::kDeviceInputPanelInfoSize;
  if (platform::InputPanelInfoRequest(platform::SPI_GETSIPINFO, 0, &panel, 0) &&
      (panel.fdwFlags & platform::SIPF_ON) != 0) {
    work.bottom -= panel.rcSipRect.bottom - panel.rcSipRect.top;
  }
  // On Pocket PC the menu bar height is also taken off, so the work area ends above the bar.
  if (GetPlatformType() == kPlatformPocketPc) work.bottom -= menuBarHeight_;
  // Area may be null, and the bottom edge is returned either way.
  if (area != nullptr) *area = runtime::HostRect{work.left, work.top, work.right, work.bottom};
  return work.bottom;
}

uint32_t ShellHostServices::GetLanguageIndex() { return shell::GetLanguageIndex(); }

bool ShellHostServices::IsInputPending() {
  // The high word holds the kinds of input now queued, so any nonzero value means input is
  // waiting.
  return platform::HIWORD(platform::GetQueueStatus(kInputKinds)) != 0;
}

namespace {

// Texts of the settings message: its title and its text, "%1!s!" standing
// for the settings file.
constexpr uint32_t kTextError = 58;
constexpr uint32_t kTextSettingsNotSaved = 90;

// A settings file that cannot be written loses every change the program
// makes to it (each is undone): the user hears of it once a run.
void TellIfSettingsNotSaved() {
  // Shared by every caller, so the message appears at most once per run.
  static bool told = false;
  // The failed-write count is fetched on every call, before told is checked.
  if (platform::TakeFailedRegistryWrites() == 0 || told) return;
  told = true;
  std::u16string text = GetLocalizedString(kTextSettingsNotSaved);
  const std::u16string file = platform::WideFromUtf8(platform::RegistryFilePath());
  const size_t insert = text.find(u"%1!s!");
  // The five characters of the placeholder are replaced by the settings file path; text without it
  // is shown unchanged.
  if (insert != std::u16string::npos) text.replace(insert, 5, file);
  ShellMessageBoxDialog box;
  box.SetText(text.c_str());
  box.SetTitle(GetLocalizedString(kTextError));
  // Shown modally, so the caller waits until the user closes it.
  box.RunModal();
}

}  // namespace

void ShellHostServices::SetOemIgnoreApp(uint32_t oldPenTool, uint32_t newPenTool) {
  shell::SetOemIgnoreApp(oldPenTool, newPenTool);
  TellIfSettingsNotSaved();
}

void ShellHostServices::AddRecentFile(const char16_t* path) {
  WString text;
  if (path == nullptr || !text.AssignCString(path)) return;
  shell::AddRecentFile(text);
  TellIfSettingsNotSaved();
}

const char16_t* ShellHostServices::GetRecentFile(uint32_t index) {
  // Cleared first, so an index out of range gives an empty string. The pointer returned is into
  // recentFile_, so the next call rewrites it.
  recentFile_.Clear();
  if (index < kRecentFileCount) ReadWriteRecentFile(index, recentFile_, false);
  return recentFile_.Chars();
}

void ShellHostServices::SetBusyCursor(bool on) { platform::SetCursor(on ? waitCursor_ : arrowCursor_); }

void ShellHostServices::BeginBusy(uint8_t reason) {
  if (reason != kModalReason) return;
  ++App().modalCount;
  // Each modal begin raises the count and asks the active view to leave full screen.
  ShellHostWindow* active = ActiveViewWindow();
  if (active != nullptr) active->SuspendFullScreen();
}

void ShellHostServices::EndBusy(uint8_t reason) {
  if (reason != kModalReason) return;
  // An unpaired end would keep full screen away for good.
  if (App().modalCount > 0) --App().modalCount;
  ShellHostWindow* active = ActiveViewWindow();
  if (active != nullptr) active->ResumeFullScreen();
}

const char16_t* ShellHostServices::GetVersionText(uint32_t) { return versionText_.Chars(); }

uint32_t ShellHostServices::GetMemoryBudget() { return runtime::kHostMemoryBudget; }

int32_t ShellHostServices::GetScreenDpi() {
  const platform::HDC screen = platform::GetDC(nullptr);
  // The screen's horizontal pixels per logical inch; the screen device context is released before
  // the value is returned.
  const int dpi = platform::GetDeviceCaps(screen, platform::LOGPIXELSX);
  platform::ReleaseDC(nullptr, screen);
  return dpi;
}

bool ShellHostServices::GetInitialZoom(uint32_t* zoomMode, float* zoomFactor) {
  // A null pointer gives false without reading the setting.
  return zoomMode != nullptr && zoomFactor != nullptr && ReadInitialZoom(zoomMode, zoomFactor);
}

bool ShellHostServices::GetKeepToolbarInFullScreen() { return ReadKeepToolbarInFullScreen(); }

}  // namespace shell
