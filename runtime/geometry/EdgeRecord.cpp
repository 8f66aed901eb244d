#include "runtime/geometry/EdgeRecord.h"

#include <algorithm>

namespace runtime {

// Far-apart ends can differ by more than 32 bits hold; such differences are
// halved together, which keeps the slope.
Fixed EdgeRecord::WideSlope(int64_t dx, int64_t dy) {
  while (dx > kFixedMax || dx < kFixedLowest || dy > kFixedMax || dy < kFixedLowest) {
    dx /= 2;
    dy /= 2;
  }
  return FixedDivOrZero(static_cast<Fixed>(dx), static_cast<Fixed>(dy));
}

int EdgeRecord::Compare(const EdgeRecord& a, const EdgeRecord& b) {
  if (a.left != b.left) return a.left < b.left ? -1 : 1;
  if (a.right != b.right) return a.right < b.right ? -1 : 1;
  const bool aCloses = a.tag != 0, bCloses = b.tag != 0;
  if (aCloses != bCloses) return aCloses ? 1 : -1;
  return int{a.direction} - int{b.direction};
}

}  // namespace runtime
