// A colour fill through a path's coverage, opaque or at a constant alpha,
// is painted row by row in one pass; through any mask of its own it takes
// the general pipeline. Both must leave the same device pixels and send
// the same screen pixels.
#include <gtest/gtest.h>

#include <cstdint>

#include "raster/CompositorNode.h"
#include "raster/ConstantSources.h"
#include "raster/HostRowWriter.h"
#include "raster/PathEdges.h"
#include "raster/PathScanConverter.h"
#include "raster/PlaneSource.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaAllocator.h"
#include "tests/raster/MemoryHostBitmap.h"
#include "tests/raster/TestColorSpace.h"
#include "tests/raster/VectorLevelTesting.h"

namespace raster {
namespace {

// A small generator of its own, so that the shapes are the same everywhere.
class FillShapeRandom {
 public:
  double Next(double lo, double hi) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }

 private:
  uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

runtime::FixedPoint FillPoint(double x, double y) {
  return {runtime::FixedFromFloat(x), runtime::FixedFromFloat(y)};
}

// The one-pass loop of a translucent fill has a vector form and a table
// form; each must match the general pipeline.
class CoverageFillTest : public ::testing::Test, public AtEachVectorLevel {
 protected:
  void SetUp() override { SkipAboveProcessor(); }
};

TEST_P(CoverageFillTest, OnePassFillEqualsTheGeneralPipeline) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 16384, 4096);
  const IntRect bounds{3, 5, 131, 77};
  const int32_t width = bounds.x1 - bounds.x0, height = bounds.y1 - bounds.y0;
  // 255: the opaque fill; below, the translucent one, down to an alpha that
  // leaves everything as it was.
  for (const int32_t kind : {runtime::kHostRgb565, runtime::kHostBgrx32})
  for (const uint8_t alpha : {255, 254, 128, 77, 1, 0}) {
    SCOPED_TRACE(kind);
    SCOPED_TRACE(alpha);
    testsupport::MemoryHostBitmap onePass(kind, width, height, 0x11), general(kind, width, height, 0x11);
    const HostRowWriter writer(arena, kind);
    HostBitmapRowOutput onePassOutput(writer, onePass, -bounds.x0, -bounds.y0, 0, 0);
    HostBitmapRowOutput generalOutput(writer, general, -bounds.x0, -bounds.y0, 0, 0);
    RasterDevice* a = RasterDevice::CreateForTarget(&context, arena, bounds, &rastertest::TestColorSpace::Rgb(),
                                                    &onePassOutput);
    RasterDevice* b = RasterDevice::CreateForTarget(&context, arena, bounds, &rastertest::TestColorSpace::Rgb(),
                                                    &generalOutput);
    // A mask opaque everywhere changes nothing but the pipeline's shape.
    PipelineNode* everywhere = PlaneSource::Create(arena, {PixelPlane::Opaque(), PixelPlane::Opaque(), nullptr});
    FillShapeRandom random;
    // Overlapping curved shapes of both fill rules and several colours, so
    // that partial runs fall on pixels painted before, some through clips
    // that start at odd columns.
    for (int shape = 0; shape < 24; ++shape) {
      SCOPED_TRACE(shape);
      StoredPath path(arena);
      const double cx = random.Next(bounds.x0 - 10, bounds.x1 + 10), cy = random.Next(bounds.y0 - 10, bounds.y1 + 10);
      path.MoveTo(FillPoint(cx + random.Next(-40, 40), cy + random.Next(-30, 30)));
      for (int k = 0; k < 4; ++k) {
        path.CurveTo(FillPoint(cx + random.Next(-60, 60), cy + random.Next(-40, 40)),
                     FillPoint(cx + random.Next(-60, 60), cy + random.Next(-40, 40)),
                     FillPoint(cx + random.Next(-40, 40), cy + random.Next(-30, 30)));
      }
      path.Close();
      const bool evenOdd = shape % 3 == 0;
      const runtime::Fixed r = runtime::FixedFromFloat(random.Next(0, 1));
      const runtime::Fixed g = runtime::FixedFromFloat(random.Next(0, 1));
      const runtime::Fixed bl = runtime::FixedFromFloat(random.Next(0, 1));
      // Every fourth shape through a rectangle clip, the next through two
      // rectangles side by side: rows of two intervals, the second starting
      // and the first ending inside the shape's runs.
      const PixelRegion* clip = nullptr;
      if (shape % 4 == 1) clip = PixelRegion::FromRect(arena, {21, 14, 97, 60});
      if (shape % 4 == 2) {
        clip = PixelRegion::Combine(arena, RegionCombine::kUnion, *PixelRegion::FromRect(arena, {9, 10, 52, 66}),
                                    *PixelRegion::FromRect(arena, {61, 20, 118, 71}));
      }
      for (RasterDevice* device : {a, b}) {
        auto* coverage = runtime::NewInArena<PathScanConverter>(arena, &context, arena, path.Points(),
                                                                runtime::Matrix{}, bounds, evenOdd);
        if (coverage->ShapeBounds().IsEmpty()) continue;
        const PixelRegion& region = *PixelRegion::FromRect(arena, coverage->ShapeBounds());
        PipelineNode* colour = SolidColorSource::FromRgbFixed(arena, r, g, bl);
        if (alpha == 255) {
          device->PaintSource(region, clip, device == a ? nullptr : everywhere, coverage, colour, nullptr);
        } else if (device == a) {
          ASSERT_TRUE(a->PaintTranslucentFill(region, clip, nullptr, coverage, colour, nullptr, alpha));
        } else {
          // Through a mask the one-pass loop is not for; the general way
          // scales the colour by the alpha and composites it.
          ASSERT_FALSE(b->PaintTranslucentFill(region, clip, everywhere, coverage, colour, nullptr, alpha));
          PipelineNode* scale = PlaneSource::Create(arena, {PixelPlane::MakeConstant(arena, alpha), nullptr, nullptr});
          b->PaintSource(region, clip, everywhere, coverage, PipelineStage::Create(arena, b->Scratch(region), scale, colour),
                         nullptr);
        }
      }
    }
    for (int32_t y = bounds.y0; y < bounds.y1; ++y) {
      PixelPlane rowA = *a->Target().alpha, rowB = *b->Target().alpha;
      rowA.SetRow(y);
      rowB.SetRow(y);
      for (int32_t x = bounds.x0; x < bounds.x1; ++x)
        for (int i = 0; i < 4; ++i) ASSERT_EQ(CursorAt(&rowA, x).pixel[i], CursorAt(&rowB, x).pixel[i]) << x << "," << y;
    }
    EXPECT_EQ(onePass.Bytes(), general.Bytes());
    EXPECT_EQ(onePass.begun, onePass.ended);
  }
}

INSTANTIATE_AT_EACH_VECTOR_LEVEL(CoverageFillTest);

}  // namespace
}  // namespace raster
