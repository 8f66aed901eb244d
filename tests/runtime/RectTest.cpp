/*
 * Tests the fixed-point Rect type and its 64-bit integer counterpart Rect64. The checks cover
 * emptiness, intersection and union, containment, offsets and insets at the limits of the range,
 * deflation, conversion to and from pixel rectangles, and quarter-turn rotation. R builds a Rect
 * from doubles through testsupport::F, so cases read as plain coordinates while the fields hold
 * Fixed values. Most tests are tables whose rows run through several entry points that must agree,
 * such as Intersect, IntersectWith and IntersectInPlace.
 */
#include "runtime/geometry/Rect.h"

#include <gtest/gtest.h>

#include "runtime/geometry/Rect64.h"
#include "tests/support/FixedValues.h"
#include "tests/support/GeometryPrinters.h"

namespace runtime {
namespace {

using testsupport::F;
// Field order is x0, y0, x1, y1; IncludePoint(3, -2) producing R(3, -2, 3, -2) below relies on it.
constexpr Rect R(double x0, double y0, double x1, double y1) {
  return {F(x0), F(y0), F(x1), F(y1)};
}

// A rectangle is empty when x1 <= x0 or y1 <= y0, so a zero width alone is enough.
// kEmptyBoundsStart, the seed for accumulating bounds, is itself empty.
TEST(RectTest, Emptiness) {
  EXPECT_TRUE(R(0, 0, 0, 5).IsEmpty());
  EXPECT_TRUE(R(0, 5, 5, 4).IsEmpty());
  EXPECT_FALSE(R(-1, -1, 0, 0).IsEmpty());
  EXPECT_FALSE(kUnboundedRect.IsEmpty());
  EXPECT_FALSE(kUnboundedRectSymmetric.IsEmpty());
  EXPECT_TRUE(kEmptyBoundsStart.IsEmpty());
  EXPECT_TRUE(RectEquals(R(1, 2, 3, 4), R(1, 2, 3, 4)));
  EXPECT_FALSE(RectEquals(R(1, 2, 3, 4), R(1, 2, 3, 5)));
}

// Intersection takes the larger minimums and the smaller maximums, then clamps the maximums up to
// the minimums. For disjoint squares that is {20,20,10,10} clamped to {20,20,20,20}. Union ignores
// an empty operand, and when both operands are empty it returns the second unchanged.
TEST(RectTest, IntersectionAndUnion) {
  struct Case {
    const char* name;
    Rect r, s, intersection, unionRect;
  } cases[] = {
      {"disjoint collapses at the larger minimum", R(0, 0, 10, 10), R(20, 20, 30, 30),
       R(20, 20, 20, 20), R(0, 0, 30, 30)},
      {"overlap", R(0, 0, 10, 10), R(5, -5, 15, 5), R(5, 0, 10, 5), R(0, -5, 15, 10)},
      {"inside", R(0, 0, 10, 10), R(2, 2, 3, 3), R(2, 2, 3, 3), R(0, 0, 10, 10)},
      {"first empty gives the second whole", R(5, 5, 5, 5), R(1, 1, 2, 2), R(5, 5, 5, 5),
       R(1, 1, 2, 2)},
      {"second empty gives the first", R(1, 1, 2, 2), R(9, 9, 0, 0), R(9, 9, 9, 9),
       R(1, 1, 2, 2)},
      {"both empty give the second unchanged", R(3, 3, 1, 1), R(7, 8, 6, 5), R(7, 8, 7, 8),
       R(7, 8, 6, 5)},
      {"accumulator start",
       kEmptyBoundsStart,
       R(1, 2, 3, 4),
       {kFixedMax, kFixedMax, kFixedMax, kFixedMax},
       R(1, 2, 3, 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rect::Intersect(c.r, c.s), c.intersection) << c.name;
    EXPECT_EQ(Rect::IntersectWith(c.r, c.s), c.intersection) << c.name;
    Rect inPlace = c.r;
    inPlace.IntersectInPlace(c.s);
    EXPECT_EQ(inPlace, c.intersection) << c.name;
    EXPECT_EQ(Rect::Union(c.r, c.s), c.unionRect) << c.name;
    // BoundsAccumulator seeded with r and fed s must give the same bounds as Union in every row,
    // including the empty ones.
    BoundsAccumulator accumulator{c.r};
    accumulator.Add(c.s);
    EXPECT_EQ(accumulator.bounds, c.unionRect) << c.name;
  }
}

// Rectangle containment counts shared edges as inside and treats any empty inner rectangle as
// contained. For points, the left and top edges are inside and the right and bottom edges are
// outside.
TEST(RectTest, ContainmentIsClosedForRectanglesAndHalfOpenForPoints) {
  const Rect box = R(0, 0, 10, 10);
  EXPECT_TRUE(Rect::Contains(box, R(0, 0, 10, 10)));
  EXPECT_TRUE(Rect::Contains(box, R(50, 50, 40, 60)));  // empty: always inside
  // Encloses accepts an empty inner rectangle even when both rectangles are empty and far apart.
  EXPECT_TRUE(Rect::Encloses(R(5, 5, 5, 5), R(50, 50, 50, 50)));
  EXPECT_FALSE(Rect::Contains(box, R(-1, 0, 5, 5)));
  EXPECT_FALSE(Rect::Contains(box, R(0, 0, 5, 10.5)));

  struct PointCase {
    double x, y;
    bool inside;
  } points[] = {{0, 0, true},   {9.99, 9.99, true}, {10, 5, false},
                {5, 10, false}, {-0.01, 5, false},  {5, 0, true}};
  for (const PointCase& p : points) {
    EXPECT_EQ(box.ContainsPoint(F(p.x), F(p.y)), p.inside) << p.x << "," << p.y;
    EXPECT_EQ(box.ContainsXY(F(p.x), F(p.y)), p.inside) << p.x << "," << p.y;
  }

  // From kEmptyBoundsStart the first IncludePoint yields a zero-size rectangle at that point; each
  // later point widens only the edges it lies beyond.
  Rect bounds = kEmptyBoundsStart;
  bounds.IncludePoint(F(3), F(-2));
  EXPECT_EQ(bounds, R(3, -2, 3, -2));
  bounds.IncludePoint(F(-1), F(4));
  EXPECT_EQ(bounds, R(-1, -2, 3, 4));
}

// Offset and OffsetSaturating add dx, dy to both corners, while InsetSaturated adds them to x0, y0
// and subtracts them from x1, y1; for the plain row, {1,2,3,4} with (1,-1) insets to {2,1,2,5}.
// The rows at the limits show where the three functions part. For example, Offset leaves kFixedMin
// in place while OffsetSaturating turns it into kFixedLowest.
TEST(RectTest, OffsetsSaturateAtTheirOwnLimits) {
  struct Case {
    const char* name;
    Rect r;
    Fixed dx, dy;
    Rect offset, offsetSaturating, inset;
  } cases[] = {
      {"plain", R(1, 2, 3, 4), F(1), F(-1), R(2, 1, 4, 3), R(2, 1, 4, 3), R(2, 1, 2, 5)},
      {"negative limit",
       {kFixedMin, 0, 0, 0},
       F(-1),
       0,
       {kFixedMin, 0, F(-1), 0},
       {kFixedLowest, 0, F(-1), 0},
       {kFixedMin, 0, F(1), 0}},
      {"positive limit",
       {0, 0, 0x7fff8000, 0x7fff8000},
       F(1),
       F(1),
       {F(1), F(1), kFixedMax, kFixedMax},
       {F(1), F(1), kFixedMax, kFixedMax},
       {F(1), F(1), 0x7ffe8000, 0x7ffe8000}},
      {"unbounded inset by the lowest delta",
       kUnboundedRect,
       kFixedLowest,
       0,
       {kFixedMin, kFixedLowest, -1, kFixedMax},
       {kFixedLowest, kFixedLowest, -1, kFixedMax},
       {kFixedMin, kFixedLowest, kFixedMax, kFixedMax}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rect::Offset(c.r, c.dx, c.dy), c.offset) << c.name;
    EXPECT_EQ(Rect::OffsetSaturating(c.r, c.dx, c.dy), c.offsetSaturating) << c.name;
    EXPECT_EQ(Rect::InsetSaturated(c.r, c.dx, c.dy), c.inset) << c.name;
  }
  // BoundsRecord::Offset moves the rectangle and adds dx to both xa and xb: xb goes from F(5) to
  // F(6), while xa starts at kFixedMax.
  const BoundsRecord record{R(1, 1, 2, 2), kFixedMax, F(5)};
  const BoundsRecord moved = BoundsRecord::Offset(record, F(1), F(2));
  EXPECT_EQ(moved.rect, R(2, 3, 3, 4));
  EXPECT_EQ(moved.xa, kFixedLowest + 0xffff);  // plain addition wraps
  EXPECT_EQ(moved.xb, F(6));
}

// Deflate adds dx, dy to x0, y0 and subtracts them from x1, y1, so {1,2,5,6} by (1,2) becomes
// {2,4,4,4} and negative deltas grow the rectangle. Each edge stops at the end of the range
// instead of wrapping past it.
TEST(RectTest, DeflateSaturatesEachEdgeAtTheFullRange) {
  struct Case {
    const char* name;
    Rect r;
    Fixed dx, dy;
    Rect deflated;
  } cases[] = {
      {"shrinks inward", R(1, 2, 5, 6), F(1), F(2), R(2, 4, 4, 4)},
      {"negative deltas grow", R(1, 2, 5, 6), F(-1), F(-2), R(0, 0, 6, 8)},
      {"x1 near the top grown by 100 stays at the top",
       {0, 0, kFixedMax - 50, 0}, -100, 0, {-100, 0, kFixedMax, 0}},
      {"x0 near the bottom grown by 100 stays at the bottom",
       {kFixedLowest + 50, 0, 0, 0}, -100, 0, {kFixedLowest, 0, 100, 0}},
      {"a sum of exactly 0x80000000 is not an overflow",
       {kFixedMin, 0, 0, 0}, -1, 0, {kFixedLowest, 0, 1, 0}},
      {"the lowest delta subtracts exactly",
       {0, kFixedLowest, -1, 0}, kFixedLowest, kFixedLowest, {kFixedLowest, kFixedLowest, kFixedMax, kFixedMax}},
  };
  for (const Case& c : cases) EXPECT_EQ(Rect::Deflate(c.r, c.dx, c.dy), c.deflated) << c.name;
}

// The table probes ToPixelBounds near both ends of the Fixed range, where the pixel results stop
// at -32768 and 32767.
TEST(RectTest, PixelConversions) {
  struct Case {
    Rect r;
    IntRect pixels;
  } cases[] = {
      {{0, 0, 0x7fff0001, 0x18000}, {0, 0, 32767, 2}},
      {{-0x8000, -0x10000, 0x10000, 0x7fffffff}, {-1, -1, 1, 32767}},
      {{kFixedLowest, 0x7fff0000, 0, 0x7fff0000}, {-32768, 32767, 0, 32767}},
  };
  for (const Case& c : cases) EXPECT_EQ(Rect::ToPixelBounds(c.r), c.pixels);
  EXPECT_EQ(Rect::FromIntRect({1, 2, 3, 4}), R(1, 2, 3, 4));
  // An empty integer rectangle, here x0 == x1, converts to the all-zero Rect rather than keeping
  // its edges.
  EXPECT_EQ(Rect::FromIntRect({3, 2, 3, 4}), Rect{});
  EXPECT_EQ(Rect::FromIntRect({-5, -5, -4, -4}), R(-5, -5, -4, -4));
}

// A turn of 90 maps {x0,y0,x1,y1} to {-y1, x0, -y0, x1}, so {1,2,3,4} becomes {-4,1,-2,3}. A turn
// of 180 negates and swaps both axes, and 270 gives {y0, -x1, y1, -x0}. Rotations 45 and -90 both
// get the 270 result.
TEST(RectTest, QuarterTurns) {
  struct Case {
    int32_t rotation;
    Rect rotated;
  } cases[] = {
      {0, {1, 2, 3, 4}},    {90, {-4, 1, -2, 3}},   {180, {-3, -4, -1, -2}},
      {270, {2, -3, 4, -1}}, {45, {2, -3, 4, -1}},  {-90, {2, -3, 4, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rect::Rotate(c.rotation, {1, 2, 3, 4}), c.rotated) << c.rotation;
    EXPECT_EQ(Rect::RotateByPageRotation(c.rotation, {1, 2, 3, 4}), c.rotated) << c.rotation;
  }
  // An unbounded rectangle stays non-empty under every turn.
  for (int32_t rotation : {90, 180, 270})
    EXPECT_FALSE(Rect::Rotate(rotation, kUnboundedRect).IsEmpty()) << rotation;

  Rect p = R(1, 1, 2, 2), q = R(3, 3, 4, 4);
  Rect::SwapBounds(p, q);
  EXPECT_EQ(p, R(3, 3, 4, 4));
  EXPECT_EQ(q, R(1, 1, 2, 2));
}

// Rect64 applies the same emptiness and intersection rules with 64-bit edges, including the
// collapse of disjoint rectangles onto the larger minimum corner.
TEST(Rect64Test, Operations) {
  Rect64 r{0, 0, 10, 10};
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_TRUE((Rect64{0, 0, 0, 10}.IsEmpty()));
  EXPECT_TRUE((Rect64{5, 0, 4, 10}.IsEmpty()));
  EXPECT_FALSE((Rect64{0, 0, 0x100000000, 1}.IsEmpty()));  // no 32-bit truncation
  EXPECT_EQ(Rect64::Intersect(r, {20, 20, 30, 30}), (Rect64{20, 20, 20, 20}));
  EXPECT_EQ(Rect64::Intersect(r, {5, -5, 15, 5}), (Rect64{5, 0, 10, 5}));

  // An edge already at INT64_MIN moved by -1 stays there while x1 moves normally; likewise y0 at
  // INT64_MAX stays put when y1 moves by +1.
  EXPECT_EQ(Rect64::OffsetSaturating({INT64_MIN, 0, INT64_MAX - 1, 0}, -1, 0),
            (Rect64{INT64_MIN, 0, INT64_MAX - 2, 0}));
  EXPECT_EQ(Rect64::OffsetSaturating({0, INT64_MAX, 0, 1}, 0, 1),
            (Rect64{0, INT64_MAX, 0, 2}));

  EXPECT_EQ(Rect64::Rotate(90, {1, 2, 3, 4}), (Rect64{-4, 1, -2, 3}));
  EXPECT_EQ(Rect64::Rotate(180, {1, 2, 3, 4}), (Rect64{-3, -4, -1, -2}));
  EXPECT_EQ(Rect64::Rotate(270, {1, 2, 3, 4}), (Rect64{2, -3, 4, -1}));
  EXPECT_EQ(Rect64::Rotate(0, {1, 2, 3, 4}), (Rect64{1, 2, 3, 4}));
  // The 180 turn negates x0 = INT64_MIN, which has no positive counterpart; that edge comes out as
  // INT64_MAX while the others are plain negations.
  EXPECT_EQ(Rect64::Rotate(180, {INT64_MIN, 0, 1, 1}), (Rect64{-1, -1, INT64_MAX, 0}));

  r.Clear();
  EXPECT_EQ(r, Rect64{});
}

}  // namespace
}  // namespace runtime
