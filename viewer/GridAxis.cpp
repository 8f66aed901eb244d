/*
 * Maps a column or row index to its edge and back: inside the laid-out range edges come from the
 * stored boundaries, outside it they are interpolated linearly toward the content's edges, and
 * IndexAt binary-searches those positions.
 */
#include "viewer/GridAxis.h"

#include <algorithm>

#include "runtime/geometry/Fixed.h"
#include "viewer/LayoutMath.h"

namespace viewer {

int64_t GridAxis::Position(int32_t i) const {
  if (i < start) {
    return runtime::Int64::AddSaturating(low, LayoutMath::MulDiv64(i, startPosition - low, start));
  }
  if (i == start) return startPosition;
  if (i >= end) {
    return runtime::Int64::AddSaturating(endPosition,
                                         LayoutMath::MulDiv64(i - end, high - endPosition, count - end));
  }
  const uint32_t slot = static_cast<uint32_t>(i - start - 1);
  if (slot < bounds->Size()) return (*bounds)[slot];
  // Boundaries not filled in yet are spread evenly over the range.
  return startPosition + LayoutMath::MulDiv64(i - start, endPosition - startPosition, end - start);
}

int32_t GridAxis::IndexAt(int64_t v) const {
  // Boundaries rise with the index.
  v = std::clamp(v, low, std::max(low, high));
  int32_t lo = 0, hi = count - 1;
  while (lo < hi) {
    // Rounding mid up lets lo = mid move forward: with lo 3 and hi 4, mid is 4, so the loop cannot
    // stall.
    const int32_t mid = lo + (hi - lo + 1) / 2;
    if (Position(mid) <= v) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

}  // namespace viewer
