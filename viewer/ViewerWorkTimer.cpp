// The work timer: while cooperative threads other than the main one can run,
// each tick runs the scheduler until input, 200 ms, or no work.
#include "viewer/Viewer.h"

#include <cstdint>

#include "runtime/host/HostServices.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/RenderRegion.h"

namespace viewer {
namespace {

bool OnMainStack(runtime::LibraryContext* context) {
  return context->scheduler == nullptr || context->scheduler->OnMainThread();
}

void WorkTimerFired(void* viewer) { static_cast<Viewer*>(viewer)->OnWorkTimer(); }

}  // namespace

void Viewer::StartWorkTimer() {
  if (!OnMainStack(context)) {
    pendingTimerChange_ = TimerChange::kStart;
    return;
  }
  pendingTimerChange_ = TimerChange::kNone;
  if (workTimer != nullptr || host == nullptr) return;
  const uint32_t interval = background ? kWorkTimerBackground : kWorkTimerForeground;
  workTimer = host->CreateTimer(interval, this, &WorkTimerFired);
}

void Viewer::StopWorkTimer() {
  // A failure of drawing not told yet keeps the timer for one more tick,
  // which tells it.
  if (!OnMainStack(context) || (renderRegion != nullptr && renderRegion->HasUntoldFailure())) {
    pendingTimerChange_ = TimerChange::kStop;
    return;
  }
  pendingTimerChange_ = TimerChange::kNone;
  if (workTimer == nullptr) return;
  runtime::HostTimer* timer = workTimer;
  workTimer = nullptr;
  host->DestroyTimer(timer);
}

void Viewer::ApplyPendingTimerChange() {
  switch (pendingTimerChange_) {
    case TimerChange::kStart:
      StartWorkTimer();
      break;
    case TimerChange::kStop:
      StopWorkTimer();
      break;
    case TimerChange::kNone:
      break;
  }
}

void Viewer::SetBackgroundMode(bool inBackground) {
  if (inBackground == background) return;
  background = inBackground;
  if (workTimer != nullptr) {
    StopWorkTimer();
    StartWorkTimer();
  }
}

void Viewer::OnWorkTimer() {
  runtime::Scheduler::RunUntilInputOrMilliseconds(context, kWorkTickMilliseconds);
  const bool told = TellDrawingFailures();
  ApplyPendingTimerChange();
  // A tick that told of failures may have been kept for that alone.
  if (told && context->scheduler != nullptr && context->scheduler->current->IsAlone()) StopWorkTimer();
}


}  // namespace viewer
