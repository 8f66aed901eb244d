/*
 * Tests Timer against the fixture's virtual clock: RunFor advances time and delivers the ticks
 * that fall due, each calling CountTick with the TickLog given at creation. The tests cover steady
 * ticking, deleting a timer from inside its own callback, the hidden window ignoring WM_CLOSE, and
 * creation failures.
 */
#include "shell/Timer.h"

#include <gtest/gtest.h>

#include "ShellWindowFixture.h"

namespace shell {
namespace {

struct TickLog {
  int ticks = 0;
  int destroyOnTick = 0;  // 0: never
  Timer* timer = nullptr;
};

void CountTick(void* context) {
  auto* log = static_cast<TickLog*>(context);
  ++log->ticks;
  // ticks is incremented first, so the earliest comparison is with 1 and a destroyOnTick of 0
  // never matches.
  if (log->ticks == log->destroyOnTick) {
    delete log->timer;
    // Nulling the pointer lets the test see that the callback destroyed the timer.
    log->timer = nullptr;
  }
}

class ShellTimerTest : public testing::ShellWindowTest {};

TEST_F(ShellTimerTest, TicksOnTheVirtualClockUntilDestroyed) {
  TickLog log;
  log.timer = Timer::Create(state_.instance, 10, &log, CountTick);
  ASSERT_NE(log.timer, nullptr);
  // An interval of 10 over 100 ms gives 10 ticks.
  RunFor(100);
  EXPECT_EQ(log.ticks, 10);
  // Ten more in steps of 5 ms.
  for (int step = 0; step < 20; ++step) RunFor(5);
  EXPECT_EQ(log.ticks, 20);
  delete log.timer;
  log.timer = nullptr;
  RunFor(100);
  EXPECT_EQ(log.ticks, 20);
}

TEST_F(ShellTimerTest, DestroyedInsideItsOwnCallbackStopsAtOnce) {
  // The clock jumps far ahead, so several ticks are due at once; the one
  // that destroys the timer is its last.
  struct Case {
    int interval;
    int destroyOnTick;
  };
  for (const Case& c : {Case{10, 1}, Case{10, 3}, Case{1, 7}}) {
    TickLog log;
    log.destroyOnTick = c.destroyOnTick;
    log.timer = Timer::Create(state_.instance, c.interval, &log, CountTick);
    ASSERT_NE(log.timer, nullptr);
    // Taken before the run, because the timer is gone afterwards and its window must be checked as
    // destroyed.
    const platform::HWND window = log.timer->Window();
    // Twenty intervals pass at once (200 ms for interval 10), so 20 ticks fall due, but only
    // destroyOnTick of them may run.
    RunFor(c.interval * 20);
    EXPECT_EQ(log.ticks, c.destroyOnTick);
    EXPECT_EQ(log.timer, nullptr);
    EXPECT_FALSE(platform::IsWindow(window));
    RunFor(100);
    EXPECT_EQ(log.ticks, c.destroyOnTick);
  }
}

TEST_F(ShellTimerTest, HiddenWindowCannotBeClosedAndFailuresGiveNull) {
  TickLog log;
  Timer* timer = Timer::Create(state_.instance, 10, &log, CountTick);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(platform::SendMessageW(timer->Window(), platform::WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(platform::IsWindow(timer->Window()));
  RunFor(20);
  EXPECT_EQ(log.ticks, 2);
  // Two timers tick independently.
  TickLog other;
  Timer* second = Timer::Create(state_.instance, 25, &other, CountTick);
  ASSERT_NE(second, nullptr);
  // Over 50 ms the 10 ms timer ticks 5 more times (2 + 5 = 7) and the 25 ms timer ticks twice.
  RunFor(50);
  EXPECT_EQ(log.ticks, 7);
  EXPECT_EQ(other.ticks, 2);
  delete second;
  delete timer;

  // No callback, or no timer class: no timer.
  EXPECT_EQ(Timer::Create(state_.instance, 10, &log, nullptr), nullptr);
  // With the window class gone, Create can no longer make the timer's window.
  platform::UnregisterClassW(kTimerWindowClass, nullptr);
  EXPECT_EQ(Timer::Create(state_.instance, 10, &log, CountTick), nullptr);
}

}  // namespace
}  // namespace shell
