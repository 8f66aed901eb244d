/*
 * Checks whether every dash gap is within tolerance.
 */
#include "runtime/geometry/DashGapCheck.h"

namespace runtime {

bool DashGapCheck::GapsWithin(bool useSecond) const {
  const Fixed limit = useSecond ? secondTolerance : tolerance;
  // For {3, 1, 2}, step 1 tests all three; for {3, 1}, step 2 tests only the 1.
  const size_t step = dashes.size() % 2 == 1 ? 1 : 2;
  for (size_t i = step - 1; i < dashes.size(); i += step) {
    if (dashes[i] > limit) return false;
  }
  return true;
}

}  // namespace runtime
