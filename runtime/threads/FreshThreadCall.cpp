#include "runtime/threads/FreshThreadCall.h"

#include "runtime/threads/CoThread.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/DrawScope.h"
#include "runtime/threads/Event.h"
#include "runtime/threads/ThreadHandle.h"
#include "runtime/memory/TransientBlocks.h"

namespace runtime {

namespace {

class FreshCallThread final : public CoThread {
 public:
  FreshCallThread(LibraryContext* context, FreshThreadBody body, void* closure, DrawScope* drawScopes)
      : CoThread(context, kJobArenaBlockBytes, kJobArenaThreshold, kJobStackBytes),
        done(context),
        body_(body),
        closure_(closure),
        drawScopes_(drawScopes) {}

  void Run(LibraryContext* context) override {
    // The work goes on with what the waiting thread is drawing: the
    // waiter's scopes stay on its stack until the work is done.
    CurrentThreadState().drawScopes = drawScopes_;
    // A kill ends up here too: the waiter, if it still waits, raises the
    // cancellation.
    TryCatch(context, [&] { body_(closure_); }, [&](const ErrorRecord& held) {
      failed = true;
      error = held;
      return kHandled;
    });
    finished = true;
    done.Set();
  }

  Event done;
  bool finished = false;
  bool failed = false;
  // What the waiter raises when the error held is not a record.
  ErrorRecord error{kRuntimeDomain, kOverflow, 0};

 private:
  FreshThreadBody body_;
  void* closure_;
  DrawScope* drawScopes_;
};

}  // namespace

bool RunOnFreshThread(LibraryContext* context, FreshThreadBody body, void* closure) {
  Scheduler* scheduler = context != nullptr ? context->scheduler : nullptr;
  if (scheduler == nullptr || scheduler->stackPool.FreeSlots() == 0) return false;
  // The handle kills the thread before this frame goes, however it goes: a
  // waiter that is killed must not leave the thread working on objects
  // that are about to be freed.
  ThreadHandle thread(context, NewObject<FreshCallThread>(context, context, body, closure,
                                                                    CurrentThreadState().drawScopes));
  auto* job = static_cast<FreshCallThread*>(thread.Get());
  scheduler->StartThread(job);
  while (!job->finished) job->done.Wait();
  if (job->failed) {
    const ErrorRecord error = job->error;
    ThrowError(context, error);
  }
  return true;
}

}  // namespace runtime
