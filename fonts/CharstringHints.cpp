/*
 * Keeps the stem lists and y map of one glyph run. AddStems turns relative operand pairs into
 * absolute edges, and every change invalidates the map, so the next MapY calls Rebuild, whose cost
 * is tallied for the interpreter to charge.
 */
#include "fonts/CharstringHints.h"

namespace fonts {

CharstringHints::CharstringHints(runtime::ArenaAllocator& arena, const PrivateRecord& record,
                                 Fixed yScale, Fixed yOffset, bool enabled)
    : hStems_(arena, 16), vStems_(arena, 16), zones_(record, yScale), offset_(yOffset),
      enabled_(enabled) {
  map_.SetScale(yScale);
}

void CharstringHints::AddStems(CharstringStack& stack, uint32_t first, bool horizontal) {
  runtime::ArenaVector<StemPair>& list = horizontal ? hStems_ : vStems_;
  int64_t previous = 0;
  for (uint32_t i = first; i + 1 < stack.Count(); i += 2) {
    // Operands 10 20 5 8 give the stems (10,30) and (35,43): each first edge counts from the
    // previous stem's second edge.
    const int64_t e1 = previous + stack.OperandAt(i);
    const int64_t e2 = e1 + stack.OperandAt(i + 1);
    previous = e2;
    if (StemCount() >= HintMask::kMaxStems) ThrowMalformedFont();
    list.PushBack({static_cast<Fixed>(e1), static_cast<Fixed>(e2)});
  }
  stack.Clear();
  mask_.valid = false;
  map_.Invalidate();
}

void CharstringHints::Rebuild() {
  rebuildCost_ += 1 + hStems_.Size();
  map_.Build(hStems_.begin(), hStems_.Size(), mask_, offset_, zones_);
}

}  // namespace fonts
