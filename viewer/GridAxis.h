#pragma once
// One axis of a laid-out page grid: the columns (or rows) laid out, the
// boundaries known there and the content (the scroll range, laid out or
// estimated) that the boundaries of the others are extrapolated over. A
// view of its layout: it holds while the layout is not computed again.
#include <cstdint>

#include "runtime/containers/RecordVector.h"

namespace viewer {

struct GridAxis {
  // The laid-out range [start, end) of `count` columns (rows).
  int32_t start, end, count;
  // The content's edges along the axis.
  int64_t low, high;
  // Positions of column (row) `start` and `end`.
  int64_t startPosition, endPosition;
  // Boundaries of columns (rows) start + 1 .. end.
  const runtime::RecordVector<int64_t>* bounds;

  // The left (top) edge of column (row) `i`; outside the laid-out range
  // it is extrapolated over the content.
  int64_t Position(int32_t i) const;
  // The last column (row) starting at or before `v`, `v` being clamped to
  // the content first.
  int32_t IndexAt(int64_t v) const;
};

}  // namespace viewer
