/*
 * Connects AppState to the application's windows: events go to the connected viewer, each
 * main-class window keeps its state in an extra window word from its create parameter, and both
 * classes are registered per instance.
 */
#include "shell/AppState.h"

#include "platform/Gdi.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "shell/ShellHostWindow.h"
#include "shell/Timer.h"

namespace shell {

viewer::InputReply Post(const AppState& app, const viewer::InputEvent& event) {
  viewer::InputTarget* target = app.viewer;
  // With no viewer connected, the reply is value-initialised and empty.
  return target != nullptr ? target->Handle(event) : viewer::InputReply{};
}

ShellHostWindow* ActiveViewWindow(const AppState& app) {
  // The cast yields null when the active view is not a ShellHostWindow.
  return app.viewer != nullptr ? dynamic_cast<ShellHostWindow*>(app.viewer->ActiveView()) : nullptr;
}

void KeepWindowState(platform::HWND window, platform::LPARAM lParam) {
  // A null lParam stores null, so WindowState later reports no state rather than reading through
  // it.
  const auto* create = reinterpret_cast<const platform::CREATESTRUCTW*>(lParam);
  platform::SetWindowLongW(window, kMainWindowStateWord,
                           reinterpret_cast<platform::LONG_PTR>(create != nullptr ? create->lpCreateParams : nullptr));
}

AppState* WindowState(platform::HWND window) {
  return reinterpret_cast<AppState*>(platform::GetWindowLongW(window, kMainWindowStateWord));
}

namespace {

bool RegisterOneClass(platform::HINSTANCE instance, platform::WNDPROC procedure, const char16_t* name,
                      int extraBytes) {
  platform::WNDCLASSW existing{};
  // A class already registered in the instance counts as success, so a second call does not fail.
  if (platform::GetClassInfoW(instance, name, &existing)) return true;
  platform::WNDCLASSW windowClass{};
  windowClass.style = platform::CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.cbWndExtra = extraBytes;
  windowClass.hInstance = instance;
  windowClass.hCursor = platform::LoadCursorW(nullptr, platform::IDC_ARROW);
  windowClass.hbrBackground = platform::GetSysColorBrush(platform::COLOR_WINDOW + 1);
  windowClass.lpszClassName = name;
  return platform::RegisterClassW(&windowClass) != 0;
}

}  // namespace

bool RegisterWindowClasses(platform::HINSTANCE instance, platform::WNDPROC mainProcedure) {
  // The timer class is registered only once the main class succeeds.
  return RegisterOneClass(instance, mainProcedure != nullptr ? mainProcedure : platform::DefWindowProcW,
                          kMainWindowClass, sizeof(platform::LONG_PTR)) &&
         RegisterOneClass(instance, TimerWindowProc, kTimerWindowClass, 0);
}

}  // namespace shell
