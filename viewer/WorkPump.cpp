// The work timer: while cooperative threads other than the main one can run,
// each tick runs the scheduler until input, 200 ms, or no work. And the busy
// state: nested long operations show the wait cursor once, and the busy pair
// of soft keys (a label and Cancel) while one runs.
#include "viewer/WorkPump.h"

#include <cstdint>

#include "runtime/host/HostServices.h"
#include "runtime/threads/CoThread.h"
#include "runtime/threads/MainStackCalls.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/ThreadHandle.h"
#include "viewer/MenuTree.h"

namespace viewer {
namespace {

bool OnMainStack(runtime::LibraryContext* context) {
  return context->scheduler == nullptr || context->scheduler->OnMainThread();
}

void WorkTimerFired(void* pump) { static_cast<WorkPump*>(pump)->OnWorkTimer(); }
void StartTimerFired(void* pump) { static_cast<WorkPump*>(pump)->OnStartTimer(); }

}  // namespace

WorkPump::WorkPump(runtime::LibraryContext* context, runtime::HostServices* host, MenuTree& menu,
                   WorkPumpClient& client)
    : context_(context), host_(host), menu_(menu), client_(client) {}

WorkPump::~WorkPump() {
  // The scheduler's hooks must not reach a pump that is going.
  if (context_->viewer == this) context_->viewer = nullptr;
  if (host_ != nullptr) {
    if (workTimer_ != nullptr) host_->DestroyTimer(workTimer_);
    if (startTimer_ != nullptr) host_->DestroyTimer(startTimer_);
  }
  workTimer_ = nullptr;
  startTimer_ = nullptr;
}

void WorkPump::StartWorkTimer() {
  if (!OnMainStack(context_)) {
    pendingTimerChange_ = TimerChange::kStart;
    return;
  }
  pendingTimerChange_ = TimerChange::kNone;
  if (workTimer_ != nullptr || host_ == nullptr) return;
  const uint32_t interval = background_ ? kWorkTimerBackground : kWorkTimerForeground;
  workTimer_ = host_->CreateTimer(interval, this, &WorkTimerFired);
}

void WorkPump::StopWorkTimer() {
  // A failure of drawing not told yet keeps the timer for one more tick,
  // which tells it.
  if (!OnMainStack(context_) || client_.HasUntoldDrawingFailure()) {
    pendingTimerChange_ = TimerChange::kStop;
    return;
  }
  pendingTimerChange_ = TimerChange::kNone;
  if (workTimer_ == nullptr) return;
  runtime::HostTimer* timer = workTimer_;
  workTimer_ = nullptr;
  host_->DestroyTimer(timer);
}

void WorkPump::ApplyPendingTimerChange() {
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

void WorkPump::SetBackgroundMode(bool inBackground) {
  if (inBackground == background_) return;
  background_ = inBackground;
  if (workTimer_ != nullptr) {
    StopWorkTimer();
    StartWorkTimer();
  }
}

void WorkPump::OnWorkTimer() {
  runtime::Scheduler::RunUntilInputOrMilliseconds(context_, kWorkTickMilliseconds);
  const bool told = client_.TellDrawingFailures();
  ApplyPendingTimerChange();
  // A tick that told of failures may have been kept for that alone.
  if (told && context_->scheduler != nullptr && context_->scheduler->current->IsAlone()) StopWorkTimer();
}

void WorkPump::ArmStartTimer(uint32_t milliseconds) {
  startTimer_ = host_->CreateTimer(milliseconds, this, &StartTimerFired);
}

void WorkPump::OnStartTimer() {
  if (startTimer_ != nullptr) {
    runtime::HostTimer* timer = startTimer_;
    startTimer_ = nullptr;
    runtime::RunOnMainStack(context_, [&] { host_->DestroyTimer(timer); });
  }
  client_.StartTimerFired();
}

void WorkPump::SetBusyCursor(bool on) {
  if (host_ == nullptr) return;
  runtime::RunOnMainStack(context_, [&] { host_->SetBusyCursor(on); });
}

void WorkPump::CreateMenuBar(const runtime::MenuItemDesc* keys) {
  if (host_ == nullptr || keys == nullptr) return;
  runtime::RunOnMainStack(context_, [&] { host_->CreateMenuBar(keys); });
}

void WorkPump::BeginBusy(uint8_t reason) {
  if (host_ != nullptr) runtime::RunOnMainStack(context_, [&] { host_->BeginBusy(reason); });
  if (++busyCount_ == 1 && !shellModalOpen_) SetBusyCursor(true);
}

void WorkPump::EndBusy(uint8_t reason) {
  // The count goes down first, so that a host call that fails (or a job
  // killed meanwhile) never leaves the viewer busy for good.
  const bool idle = --busyCount_ == 0;
  if (host_ != nullptr) runtime::RunOnMainStack(context_, [&] { host_->EndBusy(reason); });
  if (idle && !shellModalOpen_) SetBusyCursor(false);
}

void WorkPump::SuspendBusyCursor() {
  shellModalOpen_ = true;
  if (busyCount_ > 0) SetBusyCursor(false);
}

void WorkPump::ResumeBusyCursor() {
  if (busyCount_ > 0) SetBusyCursor(true);
  shellModalOpen_ = false;
}

void WorkPump::ShowCancelSoftKeys() {
  if (busySoftKeys_) return;
  CreateMenuBar(menu_.BusyPair());
  busySoftKeys_ = true;
  BeginBusy(kBusyLongOperation);
}

void WorkPump::RestoreMainSoftKeys() {
  if (!busySoftKeys_) return;
  CreateMenuBar(menu_.Root());
  busySoftKeys_ = false;
  EndBusy(kBusyLongOperation);
}

void WorkPump::SetLongOperation(runtime::CoThread* thread) {
  if (runtime::CoThread* old = longOperation_) {
    longOperation_ = nullptr;
    // Destroying a job whose thread still runs kills it first.
    runtime::ThreadHandle(context_, old).Destroy();
  }
  longOperation_ = thread;
}

void WorkPump::ForgetLongOperation(const runtime::CoThread* thread) {
  if (longOperation_ == thread) longOperation_ = nullptr;
}

void WorkPump::CancelLongOperation() {
  RestoreMainSoftKeys();
  SetLongOperation(nullptr);
}

}  // namespace viewer
