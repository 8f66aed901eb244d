#pragma once
// The laid-out columns (or rows) of a page grid along one axis: where the
// first of them starts, where the last ends and the boundaries between.
#include <cstdint>

#include "runtime/containers/RecordVector.h"
#include "runtime/memory/LibraryContext.h"

namespace viewer {

struct GridLines {
  explicit GridLines(runtime::LibraryContext* context) : bounds(context, context, 0) {}

  // Positions of the first laid-out column (row) and of the one after the
  // last.
  int64_t firstPosition = 0, endPosition = 0;
  // Boundaries of the laid-out columns (rows) after the first, the last
  // one's end included.
  runtime::RecordVector<int64_t> bounds;
};

}  // namespace viewer
