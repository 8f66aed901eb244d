#pragma once
// The cleanup of a scope written where the scope is: a holder that runs
// its action once, when the scope ends or when an error unwinds past it,
// whichever comes first. The action is kept by value inside the holder, so
// holding it allocates nothing.
//
//   manager->purgeBusy = 1;
//   ScopedCleanup busy(context, [manager] { manager->purgeBusy = 0; });
//
//   semaphore->count -= 1;   // undone only when an error takes us out
//   ScopedCleanup claim(context, UnwindOnly{}, [semaphore] { semaphore->count += 1; });
//
// The holder leaves the chain before its action runs, so an action that
// throws is never run a second time by the chain.
#include <utility>

#include "runtime/errors/CleanupHolder.h"

namespace runtime {

// Runs the action only when an error unwinds past the scope; leaving the
// scope normally keeps what it did.
struct UnwindOnly {};

template <class Action>
class ScopedCleanup : public CleanupHolder<ScopedCleanup<Action>> {
 public:
  ScopedCleanup(LibraryContext* context, Action action) : action_(std::move(action)) { this->Hold(context); }
  ScopedCleanup(LibraryContext* context, UnwindOnly, Action action)
      : action_(std::move(action)), unwindOnly_(true) {
    this->Hold(context);
  }
  ~ScopedCleanup() { Release(); }

  // Ends the scope's hold now: runs the action (unless it runs only on
  // unwind) and leaves the chain; later calls and the destructor do nothing.
  void Release() {
    if (!this->IsHeld()) return;
    this->LeaveChain();
    if (!unwindOnly_) action_();
  }

 private:
  friend class CleanupHolder<ScopedCleanup>;
  void ReleaseOnUnwind() {
    if (!this->IsHeld()) return;
    this->LeaveChain();
    action_();
  }

  Action action_;
  bool unwindOnly_ = false;
};

}  // namespace runtime
