/*
 * Reads and runs test scripts for the shell: one step per line, written as an action word followed
 * by space-separated arguments. ParseScript checks every line against kSteps and ArgumentsValid,
 * so a bad script is refused whole before anything runs. StepReady holds a wait-for step back
 * until its path exists. PerformStep injects keys, characters and pen events through the platform
 * layer, posts or sends messages to the main window, or prints reports to stdout, flushing after
 * each report. It re-checks the arguments it uses and returns an error text instead of acting on a
 * bad one.
 */
#include "shell/app/ScriptedInput.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/HandheldShell.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/Messages.h"
#include "platform/Screen.h"
#include "platform/WideText.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/MainWindowProc.h"

namespace shell::app {

namespace {

// An action name and the exact number of arguments it takes. A line matching no shape by both name
// and count is refused.
struct StepShape {
  const char* action;
  size_t arguments;
};

constexpr StepShape kSteps[] = {
    {"soft1", 0}, {"soft2", 0},   {"softkey", 1}, {"back", 0}, {"key", 1},        {"char", 1},     {"type", 1},
    {"tap", 2},   {"command", 1}, {"zoom", 1},    {"quit", 0}, {"screenshot", 1}, {"wait-for", 1}, {"report-zoom", 0},
    {"report-windows", 0}, {"report-window", 2}, {"drag", 4}, {"hand-over", 1}, {"rush", 1},
};

// Pen moves between the ends of a drag.
constexpr int kDragMoves = 4;

struct KeyName {
  const char* name;
  int code;
};

// The names of the window's keys (F1, F2, F10, Page Up, ...) give the keys
// the SDL window sends for them, so a script and a reader at the keyboard
// press the same thing; the others are the virtual keys of the same name.
constexpr KeyName kKeyNames[] = {
    {"LEFT", platform::VK_LEFT},   {"RIGHT", platform::VK_RIGHT},   {"UP", platform::VK_UP},
    {"DOWN", platform::VK_DOWN},   {"RETURN", platform::VK_RETURN}, {"ESCAPE", platform::VK_ESCAPE},
    {"HOME", platform::VK_HOME},   {"END", platform::VK_END},       {"PRIOR", platform::VK_PRIOR},
    {"NEXT", platform::VK_NEXT},   {"TAB", platform::VK_TAB},       {"BACK", platform::VK_BACK},
    {"SPACE", platform::VK_SPACE}, {"DELETE", platform::VK_DELETE}, {"PAGEUP", platform::VK_PRIOR},
    {"PAGEDOWN", platform::VK_NEXT}, {"F1", platform::VK_TSOFT1},   {"F2", platform::VK_TSOFT2},
    {"STAR", platform::VK_TSTAR},    {"F10", platform::VK_HELP},
};

// The whole text must be a decimal number within the bounds. "12" passes, while "12a", "" or "-"
// fail, because strtol must consume at least one character and stop at the terminator.
bool ToInteger(const std::string& text, long minimum, long maximum, long* value) {
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || parsed < minimum || parsed > maximum) return false;
  *value = parsed;
  return true;
}

// Always returns false, so a caller can write `return Fail(...)`.
bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// A key by name or as a decimal virtual-key code.
bool ToKey(const std::string& text, int* code) {
  for (const KeyName& key : kKeyNames) {
    if (text == key.name) {
      *code = key.code;
      return true;
    }
  }
  // Names are tried first; any other text must be a number from 1 to 255, so "13" gives 13, while
  // "0" or "300" are refused.
  long value = 0;
  if (!ToInteger(text, 1, 255, &value)) return false;
  *code = static_cast<int>(value);
  return true;
}

// The step's arguments make sense (a known key, an existing soft key); a
// script with a wrong one is refused before the application starts.
bool ArgumentsValid(const ScriptStep& step) {
  int code = 0;
  long value = 0;
  // ParseScript has already checked the argument count, so arguments[0] exists here.
  if (step.action == "key") return ToKey(step.arguments[0], &code);
  if (step.action == "softkey") return ToInteger(step.arguments[0], 1, 2, &value);
  // The length is counted in bytes, so a character that takes several UTF-8 bytes is refused.
  if (step.action == "char") return step.arguments[0].size() == 1;
  if (step.action == "rush") return ToInteger(step.arguments[0], 0, 1000000, &value);
  return true;
}

// Null when no window of the main window class exists.
platform::HWND MainWindow() { return platform::FindWindowW(shell::kMainWindowClass, nullptr); }

// The window's text on one line: a line break is written "\\n".
std::string TextOf(platform::HWND window) {
  // The buffer starts zeroed, and a longer text is cut to what fits.
  char16_t text[512] = {};
  platform::GetWindowTextW(window, text, 512);
  std::string line;
  for (const char c : platform::Utf8FromWide(text)) {
    // Carriage returns are dropped and line feeds are written as a backslash and n, so "a\r\nb"
    // prints as a\nb on one line.
    if (c == '\r') continue;
    line += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return line;
}

std::string ClassOf(platform::HWND window) {
  char16_t name[64] = {};
  platform::GetClassNameW(window, name, 64);
  return platform::Utf8FromWide(name);
}

// One line per shown descendant of `parent`, indented by depth: its id,
// class, screen rectangle and text.
void ReportChildren(platform::HWND parent, int depth) {
  // Depth first: each visible child is printed before its own children, and a hidden child is
  // skipped along with all of its descendants.
  for (platform::HWND child = platform::GetWindow(parent, platform::GW_CHILD); child != nullptr;
       child = platform::GetWindow(child, platform::GW_HWNDNEXT)) {
    if (!platform::IsWindowVisible(child)) continue;
    platform::RECT rect{};
    platform::GetWindowRect(child, &rect);
    // %*s with width 2 * depth and an empty string indents each level by two spaces.
    std::printf("%*scontrol %d \"%s\" %d %d %d %d \"%s\"\n", 2 * depth, "", platform::GetDlgCtrlID(child),
                ClassOf(child).c_str(), static_cast<int>(rect.left), static_cast<int>(rect.top),
                static_cast<int>(rect.right), static_cast<int>(rect.bottom), TextOf(child).c_str());
    ReportChildren(child, depth + 1);
  }
}

// A menu bar's soft keys as shown: the label, its width and its room.
void ReportSoftKeys(platform::HWND bar) {
  // Each bar has two soft keys, index 0 and 1; one whose shown label is empty is not listed.
  for (int index = 0; index < 2; ++index) {
    const platform::ShownLabel label = platform::ShownSoftKeyLabel(bar, index);
    if (label.shown.empty()) continue;
    std::printf("  softkey %d %d %d \"%s\"\n", index, label.width, label.room,
                platform::Utf8FromWide(label.shown).c_str());
  }
}

// An open popup menu's items as shown: the label, its width and its room.
void ReportMenuItems(platform::HWND popup) {
  for (int index = 0; index < platform::OpenPopupItemCount(popup); ++index) {
    const platform::ShownLabel label = platform::ShownPopupItemLabel(popup, index);
    // Items are skipped by their whole label, but the shown label is what gets printed.
    if (label.whole.empty()) continue;
    std::printf("  menuitem %d %d %d \"%s\"\n", index, label.width, label.room,
                platform::Utf8FromWide(label.shown).c_str());
  }
}

// The shown top-level windows, top of the Z order first, each with its
// shown controls.
void ReportWindows() {
  // The walk starts from the active window, or the main window when none is active. GW_HWNDFIRST
  // then moves to the first window at that level.
  const platform::HWND active = platform::GetActiveWindow();
  const platform::HWND any = active != nullptr ? active : MainWindow();
  for (platform::HWND window = platform::GetWindow(any, platform::GW_HWNDFIRST); window != nullptr;
       window = platform::GetWindow(window, platform::GW_HWNDNEXT)) {
    if (!platform::IsWindowVisible(window)) continue;
    platform::RECT rect{};
    platform::GetWindowRect(window, &rect);
    std::printf("window \"%s\" %d %d %d %d \"%s\"%s\n", ClassOf(window).c_str(), static_cast<int>(rect.left),
                static_cast<int>(rect.top), static_cast<int>(rect.right), static_cast<int>(rect.bottom),
                TextOf(window).c_str(), window == active ? " active" : "");
    ReportChildren(window, 1);
    // The class name selects the extra listing: soft keys for menu bars and items for popups.
    if (ClassOf(window) == "menu_worker") ReportSoftKeys(window);
    if (ClassOf(window) == "#32768") ReportMenuItems(window);
  }
  std::printf("windows end\n");
  std::fflush(stdout);
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptStep>* steps, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  // Blank and comment lines count too, so the number in an error is the line's place in the text.
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    ScriptStep step;
    // The action is non-empty once >> succeeds, so action[0] is always readable. A first word
    // starting with '#' marks a comment line.
    if (!(words >> step.action) || step.action[0] == '#') continue;
    for (std::string word; words >> word;) step.arguments.push_back(word);
    bool known = false;
    // A known action with the wrong number of arguments does not match, so "tap 10" is refused.
    for (const StepShape& shape : kSteps) {
      if (step.action == shape.action && step.arguments.size() == shape.arguments) known = true;
    }
    if (!known || !ArgumentsValid(step)) {
      *error = "line " + std::to_string(number) + ": " + line;
      return false;
    }
    steps->push_back(std::move(step));
  }
  return true;
}

bool StepReady(const ScriptStep& step) {
  if (step.action != "wait-for") return true;
  std::error_code ignored;
  // The error_code overload makes an unreadable path count as absent instead of throwing.
  return std::filesystem::exists(step.arguments[0], ignored);
}

bool PerformStep(const ScriptStep& step, std::string* error) {
  const std::string& action = step.action;
  const auto& arguments = step.arguments;
  long first = 0;
  long second = 0;
  if (action == "soft1" || action == "soft2") {
    // soft1 and soft2 press index 0 and 1; "softkey n" presses index n - 1.
    platform::InjectSoftKey(action == "soft1" ? 0 : 1);
  } else if (action == "softkey") {
    if (!ToInteger(arguments[0], 1, 2, &first)) return Fail(error, "bad soft key " + arguments[0]);
    platform::InjectSoftKey(static_cast<int>(first) - 1);
  } else if (action == "back") {
    platform::InjectBackKey();
  } else if (action == "key") {
    int code = 0;
    if (!ToKey(arguments[0], &code)) return Fail(error, "bad key " + arguments[0]);
    // A down event followed by an up event makes one full press.
    platform::InjectKeyDown(code);
    platform::InjectKeyUp(code);
  } else if (action == "char" || action == "type") {
    if (action == "char" && arguments[0].size() != 1) return Fail(error, "bad character " + arguments[0]);
    // Each byte becomes one UTF-16 unit of the same value; UTF-8 sequences are not decoded.
    for (const char c : arguments[0]) {
      platform::InjectChar(static_cast<platform::WCHAR>(static_cast<unsigned char>(c)));
    }
  } else if (action == "tap") {
    if (!ToInteger(arguments[0], 0, 65535, &first) || !ToInteger(arguments[1], 0, 65535, &second)) {
      return Fail(error, "bad point");
    }
    platform::InjectPenDown(static_cast<int>(first), static_cast<int>(second));
    platform::InjectPenUp(static_cast<int>(first), static_cast<int>(second));
  } else if (action == "drag") {
    long points[4] = {};
    for (size_t i = 0; i < 4; ++i) {
      if (!ToInteger(arguments[i], 0, 65535, &points[i])) return Fail(error, "bad point");
    }
    const int x0 = static_cast<int>(points[0]);
    const int y0 = static_cast<int>(points[1]);
    const int x1 = static_cast<int>(points[2]);
    const int y1 = static_cast<int>(points[3]);
    platform::InjectPenDown(x0, y0);
    for (int move = 1; move <= kDragMoves; ++move) {
      // Integer steps from the start point toward the end point. From (0,0) to (100,50), the moves
      // are (25,12), (50,25), (75,37) and (100,50), so the last move lands on the end point before
      // the pen lifts there.
      platform::InjectPenMove(x0 + (x1 - x0) * move / kDragMoves, y0 + (y1 - y0) * move / kDragMoves);
    }
    platform::InjectPenUp(x1, y1);
  } else if (action == "command") {
    if (!ToInteger(arguments[0], 1, 65535, &first)) return Fail(error, "bad command " + arguments[0]);
    const platform::HWND window = MainWindow();
    if (window == nullptr) return Fail(error, "no main window");
    // Posted, so the step returns before the command is handled.
    platform::PostMessageW(window, platform::WM_COMMAND, static_cast<platform::WPARAM>(first), 0);
  } else if (action == "zoom") {
    const platform::HWND window = MainWindow();
    if (window == nullptr) return Fail(error, "no main window");
    // strtof returns 0 for text that is not a number. The factor is sent as its float bit pattern
    // in wParam, and SendMessageW waits until the window has handled it.
    const float factor = std::strtof(arguments[0].c_str(), nullptr);
    platform::SendMessageW(window, shell::kZoomSetMessage, std::bit_cast<uint32_t>(factor), 0);
  } else if (action == "report-zoom") {
    const platform::HWND window = MainWindow();
    if (window == nullptr) return Fail(error, "no main window");
    // The reply carries a float's bits in its low 32 bits.
    const auto bits = static_cast<uint32_t>(platform::SendMessageW(window, shell::kZoomQueryMessage, 0, 0));
    std::printf("zoom %g\n", static_cast<double>(std::bit_cast<float>(bits)));
    std::fflush(stdout);
  } else if (action == "report-windows") {
    ReportWindows();
  } else if (action == "report-window") {
    if (!ToInteger(arguments[0], 0, 65535, &first) || !ToInteger(arguments[1], 0, 65535, &second)) {
      return Fail(error, "bad point");
    }
    // Finds the window under the point and prints its client area in screen coordinates as left,
    // top, right and bottom. For example, corner (10,40) with a 200×300 client area prints "window
    // 10 40 210 340".
    const platform::HWND window =
        platform::WindowFromPoint({static_cast<platform::LONG>(first), static_cast<platform::LONG>(second)});
    if (window == nullptr) return Fail(error, "no window there");
    platform::RECT client{};
    platform::GetClientRect(window, &client);
    platform::POINT corner{0, 0};
    platform::ClientToScreen(window, &corner);
    std::printf("window %ld %ld %ld %ld\n", static_cast<long>(corner.x), static_cast<long>(corner.y),
                static_cast<long>(corner.x + client.right - client.left),
                static_cast<long>(corner.y + client.bottom - client.top));
    std::fflush(stdout);
  } else if (action == "screenshot") {
    if (!platform::SaveScreenshot(arguments[0])) return Fail(error, "cannot write " + arguments[0]);
  } else if (action == "quit") {
    // Asks the thread's message loop to end, with exit code 0.
    platform::PostQuitMessage(0);
  }
  return true;
}

}  // namespace shell::app
