#pragma once
// Which pages of a laid-out grid the window shows; -1 until computed, and
// for a window that shows none.
#include <cstdint>

namespace viewer {

struct VisiblePages {
  // The first and last shown, in page order.
  int32_t first = -1;
  int32_t last = -1;
  // The one whose top edge is nearest below the window's top (the first
  // shown when none starts inside the window).
  int32_t top = -1;
  // The one with the largest area shown (the earlier one on a tie).
  int32_t most = -1;
};

}  // namespace viewer
