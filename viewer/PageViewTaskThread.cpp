/*
 * Runs the page view's requests as tasks on a cooperative thread of its own. Post appends to a
 * singly linked queue and sets the wake event, while Wake only asks for a pass of the deferred
 * updates. RunLoop waits, runs RunDeferredUpdates, and keeps waiting until a task is queued, then
 * runs the queue in posting order. Each pass is guarded: a failed task is marked and freed and the
 * loop goes on, while a cancellation marks the thread ended and unwinds it.
 */
#include "viewer/PageViewTaskThread.h"

#include "runtime/memory/ArenaScope.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"

namespace viewer {

namespace {

// Small arena blocks: the thread's passes need little scratch memory.
constexpr uint32_t kTaskArenaBlockBytes = 1024;
constexpr uint32_t kTaskArenaThreshold = 256;
constexpr uint32_t kTaskStackBytes = 16384;

}  // namespace

class PageViewTaskThread::Thread final : public runtime::CoThread {
 public:
  Thread(runtime::LibraryContext* context, PageViewTaskThread* owner)
      : CoThread(context, kTaskArenaBlockBytes, kTaskArenaThreshold, kTaskStackBytes), owner_(owner) {}
  void Run(runtime::LibraryContext* /*context*/) override { owner_->RunLoop(); }

 private:
  PageViewTaskThread* owner_;
};

PageViewTaskThread::PageViewTaskThread(runtime::LibraryContext* context, PageViewDeferredWork& work)
    : context_(context), work_(work), wake_(context) {}

PageViewTaskThread::~PageViewTaskThread() {
  // The thread unwinds first: its running task is freed on the way out.
  if (thread_ != nullptr) runtime::DestroyAndFree(context_, thread_);
  thread_ = nullptr;
  while (ViewTask* task = head_) {
    head_ = task->next;
    FreeTask(task);
  }
  tail_ = nullptr;
}

bool PageViewTaskThread::Start() {
  // A second Start starts nothing new; it reports whether the first thread still lives.
  if (thread_ != nullptr) return Alive();
  if (context_ == nullptr || context_->scheduler == nullptr || !context_->threadingEnabled) return false;
  thread_ = runtime::NewObject<Thread>(context_, context_, this);
  context_->scheduler->StartThread(thread_);
  return true;
}

bool PageViewTaskThread::Alive() const { return thread_ != nullptr && thread_->live && !ended_; }

void PageViewTaskThread::Post(ViewTask* task) {
  if (task == nullptr) return;
  // After a cancellation or before Start, the task is dropped at once.
  if (!Alive()) {
    FreeTask(task);
    return;
  }
  task->next = nullptr;
  if (tail_ != nullptr) {
    tail_->next = task;
  } else {
    head_ = task;
  }
  tail_ = task;
  wake_.Set();
}

bool PageViewTaskThread::Withdraw(ViewTask* task) {
  ViewTask* before = nullptr;
  for (ViewTask* t = head_; t != nullptr; before = t, t = t->next) {
    if (t != task) continue;
    (before != nullptr ? before->next : head_) = t->next;
    // Removing the last task moves the tail back to its predecessor, or to null.
    if (tail_ == t) tail_ = before;
    t->next = nullptr;
    return true;
  }
  return false;
}

void PageViewTaskThread::Wake() {
  wakeRequested_ = true;
  wake_.Set();
}

bool PageViewTaskThread::HasPendingWork() const {
  // An ended thread reports no work even with tasks still queued.
  return Alive() && (wakeRequested_ || head_ != nullptr || running_ != nullptr);
}

void PageViewTaskThread::FreeTask(ViewTask* task) { runtime::DestroyAndFree(context_, task); }

template <class Body>
bool PageViewTaskThread::Guarded(Body&& body) {
  runtime::TryCatch(
      context_,
      [&] {
        runtime::ArenaScope scope(thread_->scratch);
        body();
      },
      [&](const runtime::ErrorRecord& error) {
        // Freeing the failed task here lets the outer loop go on to the next one.
        if (running_ != nullptr) {
          running_->MarkFailed(error);
          FreeTask(std::exchange(running_, nullptr));
        }
        // Ended stays set, so Alive turns false and later posts are freed unrun.
        if (error.IsRuntime(runtime::kCancelled)) {
          ended_ = true;
          return runtime::kPassOn;
        }
        // Any other failure ends this pass only.
        wakeRequested_ = false;
        return runtime::kHandled;
      });
  return true;
}

void PageViewTaskThread::RunLoop() {
  for (;;) {
    // Wait for a wake-up, apply what was left for the thread, and go on
    // waiting until a task is posted.
    do {
      Guarded([&] {
        wake_.Wait();
        work_.RunDeferredUpdates();
        wakeRequested_ = false;
      });
    } while (head_ == nullptr);
    // Then the tasks, in the order they were posted.
    while (ViewTask* task = head_) {
      head_ = task->next;
      // An emptied queue clears the tail so the next Post starts it anew at head.
      if (head_ == nullptr) tail_ = nullptr;
      task->next = nullptr;
      // Set before the guard so its handler can find and free the failing task.
      running_ = task;
      Guarded([&] {
        task->MarkRan();
        task->Run();
        FreeTask(std::exchange(running_, nullptr));
      });
    }
  }
}

}  // namespace viewer
