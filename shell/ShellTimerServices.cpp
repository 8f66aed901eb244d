/*
 * Gives the viewer timers made by Timer, frees them by deletion, and tells whether key or mouse
 * input waits in the thread's queue.
 */
#include "shell/ShellTimerServices.h"

#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/Timer.h"

namespace shell {

namespace {

constexpr platform::UINT kInputKinds = platform::QS_KEY | platform::QS_MOUSEMOVE | platform::QS_MOUSEBUTTON;

}  // namespace

runtime::HostTimer* ShellTimerServices::CreateTimer(uint32_t milliseconds, void* context,
                                                    runtime::HostTimerCallback callback) {
  return Timer::Create(app_.instance, milliseconds, context, callback);
}

void ShellTimerServices::DestroyTimer(runtime::HostTimer* timer) { delete timer; }

// GetQueueStatus's high word lists the input kinds now queued, not only those that arrived since
// the last call.
bool ShellTimerServices::IsInputPending() { return platform::HIWORD(platform::GetQueueStatus(kInputKinds)) != 0; }

}  // namespace shell
