#include "runtime/errors/CleanupHolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/ThreadState.h"
#include "tests/support/CaughtError.h"

namespace runtime {
namespace {

// Gives a held unit back once and logs who gave it.
void GiveBack(int*& out, std::string* log, char name) {
  if (out == nullptr) return;
  --*out;
  *log += name;
  out = nullptr;
}

// Owns one unit of a counter; giving it back appends the holder's name to
// a log, so that both the count and the order of releases show.
class Lease : public CleanupHolder<Lease> {
 public:
  Lease(LibraryContext* context, int* out, std::string* log, char name)
      : out_(out), log_(log), name_(name) {
    ++*out_;
    Hold(context);
  }
  // The new holder takes the unit over; the old one gives nothing back.
  Lease(LibraryContext* context, Lease&& from)
      : out_(std::exchange(from.out_, nullptr)), log_(from.log_), name_(from.name_) {
    Hold(context);
    from.Release();
  }
  ~Lease() { Release(); }

 private:
  friend class CleanupHolder<Lease>;
  void Release() {
    GiveBack(out_, log_, name_);
    LeaveChain();
  }

  int* out_;
  std::string* log_;
  char name_;
};

// A holder that is not the first base of its object (as a cooperative
// thread is): the chain must reach the whole object, not whatever lies at
// the node's address.
struct Tagged {
  virtual ~Tagged() = default;
  char tag = 't';
};
class TaggedLease : public Tagged, public CleanupHolder<TaggedLease> {
 public:
  TaggedLease(LibraryContext* context, int* out, std::string* log) : out_(out), log_(log) {
    ++*out_;
    Hold(context);
  }
  ~TaggedLease() override { Release(); }

 private:
  friend class CleanupHolder<TaggedLease>;
  void Release() {
    GiveBack(out_, log_, tag);
    LeaveChain();
  }

  int* out_;
  std::string* log_;
};

// Does different work when an error passes than when the scope ends.
class UnwindMark : public CleanupHolder<UnwindMark> {
 public:
  UnwindMark(LibraryContext* context, std::string* log) : log_(log) { Hold(context); }
  ~UnwindMark() { Release(); }

 private:
  friend class CleanupHolder<UnwindMark>;
  void Release() {
    if (IsHeld()) *log_ += "end";
    LeaveChain();
  }
  void ReleaseOnUnwind() {
    *log_ += "unwound";
    LeaveChain();
  }

  std::string* log_;
};

TEST(CleanupHolderTest, ReleasesExactlyOnceHoweverTheScopeEnds) {
  for (bool throwPast : {false, true}) {
    LibraryContext context;
    CleanupNode* chainBefore = CurrentThreadState().cleanupHead;
    int out = 0;
    std::string log;
    auto error = testsupport::CaughtError(&context, [&] {
      Lease a(&context, &out, &log, 'a');
      Lease b(&context, &out, &log, 'b');
      Lease c(&context, &out, &log, 'c');
      EXPECT_EQ(out, 3);
      if (throwPast) ThrowMalformed();
    });
    EXPECT_EQ(error.has_value(), throwPast);
    // Through the chain or the destructors, newest first; a destructor that
    // follows the chain's release gives nothing back a second time.
    EXPECT_EQ(out, 0) << throwPast;
    EXPECT_EQ(log, "cba") << throwPast;
    EXPECT_EQ(CurrentThreadState().cleanupHead, chainBefore) << throwPast;
  }
}

TEST(CleanupHolderTest, TheChainAloneReleasesAHolderNoDestructorReaches) {
  LibraryContext context;
  int out = 0;
  std::string log;
  Lease* stray = nullptr;  // on the heap: the unwinding does not destroy it
  auto error = testsupport::CaughtError(&context, [&] {
    stray = new Lease(&context, &out, &log, 'h');
    ThrowMalformed();
  });
  EXPECT_TRUE(error.has_value());
  EXPECT_EQ(out, 0);
  EXPECT_EQ(log, "h");
  delete stray;  // its release ran already: nothing is given back twice
  EXPECT_EQ(out, 0);
  EXPECT_EQ(log, "h");
}

TEST(CleanupHolderTest, NestedHoldersUnwindNewestFirstAndOnlyDownToTheTrap) {
  LibraryContext context;
  int out = 0;
  std::string log;
  {
    Lease outside(&context, &out, &log, 'o');
    auto error = testsupport::CaughtError(&context, [&] {
      Lease first(&context, &out, &log, '1');
      auto inner = testsupport::CaughtError(&context, [&] {
        Lease second(&context, &out, &log, '2');
        Lease third(&context, &out, &log, '3');
        ThrowMalformed();
      });
      EXPECT_TRUE(inner.has_value());
      EXPECT_EQ(log, "32");
      EXPECT_EQ(out, 2);  // the outer trap's holders are untouched
      ThrowRuntime(kOverflow);
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->IsRuntime(kOverflow));
    EXPECT_EQ(log, "321");
    EXPECT_EQ(out, 1);
  }
  EXPECT_EQ(log, "321o");
  EXPECT_EQ(out, 0);
}

TEST(CleanupHolderTest, AMovedHolderReleasesOnceFromItsNewPlace) {
  LibraryContext context;
  for (bool throwPast : {false, true}) {
    int out = 0;
    std::string log;
    testsupport::CaughtError(&context, [&] {
      Lease original(&context, &out, &log, 'm');
      Lease moved(&context, std::move(original));
      EXPECT_EQ(out, 1);
      EXPECT_EQ(log, "");
      if (throwPast) ThrowMalformed();
    });
    EXPECT_EQ(out, 0) << throwPast;
    EXPECT_EQ(log, "m") << throwPast;
  }
}

TEST(CleanupHolderTest, TheChainReachesAHolderThatIsNotTheFirstBase) {
  LibraryContext context;
  int out = 0;
  std::string log;
  auto error = testsupport::CaughtError(&context, [&] {
    TaggedLease lease(&context, &out, &log);
    ThrowMalformed();
  });
  EXPECT_TRUE(error.has_value());
  EXPECT_EQ(out, 0);
  EXPECT_EQ(log, "t");
}

TEST(CleanupHolderTest, AnUnwindReleaseRunsOnlyWhenAnErrorPasses) {
  LibraryContext context;
  for (bool throwPast : {false, true}) {
    std::string log;
    testsupport::CaughtError(&context, [&] {
      UnwindMark mark(&context, &log);
      if (throwPast) ThrowMalformed();
    });
    EXPECT_EQ(log, throwPast ? "unwound" : "end");
  }
}

}  // namespace
}  // namespace runtime
