/*
 * Applies reflow commands to one run's placement entries: Shift moves a range of y offsets by
 * saturating addition, and Remap carries all offsets back through the inverse's linear part, for
 * rotated runs only.
 */
#include "text/RunView.h"

#include "text/ReflowModel.h"

namespace text {

RunView::RunView(ReflowModel& model, RunRecord& run, const runtime::Matrix& rotation, const runtime::Matrix& inverse)
    : model_(model),
      run_(run),
      inverse_(inverse),
      rotated_(!(rotation == runtime::kIdentityMatrix)),
      recordsLines_(model.RecordsLines()) {}

void RunView::Shift(runtime::Fixed delta, uint32_t first, uint32_t last) {
  const uint32_t size = run_.entries.Size();
  // A last of 0, or one past the end, clamps to the size: with 10 entries, Shift(d, 3, 0) moves
  // entries 3 to 9.
  const uint32_t end = last == 0 || last > size ? size : last;
  for (uint32_t i = first; i < end; ++i) {
    run_.entries[i].dy = runtime::FixedAddSat(run_.entries[i].dy, delta);
  }
}

void RunView::Remap() {
  if (!rotated_) return;
  // The offsets are distances, not points: the translation stays out.
  const runtime::Matrix linear{inverse_.a, inverse_.b, inverse_.c, inverse_.d, 0, 0};
  for (PlacementEntry& entry : run_.entries) runtime::Matrix::TransformPointInPlace(linear, entry.dx, entry.dy);
}

}  // namespace text
