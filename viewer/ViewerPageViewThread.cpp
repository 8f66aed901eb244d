// Requests handed to the page view's thread. Each task holds its own copy
// of the request's closure, so the caller waits at most until its 200 ms
// pass; a request still running then goes on without it.
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"
#include "viewer/PageView.h"
#include "viewer/Viewer.h"

namespace viewer {

void RefreshLayoutAfterRequest(PageView* view) { view->RefreshLayout(); }

bool Viewer::RunOnPageViewThread(PageViewTaskMaker make, const void* closure, const runtime::Deadline& within200) {
  PageView* view = OwnPageView();
  runtime::Scheduler* scheduler = context_->scheduler;
  if (view == nullptr || scheduler == nullptr || !scheduler->OnMainThread()) return false;
  PageViewTaskThread* thread = view->TaskThread();
  if (thread == nullptr) return false;
  ViewTaskOutcome outcome;
  ViewTask* task = make(context_, closure, view, &outcome);
  thread->Post(task);
  scheduler->RunUntil([&] { return outcome.finished || within200.Passed(); });
  if (!outcome.finished && within200.Passed()) {
    // The request goes on on the page view's thread; the user's next input
    // is not held up for it.
    task->Detach();
    return true;
  }
  if (!outcome.finished) {
    // Nothing else can run and the request is not over: take it back when
    // it has not started, else end the thread, which unwinds the request.
    if (OwnPageView() == view && view->TaskThread() == thread && thread->Withdraw(task)) {
      runtime::DestroyAndFree(context_, task);
    } else if (OwnPageView() == view) {
      view->StopTaskThread();
    }
  }
  if (outcome.failed && !outcome.error.IsRuntime(runtime::kCancelled)) runtime::ThrowError(context_, outcome.error);
  return outcome.ran;
}

}  // namespace viewer
