#include "runtime/errors/ErrorTrap.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "runtime/errors/CleanupHolder.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/TransientBlocks.h"

namespace runtime {
namespace {

// A stack object that logs its cleanup and unlinks itself, as every
// registered object does.
struct LoggedNode : CleanupHolder<LoggedNode> {
  std::vector<std::string>* log;
  std::string name;

  LoggedNode(std::vector<std::string>* target, std::string label)
      : log(target), name(std::move(label)) {
    Hold(nullptr);
  }
  ~LoggedNode() { Release(); }
  bool IsLinked() const { return IsHeld(); }
  void Rejoin() { Hold(nullptr); }

  void Release() { LeaveChain(); }
  void ReleaseOnUnwind() {
    log->push_back(name);
    LeaveChain();
  }
};

// What leaves `body` as an error, taken by a trap around it; code 99 when
// the body finished.
template <class Body>
ErrorRecord PassedOut(Body&& body, LibraryContext* context = nullptr) {
  ErrorRecord seen{kRuntimeDomain, 99, 0};
  TryCatch(context, std::forward<Body>(body), [&](const ErrorRecord& error) {
    seen = error;
    return kHandled;
  });
  return seen;
}

// The handler sees the record thrown, once, and its decision stands: a
// taken error ends at the trap (after the body's cleanups, each run once),
// one passed on reaches the enclosing trap unchanged.
TEST(ErrorTrapTest, TryCatchTakesOrPassesOnAsTheHandlerDecides) {
  struct Case {
    const char* name;
    ErrorRecord thrown;
    Handling decision;
    bool throws;
  } cases[] = {
      {"malformed taken", {kRuntimeDomain, kMalformed, 0}, kHandled, true},
      {"malformed passed on", {kRuntimeDomain, kMalformed, 0}, kPassOn, true},
      {"cancellation taken", {kRuntimeDomain, kCancelled, 1}, kHandled, true},
      {"cancellation passed on", {kRuntimeDomain, kCancelled, 1}, kPassOn, true},
      {"no data passed on", {kDataIoDomain, 0, 0}, kPassOn, true},
      {"viewer error with flag taken", {kViewerDomain, 4, 7}, kHandled, true},
      {"body finishes", {}, kPassOn, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    int handlerCalls = 0;
    ErrorRecord handlerSaw{kRuntimeDomain, 99, 0};
    bool finished = false;
    bool after = false;
    const ErrorRecord outerSaw = PassedOut([&] {
      finished = TryCatch(
          nullptr,
          [&] {
            LoggedNode node(&log, "body-node");
            if (c.throws) ThrowError(nullptr, c.thrown);
          },
          [&](const ErrorRecord& error) {
            ++handlerCalls;
            handlerSaw = error;
            EXPECT_EQ(log.size(), 1u) << c.name << ": cleanups run before the handler";
            return c.decision;
          });
      after = true;
    });
    const bool taken = c.throws && c.decision == kHandled;
    const bool passed = c.throws && c.decision == kPassOn;
    EXPECT_EQ(handlerCalls, c.throws ? 1 : 0) << c.name;
    if (c.throws) {
      EXPECT_TRUE(handlerSaw.Is(c.thrown.domain, c.thrown.code)) << c.name;
      EXPECT_EQ(handlerSaw.flag, c.thrown.flag) << c.name;
    }
    EXPECT_EQ(finished, !c.throws) << c.name;
    EXPECT_EQ(after, !passed) << c.name;
    if (passed) {
      EXPECT_TRUE(outerSaw.Is(c.thrown.domain, c.thrown.code)) << c.name;
      EXPECT_EQ(outerSaw.flag, c.thrown.flag) << c.name;
    } else {
      EXPECT_EQ(outerSaw.code, 99u) << c.name;
    }
    EXPECT_EQ(log.size(), c.throws ? 1u : 0u) << c.name << (taken ? " (taken)" : "");
    EXPECT_EQ(CurrentThreadState().cleanupHead, nullptr) << c.name;
    EXPECT_EQ(CurrentThreadState().currentTrap, nullptr) << c.name;
  }
}

// Three traps deep: the innermost passes on, the middle one takes. Each
// node runs once, innermost first, and only the nodes of the bodies the
// error left; the outer body goes on.
TEST(ErrorTrapTest, NestedTryCatchStopsWhereAHandlerTakesTheError) {
  std::vector<std::string> log;
  std::vector<std::string> decided;
  bool outerWentOn = false;
  ASSERT_TRUE(TryCatch(
      nullptr,
      [&] {
        LoggedNode outerNode(&log, "outer");
        const bool middleFinished = TryCatch(
            nullptr,
            [&] {
              LoggedNode middleNode(&log, "middle");
              TryCatch(
                  nullptr,
                  [&] {
                    LoggedNode innerNode(&log, "inner");
                    ThrowRuntime(kUnsupported, 2);
                  },
                  [&](const ErrorRecord& error) {
                    decided.push_back("inner");
                    return PassOnIf(error.IsRuntime(kUnsupported));
                  });
              ADD_FAILURE() << "an error passed on must leave the middle body";
            },
            [&](const ErrorRecord& error) {
              decided.push_back("middle");
              EXPECT_EQ(error.flag, 2);
              return HandledIf(error.IsRuntime(kUnsupported));
            });
        EXPECT_FALSE(middleFinished);
        EXPECT_EQ(log, (std::vector<std::string>{"inner", "middle"}));
        EXPECT_TRUE(outerNode.IsLinked());
        outerWentOn = true;
      },
      [&](const ErrorRecord&) {
        decided.push_back("outer");
        return kHandled;
      }));
  EXPECT_TRUE(outerWentOn);
  EXPECT_EQ(decided, (std::vector<std::string>{"inner", "middle"}));
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "middle"}));
  EXPECT_EQ(CurrentThreadState().cleanupHead, nullptr);
  EXPECT_EQ(CurrentThreadState().currentTrap, nullptr);
}

