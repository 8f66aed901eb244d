#pragma once
// The window system's state and the helpers its parts share (windows,
// classes, messages, timers, focus and input). Only the window system's own
// files include this; the rest of the platform layer uses WindowSystem.h.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Input.h"
#include "platform/Window.h"
#include "platform/WindowSystem.h"

namespace platform::window_system {

// Handles are multiples of 4 so that callers may tag the lowest bit.
constexpr uintptr_t kFirstHandle = 0x10000;
constexpr uintptr_t kHandleStep = 4;
constexpr UINT_PTR kFirstAnonymousTimer = 0x7F00;

struct ClassRecord {
  WNDCLASSW info{};
  std::u16string name;
  ATOM atom = 0;
};

struct TimerRecord {
  HWND window = nullptr;
  UINT_PTR id = 0;
  int64_t interval = 0;  // microseconds
  TIMERPROC procedure = nullptr;
  int64_t due = 0;
  uint64_t order = 0;
};

enum class InputKind { kPenDown, kPenMove, kPenUp, kKeyDown, kKeyUp, kChar };

struct QueuedInput {
  InputKind kind;
  int x = 0;
  int y = 0;
  int key = 0;  // virtual key or character
  bool repeat = false;
  DWORD time = 0;
};

struct Watch {
  int descriptor;
  DescriptorCallback callback;
  void* user;
};

// A pen held on a window's scroll bar.
struct ScrollDrag {
  HWND window = nullptr;
  int which = 0;
  WORD code = 0;
};

struct State {
  ScrollDrag scrollDrag;
  std::map<uintptr_t, std::unique_ptr<WindowRecord>> windows;
  std::vector<HWND> topLevel;
  std::vector<ClassRecord> classes;
  ATOM nextAtom = 0xC000;
  uintptr_t nextHandle = kFirstHandle;
  std::deque<MSG> posted;
  std::deque<QueuedInput> input;
  std::vector<TimerRecord> timers;
  uint64_t nextTimerOrder = 0;
  UINT_PTR nextAnonymousTimer = kFirstAnonymousTimer;
  bool quitPending = false;
  int quitCode = 0;
  UINT newQueueBits = 0;
  HWND active = nullptr;
  HWND lastActive = nullptr;
  HWND focus = nullptr;
  HWND capture = nullptr;
  bool anotherApplication = false;
  bool penDown = false;
  HWND lastClickWindow = nullptr;
  DWORD lastClickTime = 0;
  POINT lastClickPoint{};
  bool keyDown[256] = {};
  bool keyPressedSinceQuery[256] = {};
  KeyFilter keyFilter = nullptr;
  void* keyFilterUser = nullptr;
  std::vector<Watch> watches;
  IdleWaiter idleWaiter = nullptr;
  void* idleWaiterUser = nullptr;
  InputPump inputPump = nullptr;
  void* inputPumpUser = nullptr;
  bool published = false;
};

// The one state of the window system.
State& S();

// The clock, as the queue's timers and message times read it.
int64_t NowMicroseconds();
DWORD NowMilliseconds();

// The key of a window in State::windows.
uintptr_t Key(HWND window);
// The record of a window of this process (null for a remote window).
WindowRecord* Local(HWND window);
ClassRecord* FindClass(std::u16string_view name);

// Rectangles.
RECT Offset(RECT rect, int dx, int dy);
bool Intersect(const RECT& a, const RECT& b, RECT& out);
bool Contains(const RECT& rect, POINT point);
// The client area's size, inside the frame and the scroll bars.
RECT ClientSize(const WindowRecord& window);
// A point packed into a message's lParam.
LPARAM PointParam(int x, int y);

// The tree of windows.
// Puts a top-level window first among its kind (topmost or not) or last;
// true when that brought it above a window it was under.
bool InsertTopLevel(HWND window, bool top);
// Paints a shown window again whole: frame, client area and children.
void RepaintWholeWindow(HWND window);
bool InSubtree(HWND root, HWND window);

template <typename Visit>
void ForSubtree(HWND window, Visit visit) {
  visit(window);
  const WindowRecord* record = LookupWindow(window);
  if (record == nullptr) return;
  const std::vector<HWND> children = record->children;
  for (HWND child : children) ForSubtree(child, visit);
}

// Activation and focus.
// The system's bar shows the active window's title.
void RefreshTaskBar();
void SendFocusChange(HWND old, HWND next);
void Activate(HWND root, WORD how, LPARAM previousForNew);
// The next window to activate when the active one goes away.
HWND NextActivationCandidate(HWND leaving);

// The queue.
void AddQueueBits(UINT bits);
// Turns the oldest input event into a message for its window. Returns false
// when the event has no window to go to (it is then dropped on removal).
bool InputMessage(const QueuedInput& event, bool commit, MSG& message);
// The side effects of taking a pen message off the queue: tapping a window
// activates its top-level window.
void CommitPenInput(const QueuedInput& event, const MSG& message);
// The timer due first (at or before now) among the filter's windows.
TimerRecord* DueTimer(HWND filter, int64_t now);
// Waits until a timer is due or something may have arrived.
void WaitForSomething();

}  // namespace platform::window_system
