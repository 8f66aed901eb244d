// How the message loop waits when nothing is queued: timers, watched
// descriptors and the screen back end's waiter.
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace window_system {

// The wait is in microseconds until the earliest timer, or -1 when there are none. An idle waiter,
// once set, takes over every wait.
void WaitForSomething() {
  State& state = S();
  int64_t wait = -1;
  if (!state.timers.empty()) {
    int64_t next = state.timers.front().due;
    for (const auto& timer : state.timers) next = std::min(next, timer.due);
    wait = std::max<int64_t>(0, next - NowMicroseconds());
  }
  if (state.idleWaiter != nullptr) {
    state.idleWaiter(state.idleWaiterUser, wait);
    return;
  }
  if (IsVirtualClock() && wait >= 0) {
    // Nothing else can happen before the next timer: let time pass.
    if (wait > 0) AdvanceVirtualClock(wait);
    return;
  }
  if (IsVirtualClock() && state.watches.empty()) {
    std::fprintf(stderr, "message loop: nothing can ever arrive (virtual clock, no timers, no input)\n");
    std::abort();
  }
  // The poll is capped at 100 ms and rounds up: a wait of 2500 µs polls for 3 ms, and 250000 µs
  // polls for 100 ms.
  const int64_t milliseconds = wait < 0 ? 100 : std::min<int64_t>(100, (wait + 999) / 1000);
  PollWatchedDescriptors(static_cast<int>(milliseconds));
}

}  // namespace window_system

void WatchDescriptor(int descriptor, DescriptorCallback callback, void* user) {
  // Watching a descriptor again replaces its earlier watch, so each descriptor has at most one.
  UnwatchDescriptor(descriptor);
  S().watches.push_back(Watch{descriptor, callback, user});
}

void UnwatchDescriptor(int descriptor) {
  std::erase_if(S().watches, [&](const Watch& watch) { return watch.descriptor == descriptor; });
}

void PollWatchedDescriptors(int timeoutMilliseconds) {
  State& state = S();
  if (state.watches.empty()) {
    // With no watches, only the real clock sleeps; the virtual clock never blocks here.
    if (timeoutMilliseconds > 0 && !IsVirtualClock()) Sleep(static_cast<uint32_t>(timeoutMilliseconds));
    return;
  }
  std::vector<pollfd> descriptors;
  for (const auto& watch : state.watches) descriptors.push_back(pollfd{watch.descriptor, POLLIN, 0});
  // An error or a timeout from poll calls no callbacks. The copy keeps each index matched to its
  // pollfd while callbacks change the list.
  if (::poll(descriptors.data(), descriptors.size(), timeoutMilliseconds) <= 0) return;
  const std::vector<Watch> watches = state.watches;
  for (size_t i = 0; i < descriptors.size(); ++i) {
    if (descriptors[i].revents == 0) continue;
    // An earlier callback may have dropped this watch (and its user).
    const bool still = std::any_of(state.watches.begin(), state.watches.end(), [&](const Watch& watch) {
      return watch.descriptor == watches[i].descriptor && watch.user == watches[i].user &&
             watch.callback == watches[i].callback;
    });
    if (still) watches[i].callback(watches[i].user);
  }
}

bool HasWatchedDescriptors() { return !S().watches.empty(); }

void SetIdleWaiter(IdleWaiter waiter, void* user) {
  S().idleWaiter = waiter;
  S().idleWaiterUser = user;
}

// The pump runs at the start of each fetch and each GetQueueStatus call.
void SetInputPump(InputPump pump, void* user) {
  S().inputPump = pump;
  S().inputPumpUser = user;
}

}  // namespace platform
