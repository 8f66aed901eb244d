#include "runtime/threads/Semaphore.h"

#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"

namespace runtime {
namespace {

// Undoes a waiter's claim when an error (a kill) takes it out of the wait.
// Leaving the wait normally keeps the claim.
class ClaimGuard : public CleanupHolder<ClaimGuard> {
 public:
  ClaimGuard(LibraryContext* context, Semaphore* semaphore) : semaphore_(semaphore) {
    Hold(context);
  }
  ~ClaimGuard() { Release(); }

 private:
  friend class CleanupHolder<ClaimGuard>;
  void Release() { LeaveChain(); }
  void ReleaseOnUnwind() {
    semaphore_->count += 1;
    LeaveChain();
  }

  Semaphore* semaphore_;
};

}  // namespace

Semaphore::Semaphore(LibraryContext* owner, int32_t initial) : count(initial), context(owner) {}

Semaphore::~Semaphore() {
  while (waiters != nullptr) waiters->LeaveRing();
}

void Semaphore::Acquire() {
  count -= 1;
  if (count >= 0) return;
  ClaimGuard guard(context, this);
  Scheduler* scheduler = context != nullptr ? context->scheduler : nullptr;
  if (scheduler == nullptr) ThrowError(context, ErrorRecord{kRuntimeDomain, kMalformed, 0});
  scheduler->WaitOn(&waiters);
}

void Semaphore::Release() {
  count += 1;
  if (waiters != nullptr) context->scheduler->Wake(waiters);
}

SemaphoreLock::SemaphoreLock(LibraryContext* context, Semaphore* held) {
  held->Acquire();
  semaphore = held;
  Hold(context);
}

void SemaphoreLock::Release() {
  if (semaphore != nullptr) {
    Semaphore* held = semaphore;
    semaphore = nullptr;
    held->Release();
  }
  LeaveChain();
}

}  // namespace runtime
