/*
 * Tests how a ThreadHandle owns a cooperative thread. Destroying or move-assigning a handle whose
 * thread is blocked unwinds that thread first, which runs its LoggedCleanup and adds that letter
 * to the log. An error unwinding past a handle on another thread's stack does the same to the
 * child. A thread's scratch-arena memory is returned with it. Each waiting thread blocks on an
 * Event that is never set, so only its handle can end it.
 */
#include "runtime/threads/ThreadHandle.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/threads/Event.h"
#include "tests/runtime/ThreadFixture.h"

namespace runtime {
namespace {

using ThreadHandleTest = ThreadFixture;

TEST_F(ThreadHandleTest, DestroyingOrReplacingALiveThreadUnwindsItFirst) {
  Event never(&context);
  std::string cleanups;
  auto waiting = [&](char mark) {
    return NewObject<ClosureThread>(&context, &context, [&cleanups, &never, mark](LibraryContext*) {
      LoggedCleanup held(&cleanups, mark);
      never.Wait();
    });
  };
  {
    ThreadHandle handle(&context, waiting('a'));
    scheduler.StartThread(handle.Get());
    // The predicate never ends the run early, so the thread gets to run and block in Wait before
    // the next step.
    scheduler.RunUntil([] { return false; });

    ThreadHandle other(&context, waiting('b'));
    scheduler.StartThread(other.Get());
    scheduler.RunUntil([] { return false; });
    EXPECT_EQ(cleanups, "");

    // `handle` now owns thread b and `other` is empty. Thread a's held cleanup logged 'a' as it
    // was unwound.
    handle.MoveAssign(other);  // the old thread goes, unwound
    EXPECT_EQ(cleanups, "a");
    EXPECT_EQ(other.Get(), nullptr);
    EXPECT_TRUE(handle.Get()->live);
  }
  // Leaving the block destroyed `handle`, which unwound thread b. Every stack slot is free again
  // and the Event has no waiters left.
  EXPECT_EQ(cleanups, "ab");
  EXPECT_EQ(scheduler.stackPool.FreeSlots(), kStackSlots);
  EXPECT_EQ(never.waiters, nullptr);
}

TEST_F(ThreadHandleTest, AnErrorPassingAHandleOnAThreadStackDestroysItsThread) {
  Event never(&context);
  std::string cleanups;
  ErrorRecord seen{};
  Start([&](LibraryContext* ctx) {
    seen = Caught([&] {
      ThreadHandle child(ctx, NewObject<ClosureThread>(ctx, ctx, [&](LibraryContext*) {
        LoggedCleanup held(&cleanups, 'c');
        never.Wait();
      }));
      scheduler.StartThread(child.Get());
      // The yield lets the child run until it blocks, so the throw meets a live child held only by
      // `child`.
      YieldThread(ctx);  // the child runs and blocks
      ThrowRuntime(kMalformed);
    });
  });
  scheduler.RunUntil([] { return false; });
  EXPECT_TRUE(seen.IsRuntime(kMalformed));
  // 'c' shows that the child was unwound as the error passed its handle.
  EXPECT_EQ(cleanups, "c");
  // The fixture's thread plus nothing else holds a stack.
  EXPECT_EQ(scheduler.stackPool.FreeSlots(), kStackSlots - 1);
}

TEST_F(ThreadHandleTest, TheScratchArenaGoesWithItsThread) {
  // A snapshot taken before the thread exists. The thread then takes ten 3000-byte blocks from its
  // scratch arena, and all of them must be returned once the handle is gone.
  const uint64_t before = context.memory.bytesInUse;
  {
    ThreadHandle handle(&context, NewObject<ClosureThread>(&context, &context, [](LibraryContext* ctx) {
      auto* self = static_cast<CoThread*>(ctx->scheduler->current);
      for (int i = 0; i < 10; ++i) self->scratch.Alloc(3000);
    }));
    scheduler.StartThread(handle.Get());
    scheduler.RunUntil([] { return false; });
    EXPECT_GT(context.memory.bytesInUse, before);
  }
  EXPECT_EQ(context.memory.bytesInUse, before);
}

}  // namespace
}  // namespace runtime
