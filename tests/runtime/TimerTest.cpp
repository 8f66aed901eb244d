/*
 * Checks on the virtual clock that Stopwatch::StartOnce records only the first start's reading, so
 * elapsed ticks count from that first start.
 */
#include "runtime/threads/Stopwatch.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace runtime {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  TimerTest() { platform::UseVirtualClock(true); }
  ~TimerTest() override { platform::UseVirtualClock(false); }
};

TEST_F(TimerTest, OnlyTheFirstStartCounts) {
  Stopwatch timer;
  // A stopwatch that has never started reports zero ticks.
  EXPECT_EQ(timer.ElapsedTicks(), 0);
  platform::AdvanceVirtualClock(500);
  Stopwatch::StartOnce(timer);
  EXPECT_TRUE(timer.started);
  EXPECT_EQ(timer.start, 500);
  platform::AdvanceVirtualClock(300);
  // A second start leaves the first one's reading.
  Stopwatch::StartOnce(timer);
  EXPECT_EQ(timer.start, 500);
  EXPECT_EQ(timer.ElapsedTicks(), 300);
}

}  // namespace
}  // namespace runtime
