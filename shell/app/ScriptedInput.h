#pragma once
// Input for scripted runs of the application: one step a line, each given
// when the application waits for input (no splash, no message waiting, and
// either nothing left to do or a modal dialog up), so that a script does
// not depend on how fast the machine is.
//
//   soft1 | soft2 | back          the handheld's keys
//   softkey N                     soft key N (1 left, 2 right)
//   key KEY                       a key press: a name (LEFT, RIGHT, UP,
//                                 DOWN, RETURN, ESCAPE, HOME, END, PRIOR,
//                                 NEXT, TAB, BACK, SPACE, DELETE) or a
//                                 virtual-key code in decimal
//   char C                        a typed character
//   type TEXT                     each character of TEXT typed in turn
//   tap X Y                       the pen down and up at a screen point
//   drag X0 Y0 X1 Y1              the pen down at one point, moved in a few
//                                 steps to the other, and up there
//   command ID                    a menu command sent to the main window
//   zoom FACTOR                   WM_USER + 1 with the factor
//   report-zoom                   prints "zoom FACTOR", the WM_USER answer
//   report-windows                prints the shown windows, top first, and
//                                 under each its shown controls: id, class
//                                 (quoted), screen rectangle and text (under a
//                                 soft-key bar its keys, under an open popup
//                                 menu its items: index, width and room of
//                                 the shown label, the label);
//                                 then "windows end"
//   report-window X Y             prints "window X0 Y0 X1 Y1", the client
//                                 area on the screen of the window under
//                                 the screen point X, Y
//   screenshot PATH               the screen as a PNG file
//   quit                          WM_QUIT, without the Exit command
//   wait-for PATH                 nothing, once the file PATH exists (lets
//                                 another process say when to go on)
//   hand-over PATH                starts the program again with PATH, as a
//                                 second start hands its file to the
//                                 running instance
//   rush N                        the next N steps are given at once, one
//                                 a look, without waiting for the
//                                 application to be idle (so that they
//                                 arrive while pages draw)
//
// Keys, soft keys and characters go through the device's input, as a
// user's would: the menu bar, an open popup menu or the focused control of
// a dialog receives them.
//
// Empty lines and lines starting with '#' are skipped.
#include <string>
#include <vector>

namespace shell::app {

struct ScriptStep {
  std::string action;
  std::vector<std::string> arguments;
};

// False with a message naming the line when a line does not parse.
bool ParseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error);

// False while the step has to wait.
bool StepReady(const ScriptStep& step);

// Runs one step; false when it could not be carried out (the message says
// why). "hand-over" and "rush" belong to the program run (ScriptedRun.h)
// and do nothing here.
bool PerformStep(const ScriptStep& step, std::string* error);

}  // namespace shell::app
