/*
 * Checks that WorkerThread::Start links a new worker into the caller's thread ring without taking
 * a stack from the scheduler's pool, that destroying it empties the ring again, and that running
 * out of memory makes Start return null with nothing left behind.
 */
#include "runtime/threads/WorkerThread.h"

#include <gtest/gtest.h>

#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/ThreadHandle.h"

namespace runtime {
namespace {

TEST(WorkerThreadTest, StartsAloneInTheCallersRingWithoutAStack) {
  LibraryContext context;
  Scheduler scheduler(&context);
  // Taken before Start so the later check can show the worker took no slot from the pool.
  const uint32_t freeSlots = scheduler.stackPool.FreeSlots();
  ThreadState* ring = nullptr;
  WorkerThread* worker = WorkerThread::Start(&context, &ring);
  ASSERT_NE(worker, nullptr);
  // The handle owns the worker from here; its Destroy unlinks it, leaving the ring null.
  ThreadHandle holder(&context, worker);
  EXPECT_EQ(ring, worker);
  EXPECT_EQ(worker->next, worker);
  EXPECT_EQ(worker->prev, worker);
  EXPECT_EQ(worker->ringHead, &ring);
  EXPECT_EQ(worker->stackSlot, nullptr);
  EXPECT_EQ(worker->requestedStackSize, 0u);
  EXPECT_EQ(scheduler.stackPool.FreeSlots(), freeSlots);
  // Its scratch arena works like any thread's.
  EXPECT_NE(worker->scratch.Alloc(100), nullptr);
  holder.Destroy();
  EXPECT_EQ(ring, nullptr);
}

TEST(WorkerThreadTest, NoMemoryIsAnAnswerNotAnError) {
  LibraryContext context;
  // With the limit at what is already in use, Start has no room for any new allocation.
  context.memory.hardLimit = context.memory.bytesInUse;
  ThreadState* ring = nullptr;
  EXPECT_EQ(WorkerThread::Start(&context, &ring), nullptr);
  EXPECT_EQ(ring, nullptr);
  // The failed Start leaves no allocation behind.
  EXPECT_EQ(context.memory.bytesInUse, 0u);
}

}  // namespace
}  // namespace runtime
