#include "shell/Application.h"

#include <memory>
#include <new>

#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/Kernel.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "runtime/errors/ErrorTrap.h"
#include "shell/CommandLine.h"
#include "shell/ShellHostServices.h"
#include "shell/Localization.h"
#include "shell/MainWindowProc.h"
#include "shell/ProgramFolder.h"
#include "shell/Settings.h"
#include "shell/ShellResources.h"
#include "shell/WString.h"
#include "viewer/ViewerApp.h"

namespace shell {

namespace {

// InitCommonControlsEx: the record's size and the class mask the
// application asks for.
constexpr platform::DWORD kCommonControlsSize = 8;
constexpr platform::DWORD kCommonControlsClasses = 0x400;

// The viewer starts inside a trap: a control the host cannot make ends the
// start with an error instead of the process.
bool StartViewer(viewer::ViewerApp* app, const char16_t* path) {
  return runtime::TryCatch(&app->context, [&] { app->OpenInitialDocument(path); }, runtime::TakeAnyError);
}

}  // namespace

uint32_t ActivateRunningInstance(const char16_t* className, const char16_t* title, const char16_t* commandLine,
                                 bool* found) {
  (void)title;
  *found = false;
  for (int tries = kActivateTries; tries > 0; --tries) {
    const platform::HANDLE mutex = platform::CreateMutexW(nullptr, platform::FALSE, className);
    if (mutex == nullptr) return kActivateFailed;
    if (platform::GetLastError() != platform::ERROR_ALREADY_EXISTS) {
      // The first instance: the mutex stays open until the process ends.
      return 0;
    }
    platform::CloseHandle(mutex);
    // The first instance's window is found by its class: its title is the
    // viewer's, which need not be the one this instance read.
    platform::HWND window = platform::FindWindowW(className, nullptr);
    if (window == nullptr) {
      platform::Sleep(kActivateRetryMilliseconds);
      window = platform::FindWindowW(className, nullptr);
    }
    if (window == nullptr) continue;
    platform::SetForegroundWindow(reinterpret_cast<platform::HWND>(reinterpret_cast<uintptr_t>(window) | 1));
    WString text;
    text.AssignCString(commandLine);
    platform::COPYDATASTRUCT data{};
    data.cbData = (text.Length() + 1) * sizeof(char16_t);
    data.lpData = const_cast<char16_t*>(text.Chars());
    platform::SendMessageW(window, platform::WM_COPYDATA, 0, reinterpret_cast<platform::LPARAM>(&data));
    *found = true;
    return 0;
  }
  return kActivateFailed;
}

int WinMain(platform::HINSTANCE instance, platform::HINSTANCE, const char16_t* commandLine, int,
            const ApplicationHooks* hooks) {
  Application application(instance);
  return application.Run(commandLine, hooks);
}

int Application::Run(const char16_t* commandLine, const ApplicationHooks* hooks) {
  AppState& app = state_;
  const platform::HINSTANCE instance = app.instance;
  RegisterShellResources();
  UseProgramFontResources();
  char16_t title[kTitleCapacity + 1] = {};
  if (platform::LoadStringW(instance, kWindowTitleString, title, kTitleCapacity + 1) <= 0) return 0;

  bool found = false;
  if (ActivateRunningInstance(kMainWindowClass, title, commandLine, &found) != 0 || found) return 0;
  if (hooks != nullptr && hooks->startScreen != nullptr && !hooks->startScreen(hooks->user)) {
    return kStartFailedExitCode;
  }

  const platform::INITCOMMONCONTROLSEX controls{kCommonControlsSize, kCommonControlsClasses};
  platform::InitCommonControlsEx(&controls);
  if (!RegisterWindowClasses(instance, MainWindowProc)) return 0;

  app.optionBits = ReadOptionBits(GetPlatformType());

  ShellHostServices host(app);
  std::unique_ptr<viewer::ViewerApp> viewerApp(hooks != nullptr && hooks->createViewer != nullptr
                                                   ? hooks->createViewer(&host, app.optionBits)
                                                   : new (std::nothrow) viewer::ViewerApp(&host, app.optionBits));
  // Without a viewer there is nothing to run: ShellHostServices goes with this
  // frame, and the start is reported as failed.
  if (viewerApp == nullptr) return kStartFailedExitCode;
  app.viewer = viewerApp.get();

  WString file;
  GetCommandLineFile(commandLine, file);
  if (!StartViewer(viewerApp.get(), file.IsEmpty() ? nullptr : file.Chars())) {
    app.viewer = nullptr;
    viewerApp.reset();
    return kStartFailedExitCode;
  }
  if (hooks != nullptr && hooks->started != nullptr) hooks->started(viewerApp.get(), app, hooks->user);

  platform::MSG message{};
  while (platform::GetMessageW(&message, nullptr, 0, 0)) {
    platform::TranslateMessage(&message);
    platform::DispatchMessageW(&message);
  }
  // The windows the viewer still destroys must not call back into it.
  app.viewer = nullptr;
  viewerApp.reset();
  return static_cast<int>(message.wParam);
}

}  // namespace shell
