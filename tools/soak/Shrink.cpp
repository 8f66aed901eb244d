#include "tools/soak/Shrink.h"

#include <algorithm>
#include <cstddef>

namespace soak {

std::vector<std::string> ShrinkSteps(std::vector<std::string> steps,
                                     const std::function<bool(const std::vector<std::string>&)>& stillFails,
                                     int maximumRuns) {
  int runs = 0;
  for (size_t chunk = std::max<size_t>(steps.size() / 2, 1); chunk >= 1 && runs < maximumRuns; chunk /= 2) {
    // From the end backwards: late steps are the likelier to be spare,
    // and a removal then leaves the positions still to try in place.
    for (size_t end = steps.size(); end > 0 && runs < maximumRuns;) {
      const size_t start = end >= chunk ? end - chunk : 0;
      std::vector<std::string> candidate(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(start));
      candidate.insert(candidate.end(), steps.begin() + static_cast<std::ptrdiff_t>(end), steps.end());
      ++runs;
      if (stillFails(candidate)) steps = std::move(candidate);
      end = start;
    }
    if (chunk == 1) break;
  }
  return steps;
}

}  // namespace soak
