#include "shell/AppState.h"

#include "platform/Gdi.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "shell/ShellHostWindow.h"
#include "shell/Timer.h"

namespace shell {

AppState& App() {
  static AppState state;
  return state;
}

void ResetAppState() { App() = AppState{}; }

viewer::InputReply Post(const viewer::InputEvent& event) {
  viewer::InputTarget* target = App().viewer;
  return target != nullptr ? target->Handle(event) : viewer::InputReply{};
}

ShellHostWindow* ActiveViewWindow() {
  return dynamic_cast<ShellHostWindow*>(Post({.kind = viewer::InputKind::kActiveView}).window);
}

namespace {

bool RegisterOneClass(platform::WNDPROC procedure, const char16_t* name) {
  platform::WNDCLASSW existing{};
  if (platform::GetClassInfoW(App().instance, name, &existing)) return true;
  platform::WNDCLASSW windowClass{};
  windowClass.style = platform::CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = App().instance;
  windowClass.hCursor = platform::LoadCursorW(nullptr, platform::IDC_ARROW);
  windowClass.hbrBackground = platform::GetSysColorBrush(platform::COLOR_WINDOW + 1);
  windowClass.lpszClassName = name;
  return platform::RegisterClassW(&windowClass) != 0;
}

}  // namespace

bool RegisterWindowClasses(platform::WNDPROC mainProcedure) {
  return RegisterOneClass(mainProcedure != nullptr ? mainProcedure : platform::DefWindowProcW, kMainWindowClass) &&
         RegisterOneClass(TimerWindowProc, kTimerWindowClass);
}

}  // namespace shell
