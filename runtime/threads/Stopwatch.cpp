/*
 * Fixes a start reading of the performance counter once, ignoring later starts, and measures
 * elapsed ticks against it.
 */
#include "runtime/threads/Stopwatch.h"

#include "platform/Clock.h"

namespace runtime {

void Stopwatch::StartOnce(Stopwatch& timer) {
  if (timer.started) return;
  platform::QueryPerformanceCounter(&timer.start);
  timer.started = true;
}

int64_t Stopwatch::ElapsedTicks() const {
  if (!started) return 0;
  int64_t now = 0;
  platform::QueryPerformanceCounter(&now);
  return now > start ? now - start : 0;
}

}  // namespace runtime
