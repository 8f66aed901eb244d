#pragma once
// What keeps the viewer's cooperative work going and shows that it runs:
// the work timer that drives the scheduler (started and stopped by the
// scheduler's hooks, slower in the background), the start timer that ends
// the splash, the busy state with its wait cursor, and the long operation
// (a search) with the busy pair of soft keys (a label and Cancel) that
// shows while it runs.
//
// Host timers and the cursor may only be touched from the main thread's
// stack: a timer change asked for on a cooperative thread is recorded and
// made after the main thread's next scheduler run.
#include <cstdint>

#include "runtime/host/ViewerHooks.h"
#include "runtime/memory/LibraryContext.h"

namespace runtime {
class CoThread;
struct MenuItemDesc;
class HostServices;
class HostTimer;
}  // namespace runtime

namespace viewer {

class MenuTree;

// What the pump asks of the viewer it serves.
class WorkPumpClient {
 public:
  // A failure of drawing is noted and not told yet: the work timer stays
  // for one more tick, which tells it.
  virtual bool HasUntoldDrawingFailure() const = 0;
  // On the main thread, after cooperative work ran: tells the user of the
  // failures noted meanwhile. True when it told of any.
  virtual bool TellDrawingFailures() = 0;
  // The start timer fired (and is gone).
  virtual void StartTimerFired() = 0;

 protected:
  ~WorkPumpClient() = default;
};

// Work-timer intervals in the foreground and in the background.
inline constexpr uint32_t kWorkTimerForeground = 1;
inline constexpr uint32_t kWorkTimerBackground = 100;
// Bound of one scheduler run per timer tick.
inline constexpr uint32_t kWorkTickMilliseconds = 200;

// Reasons of BeginBusy and EndBusy: the viewer's own long operations (the
// host leaves full screen meanwhile) and the page view's busy state.
inline constexpr uint8_t kBusyLongOperation = 0;
inline constexpr uint8_t kBusyPageView = 1;

class WorkPump final : public runtime::ViewerHooks {
 public:
  // The soft keys come from `menu`; `client` is told what the timers bring.
  WorkPump(runtime::LibraryContext* context, runtime::HostServices* host, MenuTree& menu,
           WorkPumpClient& client);
  // Destroys both timers: one left behind would call into a viewer that
  // is gone.
  ~WorkPump();
  WorkPump(const WorkPump&) = delete;
  WorkPump& operator=(const WorkPump&) = delete;

  runtime::LibraryContext* Context() const { return context_; }

  // The work timer. The scheduler calls the two hooks; on a cooperative
  // thread the change is recorded and made on the main thread after its
  // next scheduler run (ApplyPendingTimerChange).
  void StartWorkTimer() override;
  void StopWorkTimer() override;
  void ApplyPendingTimerChange();
  // The shell's activation changes: a running timer is made again with the
  // other interval.
  void SetBackgroundMode(bool background);
  // One tick: runs the scheduler until input, 200 ms, or no work, then
  // tells the drawing failures noted meanwhile.
  void OnWorkTimer();
  runtime::HostTimer* WorkTimer() const { return workTimer_; }

  // The start timer: armed for `milliseconds`, it ends itself when it
  // fires and tells the client.
  void ArmStartTimer(uint32_t milliseconds);
  void OnStartTimer();
  runtime::HostTimer* StartTimer() const { return startTimer_; }

  // Busy state. Nested pairs show the wait cursor once; shell modal UI
  // hides it meanwhile.
  void BeginBusy(uint8_t reason);
  void EndBusy(uint8_t reason);
  void SuspendBusyCursor();
  void ResumeBusyCursor();
  int32_t BusyCount() const { return busyCount_; }
  // Shell modal UI runs (between SuspendBusyCursor and ResumeBusyCursor).
  bool ShellModalOpen() const { return shellModalOpen_; }

  // The soft keys: the busy pair (a label and Cancel) while a long
  // operation runs, the menu tree otherwise.
  void RestoreMainSoftKeys();
  void ShowCancelSoftKeys();
  bool BusySoftKeysShown() const { return busySoftKeys_; }
  // Makes the menu bar with `keys` on the main stack (nothing for null).
  void CreateMenuBar(const runtime::MenuItemDesc* keys);

  // The running long operation (null: none), which Cancel destroys.
  // Test seam: tests check the running long operation.
  runtime::CoThread* LongOperation() const { return longOperation_; }
  // `thread` (null: none) becomes the long operation; the one before is
  // destroyed, killed first when its thread still runs.
  void SetLongOperation(runtime::CoThread* thread);
  // `thread` is being destroyed by its owner: it is no longer the long
  // operation.
  void ForgetLongOperation(const runtime::CoThread* thread);
  // Cancel: the main soft keys come back and the long operation goes.
  void CancelLongOperation();

 private:
  void SetBusyCursor(bool on);

  runtime::LibraryContext* context_;
  runtime::HostServices* host_;
  MenuTree& menu_;
  WorkPumpClient& client_;
  runtime::HostTimer* workTimer_ = nullptr;
  runtime::HostTimer* startTimer_ = nullptr;
  // Not the foreground application: the slower work timer.
  bool background_ = false;
  // The work timer's state asked for from a cooperative thread.
  enum class TimerChange : uint8_t { kNone, kStart, kStop };
  TimerChange pendingTimerChange_ = TimerChange::kNone;
  int32_t busyCount_ = 0;
  bool shellModalOpen_ = false;
  bool busySoftKeys_ = false;
  runtime::CoThread* longOperation_ = nullptr;
};

}  // namespace viewer
