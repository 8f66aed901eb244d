#pragma once
// One request for the page view, waiting in its task thread's list or
// running there. A task is made through the library context and freed by
// the thread once it has run (or by the list's owner when it never runs).
#include "runtime/errors/ErrorRecord.h"
#include "runtime/memory/TransientBlocks.h"

namespace viewer {

// What the one who posted a task learns of it: whether it ran, and the
// error it raised, if any. The task tells it when it ends either way.
struct ViewTaskOutcome {
  bool finished = false;
  bool ran = false;
  bool failed = false;
  runtime::ErrorRecord error;
};

class ViewTask {
 public:
  explicit ViewTask(ViewTaskOutcome* outcome = nullptr) : outcome_(outcome) {}
  // A task that never ran still tells its waiter it is over.
  virtual ~ViewTask() {
    if (outcome_ != nullptr) outcome_->finished = true;
  }
  ViewTask(const ViewTask&) = delete;
  ViewTask& operator=(const ViewTask&) = delete;

  virtual void Run() = 0;

  void MarkRan() {
    if (outcome_ != nullptr) outcome_->ran = true;
  }
  void MarkFailed(const runtime::ErrorRecord& error) {
    if (outcome_ == nullptr) return;
    outcome_->failed = true;
    outcome_->error = error;
  }
  // Nobody waits for the task any more: it runs (or is dropped) without
  // telling anyone.
  void Detach() { outcome_ = nullptr; }

  ViewTask* next = nullptr;

 private:
  ViewTaskOutcome* outcome_;
};

// A task that calls a closure it holds by value.
template <class Body>
class ClosureViewTask final : public ViewTask {
 public:
  ClosureViewTask(Body body, ViewTaskOutcome* outcome) : ViewTask(outcome), body_(static_cast<Body&&>(body)) {}
  void Run() override { body_(); }

 private:
  Body body_;
};

class PageView;

// Lays `view` out again for what a request changed (PageView::RefreshLayout).
void RefreshLayoutAfterRequest(PageView* view);

// A request's closure, then the layout that follows from what it changed.
template <class Body>
struct RefreshingRequest {
  Body body;
  PageView* view;
  void operator()() {
    body();
    RefreshLayoutAfterRequest(view);
  }
};

// A task made in `context`'s memory that runs a copy of `body` on the page
// view's thread and then lays the view out again.
template <class Body>
ViewTask* MakeRefreshingViewTask(runtime::LibraryContext* context, const Body& body, PageView* view,
                                 ViewTaskOutcome* outcome) {
  return runtime::NewObject<ClosureViewTask<RefreshingRequest<Body>>>(context, RefreshingRequest<Body>{body, view},
                                                                      outcome);
}

}  // namespace viewer
