#pragma once
// The line being filled in a flow column: its elements in order, the last
// place where it may break, and its width. The column asks whether the
// next element fits, and places the line (or the part before the break)
// when it does not.
#include <cstdint>

#include "text/FlowElement.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/containers/ArenaVector.h"

namespace text {

class LineBuilder {
 public:
  LineBuilder(runtime::ArenaAllocator& arena, runtime::Fixed availableWidth);

  bool IsEmpty() const { return elements_.IsEmpty(); }
  uint32_t Size() const { return elements_.Size(); }
  FlowElement& At(uint32_t i) const { return *elements_[i]; }
  runtime::Fixed AvailableWidth() const { return available_; }

  // Whether `element` fits on the line; records a break just before it
  // when the line may break there.
  bool Fits(FlowElement& element);
  void Append(FlowElement& element);
  // Where to cut the line: after the recorded break, or the whole line.
  uint32_t BreakPosition() const;
  // Places the elements before `position` from (x, y) and removes them.
  void PlaceLine(runtime::Fixed x, runtime::Fixed y, uint32_t position);
  // How far the ink elements before `position` reach above the line's
  // baseline (`height`) and below it (`depth`) once placed, raised and
  // lowered ones with their offsets: a block that begins with a raised
  // glyph sets its first line's baseline there and lowers the rest of the
  // line. False, with both 0, when none of them is ink.
  bool InkExtent(uint32_t position, runtime::Fixed& height, runtime::Fixed& depth) const;

  // Lets consecutive elements of a run share one placement entry only
  // when they were placed side by side on the page; set, every element
  // gets an entry of its own.
  bool keepRuns = false;

 private:
  // Calls visit(element, offset, base) for the elements before
  // `position` (at most the line's), in order: `offset` is the element's
  // baseline within the line, `base` the baseline offset of its block's
  // reference in the line.
  template <class Visit>
  void ForEachPlacement(uint32_t position, Visit&& visit) const {
    if (position > elements_.Size()) position = elements_.Size();
    if (position == 0) return;
    runtime::Fixed base = elements_[0]->BaselineOffset();
    for (uint32_t i = 0; i < position; ++i) {
      FlowElement& element = *elements_[i];
      if (element.StartsBlock()) base = element.BaselineOffset();
      // Raised and lowered text keeps its offset within the line.
      visit(element, runtime::FixedSubSat(element.BaselineOffset(), base), base);
    }
  }

  runtime::ArenaVector<FlowElement*> elements_;
  uint32_t breakCursor_ = 0;
  runtime::Fixed available_;
  runtime::Fixed width_ = 0;
};

}  // namespace text
