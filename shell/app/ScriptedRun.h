#pragma once
// The application as a program, for the program itself and for tools that
// run it in-process (the soak): the screen back end and device profile
// from the command line, the shell's WinMain with the file named there,
// and a script's steps given one at a time whenever the application is
// idle (see ScriptedInput.h).
//
//   [--device=PROFILE] [--screen=sdl|headless] [--screenshot=PNG]
//   [--script=FILE] [FILE]
#include <cstddef>
#include <string>
#include <vector>

namespace viewer {
class ViewerApp;
}  // namespace viewer

namespace shell {
struct AppState;
}  // namespace shell

namespace shell::app {

struct ProgramHooks {
  // The program's name in messages.
  const char* name = "VantrelFolvaneZo";
  // How often the application is looked at for being idle.
  unsigned idlePollMilliseconds = 20;
  // Arguments put before the file when a "hand-over" step starts this
  // program again as a second instance.
  std::vector<std::string> secondInstanceArguments;
  // Called each time the application is idle before a step is given, and
  // once more after the last step, with the number of steps given so far;
  // `settled` when the viewer itself has nothing left to do (no modal
  // dialog waits for the user meanwhile). False holds the step back: the
  // hook set work going and looks again once the application is idle.
  bool (*idle)(viewer::ViewerApp& viewer, size_t stepsGiven, bool settled, void* user) = nullptr;
  // Called once the viewer exists, before the message loop and before the
  // start timer opens the first document.
  void (*started)(viewer::ViewerApp& viewer, void* user) = nullptr;
  // Called once after the last step's look, before the application quits,
  // while it is idle.
  void (*finished)(viewer::ViewerApp& viewer, bool settled, void* user) = nullptr;
  // Called at each look that finds the application busy.
  void (*busy)(viewer::ViewerApp& viewer, size_t stepsGiven, void* user) = nullptr;
  void* user = nullptr;
};

// The viewer has nothing left to do: no start or work timer, no page work.
bool ViewerSettled(const viewer::ViewerApp& viewer);
// The application of `state` waits for the user: no splash, no message
// waiting, and either the viewer settled or a modal dialog open (a prompt
// such as the password dialog waits for its answer while the open job is
// under way).
bool ApplicationIdle(const viewer::ViewerApp& viewer, const shell::AppState& state);

// Runs the program over its command line (without the program's own name
// in front); returns its exit code.
int RunProgram(const std::vector<std::string>& arguments, const ProgramHooks& hooks);

}  // namespace shell::app
