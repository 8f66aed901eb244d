/*
 * Checks that restore guards and scoped cleanups put state back whether a scope ends normally or
 * through a thrown runtime error. Each body runs inside a trap whose handler takes any error, so a
 * throw stops at the trap and the test can go on to its expectations. Every test ends by checking
 * that the current thread's cleanup chain head is null again, so no guard or cleanup stays linked.
 */
#include "runtime/errors/ScopeGuards.h"

#include <gtest/gtest.h>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/errors/ScopedCleanup.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/ThreadState.h"

namespace runtime {
namespace {

// Runs `body`, which throws when `fail` is set, in a trap.
template <class Body>
void RunMaybeFailing(Body&& body) {
  // TakeAnyError accepts whatever the body raised, so a throw ends here instead of failing the
  // test.
  TryCatch(nullptr, body, TakeAnyError);
}

TEST(ScopeGuardsTest, GuardsPutStateBackHoweverTheScopeEnds) {
  // Each pass makes the same changes and then either returns or throws kMalformed. The restore
  // guards must give the same results on both paths, while the unwind-only cleanups act only on
  // the throwing pass.
  for (bool fail : {false, true}) {
    int32_t depth = 3;
    uint8_t flag = 1;
    bool flipped = true;
    uint32_t abandoned = 0;
    int marker = 0;
    int* current = nullptr;
    RunMaybeFailing([&] {
      RestoreGuard<int32_t> depthGuard(nullptr, &depth);
      RestoreGuard<uint8_t> flagGuard(nullptr, &flag);
      // With the second template argument true, `flipped` starts true and is checked false after
      // both passes.
      RestoreGuard<bool, true> flipGuard(nullptr, &flipped);
      // Unwind-only, so `abandoned` counts 1 on the throwing pass and stays 0 when the scope
      // simply ends.
      ScopedCleanup counter(nullptr, UnwindOnly{}, [&] { ++abandoned; });
      current = &marker;
      // Registered after `current` is set, so an unwind resets it to null, while a normal exit
      // leaves it pointing at `marker`.
      ScopedCleanup clear(nullptr, UnwindOnly{}, [&] { current = nullptr; });
      depth = 99;
      flag = 0;
      if (fail) ThrowRuntime(kMalformed);
    });
    EXPECT_EQ(depth, 3) << fail;
    EXPECT_EQ(flag, 1) << fail;
    EXPECT_FALSE(flipped) << fail;  // the saved value's negation
    EXPECT_EQ(abandoned, fail ? 1u : 0u);
    EXPECT_EQ(current, fail ? nullptr : &marker);
    EXPECT_EQ(CurrentThreadState().cleanupHead, nullptr) << fail;
  }
}

// A scoped cleanup's action runs once however the scope ends: at the
// scope's end, at an early release, or when an error unwinds past it; an
// unwind-only one runs only for the error.
TEST(ScopeGuardsTest, ScopedCleanupRunsItsActionOnce) {
  // `runs` is how many times the action must have run once the trap returns, for the given mix of
  // kind, early release and failure.
  struct Case {
    const char* name;
    bool unwindOnly;
    bool releaseEarly;
    bool fail;
    int runs;
  };
  const Case cases[] = {
      {"scope end", false, false, false, 1},
      {"unwind", false, false, true, 1},
      {"early release, then scope end", false, true, false, 1},
      {"early release, then unwind", false, true, true, 1},
      {"unwind only, scope end", true, false, false, 0},
      {"unwind only, unwind", true, false, true, 1},
      {"unwind only, released, then unwind", true, true, true, 0},
  };
  for (const Case& test : cases) {
    int runs = 0;
    int runsAtRelease = -1;
    RunMaybeFailing([&] {
      auto action = [&] { ++runs; };
      // A generic lambda, so the same release-then-maybe-throw steps serve both kinds of
      // ScopedCleanup.
      auto run = [&](auto& cleanup) {
        if (test.releaseEarly) {
          cleanup.Release();
          // Records the count right after Release. A plain cleanup runs its action there (1),
          // while an unwind-only one is only disarmed (0), so a later unwind adds nothing.
          runsAtRelease = runs;
        }
        if (test.fail) ThrowRuntime(kMalformed);
      };
      if (test.unwindOnly) {
        ScopedCleanup cleanup(nullptr, UnwindOnly{}, action);
        run(cleanup);
      } else {
        ScopedCleanup cleanup(nullptr, action);
        run(cleanup);
      }
    });
    EXPECT_EQ(runs, test.runs) << test.name;
    if (test.releaseEarly) {
      EXPECT_EQ(runsAtRelease, test.unwindOnly ? 0 : 1) << test.name;
    }
    EXPECT_EQ(CurrentThreadState().cleanupHead, nullptr) << test.name;
  }
}

// The node's action is UnlinkOnly, so unwinding the whole chain with RunCleanupsDownTo(nullptr)
// only detaches it.
TEST(ScopeGuardsTest, UnlinkOnlyLeavesTheChain) {
  CleanupNode node;
  node.Register(nullptr, &UnlinkOnly);
  ASSERT_TRUE(node.IsLinked());
  RunCleanupsDownTo(nullptr);
  EXPECT_FALSE(node.IsLinked());
}

}  // namespace
}  // namespace runtime
