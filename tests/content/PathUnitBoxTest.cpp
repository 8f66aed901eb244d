// The coarse box a path kept by reference carries must hold the path's
// exact box whatever its coordinates: a box cut short would leave out a
// path that paints in the area.
#include <gtest/gtest.h>

#include <cstdint>

#include "content/PathUnitBox.h"

namespace {

runtime::Rect PackedAndUnpacked(const runtime::Rect& box) {
  return content::PathUnitBox::Unpack(content::PathUnitBox::PackLow(box), content::PathUnitBox::PackHigh(box));
}

TEST(PathUnitBoxTest, HoldsTheBoxWithinAUnitOfItsEdges) {
  constexpr runtime::Fixed kOne = runtime::kFixedOne;
  const struct {
    const char* name;
    runtime::Rect box;
    runtime::Rect unpacked;
  } kCases[] = {
      {"whole units", {1 * kOne, 2 * kOne, 3 * kOne, 4 * kOne}, {1 * kOne, 2 * kOne, 3 * kOne, 4 * kOne}},
      {"fractions", {kOne / 4, kOne + 1, 3 * kOne - 1, 4 * kOne + kOne / 2}, {0, 1 * kOne, 3 * kOne, 5 * kOne}},
      {"negative fractions",
       {-kOne / 4, -2 * kOne - 1, -kOne - 1, -kOne / 2},
       {-1 * kOne, -3 * kOne, -1 * kOne, 0}},
      // The extremes of the Fixed range; a high edge past the last whole
      // unit the packing holds stands for "unbounded".
      {"the whole range", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
      {"just below the top",
       {32766 * kOne, 32765 * kOne + 1, 32766 * kOne + 1, 32766 * kOne},
       {32766 * kOne, 32765 * kOne, INT32_MAX, 32766 * kOne}},
      {"at the bottom", {INT32_MIN, INT32_MIN + 1, INT32_MIN + 1, INT32_MIN + kOne}, {INT32_MIN, INT32_MIN, INT32_MIN + kOne, INT32_MIN + kOne}},
  };
  for (const auto& c : kCases) {
    const runtime::Rect unpacked = PackedAndUnpacked(c.box);
    EXPECT_EQ(unpacked, c.unpacked) << c.name;
    EXPECT_TRUE(unpacked.x0 <= c.box.x0 && unpacked.y0 <= c.box.y0 && unpacked.x1 >= c.box.x1 &&
                unpacked.y1 >= c.box.y1)
        << c.name;
  }
}

}  // namespace
