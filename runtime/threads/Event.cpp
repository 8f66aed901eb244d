/*
 * Blocks cooperative threads in the event's wait ring through the context's scheduler and wakes
 * them on Set: all of them for a manual-reset event, one for an auto-reset event.
 */
#include "runtime/threads/Event.h"

#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"

namespace runtime {

Event::Event(LibraryContext* owner, bool manual, bool set)
    : signalled(set), manualReset(manual), context(owner) {}

Event::~Event() {
  while (waiters != nullptr) waiters->LeaveRing();
}

void Event::Set() {
  signalled = true;
  if (waiters == nullptr) return;
  Scheduler* scheduler = context->scheduler;
  if (manualReset) {
    while (waiters != nullptr) scheduler->Wake(waiters);
  } else {
    scheduler->Wake(waiters);
    // The woken waiter consumes an auto-reset set, so it is cleared. With nobody waiting, the
    // early return above leaves it set.
    signalled = false;
  }
}

void Event::Wait() {
  if (signalled) {
    // Consumes an auto-reset event; a manual one stays set.
    signalled = manualReset;
    return;
  }
  Scheduler* scheduler = context != nullptr ? context->scheduler : nullptr;
  if (scheduler == nullptr) ThrowError(context, ErrorRecord{kRuntimeDomain, kMalformed, 0});
  scheduler->WaitOn(&waiters);
}

}  // namespace runtime
