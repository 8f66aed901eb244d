/*
 * Serves every time query from one counter: nanoseconds of the monotonic clock, or, once switched
 * to virtual, microsecond ticks that move only through AdvanceVirtualClock or a virtual Sleep;
 * GetTickCount and Sleep go through whichever is active.
 */
#include "platform/Clock.h"

#include <time.h>

namespace platform {
namespace {

constexpr int64_t kVirtualFrequency = 1000000;  // ticks per second
constexpr int64_t kRealFrequency = 1000000000;  // nanosecond counter

bool g_virtual = false;
int64_t g_virtualTicks = 0;

int64_t RealTicks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kRealFrequency + now.tv_nsec;
}

}  // namespace

bool QueryPerformanceCounter(int64_t* count) {
  *count = g_virtual ? g_virtualTicks : RealTicks();
  return true;
}

bool QueryPerformanceFrequency(int64_t* frequency) {
  *frequency = g_virtual ? kVirtualFrequency : kRealFrequency;
  return true;
}

uint32_t GetTickCount() {
  int64_t count = 0;
  int64_t frequency = 1;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // Divides by ticks per millisecond: 1000000 on the real clock, 1000 on the virtual one; e.g.
  // 2500000 virtual ticks give 2500.
  return static_cast<uint32_t>(count / (frequency / 1000));
}

void Sleep(uint32_t milliseconds) {
  if (g_virtual) {
    // A virtual sleep returns at once, having moved the clock by milliseconds × 1000 microseconds.
    AdvanceVirtualClock(static_cast<int64_t>(milliseconds) * 1000);
    return;
  }
  timespec delay{static_cast<time_t>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1000000L};
  nanosleep(&delay, nullptr);
}

void UseVirtualClock(bool on) {
  g_virtual = on;
  g_virtualTicks = 0;
}

bool IsVirtualClock() { return g_virtual; }

void AdvanceVirtualClock(int64_t microseconds) {
  if (microseconds <= 0) return;
  g_virtualTicks += microseconds;
}

}  // namespace platform
