/*
 * Checks Deadline on a virtual clock that the fixture turns on for each test and off afterwards. A
 * deadline of 10 targets 10,000 ticks, and it passes only once the clock is strictly past that
 * target. Huge spans saturate rather than wrap. GetPerfFrequency must match the platform's answer
 * for whichever clock is active, and ShouldYieldForInput must stop for pending input or an expired
 * deadline.
 */
#include "runtime/threads/Deadline.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/Clock.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/PerfFrequency.h"
#include "tests/support/FakeHostServices.h"

namespace runtime {
namespace {

class DeadlineTest : public ::testing::Test {
 protected:
  DeadlineTest() { platform::UseVirtualClock(true); }
  ~DeadlineTest() override { platform::UseVirtualClock(false); }
  LibraryContext context;
};

TEST_F(DeadlineTest, PassesOnlyOnceTheClockIsLaterThanTheTarget) {
  const Deadline deadline(&context, 10);  // 10,000 ticks of the 1 MHz clock
  EXPECT_EQ(deadline.target, 10000);
  platform::AdvanceVirtualClock(10000);
  // At exactly the target the deadline has not passed yet.
  EXPECT_FALSE(deadline.Passed());
  platform::AdvanceVirtualClock(1);
  EXPECT_TRUE(deadline.Passed());

  Deadline far(&context);
  // Adding INT64_MAX to the current time would overflow, so the target must clamp at INT64_MAX.
  far.SetFromNow(std::numeric_limits<int64_t>::max());
  EXPECT_EQ(far.target, std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(far.Passed());

  const Deadline longest(&context, UINT32_MAX);
  // UINT32_MAX times 1000 ticks needs more than 32 bits, so a positive target shows the product is
  // computed wide.
  EXPECT_GT(longest.target, 0);
}

TEST_F(DeadlineTest, TheKeptFrequencyFollowsTheClockInUse) {
  int64_t frequency = 0;
  ASSERT_TRUE(platform::QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(GetPerfFrequency(), frequency);
  EXPECT_EQ(GetPerfFrequency(), frequency);  // the kept answer
  // After toggling, the kept value must follow the newly active clock. The second toggle restores
  // the fixture's choice.
  platform::UseVirtualClock(!platform::IsVirtualClock());
  ASSERT_TRUE(platform::QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(GetPerfFrequency(), frequency);
  platform::UseVirtualClock(!platform::IsVirtualClock());
}

TEST_F(DeadlineTest, InputOrTheDeadlineStops) {
  testsupport::FakeHostServices host;
  const InputStop stop{&host, Deadline(&context, 5)};
  EXPECT_FALSE(ShouldYieldForInput(stop));
  host.inputPending = true;
  EXPECT_TRUE(ShouldYieldForInput(stop));
  host.inputPending = false;
  // 6000 ticks is past the 5000-tick target, so the deadline alone stops the work.
  platform::AdvanceVirtualClock(6000);
  EXPECT_TRUE(ShouldYieldForInput(stop));
  EXPECT_TRUE(ShouldYieldForInput(InputStop{nullptr, stop.deadline}));
}

}  // namespace
}  // namespace runtime
