/*
 * Exercises the cooperative scheduler through the fixture's Start, context, scheduler, viewer and
 * handles. The tests check how work budgets cut threads into slices and how deadlines end runs.
 * They check that a yield keeps a thread's stack locals and that errors stay inside the thread
 * that raised them. They check how Kill, KillAll and scheduler destruction unwind threads through
 * their cleanup chains, including threads that block while unwinding. Further tests cover the work
 * timer's start and stop calls, deferred calls on the main stack, stack-space checks, input-aware
 * run loops, waiting for a ready item, and tasks posted to the main thread.
 */
#include "runtime/threads/Scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/threads/Event.h"
#include "runtime/threads/Task.h"
#include "tests/runtime/ThreadFixture.h"
#include "tests/support/FakeHostServices.h"

namespace runtime {
namespace {

using SchedulerTest = ThreadFixture;

// Elapsed times below are measured in these ticks, so 20 * kMillisecond is the 20 ms deadline.
constexpr int64_t kMillisecond = 1000;  // virtual clock ticks

TEST_F(SchedulerTest, BudgetedThreadsInterleaveBySlicesAndTheRunStopsAfterThePassAtItsDeadline) {
  std::string log;
  auto stepper = [&](char letter) {
    return [&log, letter](LibraryContext* ctx) {
      for (int step = 0; step < 1000; ++step) {
        log += letter;
        platform::AdvanceVirtualClock(kMillisecond);
        // 400,000 of 1,000,000 units: the third step spends the budget.
        ChargeWork(ctx, 400000);
      }
    };
  };
  // Start only queues the thread, as the next expectation shows.
  Start(stepper('A'));
  Start(stepper('B'));
  EXPECT_EQ(log, "");  // starting runs nothing of the job yet

  const int64_t begin = NowMicroseconds();
  Scheduler::RunForMilliseconds(&context, 20);
  const int64_t elapsed = NowMicroseconds() - begin;

  // Passes end at 6, 12, 18 and 24 ms; the one that starts at 18 ms, not yet
  // past the deadline, runs whole.
  EXPECT_EQ(log, "AAABBBAAABBBAAABBBAAABBB");
  // A slice is three 1 ms steps, so one pass of A and B advances the clock 6 ms. A run may
  // overshoot its deadline by at most one such pass.
  const int64_t pass = 6 * kMillisecond;  // one slice of each runnable thread
  EXPECT_GE(elapsed, 20 * kMillisecond);
  EXPECT_LE(elapsed, 20 * kMillisecond + pass);

  // The next run goes on where the threads stopped.
  log.clear();
  // Even a 1 ms run completes one whole pass, because the deadline has not passed when that pass
  // starts: three steps of A, then three of B.
  Scheduler::RunForMilliseconds(&context, 1);
  EXPECT_EQ(log, "AAABBB");
}

TEST_F(SchedulerTest, YieldingJobKeepsItsLocalsAndResumesWhereItStopped) {
  std::string log;
  auto job = [&](char letter) {
    return [&log, letter](LibraryContext* ctx) {
      // A 64-entry array and a 200-character heap string must survive every yield. Any damage
      // appends '!' or '?', so the exact expected log proves both are intact.
      uint64_t squares[64];
      for (uint64_t i = 0; i < 64; ++i) squares[i] = i * i + static_cast<uint64_t>(letter);
      std::string text(200, letter);
      for (int round = 0; round < 3; ++round) {
        log += letter;
        log += static_cast<char>('0' + round);
        YieldThread(ctx);
        for (uint64_t i = 0; i < 64; ++i) {
          if (squares[i] != i * i + static_cast<uint64_t>(letter)) log += '!';
        }
        if (text != std::string(200, letter)) log += '?';
      }
      log += letter;
      log += '.';
    };
  };
  Start(job('x'));
  Start(job('y'));
  // A predicate that is never true runs passes until no thread other than main is runnable.
  scheduler.RunUntil([] { return false; });
  // Each thread resumes after its yield, with its own locals intact.
  EXPECT_EQ(log, "x0y0x1y1x2y2x.y.");
}

TEST_F(SchedulerTest, ThreadSwitchAloneAndYieldWithThreadingOffDoNothing) {
  // With main alone in the run ring, the switch leaves control on main.
  scheduler.ThreadSwitch(nullptr);
  EXPECT_TRUE(scheduler.OnMainThread());

  std::string log;
  Start([&](LibraryContext* ctx) {
    // With threading off, YieldThread neither switches nor refills the budget, so -5 survives the
    // first yield.
    ctx->threadingEnabled = false;
    ctx->workBudget = -5;
    YieldThread(ctx);
    log += (ctx->workBudget == -5) ? "kept" : "reset";
    ctx->threadingEnabled = true;
    // With threading back on, the yield switches threads and resets the budget to kWorkBudget.
    YieldThread(ctx);
    log += (ctx->workBudget == kWorkBudget) ? ",reset" : ",kept";
  });
  // This stops after the first turn, once the log holds only "kept" (4 characters). After the
  // second turn it grows to 10 characters.
  scheduler.RunUntil([&] { return !log.empty() && log.size() < 5; });
  EXPECT_EQ(log, "kept");  // no switch: the thread went on in the same turn
  scheduler.RunUntil([] { return false; });
  EXPECT_EQ(log, "kept,reset");
}

TEST_F(SchedulerTest, MainThreadWorkNeverYields) {
  context.workBudget = 10;
  bool ran = false;
  Start([&](LibraryContext*) { ran = true; });
  // On main, charging only lowers the budget (10 - 500 = -490) and never hands control to the
  // started thread.
  ChargeWork(&context, 500);
  EXPECT_FALSE(ran);
  EXPECT_EQ(context.workBudget, -490);
}

TEST_F(SchedulerTest, ChargeWorkSaturatesWhileTheBudgetIsNeverReset) {
  context.threadingEnabled = false;
  context.workBudget = INT32_MIN + 5;
  // INT32_MIN + 5 - 10000 would go below INT32_MIN; the result is clamped there instead of
  // wrapping.
  ChargeWork(&context, 10000);
  EXPECT_EQ(context.workBudget, INT32_MIN);
}

TEST_F(SchedulerTest, ErrorEscapingRunEndsTheThreadQuietly) {
  std::string log;
  ClosureThread* thread = Start([&](LibraryContext*) {
    log += 'a';
    ThrowRuntime(kMalformed);
  });
  ClosureThread* other = Start([&](LibraryContext* ctx) {
    YieldThread(ctx);
    log += 'b';
  });
  // The kMalformed error is caught by the first thread's own trap. The other thread still reaches
  // 'b', and afterwards only main is left in the ring.
  scheduler.RunUntil([] { return false; });
  EXPECT_EQ(log, "ab");
  EXPECT_TRUE(thread->IsIdle());
  EXPECT_FALSE(thread->live);
  EXPECT_TRUE(other->IsIdle());
  EXPECT_TRUE(scheduler.current->IsAlone());
}

TEST_F(SchedulerTest, KillingAWaitingThreadUnwindsItAndTheKillerGoesOn) {
  Event event(&context);
  std::string cleanups;
  // The sentinel code 99 lets the later check prove that trap.Held() replaced this record.
  ErrorRecord seenInside{kRuntimeDomain, 99, 0};
  bool pastWait = false;
  ClosureThread* victim = Start([&](LibraryContext* ctx) {
    LoggedCleanup held(&cleanups, 'h');
    ErrorTrap trap(ctx);
    if (!trap.Run([&] {
          event.Wait();
          pastWait = true;
        })) {
      seenInside = trap.Held();
      trap.Rethrow();  // let the kill go on to the thread's end
    }
  });
  scheduler.RunUntil([] { return false; });
  // The victim is now parked as the only waiter on the event.
  ASSERT_EQ(event.waiters, victim);

  // Killed from another thread, which carries on after the kill.
  std::string killer;
  Start([&](LibraryContext*) {
    killer += "k";
    // Kill returns into this thread, which then appends '!'. The victim is unwound, so its trap
    // sees kCancelled with flag 1 and its cleanup logs 'h'.
    EXPECT_EQ(scheduler.Kill(victim), 1);
    killer += "!";
  });
  scheduler.RunUntil([] { return false; });

  EXPECT_EQ(killer, "k!");
  EXPECT_EQ(cleanups, "h");
  EXPECT_FALSE(pastWait);
  EXPECT_TRUE(seenInside.IsRuntime(kCancelled));
  EXPECT_EQ(seenInside.flag, 1);
  EXPECT_TRUE(victim->IsIdle());
  EXPECT_FALSE(victim->live);
  // Unwinding also removed the victim from the event's waiter ring.
  EXPECT_EQ(event.waiters, nullptr);
}

TEST_F(SchedulerTest, AKilledThreadWhoseHandlerLeavesEarlyStillEnds) {
  // The job's loop takes every error of a step and goes on with the next
  // (leaving its trap by `continue`); the kill's cancellation must still
  // end the job, not let it run its remaining steps inside Kill.
  int steps = 0;
  std::string cleanups;
  ClosureThread* victim = Start([&](LibraryContext* ctx) {
    LoggedCleanup held(&cleanups, 'c');
    for (int i = 0; i < 1000; ++i) {
      if (!runtime::TryCatch(
              ctx,
              [&] {
                ++steps;
                YieldThread(ctx);
              },
              [](const ErrorRecord& error) { return runtime::PassOnIf(error.IsRuntime(kCancelled)); })) {
        continue;
      }
    }
  });
  // Stop once the job has taken three steps, leaving it suspended inside its yield.
  scheduler.RunUntil([&] { return steps >= 3; });
  const int before = steps;
  EXPECT_EQ(scheduler.Kill(victim), 1);
  // The job takes no further step during the kill; the cancellation leaves the loop instead of
  // being swallowed.
  EXPECT_EQ(steps, before);
  EXPECT_EQ(cleanups, "c");
  EXPECT_TRUE(victim->IsIdle());
}

TEST_F(SchedulerTest, AStandardExceptionInAThreadEndsOnlyThatThread) {
  std::string log;
  ErrorRecord seen{kRuntimeDomain, 99, 0};
  ClosureThread* thread = Start([&](LibraryContext* ctx) {
    // Caught turns a std::bad_alloc thrown inside it into a runtime kOutOfMemory record.
    seen = Caught([] { throw std::bad_alloc(); });
    log += 'a';
    YieldThread(ctx);
    throw std::bad_alloc();  // reaches the thread's own trap
  });
  Start([&](LibraryContext* ctx) {
    YieldThread(ctx);
    YieldThread(ctx);
    log += 'b';
  });
  scheduler.RunUntil([] { return false; });
  EXPECT_TRUE(seen.IsRuntime(kOutOfMemory));
  EXPECT_EQ(log, "ab");
  // The thread ends idle and not live, while the second thread still logs 'b'.
  EXPECT_TRUE(thread->IsIdle());
  EXPECT_FALSE(thread->live);
}

TEST_F(SchedulerTest, KillFromMainUnwindsARunnableThread) {
  std::string cleanups;
  int steps = 0;
  ClosureThread* victim = Start([&](LibraryContext* ctx) {
    LoggedCleanup held(&cleanups, 'r');
    for (;;) {
      ++steps;
      YieldThread(ctx);
    }
  });
  scheduler.RunUntil([&] { return steps >= 3; });
  // Kill from main unwinds the runnable victim before returning: its cleanup logs 'r', control is
  // back on main, and only main is left in the ring.
  EXPECT_EQ(scheduler.Kill(victim), 1);
  EXPECT_EQ(cleanups, "r");
  EXPECT_TRUE(victim->IsIdle());
  EXPECT_TRUE(scheduler.OnMainThread());
  EXPECT_TRUE(scheduler.current->IsAlone());
  // Killing what already ended changes nothing.
  EXPECT_EQ(scheduler.Kill(victim), 1);
  EXPECT_EQ(cleanups, "r");
}

TEST_F(SchedulerTest, AThreadKilledBeforeItsFirstTurnNeverRunsItsJob) {
  bool ran = false;
  ClosureThread* thread = Start([&](LibraryContext*) { ran = true; });
  EXPECT_TRUE(thread->live);
  // A thread killed before its first turn never enters its job, so ran stays false.
  scheduler.Kill(thread);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(thread->IsIdle());
  // An ended thread may be started again on its stack.
  scheduler.StartThread(thread);
  scheduler.RunUntil([] { return false; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(thread->IsIdle());
  // A live thread cannot be started twice.
  ClosureThread* other = Start([](LibraryContext* ctx) { YieldThread(ctx); });
  // other is live and queued, so starting it again is refused with kMalformed.
  EXPECT_TRUE(Caught([&] { scheduler.StartThread(other); }).IsRuntime(kMalformed));
}

TEST_F(SchedulerTest, KillAllFromAThreadSparesOnlyThatThread) {
  std::string log;
  // Iterating std::string("ab") visits only 'a' and 'b'; the terminator is not an element.
  for (char mark : std::string("ab")) {
    Start([&log, mark](LibraryContext* ctx) {
      LoggedCleanup held(&log, mark);
      for (;;) YieldThread(ctx);
    });
  }
  Start([&](LibraryContext* ctx) {
    YieldThread(ctx);
    // KillAll unwinds both looping threads, each logging its mark, then returns to this thread,
    // which logs '!'.
    scheduler.KillAll();
    log += '!';
  });
  scheduler.RunUntil([] { return false; });
  ASSERT_EQ(log.size(), 3u);
  std::sort(log.begin(), log.begin() + 2);  // the order of the kills is not fixed
  EXPECT_EQ(log, "ab!");
  EXPECT_TRUE(scheduler.current->IsAlone());
}

TEST_F(SchedulerTest, RefusesToKillItselfOrTheMainThreadAndToBlockTheMainThread) {
  ErrorRecord selfKill{};
  ErrorRecord mainKill{};
  Start([&](LibraryContext*) {
    // Killing the current thread or the main thread is refused with kMalformed in both cases.
    selfKill = Caught([&] { scheduler.Kill(scheduler.current); });
    mainKill = Caught([&] { scheduler.Kill(&scheduler.mainThread); });
  });
  scheduler.RunUntil([] { return false; });
  EXPECT_TRUE(selfKill.IsRuntime(kMalformed));
  EXPECT_TRUE(mainKill.IsRuntime(kMalformed));

  ThreadState* ring = nullptr;
  // Waiting from main is refused, and the ring passed in stays empty.
  EXPECT_TRUE(Caught([&] { scheduler.WaitOn(&ring); }).IsRuntime(kMalformed));
  EXPECT_EQ(ring, nullptr);
  EXPECT_TRUE(scheduler.current->IsAlone());
  EXPECT_TRUE(scheduler.OnMainThread());
}

TEST_F(SchedulerTest, WorkTimerStartsWhenWorkAppearsAndStopsWhenTheLastThreadEnds) {
  Event go(&context);
  // The first start makes work appear, which the viewer records as '+'.
  Start([&](LibraryContext* ctx) { YieldThread(ctx); });
  Start([&](LibraryContext*) { go.Wait(); });
  EXPECT_EQ(viewer.calls, "+");  // the second start found work already there
  scheduler.RunUntil([] { return false; });
  // The first thread ended while the second was runnable; the second then
  // blocked, leaving only the main thread.
  EXPECT_EQ(viewer.calls, "+-");
  go.Set();  // work appears again
  EXPECT_EQ(viewer.calls, "+-+");
  scheduler.RunUntil([] { return false; });
  EXPECT_EQ(viewer.calls, "+-+-");
}

TEST_F(SchedulerTest, CallOnThreadStackRunsOnTheMainStackAndCarriesErrorsBack) {
  uintptr_t threadLocal = 0;
  uintptr_t calledAt = 0;
  bool calledOnMain = false;
  uintptr_t stackLow = 0;
  uintptr_t stackHigh = 0;
  ErrorRecord carried{};
  std::string after;
  ClosureThread* thread = Start([&](LibraryContext* ctx) {
    int marker = 0;
    threadLocal = reinterpret_cast<uintptr_t>(&marker);
    RunOnMainStack(ctx, [&] {
      int local = 0;
      calledAt = reinterpret_cast<uintptr_t>(&local);
      calledOnMain = scheduler.OnMainThread();
    });
    // An error raised in the deferred call on the main stack comes back into this thread, where
    // Caught records it.
    carried = Caught([&] { RunOnMainStack(ctx, [] { ThrowRuntime(kUnsupported); }); });
    after = "back";
  });
  // The stack's bounds are read before the thread runs: stackLimit is the low end, and stackLimit
  // + stackSize is the end it must stay below.
  stackLow = thread->stackLimit;
  stackHigh = thread->stackLimit + thread->stackSize;
  scheduler.RunUntil([] { return false; });

  EXPECT_GE(threadLocal, stackLow);
  EXPECT_LT(threadLocal, stackHigh);
  EXPECT_TRUE(calledOnMain);
  // The deferred call's local lies outside the thread's stack, so it ran on another stack while
  // the scheduler reported main.
  EXPECT_TRUE(calledAt < stackLow || calledAt >= stackHigh);
  EXPECT_TRUE(carried.IsRuntime(kUnsupported));
  EXPECT_EQ(after, "back");

  // On the main thread the call is direct.
  bool direct = false;
  RunOnMainStack(&context, [&] { direct = scheduler.OnMainThread(); });
  EXPECT_TRUE(direct);
}

TEST_F(SchedulerTest, RunLoopInsideADeferredCallReturnsAtOnce) {
  int otherSteps = 0;
  bool loopReturned = false;
  Start([&](LibraryContext* ctx) {
    for (int i = 0; i < 5; ++i) {
      ++otherSteps;
      YieldThread(ctx);
    }
  });
  Start([&](LibraryContext* ctx) {
    RunOnMainStack(ctx, [&] {
      const int before = otherSteps;
      // deferredDone stays false while a deferred call is still running.
      EXPECT_FALSE(scheduler.deferredDone);
      // A nested run loop from inside a deferred call returns without running a pass, so
      // otherSteps does not change.
      scheduler.RunUntil([] { return false; });
      loopReturned = (otherSteps == before);
    });
  });
  scheduler.RunUntil([] { return false; });
  EXPECT_TRUE(loopReturned);
  EXPECT_TRUE(scheduler.deferredDone);
}

// Recursion with a sizeable frame, checked on entry as parsers do.
int Descend(Scheduler* scheduler, int depth) {
  // Each level checks the stack before it touches its 512-byte volatile frame, and it writes both
  // ends so the frame really occupies stack.
  CheckStackSpace(scheduler);
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  frame[511] = frame[0];
  // Far deeper than any stack: the check must stop it first.
  if (depth > 10000000) return 0;
  // Adding frame[511] after the call keeps each level's frame alive while deeper levels run.
  return Descend(scheduler, depth + 1) + frame[511];
}

TEST_F(SchedulerTest, DeepRecursionOnAThreadRaisesStackExhaustedInsteadOfCrashing) {
  ErrorRecord seen{};
  bool nearlyExhaustedAtStart = true;
  Start([&](LibraryContext* ctx) {
    // A freshly started thread is far from its stack limit.
    nearlyExhaustedAtStart = StackNearlyExhausted(ctx);
    seen = Caught([&] { Descend(&scheduler, 0); });
  });
  scheduler.RunUntil([] { return false; });
  EXPECT_TRUE(seen.IsRuntime(kStackExhausted));
  EXPECT_FALSE(nearlyExhaustedAtStart);

  // The main stack is the process's; it is never checked.
  CheckStackSpace(&scheduler);
  EXPECT_FALSE(StackNearlyExhausted(&context));
}

TEST_F(SchedulerTest, InteractiveLoopStopsForInput) {
  testsupport::FakeHostServices host;
  int steps = 0;
  Start([&](LibraryContext* ctx) {
    for (;;) {
      // Input becomes pending during the third step.
      if (++steps == 3) host.inputPending = true;
      platform::AdvanceVirtualClock(kMillisecond);
      YieldThread(ctx);
    }
  });
  // The 1000 ms deadline is far off, so the loop stops for input after the pass in which step 3
  // raised it.
  scheduler.RunUntilInputOrDeadline(InputStop{&host, Deadline(&context, 1000)});
  EXPECT_EQ(steps, 3);
  host.inputPending = false;
  scheduler.RunUntilInputOrDeadline(InputStop{&host, Deadline(&context, 0)});
  EXPECT_EQ(steps, 4);  // a deadline not yet passed allows one pass

  // Through the context's host.
  context.host = &host;
  host.inputPending = true;
  // With input already pending, no pass runs and steps stays 4.
  Scheduler::RunUntilInputOrMilliseconds(&context, 100);
  EXPECT_EQ(steps, 4);
  host.inputPending = false;
  Scheduler::RunUntilInputOrMilliseconds(&context, 2);
  EXPECT_EQ(steps, 7);  // passes end at 1, 2 and 3 ms
}

TEST_F(SchedulerTest, RunUntilReadyReturnsTheItemOrRaisesAMissingItem) {
  int item = 7;
  int* awaited = nullptr;
  Start([&](LibraryContext* ctx) {
    YieldThread(ctx);
    YieldThread(ctx);
    awaited = &item;
  });
  // The item is returned once the job sets it, after its two yields.
  EXPECT_EQ(RunUntilReady(&context, &awaited, 100), &item);

  int* never = nullptr;
  Start([&](LibraryContext* ctx) {
    for (;;) {
      platform::AdvanceVirtualClock(kMillisecond);
      YieldThread(ctx);
    }
  });
  // The job advances the clock 1 ms per pass, so the 5 ms limit runs out with never still null.
  // The resulting error is viewer-domain code 2 with flag 1.
  const ErrorRecord missing = Caught([&] { RunUntilReady(&context, &never, 5); });
  EXPECT_TRUE(missing.Is(kViewerDomain, 2));
  EXPECT_EQ(missing.flag, 1);
}

// A task that logs whether it runs on main and optionally fails with kMalformed. Posters read its
// done, failed and error members.
class RecordingTask : public Task {
 public:
  RecordingTask(LibraryContext* context, Scheduler* owner, std::string* target, bool fail)
      : Task(context), scheduler(owner), log(target), shouldFail(fail) {}
  void Run(LibraryContext*) override {
    *log += scheduler->OnMainThread() ? "main" : "thread";
    if (shouldFail) ThrowRuntime(kMalformed);
  }
  Scheduler* scheduler;
  std::string* log;
  bool shouldFail;
};

TEST_F(SchedulerTest, TasksRunOnTheMainThreadAndWakeTheirPoster) {
  std::string log;
  bool failed = true;
  bool failedSecond = false;
  Start([&](LibraryContext* ctx) {
    auto* task = NewObject<RecordingTask>(ctx, ctx, &scheduler, &log, false);
    scheduler.PostTask(task);
    // Waiting on done blocks the posting thread until main has run the task.
    task->done.Wait();
    failed = task->failed;
    task->Release();
    auto* failing = NewObject<RecordingTask>(ctx, ctx, &scheduler, &log, true);
    scheduler.PostTask(failing);
    failing->done.Wait();
    // A failing Run is recorded on the task as failed with its error; nothing is thrown into the
    // poster.
    failedSecond = failing->failed && failing->error.IsRuntime(kMalformed);
    failing->Release();
    log += ",done";
  });
  scheduler.RunUntil([] { return false; });
  // Both tasks ran on main, and the poster resumed after each one.
  EXPECT_EQ(log, "mainmain,done");
  EXPECT_FALSE(failed);
  EXPECT_TRUE(failedSecond);
}

// A holder whose release must happen on the main thread: its cleanup posts
// a task and waits for it, as releases of host objects do.
struct MainReleasedHolder : CleanupHolder<MainReleasedHolder> {
  LibraryContext* context;
  Scheduler* scheduler;
  std::string* log;

  MainReleasedHolder(LibraryContext* ctx, Scheduler* owner, std::string* target)
      : context(ctx), scheduler(owner), log(target) {
    Hold(ctx);
  }
  ~MainReleasedHolder() { Release(); }
  void Release() { LeaveChain(); }
  // The kill's unwinding takes this path, because the test expects ",released". It leaves the
  // chain, then blocks the dying thread until main has run a posted task.
  void ReleaseOnUnwind() {
    LeaveChain();
    auto* task = NewObject<RecordingTask>(context, context, scheduler, log, false);
    scheduler->PostTask(task);
    task->done.Wait();
    task->Release();
    *log += ",released";
  }
};

TEST_F(SchedulerTest, AKilledThreadThatWaitsOnTheMainThreadWhileUnwindingStillEnds) {
  std::string log;
  Event never(&context);
  ClosureThread* victim = Start([&](LibraryContext* ctx) {
    MainReleasedHolder holder(ctx, &scheduler, &log);
    never.Wait();
  });
  scheduler.RunUntil([] { return false; });
  // Kill from main still completes: the task that the victim waits on during its unwinding runs on
  // main before Kill returns.
  scheduler.Kill(victim);
  EXPECT_EQ(log, "main,released");
  EXPECT_TRUE(victim->IsIdle());
  // Releasing the fixture's handles frees the thread objects, and every stack slot returns to the
  // pool.
  handles.clear();
  EXPECT_EQ(scheduler.stackPool.FreeSlots(), kStackSlots);
}

// A holder whose cleanup blocks on an event: its thread, once killed, stops
// half-way through its unwinding.
struct BlockingCleanup : CleanupHolder<BlockingCleanup> {
  BlockingCleanup(LibraryContext* context, Event* awaited) : event(awaited) { Hold(context); }
  ~BlockingCleanup() { LeaveChain(); }
  // The holder leaves the chain before blocking, so a killed thread stops here with its holder
  // already unlinked.
  void Release() {
    LeaveChain();
    event->Wait();
  }
  Event* event;
};

TEST_F(SchedulerTest, AThreadDestroyedHalfWayThroughItsUnwindingKeepsItsStackOutOfThePool) {
  Event never(&context);
  Event stuck(&context);
  auto handle = std::make_unique<ThreadHandle>(
      &context, NewObject<ClosureThread>(&context, &context, [&](LibraryContext* ctx) {
        BlockingCleanup holder(ctx, &stuck);
        never.Wait();
      }));
  scheduler.StartThread(handle->Get());
  // The kill leaves the victim blocked on stuck in its own cleanup, half-way through its
  // unwinding.
  Start([&](LibraryContext*) { scheduler.Kill(handle->Get()); });
  scheduler.RunUntil([] { return false; });
  EXPECT_EQ(stuck.waiters, handle->Get());  // blocked in its own cleanup
  // A thread stopped half-way through unwinding cannot be started again.
  EXPECT_TRUE(Caught([&] { scheduler.StartThread(handle->Get()); }).IsRuntime(kMalformed));

  // Destroying the handle takes the half-unwound thread off stuck's waiter ring.
  handle.reset();
  EXPECT_EQ(stuck.waiters, nullptr);
  // The killer's stack is still held by its handle; the victim's is kept.
  EXPECT_EQ(scheduler.stackPool.FreeSlots(), kStackSlots - 2);
}

TEST_F(SchedulerTest, DestroyingTheSchedulerUnwindsEveryLiveThread) {
  std::string cleanups;
  // A private context and scheduler let the test destroy the scheduler while its threads still
  // live.
  auto ownContext = std::make_unique<LibraryContext>();
  auto own = std::make_unique<Scheduler>(ownContext.get());
  ownContext->threadingEnabled = true;
  Event never(ownContext.get());
  auto* waiting = NewObject<ClosureThread>(ownContext.get(), ownContext.get(),
                                           [&](LibraryContext*) {
                                             LoggedCleanup held(&cleanups, 'w');
                                             never.Wait();
                                           });
  auto* running = NewObject<ClosureThread>(ownContext.get(), ownContext.get(),
                                           [&](LibraryContext* ctx) {
                                             LoggedCleanup held(&cleanups, 'r');
                                             for (;;) YieldThread(ctx);
                                           });
  // A third is left blocked in its own cleanup by a kill from a thread.
  Event stuck(ownContext.get());
  auto* blocked = NewObject<ClosureThread>(ownContext.get(), ownContext.get(),
                                           [&](LibraryContext* ctx) {
                                             BlockingCleanup holder(ctx, &stuck);
                                             never.Wait();
                                           });
  auto* killer = NewObject<ClosureThread>(ownContext.get(), ownContext.get(),
                                          [&](LibraryContext*) { own->Kill(blocked); });
  own->StartThread(blocked);
  own->RunUntil([] { return false; });
  own->StartThread(killer);
  own->RunUntil([] { return false; });
  ASSERT_EQ(stuck.waiters, blocked);
  own->StartThread(waiting);
  own->StartThread(running);
  // Even a predicate that is already true lets one pass run. That is enough for waiting to block
  // and for running to enter its loop.
  own->RunUntil([] { return true; });
  own->ThreadSwitch(nullptr);
  // Destroying the scheduler unwinds waiting and running, which log 'w' and 'r', and takes blocked
  // off stuck's waiter ring.
  own.reset();
  EXPECT_EQ(stuck.waiters, nullptr);
  stuck.Set();  // finds nobody to wake
  // blocked's holder had already left the chain before it blocked, so only two marks appear.
  EXPECT_EQ(cleanups.size(), 2u);
  EXPECT_NE(cleanups.find('w'), std::string::npos);
  EXPECT_NE(cleanups.find('r'), std::string::npos);
  EXPECT_FALSE(waiting->live);
  EXPECT_FALSE(running->live);
  // Detached thread objects can still be destroyed afterwards.
  DestroyAndFree(ownContext.get(), static_cast<CoThread*>(waiting));
  DestroyAndFree(ownContext.get(), static_cast<CoThread*>(running));
  DestroyAndFree(ownContext.get(), static_cast<CoThread*>(blocked));
  DestroyAndFree(ownContext.get(), static_cast<CoThread*>(killer));
}

}  // namespace
}  // namespace runtime
