/*
 * Owns one CoThread: every replacement or destruction goes through DestroyThread, which kills a
 * live thread through its scheduler before freeing it, so the thread's stack unwinds first.
 */
#include "runtime/threads/ThreadHandle.h"

#include "runtime/threads/CoThread.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"

namespace runtime {
ThreadHandle::ThreadHandle(LibraryContext* owner, CoThread* held) : thread(held), context(owner) {
  Hold(owner);
}

void ThreadHandle::DestroyThread() {
  CoThread* held = thread;
  thread = nullptr;
  if (held == nullptr) return;
  if (held->live && held->scheduler != nullptr) held->scheduler->Kill(held);
  DestroyAndFree(context, held);
}

void ThreadHandle::Destroy() {
  DestroyThread();
  LeaveChain();
}

void ThreadHandle::MoveAssign(ThreadHandle& from) {
  if (&from == this) return;
  CoThread* taken = from.thread;
  from.thread = nullptr;
  Reset(taken);
}

void ThreadHandle::Reset(CoThread* other) {
  // Resetting to the thread already held keeps it alive rather than freeing it and storing the
  // dangling pointer.
  if (other == thread) return;
  DestroyThread();
  thread = other;
}

}  // namespace runtime
