#pragma once
// The shell's application-wide state, shared by the window procedures, the
// dialogs and ShellHostServices, and the application every message goes to.
// The application owns it for its run; every object that needs it is given
// it when it is made, and the main class's windows keep it in their extra
// window word, where their procedure finds it.
#include <cstdint>

#include "platform/Messages.h"
#include "shell/WString.h"
#include "viewer/InputEvent.h"

namespace shell {

class DialogBase;
class ShellHostWindow;

// Command sent to the tree's parent on Enter: Select.
inline constexpr uint32_t kCommandSelectBookmark = 131;
// The tree's selection changes, passed back from the main window to the
// tree control under this private message.
inline constexpr platform::UINT kTreeNotifyMessage = 0xBC4E;

// Fixed names of the application.
inline constexpr char16_t kMainWindowClass[] = u"Vantrel Folvane";
inline constexpr char16_t kTimerWindowClass[] = u"Vantrel Folvane Timer";
inline constexpr char16_t kMainWindowTitle[] = u"Vantrel Folvane";

// Back-key override of the menu bars: none, installed on the current bar,
// or to be installed on the next one.
inline constexpr uint32_t kBackKeyNone = 0;
inline constexpr uint32_t kBackKeyInstalled = 1;
inline constexpr uint32_t kBackKeyPending = 2;

struct AppState {
  platform::HINSTANCE instance = nullptr;
  uint32_t optionBits = 0;
  uint32_t backKeyState = kBackKeyNone;
  // Where the shell's windows and dialogs send their events; without
  // one, nothing happens and every answer is empty.
  viewer::InputTarget* viewer = nullptr;
  // The view window in full-screen mode and its menu bar, or none.
  platform::HWND fullScreenWindow = nullptr;
  platform::HWND fullScreenMenuBar = nullptr;
  // Shell dialogs open; while above 0 full screen is not resumed.
  int32_t modalCount = 0;
  // Shell dialogs running modally (ModalDialogScope), the innermost one
  // (null for a message box), and a file handed over meanwhile.
  int32_t modalDialogs = 0;
  DialogBase* innermostDialog = nullptr;
  WString handedOverPath;
  // Height of the last main menu bar made for a top-level view window.
  int32_t menuBarHeight = 0;
  uint8_t splashShowing = 0;
  // The user was told that the settings cannot be saved (once a run).
  uint8_t settingsNoticeShown = 0;
  // The tree controls' pen tracking, to tell a tap from a drag.
  uint8_t treePenDown = 0;
  int32_t treePenMoves = 0;
};

// Hands `event` to the application connected in `app`; an empty reply
// without one.
viewer::InputReply Post(const AppState& app, const viewer::InputEvent& event);
// The connected viewer's active view window, or null.
ShellHostWindow* ActiveViewWindow(const AppState& app);

// The main class's extra window word that holds the window's AppState: the
// state is the create parameter of every window of the class, and its
// procedure keeps it there on WM_CREATE.
inline constexpr int kMainWindowStateWord = 0;
// Keeps the create parameter of `window`'s WM_CREATE (`lParam`) as its state.
void KeepWindowState(platform::HWND window, platform::LPARAM lParam);
// The state a window of the main class keeps, or null for one made without
// a state.
AppState* WindowState(platform::HWND window);

// Registers the main window class (with `mainProcedure`, or DefWindowProcW
// when null) and the timer window class in `instance`. False when either
// fails.
bool RegisterWindowClasses(platform::HINSTANCE instance, platform::WNDPROC mainProcedure);

}  // namespace shell
