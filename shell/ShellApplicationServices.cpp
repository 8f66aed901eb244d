/*
 * Implements the runtime's application services for the shell. The constructor loads both cursors
 * and builds the About text once from the product and engine version strings. The splash popup is
 * owned here and replaced on each show. Modal busy periods are counted in the shared app state,
 * and each begin or end asks the active view window to suspend or resume full screen.
 */
#include "shell/ShellApplicationServices.h"

#include <new>

#include "platform/Resources.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/ShellHostWindow.h"
#include "shell/SplashPopup.h"

namespace shell {

namespace {

// Only busy reason 0 counts as modal; any other reason leaves the count and full screen alone.
constexpr uint8_t kModalReason = 0;

}  // namespace

ShellApplicationServices::ShellApplicationServices(AppState& app) : app_(app) {
  waitCursor_ = platform::LoadCursorW(nullptr, platform::IDC_WAIT);
  arrowCursor_ = platform::LoadCursorW(nullptr, platform::IDC_ARROW);
  constexpr char16_t kProduct[] = u"Vantrel Folvane Zo ";
  constexpr char16_t kLineBreak[] = u"\r\n";
  constexpr char16_t kEngine[] = u"Vantrel Folvane Core Engine ";
  versionText_.AssignCString(kProduct);
  // sizeof on each array counts its closing zero, hence the minus one.
  versionText_.Append(kProductVersion, sizeof kProductVersion / sizeof(char16_t) - 1);
  versionText_.Append(kLineBreak, 2);
  versionText_.Append(kEngine, sizeof kEngine / sizeof(char16_t) - 1);
  versionText_.Append(kEngineVersion, sizeof kEngineVersion / sizeof(char16_t) - 1);
}

ShellApplicationServices::~ShellApplicationServices() { delete splash_; }

void ShellApplicationServices::ShowSplash(uint32_t milliseconds, const char16_t* caption) {
  delete splash_;
  splash_ = new (std::nothrow) SplashPopup(app_);
  // A popup that fails to show is dropped at once, so Splash() returns null rather than a popup
  // that never appeared.
  if (splash_ != nullptr && !splash_->Show(milliseconds, caption)) {
    delete splash_;
    splash_ = nullptr;
  }
}

void ShellApplicationServices::Quit() { platform::PostQuitMessage(0); }

void ShellApplicationServices::SetBusyCursor(bool on) { platform::SetCursor(on ? waitCursor_ : arrowCursor_); }

void ShellApplicationServices::BeginBusy(uint8_t reason) {
  if (reason != kModalReason) return;
  ++app_.modalCount;
  ShellHostWindow* active = ActiveViewWindow(app_);
  if (active != nullptr) active->SuspendFullScreen();
}

void ShellApplicationServices::EndBusy(uint8_t reason) {
  if (reason != kModalReason) return;
  // An unpaired end would keep full screen away for good.
  if (app_.modalCount > 0) --app_.modalCount;
  ShellHostWindow* active = ActiveViewWindow(app_);
  if (active != nullptr) active->ResumeFullScreen();
}

const char16_t* ShellApplicationServices::GetVersionText(uint32_t) { return versionText_.Chars(); }

uint32_t ShellApplicationServices::GetMemoryBudget() { return runtime::kHostMemoryBudget; }

}  // namespace shell
