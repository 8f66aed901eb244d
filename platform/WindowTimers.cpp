// Window and callback timers.
#include <algorithm>

#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace window_system {

// A null filter accepts any timer; otherwise only timers of the filter window or its descendants
// count, so window-less timers are skipped.
TimerRecord* DueTimer(HWND filter, int64_t now) {
  TimerRecord* best = nullptr;
  for (auto& timer : S().timers) {
    if (timer.due > now) continue;
    if (filter != nullptr && timer.window != filter && !IsChild(filter, timer.window)) continue;
    // The earliest due time wins, and ties go to the older timer; e.g. two timers due at 5000 with
    // orders 3 and 1 yield order 1.
    if (best == nullptr || timer.due < best->due || (timer.due == best->due && timer.order < best->order)) {
      best = &timer;
    }
  }
  return best;
}

}  // namespace window_system

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
  State& state = S();
  // A null window is allowed for callback timers, but a remote or unknown window fails.
  if (window != nullptr && Local(window) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (window == nullptr) {
    const bool exists = std::any_of(state.timers.begin(), state.timers.end(),
                                    [&](const TimerRecord& timer) { return timer.window == nullptr && timer.id == id; });
    // An id that names no existing window-less timer is replaced by a fresh one counted up from
    // 0x7F00; a known id resets that timer.
    if (!exists) id = state.nextAnonymousTimer++;
  }
  // Zero milliseconds becomes 1; the interval is kept in microseconds, e.g. 250 gives 250000.
  const int64_t interval = std::max<int64_t>(1, milliseconds) * 1000;
  for (auto& timer : state.timers) {
    // A reset timer keeps its order, so ties still favour it as the older one.
    if (timer.window == window && timer.id == id) {
      timer.interval = interval;
      timer.procedure = procedure;
      timer.due = NowMicroseconds() + interval;
      // Window timers report at least 1, so an id of 0 still reads as success.
      return window == nullptr ? id : std::max<UINT_PTR>(id, 1);
    }
  }
  state.timers.push_back(TimerRecord{window, id, interval, procedure, NowMicroseconds() + interval,
                                     state.nextTimerOrder++});
  return window == nullptr ? id : std::max<UINT_PTR>(id, 1);
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  // Both window and id must match; FALSE when nothing was removed.
  const size_t removed = std::erase_if(
      S().timers, [&](const TimerRecord& timer) { return timer.window == window && timer.id == id; });
  return removed > 0 ? TRUE : FALSE;
}

}  // namespace platform
