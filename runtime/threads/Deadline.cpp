/*
 * Sets deadlines on the platform's performance counter and tests them, and joins a deadline to the
 * host's pending-input check to form the stop test.
 */
#include "runtime/threads/Deadline.h"

#include <limits>

#include "platform/Clock.h"
#include "runtime/host/HostServices.h"
#include "runtime/threads/PerfFrequency.h"

namespace runtime {
namespace {

int64_t Now() {
  int64_t now = 0;
  platform::QueryPerformanceCounter(&now);
  return now;
}

}  // namespace

Deadline::Deadline(LibraryContext* owner) : context(owner), target(Now()) {}

Deadline::Deadline(LibraryContext* owner, uint32_t milliseconds) : context(owner) {
  // A 32-bit count of milliseconds times a frequency of at most 2^32 per
  // second fits in 64 bits.
  SetFromNow(static_cast<int64_t>(milliseconds) * GetPerfFrequency() / 1000);
}

void Deadline::SetFromNow(int64_t ticks) {
  const int64_t now = Now();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Saturates when now + ticks would pass the largest int64, so a very long deadline never wraps
  // into the past.
  if (ticks > 0 && now > kMax - ticks) {
    target = kMax;
  } else {
    target = now + ticks;
  }
}

// Strictly later, so a target equal to the current reading has not passed yet.
bool Deadline::Passed() const { return Now() > target; }

bool ShouldYieldForInput(const InputStop& stop) {
  if (stop.host != nullptr && stop.host->IsInputPending()) return true;
  return stop.deadline.Passed();
}

}  // namespace runtime
