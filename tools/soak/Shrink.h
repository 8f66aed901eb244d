#pragma once
// Makes a failing session's step list short: removes steps, in chunks that
// halve down to single steps, as long as what is left still fails the
// same way.
#include <functional>
#include <string>
#include <vector>

namespace soak {

// `stillFails` runs a candidate list; at most `maximumRuns` runs are made.
std::vector<std::string> ShrinkSteps(std::vector<std::string> steps,
                                     const std::function<bool(const std::vector<std::string>&)>& stillFails,
                                     int maximumRuns);

}  // namespace soak
