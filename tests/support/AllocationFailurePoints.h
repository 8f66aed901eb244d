#pragma once
// Which heap requests an allocation-failure sweep fails: a sample of a
// run's requests in CI, every one (up to kFullSweepLimit) when
// FOLVANE_OOM_SWEEP=full (tools/dev oomsweep).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Heap.h"
#include "runtime/threads/ThreadState.h"

namespace testsupport {

// Failure points a full sweep tries on one run; a run with more has that
// many, evenly spread.
inline constexpr uint64_t kFullSweepLimit = 4000;
// A refused request is tried again after each of the memory context's
// purges: a failure covers those tries too.
inline constexpr uint32_t kFailedTries = 9;

inline bool FullSweep() {
  const char* mode = std::getenv("FOLVANE_OOM_SWEEP");
  return mode != nullptr && std::string(mode) == "full";
}

// The failure points to try among a run's `count` requests: `sampled` of
// them, or all up to kFullSweepLimit in a full sweep.
inline std::vector<uint64_t> FailurePoints(uint64_t count, uint64_t sampled) {
  std::vector<uint64_t> points;
  const uint64_t wanted = FullSweep() ? kFullSweepLimit : sampled;
  if (count <= wanted) {
    for (uint64_t n = 1; n <= count; ++n) points.push_back(n);
    return points;
  }
  // The first requests (setting up), then evenly spread ones to the last.
  for (uint64_t i = 0; i < wanted; ++i) points.push_back(1 + i * (count - 1) / (wanted - 1));
  return points;
}

// How a failure point fails. A passing shortage fails the Nth request and
// the next few (the memory context's tries of it after purging its
// caches); but a purge allocates too, and a purge that finds cache entries
// to rescore takes up those failures itself, so that the request's last
// try mostly succeeds. Exhausted memory fails every request from the Nth
// on until the failures stop, and so reaches the error path of every
// allocation.
enum class Shortage { kPassing, kExhausted };

// Fails the heap's requests from the `failAt`-th one made after its
// construction (0: none) as `shortage` says, until Stop or its end.
class FailingRequests {
 public:
  explicit FailingRequests(uint64_t failAt, Shortage shortage = Shortage::kPassing)
      : hooks_(platform::GetHeapTestHooks()),
        before_(hooks_.requestCount),
        failures_(failAt == 0 ? 0 : shortage == Shortage::kExhausted ? UINT32_MAX : kFailedTries) {
    if (failAt == 0) return;
    hooks_.failAfter = before_ + failAt - 1;
    hooks_.failNext = failures_;
  }
  ~FailingRequests() { Stop(); }
  FailingRequests(const FailingRequests&) = delete;
  FailingRequests& operator=(const FailingRequests&) = delete;

  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    injected_ = hooks_.failNext < failures_;
    requests_ = hooks_.requestCount - before_;
    hooks_.failNext = 0;
    hooks_.failAfter = 0;
  }
  // After Stop: whether a request failed, and how many were made.
  bool Injected() const { return injected_; }
  uint64_t Requests() const { return requests_; }

 private:
  platform::HeapTestHooks& hooks_;
  uint64_t before_;
  uint32_t failures_;
  bool stopped_ = false;
  bool injected_ = false;
  uint64_t requests_ = 0;
};

// The current thread's cleanup chain as it stands at construction: Left
// says whether something stayed on it, or an error record stayed held.
class CleanupChainMark {
 public:
  CleanupChainMark() : thread_(runtime::CurrentThreadState()), head_(thread_.cleanupHead) {}
  bool Left() const { return thread_.cleanupHead != head_ || thread_.recordCount != 0; }

 private:
  runtime::ThreadState& thread_;
  runtime::CleanupNode* head_;
};

}  // namespace testsupport
