#pragma once
// The shell's timers (each a hidden window of the timer class) and its look
// at the message queue for waiting input.
#include "runtime/host/TimerServices.h"

namespace shell {

class ShellTimerServices : public virtual runtime::TimerServices {
 public:
  runtime::HostTimer* CreateTimer(uint32_t milliseconds, void* context, runtime::HostTimerCallback callback) override;
  void DestroyTimer(runtime::HostTimer* timer) override;
  bool IsInputPending() override;
};

}  // namespace shell
