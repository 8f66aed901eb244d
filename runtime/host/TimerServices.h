#pragma once
// Timers of the host's message loop, and whether the user's input waits in
// it, so that long work can step aside.
#include <cstdint>

namespace runtime {

class HostTimer;

// Host timer callback: called on the UI thread with the creator's context.
using HostTimerCallback = void (*)(void* context);

class TimerServices {
 public:
  virtual ~TimerServices() = default;

  // A timer firing every `milliseconds` until destroyed; null on failure.
  virtual HostTimer* CreateTimer(uint32_t milliseconds, void* context, HostTimerCallback callback) = 0;
  virtual void DestroyTimer(HostTimer* timer) = 0;
  // True while a key or pen event waits to be handled.
  virtual bool IsInputPending() = 0;
};

}  // namespace runtime
