/*
 * Keeps the pending line's elements, its running width and the index of its last break. Fits
 * records a break before the incoming element and tests its width, and Append adds it. PlaceLine
 * places a prefix, retires it and rebuilds the width from what is left.
 */
#include "text/LineBuilder.h"

#include <algorithm>

namespace text {

LineBuilder::LineBuilder(runtime::ArenaAllocator& arena, runtime::Fixed availableWidth)
    : elements_(arena, 32), available_(availableWidth) {}

bool LineBuilder::Fits(FlowElement& element) {
  if (!elements_.IsEmpty()) {
    const FlowElement& last = *elements_[elements_.Size() - 1];
    // A break falls after a breaking element, or where CJK text gives way to other text. It is
    // recorded only before an ink element that may start a line.
    const bool opportunity = last.IsBreaking() || (last.IsCjk() && !element.IsCjk());
    if (opportunity && last.MayEndLine() && element.MayStartLine() && element.IsInk()) {
      breakCursor_ = elements_.Size();
    }
  }
  // Spaces and breaks never force a new line.
  if (!element.IsInk()) return true;
  return static_cast<int64_t>(width_) + element.Width() <= available_;
}

void LineBuilder::Append(FlowElement& element) {
  elements_.PushBack(&element);
  // Once the line is full its width stops growing, so a long line cannot
  // overflow it.
  if (width_ < available_) width_ = runtime::FixedAddSat(width_, element.Width());
}

bool LineBuilder::InkExtent(uint32_t position, runtime::Fixed& height, runtime::Fixed& depth) const {
  bool ink = false;
  height = 0;
  depth = 0;
  ForEachPlacement(position, [&](const FlowElement& element, runtime::Fixed offset, runtime::Fixed) {
    if (!element.IsInk()) return;
    ink = true;
    height = std::max(height, runtime::FixedAddSat(element.Height(), offset));
    depth = std::max(depth, runtime::FixedSubSat(element.Depth(), offset));
  });
  return ink;
}

// A cursor of 0 means no break is recorded, since a cut before the first element would place
// nothing.
uint32_t LineBuilder::BreakPosition() const { return breakCursor_ != 0 ? breakCursor_ : elements_.Size(); }

void LineBuilder::PlaceLine(runtime::Fixed x, runtime::Fixed y, uint32_t position) {
  if (position > elements_.Size()) position = elements_.Size();
  if (position == 0) return;
  elements_[0]->MarkLineStart();
  bool continued = true;
  ForEachPlacement(position, [&](FlowElement& element, runtime::Fixed offset, runtime::Fixed base) {
    if (element.IsReversed()) {
      x = runtime::FixedAddSat(x, element.Width());
      continued = true;
    }
    // A new placement entry is asked for after a gap, at a reversed element, with keepRuns set, or
    // inside a block whose reference is offset within the line.
    element.Place(x, runtime::FixedAddSat(y, offset), continued || base != 0);
    // One step per element: elements past the right edge pile up there,
    // and a zero-width element cannot hold the pen.
    if (x < available_) x = runtime::FixedAddSat(x, element.Width());
    continued = keepRuns || element.FollowedByGap();
  });
  for (uint32_t i = 0; i < position; ++i) elements_[i]->Retire();
  elements_.EraseRange(0, position);
  breakCursor_ = 0;
  width_ = 0;
  for (FlowElement* element : elements_) width_ = runtime::FixedAddSat(width_, element->Width());
}

}  // namespace text
