// The window system's one state record, the clock it reads and the lookup
// of window records by handle.
#include <algorithm>

#include "platform/Clock.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace window_system {

// Every part of the window system reaches the one State through this; the first call creates it.
State& S() {
  static State* state = new State();  // lives to the end of the process
  return *state;
}

int64_t NowMicroseconds() {
  int64_t count = 0;
  int64_t frequency = 1;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // The product is taken in 128 bits before dividing, so no precision is lost and nothing
  // overflows; e.g. a count of 3,000,000 at a frequency of 10,000,000 gives 300,000 µs.
  return static_cast<int64_t>(static_cast<__int128>(count) * 1000000 / frequency);
}

DWORD NowMilliseconds() { return GetTickCount(); }

// The handle's numeric value is the map key.
uintptr_t Key(HWND window) { return reinterpret_cast<uintptr_t>(window); }

WindowRecord* Local(HWND window) {
  WindowRecord* record = LookupWindow(window);
  // Records with a remote link count as absent, so operations that act only on this process's
  // windows treat other processes' windows as invalid.
  return record != nullptr && record->remote == nullptr ? record : nullptr;
}

}  // namespace window_system

// Unlike Local, this also returns the records of remote windows.
WindowRecord* LookupWindow(HWND window) {
  const auto it = S().windows.find(Key(window));
  return it == S().windows.end() ? nullptr : it->second.get();
}

const std::vector<HWND>& TopLevelWindows() { return S().topLevel; }

// The handle, atom and timer counters are left as they are, so handles, atoms and anonymous timer
// ids issued after a reset differ from earlier ones.
void ResetWindowSystem() {
  State& state = S();
  state.windows.clear();
  state.topLevel.clear();
  state.classes.clear();
  state.posted.clear();
  state.input.clear();
  state.timers.clear();
  state.quitPending = false;
  state.newQueueBits = 0;
  state.active = state.lastActive = state.focus = state.capture = nullptr;
  state.anotherApplication = false;
  state.penDown = false;
  state.lastClickWindow = nullptr;
  std::fill(std::begin(state.keyDown), std::end(state.keyDown), false);
  std::fill(std::begin(state.keyPressedSinceQuery), std::end(state.keyPressedSinceQuery), false);
  state.keyFilter = nullptr;
  state.idleWaiter = nullptr;
  state.inputPump = nullptr;
}

}  // namespace platform