// The fall-back takes what a handler inside it passed on, but never a
// cancellation: that goes through it to the trap beyond.
TEST(ErrorTrapTest, CancellationPassesOnThroughTheFallBack) {
  struct Case {
    const char* name;
    ErrorRecord thrown;
    bool reachesOuter;
  } cases[] = {
      {"cancellation", {kRuntimeDomain, kCancelled, 1}, true},
      {"no data", {kDataIoDomain, 0, 0}, true},
      {"malformed", {kRuntimeDomain, kMalformed, 0}, false},
      {"out of memory", {kRuntimeDomain, kOutOfMemory, 0}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    bool fellBack = false;
    const ErrorRecord outerSaw = PassedOut([&] {
      fellBack = !CatchAllExceptCancel(nullptr, [&] {
        TryCatch(
            nullptr,
            [&] {
              LoggedNode node(&log, "node");
              ThrowError(nullptr, c.thrown);
            },
            [](const ErrorRecord&) { return kPassOn; });
      });
    });
    EXPECT_EQ(outerSaw.Is(c.thrown.domain, c.thrown.code), c.reachesOuter) << c.name;
    EXPECT_EQ(fellBack, !c.reachesOuter) << c.name;
    EXPECT_EQ(log.size(), 1u) << c.name;
    EXPECT_EQ(CurrentThreadState().currentTrap, nullptr) << c.name;
  }
}

TEST(ErrorTrapTest, NestedTrapsRunInnerCleanupsNewestFirst) {
  std::vector<std::string> log;
  bool innerCaught = false;
  const ErrorRecord outerSaw = PassedOut([&] {
    LoggedNode first(&log, "outer-node");
    ErrorTrap inner;
    bool innerFinished = inner.Run([&] {
      LoggedNode second(&log, "inner-1");
      LoggedNode third(&log, "inner-2");
      ThrowRuntime(kMalformed);
    });
    EXPECT_FALSE(innerFinished);
    innerCaught = true;
    // A bare trap takes nothing: closing passes the error to the
    // enclosing trap unchanged.
    inner.Close();
    ADD_FAILURE() << "Close of an unhandled error must not return";
  });
  EXPECT_TRUE(innerCaught);
  EXPECT_TRUE(outerSaw.Is(kRuntimeDomain, kMalformed));
  EXPECT_EQ(outerSaw.flag, 0);
  // Inner nodes in reverse order, then the outer node on the way out.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "inner-2");
  EXPECT_EQ(log[1], "inner-1");
  EXPECT_EQ(log[2], "outer-node");
  EXPECT_EQ(CurrentThreadState().cleanupHead, nullptr);
  EXPECT_EQ(CurrentThreadState().currentTrap, nullptr);
}

TEST(ErrorTrapTest, InnerThrowLeavesOuterNodeAloneWhenHandledInside) {
  std::vector<std::string> log;
  ErrorTrap outer;
  ASSERT_TRUE(outer.Run([&] {
    LoggedNode keep(&log, "outer-node");
    TryCatch(
        nullptr,
        [&] {
          LoggedNode a(&log, "a");
          LoggedNode b(&log, "b");
          LoggedNode c(&log, "c");
          ThrowRuntime(kMalformed);
        },
        [](const ErrorRecord& error) {
          EXPECT_TRUE(error.IsRuntime(kMalformed));
          return kHandled;
        });
    EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(keep.IsLinked());
  }));
}

TEST(ErrorTrapTest, RethrowReachesNextTrapWithSameRecord) {
  const ErrorRecord outerSaw = PassedOut([&] {
    ErrorTrap inner;
    if (!inner.Run([] { ThrowError(nullptr, ErrorRecord{kViewerDomain, 2, 1}); })) inner.Rethrow();
  });
  EXPECT_TRUE(outerSaw.Is(kViewerDomain, 2));
  EXPECT_EQ(outerSaw.flag, 1);
}

// A handler that raises an error of its own: the new error replaces the
// one it was shown and goes to the enclosing trap; nothing runs twice.
TEST(ErrorTrapTest, ThrowFromHandlerReplacesErrorAndGoesOutward) {
  std::vector<std::string> log;
  const ErrorRecord outerSaw = PassedOut([&] {
    LoggedNode outerNode(&log, "outer");
    TryCatch(
        nullptr,
        [&] {
          LoggedNode innerNode(&log, "inner");
          ThrowRuntime(kMalformed);
        },
        [&](const ErrorRecord&) -> Handling { ThrowRuntime(kUnsupported); });
    ADD_FAILURE() << "the handler's error must leave the body";
  });
  EXPECT_TRUE(outerSaw.IsRuntime(kUnsupported));
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
  EXPECT_EQ(CurrentThreadState().cleanupHead, nullptr);
  EXPECT_EQ(CurrentThreadState().currentTrap, nullptr);
}

TEST(ErrorTrapTest, CatchAllExceptCancelPassesCancellationOn) {
  EXPECT_FALSE(CatchAllExceptCancel(nullptr, [] { ThrowRuntime(kMalformed); }));
  const ErrorRecord outerSaw = PassedOut([] {
    CatchAllExceptCancel(nullptr, [] { ThrowRuntime(kCancelled, 1); });
  });
  EXPECT_TRUE(outerSaw.IsRuntime(kCancelled));
  EXPECT_EQ(outerSaw.flag, 1);
}

// The one catch-and-fall-back: what it swallows is noted in the skip
// record installed for the work, the first error kept; cancellation and
// data not yet available pass on and are no skip.
TEST(ErrorTrapTest, CatchAllExceptCancelNotesWhatItSwallows) {
  struct Case {
    ErrorRecord thrown;
    bool passesOn;
  };
  const Case cases[] = {
      {{kRuntimeDomain, kMalformed, 0}, false},
      {{kRuntimeDomain, kOutOfMemory, 0}, false},
      {{kDataIoDomain, 1, 0}, false},
      {{kViewerDomain, 3, 0}, false},
      {{kRuntimeDomain, kCancelled, 0}, true},
      {{kDataIoDomain, 0, 0}, true},
  };
  SkipRecord record;
  {
    SkipRecordScope scope(&record);
    for (const Case& c : cases) {
      const bool passed = PassedOut([&] {
                            CatchAllExceptCancel(nullptr, [&] { ThrowError(nullptr, c.thrown); });
                          }).Is(c.thrown.domain, c.thrown.code);
      EXPECT_EQ(passed, c.passesOn) << c.thrown.domain << " " << c.thrown.code;
    }
  }
  EXPECT_EQ(record.count, 4u);
  EXPECT_TRUE(record.first.IsRuntime(kMalformed));
  // Outside the scope nothing is noted.
  EXPECT_FALSE(CatchAllExceptCancel(nullptr, [] { ThrowRuntime(kMalformed); }));
  EXPECT_EQ(record.count, 4u);
  EXPECT_EQ(CurrentThreadState().skips, nullptr);
}

TEST(ErrorTrapTest, CancelOrNoDataClassification) {
  struct Case {
    ErrorRecord record;
    bool expected;
  } cases[] = {
      {{kRuntimeDomain, 3, 1}, true},
      {{kDataIoDomain, 0, 0}, true},
      {{kDataIoDomain, 1, 0}, false},
      {{kViewerDomain, 3, 0}, false},
      {{kRuntimeDomain, 2, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCancelOrNoDataError(c.record), c.expected) << c.record.domain << " " << c.record.code;
  }
}

TEST(ErrorTrapTest, NodeUnlinkTwiceAndReRegisterAreHarmless) {
  CleanupNode a;
  CleanupNode b;
  a.Register(nullptr, [](CleanupNode* n) { n->Unlink(); });
  b.Register(nullptr, [](CleanupNode* n) { n->Unlink(); });
  // Registering a linked node only replaces its function.
  b.Register(nullptr, [](CleanupNode* n) { n->Unlink(); });
  EXPECT_EQ(CurrentThreadState().cleanupHead, &b);
  a.Unlink();  // from the middle
  a.Unlink();
  EXPECT_EQ(CurrentThreadState().cleanupHead, &b);
  EXPECT_EQ(b.next, nullptr);
  b.Unlink();
  EXPECT_EQ(CurrentThreadState().cleanupHead, nullptr);
}

struct Member {
  CleanupNode node;
  int* destroyed;
  explicit Member(int* counter) : destroyed(counter) {
    node.Register(nullptr, [](CleanupNode* n) { n->Unlink(); });
  }
  ~Member() {
    ++*destroyed;
    node.Unlink();
  }
};

struct Built {
  Member first;
  Member second;
  explicit Built(int* counter, bool fail) : first(counter), second(counter) {
    if (fail) ThrowRuntime(kMalformed);
  }
};

TEST(ErrorTrapTest, TransientBlockCommitLeavesChainAsBeforeAndThrowFreesBlock) {
  LibraryContext context;
  int destroyed = 0;
  CleanupNode* before = CurrentThreadState().cleanupHead;
  Built* object = NewObject<Built>(&context, &destroyed, false);
  EXPECT_EQ(CurrentThreadState().cleanupHead, before);
  EXPECT_EQ(CurrentThreadState().recordCount, 0u);
  EXPECT_GT(context.memory.bytesInUse, 0u);
  DestroyAndFree(&context, object);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(context.memory.bytesInUse, 0u);

  ASSERT_FALSE(TryCatch(&context, [&] { NewObject<Built>(&context, &destroyed, true); }, TakeAnyError));
  EXPECT_EQ(context.memory.bytesInUse, 0u);
  EXPECT_EQ(CurrentThreadState().recordCount, 0u);
  EXPECT_EQ(CurrentThreadState().cleanupHead, before);
}

TEST(ErrorTrapTest, ThirteenthTransientPushThrowsInsteadOfOverrunning) {
  LibraryContext context;
  const ErrorRecord thrown = PassedOut(
      [&] {
        for (int i = 0; i < 13; ++i) TransientBlocks::Push(&context, AllocOrThrow(&context, 8));
      },
      &context);
  EXPECT_TRUE(thrown.IsRuntime(kBeyondLimit));
  // The unwinding freed all twelve protected blocks and the thirteenth.
  EXPECT_EQ(CurrentThreadState().recordCount, 0u);
  EXPECT_EQ(context.memory.bytesInUse, 0u);
}

TEST(ErrorTrapTest, AHandlerLeavingEarlyNeverLosesAnErrorItDidNotTake) {
  // A caller that leaves a bare trap's scope by `continue` without
  // closing it: the error, which a bare trap never takes, goes on as Close
  // would send it. An error a handler took stays taken.
  struct Case {
    const char* name;
    uint32_t code;
    bool take;
    uint32_t outerSees;  // 99: the outer body finished
  } cases[] = {
      {"not taken", kMalformed, false, kMalformed},
      {"cancellation not taken", kCancelled, false, kCancelled},
      {"taken", kMalformed, true, 99},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    int rounds = 0;
    const uint32_t seen = PassedOut([&] {
                            LoggedNode kept(&log, "outer-node");
                            for (int i = 0; i < 3; ++i) {
                              ++rounds;
                              if (c.take) {
                                if (!TryCatch(nullptr, [&] { ThrowRuntime(c.code); }, TakeAnyError)) continue;
                              } else {
                                ErrorTrap inner;
                                if (!inner.Run([&] { ThrowRuntime(c.code); })) continue;
                              }
                            }
                          }).code;
    EXPECT_EQ(seen, c.outerSees) << c.name;
    EXPECT_EQ(rounds, c.outerSees == 99 ? 3 : 1) << c.name;
    EXPECT_EQ(log, c.outerSees == 99 ? std::vector<std::string>{}
                                     : std::vector<std::string>{"outer-node"})
        << c.name;
  }
}

TEST(ErrorTrapTest, StandardExceptionsAreTakenAsOutOfMemoryAfterTheCleanups) {
  std::vector<std::string> log;
  // A node left on the chain by the body (as a heap holder would be) runs
  // when the exception reaches the trap, like a thrown error's cleanups.
  auto* stray = new LoggedNode(&log, "stray");
  stray->Release();
  ErrorTrap outer;
  int handled = 0;
  ASSERT_FALSE(TryCatch(
      nullptr,
      [&] {
        stray->Rejoin();
        LoggedNode local(&log, "local");
        // What a container throws for a size it cannot hold.
        throw std::length_error("vector::reserve");
      },
      [&](const ErrorRecord& error) {
        ++handled;
        EXPECT_TRUE(error.IsRuntime(kOutOfMemory));
        EXPECT_EQ(log, (std::vector<std::string>{"stray"}));
        return kHandled;
      }));
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(outer.Run([] {}));
  // std::bad_alloc itself reaches the innermost trap; left unclosed there,
  // it goes on to the next.
  const ErrorRecord outerSaw = PassedOut([] {
    ErrorTrap nested;
    EXPECT_FALSE(nested.Run([] { throw std::bad_alloc(); }));
    EXPECT_TRUE(nested.Held().IsRuntime(kOutOfMemory));
  });
  EXPECT_TRUE(outerSaw.IsRuntime(kOutOfMemory));
  delete stray;
}

TEST(ErrorTrapTest, ThrowWithNoTrapExitsWithStatus255) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No trap is open in the child's main thread state.
    SetCurrentThreadState(nullptr);
    ThrowRuntime(kMalformed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

}  // namespace
}  // namespace runtime
