#pragma once
// Right-to-left text put back into the order it is read and typed. A page
// draws its glyphs left to right (visual order), so a Hebrew or Arabic
// word shown on it arrives reversed; ToLogical undoes, on one line, the
// reversals by which a resolved bidirectional line is laid out:
// - a right-to-left run is a stretch from a right-to-left letter (classes
//   R and AL) to the last one before the next left-to-right letter, the
//   neutrals and numbers between them included; it is reversed;
// - numbers inside a run (European or Arabic-Indic digits, with single
//   separators between digits and terminators such as % beside them) keep
//   reading left to right;
// - a line that reads right to left (its first strong letter in reading
//   order is right-to-left) also takes its left-to-right stretches, and
//   the runs among them, from right to left.
// The line's direction follows its ends: the first strong letter read of
// a right-to-left line stands at its right end, that of a left-to-right
// line at its left end. A line whose ends disagree (an English word at the
// left, a Hebrew word at the right) could be either; the class with more
// letters on the line decides, a tie reading left to right.
#include <algorithm>
#include <cstdint>

namespace runtime {
class LibraryContext;
}

namespace text {

// The classes of the bidirectional algorithm, numbered as the generated
// table numbers them.
enum class BidiClass : uint8_t {
  kL, kR, kAL, kEN, kES, kET, kAN, kCS, kNSM, kBN, kB, kS, kWS, kON,
  kLRE, kLRO, kRLE, kRLO, kPDF, kLRI, kRLI, kFSI, kPDI,
};

struct BidiOrder {
  // What reordering needs of a character's class.
  enum Kind : uint8_t { kLeft, kRight, kNumber, kNumberSeparator, kNumberTerminator, kNeutral };

  static BidiClass ClassOf(uint32_t code);
  static Kind KindOf(uint32_t code);
  // A right-to-left letter (R or AL); none lies below U+0590.
  static bool IsRightToLeft(uint32_t code) { return code >= 0x0590 && KindOf(code) == kRight; }

  // Puts the line `items[0..count)`, given left to right as drawn, into
  // reading order; `codeOf(item)` gives an item's character. Lines with no
  // right-to-left letter are left as they are, at the cost of one look at
  // each character; others charge the work budget of `owner` (null: none).
  template <class Item, class CodeOf>
  static void ToLogical(runtime::LibraryContext* owner, Item* items, uint32_t count, CodeOf&& codeOf);

 private:
  static void ChargeLine(runtime::LibraryContext* owner, uint32_t count);
  template <class Item, class CodeOf>
  static bool ReadsRightToLeft(const Item* items, uint32_t count, CodeOf& codeOf);
  // Whether the item at `at` belongs to a left-to-right stretch at its
  // end: a letter, a number, or a terminator beside the number at
  // `neighbour` (the item further in).
  template <class Item, class CodeOf>
  static bool HoldsStretch(const Item* items, uint32_t at, uint32_t neighbour, CodeOf& codeOf) {
    const Kind kind = KindOf(codeOf(items[at]));
    if (kind == kLeft || kind == kNumber) return true;
    return kind == kNumberTerminator && KindOf(codeOf(items[neighbour])) == kNumber;
  }
  // Reverses each number within [first, limit) (digits with single
  // separators between them, and the terminators such as % beside them),
  // so that reversing the whole stretch afterwards leaves the numbers
  // reading left to right.
  template <class Item, class CodeOf>
  static void KeepNumbers(Item* items, uint32_t first, uint32_t limit, CodeOf& codeOf);
};

template <class Item, class CodeOf>
bool BidiOrder::ReadsRightToLeft(const Item* items, uint32_t count, CodeOf& codeOf) {
  Kind leftmost = kNeutral;
  Kind rightmost = kNeutral;
  uint32_t lefts = 0;
  uint32_t rights = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Kind kind = KindOf(codeOf(items[i]));
    if (kind != kLeft && kind != kRight) continue;
    if (leftmost == kNeutral) leftmost = kind;
    rightmost = kind;
    ++(kind == kLeft ? lefts : rights);
  }
  if (leftmost == rightmost) return leftmost == kRight;
  return rights > lefts;
}

template <class Item, class CodeOf>
void BidiOrder::KeepNumbers(Item* items, uint32_t first, uint32_t limit, CodeOf& codeOf) {
  // From the right, the side a number's preceding letter stands on.
  bool afterArabic = false;
  uint32_t i = limit;
  while (i > first) {
    const uint32_t last = i - 1;
    const Kind kind = KindOf(codeOf(items[last]));
    if (kind == kLeft || kind == kRight) afterArabic = ClassOf(codeOf(items[last])) == BidiClass::kAL;
    if (kind != kNumber) {
      i = last;
      continue;
    }
    // European digits after an Arabic letter read as Arabic-Indic ones:
    // only a common separator (comma, point, colon) joins them, and no
    // terminator.
    const bool arabic = afterArabic || ClassOf(codeOf(items[last])) == BidiClass::kAN;
    uint32_t start = last;
    uint32_t end = last + 1;
    while (start > first) {
      const uint32_t code = codeOf(items[start - 1]);
      if (KindOf(code) == kNumber) {
        --start;
      } else if (KindOf(code) == kNumberSeparator && (!arabic || ClassOf(code) == BidiClass::kCS) &&
                 start - 1 > first && KindOf(codeOf(items[start - 2])) == kNumber) {
        start -= 2;
      } else {
        break;
      }
    }
    if (!arabic) {
      while (start > first && KindOf(codeOf(items[start - 1])) == kNumberTerminator) --start;
      while (end < limit && KindOf(codeOf(items[end])) == kNumberTerminator) ++end;
    }
    std::reverse(items + start, items + end);
    i = start;
  }
}

template <class Item, class CodeOf>
void BidiOrder::ToLogical(runtime::LibraryContext* owner, Item* items, uint32_t count, CodeOf&& codeOf) {
  bool any = false;
  for (uint32_t i = 0; i < count && !any; ++i) any = IsRightToLeft(codeOf(items[i]));
  if (!any) return;
  ChargeLine(owner, count);
  const bool rightToLeft = ReadsRightToLeft(items, count, codeOf);
  // `outside`: where the stretch before the next run starts.
  uint32_t outside = 0;
  uint32_t i = 0;
  while (i <= count) {
    if (i < count && KindOf(codeOf(items[i])) != kRight) {
      ++i;
      continue;
    }
    // The left-to-right stretch [outside, i) before the run (or the line's
    // end) reads as a whole inside a right-to-left line: from its first
    // letter or number to its last, terminators beside a number included.
    if (rightToLeft) {
      uint32_t first = outside;
      uint32_t last = i;
      while (first < last && !HoldsStretch(items, first, first + 1 < last ? first + 1 : first, codeOf)) ++first;
      while (last > first && !HoldsStretch(items, last - 1, last - 1 > first ? last - 2 : last - 1, codeOf)) --last;
      std::reverse(items + first, items + last);
    }
    if (i == count) break;
    // The run: from this right-to-left letter to the last one before the
    // next left-to-right letter.
    uint32_t end = i + 1;
    for (uint32_t k = i + 1; k < count; ++k) {
      const Kind kind = KindOf(codeOf(items[k]));
      if (kind == kLeft) break;
      if (kind == kRight) end = k + 1;
    }
    // Inside a right-to-left line the run reads right to left as the
    // line does: the line's reversal turns it.
    KeepNumbers(items, i, end, codeOf);
    if (!rightToLeft) std::reverse(items + i, items + end);
    outside = end;
    i = end;
  }
  if (rightToLeft) std::reverse(items, items + count);
}

}  // namespace text
