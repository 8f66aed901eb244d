/*
 * Carries out the two small commands: a picture's shift moves its whole placement, and a repeat
 * copies the repeated run's span, placement and entries once completed.
 */
#include "text/ReflowCommand.h"

#include "text/ReflowModel.h"

namespace text {

void RunShiftCommand::Shift(runtime::Fixed delta, uint32_t, uint32_t) {
  // Only the vertical offset moves, saturating rather than wrapping; `first` and `last` are
  // ignored because the picture moves as a whole.
  run_.placement.f = runtime::FixedAddSat(run_.placement.f, delta);
}

RepeatCommand::RepeatCommand(RunRecord& repeat, RunRecord* repeated)
    : repeat_(repeat), repeated_(repeated), operation_(repeat.start.operation) {}

void RepeatCommand::Complete() {
  if (done_) return;
  done_ = true;
  // A self-repeat is skipped because clearing the entries would empty the source before the copy.
  if (repeated_ == nullptr || repeated_ == &repeat_) return;
  repeat_.start = repeated_->start;
  repeat_.end = repeated_->end;
  repeat_.placement = repeated_->placement;
  repeat_.placed = repeated_->placed;
  repeat_.entries.Clear();
  for (const PlacementEntry& entry : repeated_->entries) repeat_.entries.PushBack(entry);
}

}  // namespace text
