#include "runtime/threads/Semaphore.h"

#include "runtime/errors/ErrorTrap.h"
#include "runtime/errors/ScopedCleanup.h"
#include "runtime/threads/Scheduler.h"

namespace runtime {

Semaphore::Semaphore(LibraryContext* owner, int32_t initial) : count(initial), context(owner) {}

Semaphore::~Semaphore() {
  while (waiters != nullptr) waiters->LeaveRing();
}

void Semaphore::Acquire() {
  count -= 1;
  if (count >= 0) return;
  // An error (a kill) that takes the waiter out of the wait undoes its
  // claim; leaving the wait normally keeps it.
  ScopedCleanup claim(context, UnwindOnly{}, [this] { count += 1; });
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
