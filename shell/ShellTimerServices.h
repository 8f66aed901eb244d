#pragma once
// The shell's timers (each a hidden window of the timer class) and its look
// at the message queue for waiting input.
#include "runtime/host/TimerServices.h"

namespace shell {

struct AppState;

class ShellTimerServices : public virtual runtime::TimerServices {
 public:
  explicit ShellTimerServices(AppState& app) : app_(app) {}

  runtime::HostTimer* CreateTimer(uint32_t milliseconds, void* context, runtime::HostTimerCallback callback) override;
  void DestroyTimer(runtime::HostTimer* timer) override;
  bool IsInputPending() override;

 private:
  AppState& app_;
};

}  // namespace shell
