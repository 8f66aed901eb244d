/*
 * Finds a code point's bidirectional class by binary search over the generated ranges, maps it to
 * the coarser kind the reordering uses, and charges the work budget for lines that get reordered.
 */
#include "text/BidiOrder.h"

#include "resources/UnicodeCharTables.h"
#include "runtime/threads/Scheduler.h"

namespace text {

BidiClass BidiOrder::ClassOf(uint32_t code) {
  const resources::BidiClassRange* ranges = resources::kBidiClassRanges;
  uint32_t low = 0;
  uint32_t high = resources::kBidiClassRangeCount;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (code < ranges[middle].first) {
      high = middle;
    } else if (code > ranges[middle].last) {
      low = middle + 1;
    } else {
      return static_cast<BidiClass>(ranges[middle].bidiClass);
    }
  }
  // A code point in none of the ranges is treated as left-to-right (L).
  return BidiClass::kL;
}

BidiOrder::Kind BidiOrder::KindOf(uint32_t code) {
  switch (ClassOf(code)) {
    case BidiClass::kL: return kLeft;
    case BidiClass::kR:
    case BidiClass::kAL: return kRight;
    case BidiClass::kEN:
    case BidiClass::kAN: return kNumber;
    case BidiClass::kES:
    case BidiClass::kCS: return kNumberSeparator;
    case BidiClass::kET: return kNumberTerminator;
    default: return kNeutral;
  }
}

void BidiOrder::ChargeLine(runtime::LibraryContext* owner, uint32_t count) {
  // One unit is charged per 64 items, plus one: a line of 100 items charges 2, and an empty line
  // charges 1.
  if (owner != nullptr) runtime::ChargeWork(owner, static_cast<int32_t>(count / 64 + 1));
}

}  // namespace text
