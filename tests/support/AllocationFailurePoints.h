#pragma once
// Which heap requests an allocation-failure sweep fails: a sample of a
// run's requests in CI, every one (up to kFullSweepLimit) when
// FOLVANE_OOM_SWEEP=full (tools/dev oomsweep).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

}  // namespace testsupport
