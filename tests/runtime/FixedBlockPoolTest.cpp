/*
 * Tests the scheduler's fixed pool of thread stacks. At most kStackSlots stacks can be held at
 * once, and an extra or oversized request fails with its own error code. A stack returns to the
 * pool when its thread is destroyed, no two stacks overlap, and running past a stack's end faults
 * instead of writing into memory beside it. Threads are made through ThreadFixture's Make and
 * Start, and the fixture's handles own them.
 */
#include "runtime/memory/FixedBlockPool.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "tests/runtime/ThreadFixture.h"

namespace runtime {
namespace {

using FixedBlockPoolTest = ThreadFixture;

TEST_F(FixedBlockPoolTest, SixteenStacksThenFullAndOversizedRequestsFail) {
  for (uint32_t i = 0; i < kStackSlots; ++i) Make([](LibraryContext*) {});
  // One Make per slot leaves no slot free, so the cases below run against a full pool.
  EXPECT_EQ(scheduler.stackPool.FreeSlots(), 0u);

  struct Case {
    const char* name;
    uint32_t stackBytes;
    uint32_t expectedCode;
  };
  const Case cases[] = {
      {"seventeenth stack", kJobStackBytes, kOutOfMemory},
      {"one byte over a slot", kStackSlotBytes + 1, kBeyondLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A full pool gives kOutOfMemory. A request larger than one slot gives kBeyondLimit even
    // though the pool is also full, so the size check comes first.
    const ErrorRecord seen = Caught(
        [&] { NewObject<ClosureThread>(&context, &context, [](LibraryContext*) {}, c.stackBytes); });
    EXPECT_TRUE(seen.IsRuntime(c.expectedCode)) << seen.code;
  }

  // A thread's stack goes back to the pool with it.
  handles.pop_back();
  // Popping the last handle destroys that thread, which frees exactly its one slot.
  EXPECT_EQ(scheduler.stackPool.FreeSlots(), 1u);
  Make([](LibraryContext*) {});
  EXPECT_EQ(scheduler.stackPool.FreeSlots(), 0u);
}

TEST_F(FixedBlockPoolTest, StacksAreSeparateAndLargerThanTheirLogicalSize) {
  ClosureThread* first = Make([](LibraryContext*) {});
  ClosureThread* second = Make([](LibraryContext*) {});
  EXPECT_GE(first->stackSize, platform::kFiberStackBytes);
  const uintptr_t firstLow = first->stackLimit;
  const uintptr_t secondLow = second->stackLimit;
  // The ranges [stackLimit, stackLimit + stackSize) of the two threads must not overlap, in either
  // order.
  EXPECT_TRUE(firstLow + first->stackSize <= secondLow || secondLow + second->stackSize <= firstLow);
  // A request with no stack takes no slot; without a scheduler no stack can
  // be had at all.
  ClosureThread* stackless = NewObject<ClosureThread>(&context, &context, [](LibraryContext*) {}, 0);
  EXPECT_EQ(stackless->stackSlot, nullptr);
  EXPECT_EQ(scheduler.stackPool.FreeSlots(), kStackSlots - 2);
  EXPECT_TRUE(Caught([&] { scheduler.StartThread(stackless); }).IsRuntime(kMalformed));
  // stackless was never started or put in handles, so it is destroyed here directly.
  DestroyAndFree(&context, static_cast<CoThread*>(stackless));

  // A context with no scheduler has no pool to take a stack from, so any request with a stack
  // fails.
  LibraryContext bare;
  EXPECT_TRUE(Caught([&] {
                NewObject<ClosureThread>(&bare, &bare, [](LibraryContext*) {}, kJobStackBytes);
              }).IsRuntime(kBeyondLimit));
}

constexpr int kFaulted = 77;

TEST_F(FixedBlockPoolTest, AnOverflowPastTheCheckHitsTheGuardPage) {
  // Without CheckStackSpace, a runaway recursion must fault on the guard
  // page rather than write into a neighbouring stack.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child runs the overflow so that its crash cannot end the test process; the parent only
  // reads its exit status.
  if (child == 0) {
    // Report the fault with a distinct status, from a stack of its own.
    static char altStack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = altStack;
    alternate.ss_size = sizeof(altStack);
    sigaltstack(&alternate, nullptr);
    struct sigaction action{};
    // Exiting with kFaulted from the handler tells the parent that a fault was hit, unlike the
    // plain exit 0 below.
    action.sa_handler = [](int) { _exit(kFaulted); };
    action.sa_flags = SA_ONSTACK;
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
    Start([](LibraryContext*) {
      struct Runaway {
        static int Down(int depth) {
          // volatile keeps each 1 KiB frame on the stack. The depth cap (over 100 GB of frames) is
          // far beyond any slot, so the guard page is reached first.
          volatile char frame[1024];
          frame[0] = static_cast<char>(depth);
          if (depth > 100000000) return 0;
          return Down(depth + 1) + frame[0];
        }
      };
      Runaway::Down(0);
    });
    scheduler.RunUntil([] { return false; });
    // Reaching this line means the recursion returned without faulting, and the parent sees status
    // 0 instead of kFaulted.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kFaulted);
}

}  // namespace
}  // namespace runtime
