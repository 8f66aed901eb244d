// Strokes whose work could run away: dash patterns far finer than a device
// pixel along hostile paths, widths and matrices, and long dashed lines of
// which a view shows a little. Each must give an outline whose size stays
// bounded and convert to completion; the CTest timeout guards the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/PathEdges.h"
#include "raster/PaintObject.h"
#include "raster/StrokeDriver.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"

namespace {

using runtime::Fixed;
using runtime::FixedFromFloat;
using runtime::FixedPoint;

// The outline points stroking `path` with `style` makes.
std::vector<FixedPoint> Outline(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                std::span<const FixedPoint> path, const runtime::StrokeStyle& style,
                                const runtime::Matrix& matrix, const runtime::IntRect& clip) {
  raster::StoredPath outline(arena, 64);
  runtime::Matrix fillMatrix;
  raster::StrokeDriver::StrokePath(context, arena, path, style, matrix, clip, outline, fillMatrix);
  return {outline.Points().begin(), outline.Points().end()};
}

size_t BoundOutlineSize(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                        std::span<const FixedPoint> path, const runtime::StrokeStyle& style,
                        const runtime::Matrix& matrix, const runtime::IntRect& clip) {
  return Outline(context, arena, path, style, matrix, clip).size();
}

TEST(StrokeWorkBoundTest, SubPixelDashPeriodsOnHostileStrokesStayBounded) {
  // Two fuzz inputs: a width of about -18761 with out-of-range cap and
  // join, the dashes {0xffff, 0x10001, 0} (repeated, as their count is odd)
  // and a matrix of scale -1/65536, so that the whole path lies within one
  // device pixel and the dash period is a few billionths of one. Dashing
  // them made about 190,000 outline points, all filed into one pixel row;
  // stroked solid the curves take some thousands.
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 1 << 16, 4096);
  runtime::StrokeStyle style(&context);
  style.width = static_cast<Fixed>(0xb6b6b62bu);
  style.miterLimit = static_cast<Fixed>(0xfffff7b6u);
  style.lineCap = 3;
  style.lineJoin = 3;
  const Fixed dashes[3] = {0xffff, 0x10001, 0};
  style.SetDash(dashes, 0x1fffbf3e);
  const runtime::Matrix matrix{-1, 0, 0, -1, 0, 0};
  const runtime::IntRect clip{0, 0, 64, 64};

  auto curveFrom = [](raster::StoredPath& path, FixedPoint p) { path.CurveTo(p, {p.y, p.x}, {p.x / 2, p.y}); };
  raster::StoredPath curveOnly(arena);
  curveFrom(curveOnly, {0x464646ff, static_cast<Fixed>(0xff214646u)});
  raster::StoredPath lineAndCurve(arena);
  lineAndCurve.LineTo({0x46, 0x46460000});
  curveFrom(lineAndCurve, {static_cast<Fixed>(0xff214646u), 0x0000ffff});

  for (const raster::StoredPath* path : {&curveOnly, &lineAndCurve}) {
    EXPECT_LT(BoundOutlineSize(&context, arena, path->Points(), style, matrix, clip), 50000u);
    raster::ScanConverter* coverage =
        raster::PaintObject::CreateStroke(&context, arena, clip, path->Points(), style, matrix);
    for (int32_t y = 0; y < 64; ++y) {
      coverage->BeginRow(y);
      for (int32_t x = 0; x < 64;) x = coverage->CoverageRun(x, 64);
    }
  }
}

TEST(StrokeWorkBoundTest, ADashPeriodBelowASixteenthOfAPixelStrokesSolid) {
  // A zigzag of 60 device pixels at scale 2, width 1: a pattern whose
  // period is under 1/16 of a device pixel strokes exactly as the solid
  // line; one of 1/8 pixel is still cut into dashes.
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 1 << 16, 4096);
  raster::StoredPath path(arena);
  path.MoveTo({FixedFromFloat(2), FixedFromFloat(2)});
  path.LineTo({FixedFromFloat(12), FixedFromFloat(20)});
  path.LineTo({FixedFromFloat(22), FixedFromFloat(4)});
  const runtime::Matrix matrix{2 * runtime::kFixedOne, 0, 0, 2 * runtime::kFixedOne, 0, 0};
  const runtime::IntRect clip{0, 0, 64, 64};
  auto outlineWith = [&](double period) {
    runtime::StrokeStyle style(&context);
    style.width = runtime::kFixedOne;
    if (period > 0) {
      const Fixed dashes[2] = {FixedFromFloat(period / 2), FixedFromFloat(period / 2)};
      style.SetDash(dashes, 0);
    }
    return Outline(&context, arena, path.Points(), style, matrix, clip);
  };
  const std::vector<FixedPoint> solid = outlineWith(0);
  // The same outline point by point, not only as many points.
  EXPECT_EQ(outlineWith(0.03).size(), solid.size());  // 0.06 device pixel
  EXPECT_EQ(outlineWith(0.03), solid);
  EXPECT_GT(outlineWith(0.0625).size(), 4 * solid.size());  // 0.125 device pixel
}

TEST(StrokeWorkBoundTest, OnlyTheDashesNearTheViewAreStrokedOnALongLine) {
  // A line of 20,000 units crossing a 64-pixel view, dashed 2 on 2 off:
  // some 5,000 dashes, of which the view and its margin hold a few dozen.
  // Stroking every one of them made an outline some hundred times the size.
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 1 << 16, 4096);
  raster::StoredPath path(arena);
  path.MoveTo({FixedFromFloat(-10000), FixedFromFloat(5)});
  path.LineTo({FixedFromFloat(10000), FixedFromFloat(30)});
  runtime::StrokeStyle style(&context);
  style.width = runtime::kFixedOne;
  const Fixed dashes[2] = {2 * runtime::kFixedOne, 2 * runtime::kFixedOne};
  style.SetDash(dashes, 0);
  const size_t points = BoundOutlineSize(&context, arena, path.Points(), style, {}, {0, 0, 64, 64});
  EXPECT_GT(points, 0u);
  EXPECT_LT(points, 1000u);
}

}  // namespace
