/*
 * Tests moving device pixels into host bitmaps, and clipping paints by paths. HostTransfer writes
 * a pipeline node's pixels into a bitmap of each host kind, plainly or by exclusive or, and
 * FillWhite whitens a rectangle cut to the bitmap. ClipAccumulator collects clip paths over a
 * page: whole-pixel rectangles stay a pixel region, another path clips through a coverage node,
 * and two such paths combine through a mask. The fixture paints a red rectangle on a white device
 * through a scan converter, and Read hands its pixels to the transfers. The clip tests check
 * painted pixels against reference coverages, or against a second device that always takes the
 * mask.
 */
#include "raster/HostTransfer.h"

#include <gtest/gtest.h>

#include "tests/raster/RasterTestUnits.h"

#include <vector>

#include "raster/ClipAccumulator.h"
#include "raster/ConstantSources.h"
#include "raster/PathEdges.h"
#include "raster/PathScanConverter.h"
#include "raster/PipelineDriver.h"
#include "raster/PixelRegion.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/geometry/Region.h"
#include "tests/raster/MemoryHostBitmap.h"
#include "tests/raster/TestColorSpace.h"

namespace {

using raster::HostTransfer;
using raster::PathScanConverter;
using raster::StoredPath;
using runtime::FixedPoint;
using runtime::kFixedOne;
using testsupport::MemoryHostBitmap;

using rastertest::I;

// context_ is declared before arena_, so the arena is built with an initialised context; every
// device, path and node the tests make lives in arena_.
class HostTransferTest : public ::testing::Test {
 protected:
  // A 16×8 white page with the rectangle [4, 10) × [2, 6) filled red
  // through the scan converter.
  raster::RasterDevice* RedRectanglePage() {
    // The device covers the whole 16 by 8 page, and the page's white is what the outside checks
    // below expect.
    raster::RasterDevice* device =
        raster::RasterDevice::CreateForTarget(&context_, arena_, {0, 0, 16, 8}, &rastertest::TestColorSpace::Rgb());
    StoredPath path(arena_);
    path.MoveTo({I(4), I(2)});
    path.LineTo({I(10), I(2)});
    path.LineTo({I(10), I(6)});
    path.LineTo({I(4), I(6)});
    path.Close();
    // Identity matrix, with coverage limited to the page; the rectangle's corners sit on whole
    // pixels, which the tests rely on when they expect full red at (4, 2) and white at (3, 4).
    auto* coverage = runtime::NewInArena<PathScanConverter>(arena_, &context_, arena_, path.Points(),
                                                            runtime::Matrix{}, runtime::IntRect{0, 0, 16, 8}, false);
    const raster::PixelRegion* region = raster::PixelRegion::FromRect(arena_, {0, 0, 16, 8});
    // No clip region and no clip node; the solid source is full red (kFixedOne) with no green or
    // blue.
    device->PaintSource(*region, nullptr, nullptr, coverage,
                        raster::SolidColorSource::FromRgbFixed(arena_, kFixedOne, 0, 0), nullptr);
    return device;
  }
  raster::PipelineNode* Read(raster::RasterDevice* device) {
    return device->DeviceSource(*raster::PixelRegion::FromRect(arena_, {0, 0, 16, 8}));
  }

  runtime::LibraryContext context_;
  runtime::ArenaAllocator arena_{&context_, 16384, 4096};
};

TEST_F(HostTransferTest, RedRectangleStoredInEveryKind) {
  raster::RasterDevice* device = RedRectanglePage();
  runtime::Region whole(&context_);
  whole.FromRect({0, 0, 16, 8});
  // Each of kinds 1 to 5 is transferred; the bitmap's 0x5A fill shows any byte the writer leaves
  // alone, such as the spare byte of the four-byte kinds.
  for (int32_t kind = 1; kind <= 5; ++kind) {
    MemoryHostBitmap bitmap(kind, 16, 8, 0x5A);
    // Offsets 0, 0 put device pixel (x, y) at bitmap pixel (x, y).
    HostTransfer::PaintNode(bitmap, arena_, whole, 0, 0, Read(device));
    // A transfer must begin and end the bitmap exactly once.
    EXPECT_EQ(bitmap.begun, 1);
    EXPECT_EQ(bitmap.ended, 1);
    // (4, 2), (5, 2), (4, 3) and (5, 3) are the four dither phases.
    for (const auto& [x, y] : {std::pair{4, 2}, {5, 2}, {4, 3}, {5, 3}, {8, 5}}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " at " << x << "," << y);
      const uint8_t* p = bitmap.Pixel(x, y);
      switch (kind) {
        // Kinds 1 and 2 hold two bytes per pixel: kind 1 is read back as a word, and kind 2 stores
        // the same red value with its high byte first.
        case 1: EXPECT_EQ(bitmap.Word(x, y), 0xF800); break;
        case 2: EXPECT_EQ(p[0], 0xF8); EXPECT_EQ(p[1], 0x00); break;
        // Kind 3 is three bytes in blue, green, red order; kinds 4 and 5 add a spare byte that
        // keeps the fill, last in kind 4 and first in kind 5.
        case 3: EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2]}), (std::vector<uint8_t>{0, 0, 255})); break;
        case 4: EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}), (std::vector<uint8_t>{0, 0, 255, 0x5A})); break;
        case 5: EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}), (std::vector<uint8_t>{0x5A, 255, 0, 0})); break;
      }
    }
    // Points off the rectangle, among them (3, 4) just left of its x0 of 4 and the page's corners,
    // must stay white: 0xFFFF for the two-byte kinds, 255 in each colour byte otherwise.
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}, {3, 4}, {12, 7}, {15, 3}}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " outside at " << x << "," << y);
      const uint8_t* p = bitmap.Pixel(x, y);
      if (kind <= 2) {
        EXPECT_EQ(bitmap.Word(x, y), 0xFFFF);
      } else {
        // Kind 5 keeps its spare byte first, so its colour starts at byte 1.
        const int first = kind == 5 ? 1 : 0;
        EXPECT_EQ(p[first], 255);
        EXPECT_EQ(p[first + 1], 255);
        EXPECT_EQ(p[first + 2], 255);
      }
    }
  }
}

TEST_F(HostTransferTest, ExclusiveOrTwiceRestoresEveryKind) {
  raster::RasterDevice* device = RedRectanglePage();
  runtime::Region part(&context_);
  // The part {2, 1, 13, 7} overlaps both the red rectangle and the white around it, so the first
  // exclusive or changes bytes in every kind.
  part.FromRect({2, 1, 13, 7});
  for (int32_t kind = 1; kind <= 5; ++kind) {
    MemoryHostBitmap bitmap(kind, 16, 8, 0x3C);
    const std::vector<uint8_t> before = bitmap.Bytes();
    // The second exclusive or of the same pixels must restore every byte captured in before.
    HostTransfer::PaintNodeXor(bitmap, arena_, part, 0, 0, Read(device));
    EXPECT_NE(bitmap.Bytes(), before) << kind;
    HostTransfer::PaintNodeXor(bitmap, arena_, part, 0, 0, Read(device));
    EXPECT_EQ(bitmap.Bytes(), before) << kind;
  }
}

TEST_F(HostTransferTest, PathCoverageMasksASourceStraightIntoABitmap) {
  // A red source masked by a triangle's coverage, written without a device:
  // inside red, outside the masked-out black, the edge in between.
  StoredPath triangle(arena_);
  triangle.MoveTo({I(1), I(1)});
  triangle.LineTo({I(15), I(1)});
  triangle.LineTo({I(1), I(7)});
  triangle.Close();
  raster::RasterDevice* device =
      raster::RasterDevice::CreateForTarget(&context_, arena_, {0, 0, 16, 8}, &rastertest::TestColorSpace::Rgb());
  const raster::PixelRegion* region = raster::PixelRegion::FromRect(arena_, {0, 0, 16, 8});
  // The node masks the red source by the triangle's coverage, using the device's scratch for the
  // page; it is written into the bitmap without painting the device.
  raster::PipelineNode* node = raster::PipelineStage::CreateForPath(
      &context_, arena_, device->Scratch(*region), {0, 0, 16, 8}, triangle.Points(), runtime::Matrix{}, false,
      raster::SolidColorSource::FromRgbFixed(arena_, kFixedOne, 0, 0));
  runtime::Region whole(&context_);
  whole.FromRect({0, 0, 16, 8});
  MemoryHostBitmap bitmap(runtime::kHostBgr24, 16, 8, 0x77);
  HostTransfer::PaintNode(bitmap, arena_, whole, 0, 0, node);
  // (2, 2) lies well inside the triangle: red byte 255 and green 0, in the blue, green, red order
  // of this kind.
  EXPECT_EQ(bitmap.Pixel(2, 2)[2], 255);
  EXPECT_EQ(bitmap.Pixel(2, 2)[1], 0);
  // (14, 6) lies below the long side, outside the triangle, where the mask leaves black.
  EXPECT_EQ(bitmap.Pixel(14, 6)[2], 0);
  // The long side runs from (15, 1) to (1, 7) and passes through the point (8, 4), so that pixel
  // is expected to take a partial value.
  const uint8_t edge = bitmap.Pixel(8, 4)[2];
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
}

TEST_F(HostTransferTest, FillWhiteIsCutToTheBitmap) {
  MemoryHostBitmap bitmap(runtime::kHostBgr24, 5, 3, 0);
  // The unbounded rectangle is cut to the 5 by 3 bitmap, and every pixel's green byte must become
  // 255.
  HostTransfer::FillWhite(bitmap, arena_, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(bitmap.Pixel(x, y)[1], 255);
}

TEST_F(HostTransferTest, TwoClipPathsCombineThroughAMask) {
  // Two overlapping discs (as diamonds) clip a full-page fill: only their
  // intersection is painted, exactly where both converters cover fully.
  const raster::PixelRegion* page = raster::PixelRegion::FromRect(arena_, {0, 0, 32, 32});
  auto diamond = [&](int cx, int cy, int r) {
    auto* path = runtime::NewInArena<StoredPath>(arena_, arena_);
    path->MoveTo({I(cx), I(cy - r)});
    path->LineTo({I(cx + r), I(cy)});
    path->LineTo({I(cx), I(cy + r)});
    path->LineTo({I(cx - r), I(cy)});
    path->Close();
    return path;
  };
  // The centres are 8 apart with radius 10, so the diamonds overlap between x 10 and 22.
  StoredPath* a = diamond(12, 16, 10);
  StoredPath* b = diamond(20, 16, 10);
  raster::ClipAccumulator clip(&context_, arena_, *page);
  clip.AddPath(a->Points(), runtime::Matrix{}, false);
  // A single path of this shape clips without a mask; adding the second makes the accumulator
  // build one.
  EXPECT_FALSE(clip.HasMask());
  clip.AddPath(b->Points(), runtime::Matrix{}, false);
  EXPECT_TRUE(clip.HasMask());
  EXPECT_EQ(clip.PathCount(), 2);

  raster::RasterDevice* device =
      raster::RasterDevice::CreateForTarget(&context_, arena_, {0, 0, 32, 32}, &rastertest::TestColorSpace::Rgb());
  // Fills the page black through the combined clip node.
  raster::RasterDevice::FillRegion(*device, {0, 0, 32, 32}, clip.ClipNode(), 0, 0, 0);
  // Reference coverages of each diamond alone.
  PathScanConverter alone(&context_, arena_, a->Points(), runtime::Matrix{}, {0, 0, 32, 32}, false);
  PathScanConverter other(&context_, arena_, b->Points(), runtime::Matrix{}, {0, 0, 32, 32}, false);
  int inside = 0, outside = 0;
  for (int32_t y = 0; y < 32; ++y) {
    alone.BeginRow(y);
    other.BeginRow(y);
    for (int32_t x = 0; x < 32; ++x) {
      // Asking for one pixel at a time makes Kind describe exactly that pixel: full, empty or
      // partial.
      alone.CoverageRun(x, x + 1);
      other.CoverageRun(x, x + 1);
      const auto kindA = alone.Kind(), kindB = other.Kind();
      // The colour plane has four bytes per pixel; byte 1 is green, 255 on the untouched paper and
      // 0 where black is painted fully.
      const uint8_t* pixel = device->Target().colour->base + y * device->Target().colour->format.rowStep + x * 4;
      SCOPED_TRACE(testing::Message() << x << "," << y);
      if (kindA == raster::RunKind::kFull && kindB == raster::RunKind::kFull) {
        EXPECT_EQ(pixel[1], 0);  // painted black
        ++inside;
      } else if (kindA == raster::RunKind::kEmpty || kindB == raster::RunKind::kEmpty) {
        EXPECT_EQ(pixel[1], 255);  // the paper stays
        ++outside;
      } else {
        // What is left has at least one partial coverage and no empty one, so some paper must
        // still show.
        EXPECT_GT(pixel[1], 0);  // partly covered by one of them at least
      }
    }
  }
  // Inside only one diamond is outside the clip: the two clips really meet.
  EXPECT_GT(inside, 20);
  EXPECT_GT(outside, 500);
}

}  // namespace

namespace {

TEST(ClipAccumulatorTest, PixelRectanglesStayARegion) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 4096, 1024);
  auto rectangle = [&](int x0, int y0, int x1, int y1) {
    auto* path = runtime::NewInArena<StoredPath>(arena, arena);
    path->MoveTo({I(x0), I(y0)});
    path->LineTo({I(x1), I(y0)});
    path->LineTo({I(x1), I(y1)});
    path->LineTo({I(x0), I(y1)});
    path->Close();
    return path;
  };
  const raster::PixelRegion* page = raster::PixelRegion::FromRect(arena, {0, 0, 64, 64});
  raster::ClipAccumulator clip(&context, arena, *page);
  // A whole-pixel rectangle with the identity matrix stays a pixel region.
  clip.AddPath(rectangle(2, 3, 40, 50)->Points(), runtime::Matrix{}, false);
  // The same rectangle scaled onto whole pixels by the matrix.
  clip.AddPath(rectangle(5, 5, 30, 30)->Points(), runtime::Matrix{2 * kFixedOne, 0, 0, kFixedOne, 0, 0}, true);
  // Both paths are whole-pixel rectangles, so there is no coverage node; the second, scaled by 2
  // along x, is (10, 5, 60, 30), and its intersection with (2, 3, 40, 50) is (10, 5, 40, 30).
  EXPECT_EQ(clip.ClipNode(), nullptr);
  EXPECT_FALSE(clip.HasMask());
  EXPECT_EQ(clip.ClipRegion().Bounds(), (runtime::IntRect{10, 5, 40, 30}));
  // Half-pixel corners need coverage: the path clips through its converter.
  clip.AddPath(rectangle(1, 1, 9, 9)->Points(), runtime::Matrix{kFixedOne / 2 * 3, 0, 0, kFixedOne, 0, 0}, false);
  // The 1.5 scale puts the x sides at 1.5 and 13.5. PathCount counts only this path, not the two
  // rectangles folded into the region, and one path needs no mask.
  EXPECT_NE(clip.ClipNode(), nullptr);
  EXPECT_FALSE(clip.HasMask());
  EXPECT_EQ(clip.PathCount(), 1);
}

}  // namespace

namespace {

// One closed four-corner subpath per rectangle, all in one path, each traced x0 y0, x1 y0, x1 y1,
// x0 y1.
StoredPath* RectanglePath(runtime::ArenaAllocator& arena, std::initializer_list<runtime::IntRect> rects) {
  auto* path = runtime::NewInArena<StoredPath>(arena, arena);
  for (const runtime::IntRect& r : rects) {
    path->MoveTo({I(r.x0), I(r.y0)});
    path->LineTo({I(r.x1), I(r.y0)});
    path->LineTo({I(r.x1), I(r.y1)});
    path->LineTo({I(r.x0), I(r.y1)});
    path->Close();
  }
  return path;
}

TEST(ClipAccumulatorTest, OnlyOneAxisAlignedRectangleIsARectangleClip) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 4096, 1024);
  // The first corner moves, the rest draw lines, and the subpath is closed.
  auto points = [&](std::initializer_list<std::pair<int, int>> corners) {
    auto* path = runtime::NewInArena<StoredPath>(arena, arena);
    bool first = true;
    for (const auto& [x, y] : corners) {
      first ? path->MoveTo({I(x), I(y)}) : path->LineTo({I(x), I(y)});
      first = false;
    }
    path->Close();
    return path;
  };
  struct Case {
    const char* name;
    const StoredPath* path;
    bool rectangle;
  } cases[] = {
      {"one rectangle", RectanglePath(arena, {{2, 3, 10, 12}}), true},
      {"one rectangle drawn the other way", points({{2, 3}, {2, 12}, {10, 12}, {10, 3}}), true},
      {"two rectangles (re re W n)", RectanglePath(arena, {{2, 3, 10, 12}, {20, 3, 30, 12}}), false},
      {"a line there and back", points({{0, 0}, {10, 0}, {0, 0}, {10, 0}}), false},
      {"doubling back on a side", points({{0, 0}, {10, 0}, {10, 10}, {10, 0}}), false},
      {"a zero-height rectangle", RectanglePath(arena, {{2, 5, 10, 5}}), false},
      {"an L of four corners", points({{0, 0}, {10, 0}, {10, 10}, {20, 10}}), false},
  };
  for (const Case& c : cases) {
    runtime::IntRect out;
    // Only a single closed subpath of four corners enclosing nonzero width and height, traced
    // either way, counts as a pixel rectangle; out is not checked here.
    EXPECT_EQ(raster::PathIsPixelRectangle(c.path->Points(), runtime::Matrix{}, out), c.rectangle) << c.name;
  }
}

// The pixels a rectangle covers whole, on the grid or off it, through a
// matrix or not; no other path has any.
TEST(ClipAccumulatorTest, TheInsideOfARectanglePathIsThePixelsItCoversWhole) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 4096, 1024);
  auto path = [&](std::initializer_list<std::pair<double, double>> corners) {
    auto* p = runtime::NewInArena<StoredPath>(arena, arena);
    bool first = true;
    for (const auto& [x, y] : corners) {
      // Corners given as doubles are converted to fixed point, so 12.01 stays just past 12.
      const FixedPoint at{runtime::FixedFromFloat(x), runtime::FixedFromFloat(y)};
      first ? p->MoveTo(at) : p->LineTo(at);
      first = false;
    }
    p->Close();
    return p;
  };
  const runtime::Matrix identity{};
  const runtime::Matrix scaled{runtime::FixedFromFloat(1.5), 0, 0, runtime::FixedFromFloat(-2), I(1), I(40)};
  const runtime::Matrix turned{0, kFixedOne, -kFixedOne, 0, I(50), 0};
  struct Case {
    const char* name;
    const StoredPath* path;
    runtime::Matrix matrix;
    runtime::IntRect inside;
  } cases[] = {
      {"on whole pixels", path({{2, 3}, {10, 3}, {10, 12}, {2, 12}}), identity, {2, 3, 10, 12}},
      {"off the grid", path({{2.25, 3.5}, {10.75, 3.5}, {10.75, 12.01}, {2.25, 12.01}}), identity, {3, 4, 10, 12}},
      {"drawn the other way", path({{10.75, 12.01}, {10.75, 3.5}, {2.25, 3.5}, {2.25, 12.01}}), identity, {3, 4, 10, 12}},
      // x 1.5 u + 1: 4 to 16; y 40 - 2 v: 15 to 34.
      {"scaled and flipped", path({{2, 3}, {10, 3}, {10, 12.5}, {2, 12.5}}), scaled, {4, 15, 16, 34}},
      // A quarter turn keeps a rectangle a rectangle: x 50 - v, y u.
      {"turned a quarter", path({{2, 3.5}, {10, 3.5}, {10, 12}, {2, 12}}), turned, {38, 2, 46, 10}},
      {"narrower than a pixel", path({{2.25, 3}, {2.75, 3}, {2.75, 12}, {2.25, 12}}), identity, {0, 0, 0, 0}},
      {"a rhombus", path({{5, 0}, {10, 5}, {5, 10}, {0, 5}}), identity, {0, 0, 0, 0}},
      {"an L of four corners", path({{0, 0}, {10, 0}, {10, 10}, {20, 10}}), identity, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Off the grid, x 2.25 to 10.75 keeps the whole pixels 3 to 10, and y 3.5 to 12.01 keeps 4 to
    // 12; all zeros means no pixel is covered whole, which is what the rhombus, the L and the
    // narrow bar get.
    const runtime::IntRect inside = raster::RectanglePathInterior(c.path->Points(), c.matrix);
    EXPECT_EQ(inside.x0, c.inside.x0) << c.name;
    EXPECT_EQ(inside.y0, c.inside.y0) << c.name;
    EXPECT_EQ(inside.x1, c.inside.x1) << c.name;
    EXPECT_EQ(inside.y1, c.inside.y1) << c.name;
  }
}

// Reuses the HostTransferTest fixture for its context and arena.
class ClipThroughPaintsTest : public HostTransferTest {
 protected:
  // The green byte of device pixel (x, y).
  static uint8_t Green(raster::RasterDevice* device, int32_t x, int32_t y) {
    const raster::PixelPlane* colour = device->Target().colour;
    // Four bytes per pixel, with green at byte 1.
    return colour->base[y * colour->format.rowStep + x * 4 + 1];
  }
};

TEST_F(ClipThroughPaintsTest, TwoRectanglesClipToBoth) {
  const raster::PixelRegion* page = raster::PixelRegion::FromRect(arena_, {0, 0, 32, 16});
  raster::ClipAccumulator clip(&context_, arena_, *page);
  // Both rectangles go in as subpaths of one path, and the clip must take in both.
  clip.AddPath(RectanglePath(arena_, {{2, 2, 8, 8}, {20, 4, 28, 12}})->Points(), runtime::Matrix{}, false);
  raster::RasterDevice* device =
      raster::RasterDevice::CreateForTarget(&context_, arena_, {0, 0, 32, 16}, &rastertest::TestColorSpace::Rgb());
  raster::RasterDevice::FillRegion(*device, {0, 0, 32, 16}, clip.ClipNode(), 0, 0, 0);
  // (4, 4) and (24, 8) lie in the rectangles; (14, 8), between them, and (24, 2), above the
  // second, stay white.
  EXPECT_EQ(Green(device, 4, 4), 0);
  EXPECT_EQ(Green(device, 24, 8), 0);
  EXPECT_EQ(Green(device, 14, 8), 255);
  EXPECT_EQ(Green(device, 24, 2), 255);
}

TEST_F(ClipThroughPaintsTest, OnePathClipServesEveryPaint) {
  // A diamond clip, then three fills through it (left half, right half, and
  // all again in another colour): each paints inside the diamond.
  const raster::PixelRegion* page = raster::PixelRegion::FromRect(arena_, {0, 0, 32, 32});
  auto* diamond = runtime::NewInArena<StoredPath>(arena_, arena_);
  diamond->MoveTo({I(16), I(2)});
  diamond->LineTo({I(30), I(16)});
  diamond->LineTo({I(16), I(30)});
  diamond->LineTo({I(2), I(16)});
  diamond->Close();
  raster::ClipAccumulator clip(&context_, arena_, *page);
  clip.AddPath(diamond->Points(), runtime::Matrix{}, false);
  // One path gives a clip without a mask, and the same clip node serves every fill below.
  ASSERT_FALSE(clip.HasMask());
  raster::RasterDevice* device =
      raster::RasterDevice::CreateForTarget(&context_, arena_, {0, 0, 32, 32}, &rastertest::TestColorSpace::Rgb());
  // The two halves meet at x 16, so the diamond's centre column, checked at (16, 8), must be
  // painted by the right half.
  raster::RasterDevice::FillRegion(*device, {0, 0, 16, 32}, clip.ClipNode(), 0, 0, 0);
  raster::RasterDevice::FillRegion(*device, {16, 0, 32, 32}, clip.ClipNode(), 0, 0, 0);
  EXPECT_EQ(Green(device, 10, 16), 0);
  EXPECT_EQ(Green(device, 22, 16), 0);
  EXPECT_EQ(Green(device, 16, 8), 0);
  EXPECT_EQ(Green(device, 3, 3), 255);
  // Half of kFixedOne in green over the black gives 127 inside, while (3, 3), outside the diamond,
  // keeps 255.
  raster::RasterDevice::FillRegion(*device, {0, 0, 32, 32}, clip.ClipNode(), 0, kFixedOne / 2, 0);
  EXPECT_EQ(Green(device, 10, 16), 127);
  EXPECT_EQ(Green(device, 22, 20), 127);
  EXPECT_EQ(Green(device, 3, 3), 255);
}

// Paints inside a rectangle clip off the pixel grid (a page's text area,
// two nested ones as page and form clip it) skip the clip's mask, which is
// whole there; across its sides they take it; a clip with a path of
// another shape has no whole inside. Either way the pixels are those of
// every paint through the mask.
TEST_F(ClipThroughPaintsTest, ARectangleClipOffTheGridLeavesThePixelsOfItsMask) {
  const raster::IntRect bounds{0, 0, 64, 48};
  const raster::PixelRegion* page = raster::PixelRegion::FromRect(arena_, bounds);
  auto rectangle = [&](double x0, double y0, double x1, double y1) {
    auto* path = runtime::NewInArena<StoredPath>(arena_, arena_);
    path->MoveTo({runtime::FixedFromFloat(x0), runtime::FixedFromFloat(y0)});
    path->LineTo({runtime::FixedFromFloat(x1), runtime::FixedFromFloat(y0)});
    path->LineTo({runtime::FixedFromFloat(x1), runtime::FixedFromFloat(y1)});
    path->LineTo({runtime::FixedFromFloat(x0), runtime::FixedFromFloat(y1)});
    path->Close();
    return path;
  };
  auto* triangle = runtime::NewInArena<StoredPath>(arena_, arena_);
  triangle->MoveTo({I(0), I(0)});
  triangle->LineTo({I(64), I(0)});
  triangle->LineTo({I(0), I(48)});
  triangle->Close();
  // For two rectangles the whole pixels are their intersection: x 6 to 57 meets 1 to 50 and y 5 to
  // 41 meets 8 to 47, giving (6, 8, 50, 41).
  struct Case {
    const char* name;
    std::vector<const StoredPath*> paths;
    raster::IntRect whole;
  } cases[] = {
      {"one rectangle", {rectangle(5.3, 4.6, 57.8, 41.25)}, {6, 5, 57, 41}},
      {"two rectangles", {rectangle(5.3, 4.6, 57.8, 41.25), rectangle(0.5, 7.5, 50.5, 47.5)}, {6, 8, 50, 41}},
      {"a rectangle and a triangle", {rectangle(5.3, 4.6, 57.8, 41.25), triangle}, {0, 0, 0, 0}},
  };
  // Squares and thin bars inside, across each side and over all of it.
  const double shapes[][4] = {{10, 10, 20, 20}, {30.5, 8.25, 33.5, 39.75}, {2, 20, 12, 24},   {50, 38, 62, 46},
                              {20, 1, 24.5, 8},  {6, 5, 57, 41},           {0, 0, 64, 48},    {40.2, 30.7, 40.9, 31.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raster::RasterDevice* devices[2];
    raster::ClipAccumulator* clips[2];
    for (int k = 0; k < 2; ++k) {
      // Each of the two runs gets its own accumulator and device, built and pre-painted the same
      // way.
      clips[k] = runtime::NewInArena<raster::ClipAccumulator>(arena_, &context_, arena_, *page);
      for (const StoredPath* path : c.paths) clips[k]->AddPath(path->Points(), runtime::Matrix{}, false);
      devices[k] = raster::RasterDevice::CreateForTarget(&context_, arena_, bounds, &rastertest::TestColorSpace::Rgb());
      // The left part is pre-painted, so the paints land on two different backgrounds.
      raster::RasterDevice::FillRegion(*devices[k], {0, 0, 30, 48}, nullptr, kFixedOne / 3, kFixedOne, 0);
    }
    // The first clip's whole area must match the case before any paint relies on it.
    const raster::IntRect& whole = clips[0]->ClipNode()->wholeCoverage;
    ASSERT_EQ(std::vector<int32_t>({whole.x0, whole.y0, whole.x1, whole.y1}),
              std::vector<int32_t>({c.whole.x0, c.whole.y0, c.whole.x1, c.whole.y1}));
    // The second clip knows nothing of its inside: every paint takes the mask.
    clips[1]->ClipNode()->wholeCoverage = {0, 0, 0, 0};
    int colour = 0;
    for (const auto& r : shapes) {
      // Each shape gets a fresh rectangle and colour: red cycles through half, full and none as
      // colour mod 3 changes, and green is one over colour.
      const StoredPath* square = rectangle(r[0], r[1], r[2], r[3]);
      ++colour;
      for (int k = 0; k < 2; ++k) {
        auto* coverage = runtime::NewInArena<PathScanConverter>(arena_, &context_, arena_, square->Points(),
                                                                runtime::Matrix{}, bounds, false);
        // The paint's region is the shape's bounds; the clip region and clip node are passed
        // separately.
        const raster::PixelRegion* region = raster::PixelRegion::FromRect(arena_, coverage->ShapeBounds());
        raster::PipelineNode* source = raster::SolidColorSource::FromRgbFixed(arena_, kFixedOne * (colour % 3) / 2,
                                                                              kFixedOne / colour, kFixedOne / 5);
        devices[k]->PaintSource(*region, &clips[k]->ClipRegion(), clips[k]->ClipNode(), coverage, source, nullptr);
      }
    }
    const raster::PixelPlane* a = devices[0]->Target().colour;
    const raster::PixelPlane* b = devices[1]->Target().colour;
    // Every byte of every pixel must match between the device that may skip the mask and the one
    // that always takes it.
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x)
        for (int32_t byte = 0; byte < 4; ++byte)
          ASSERT_EQ(a->base[y * a->format.rowStep + x * 4 + byte], b->base[y * b->format.rowStep + x * 4 + byte])
              << x << "," << y << " byte " << byte;
  }
}

TEST_F(HostTransferTest, TransfersStayWithinTheDevice) {
  // A bitmap larger than the device, a region over all of it: the device's
  // pixels are written, nothing is read past them, the rest keeps its bytes.
  raster::RasterDevice* device = RedRectanglePage();
  // The region spans the whole 40 by 20 bitmap, well beyond the 16 by 8 device.
  runtime::Region whole(&context_);
  whole.FromRect({0, 0, 40, 20});
  for (int32_t kind = 1; kind <= 5; ++kind) {
    MemoryHostBitmap bitmap(kind, 40, 20, 0x5A);
    // Offset (3, 2) places device pixel (6, 3), inside the red rectangle, at bitmap (9, 5), and
    // the white device pixel (1, 1) at (4, 3).
    HostTransfer::PaintNode(bitmap, arena_, whole, 3, 2, Read(device));
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    const int colourByte = kind == runtime::kHostXrgb32 ? 1 : 0;  // the first byte a writer stores
    EXPECT_NE(bitmap.Pixel(3 + 6, 2 + 3)[colourByte], 0x5A);     // inside the device: red
    EXPECT_NE(bitmap.Pixel(3 + 1, 2 + 1)[colourByte], 0x5A);     // inside the device: white
    // (2, 2) is left of the device, (19, 5) one past its right side at 3 + 16, and (5, 10) one
    // past its bottom at 2 + 8.
    for (const auto& [x, y] : {std::pair{2, 2}, {19, 5}, {5, 10}, {39, 19}, {0, 0}})
      EXPECT_EQ(bitmap.Pixel(x, y)[colourByte], 0x5A) << x << "," << y;
  }
}

TEST_F(HostTransferTest, ExtremeOffsetsAndRectanglesWriteNothingAmiss) {
  raster::RasterDevice* device = RedRectanglePage();
  runtime::Region whole(&context_);
  whole.FromRect({0, 0, 16, 8});
  MemoryHostBitmap bitmap(runtime::kHostBgrx32, 16, 8, 0x5A);
  // Each of these offsets is expected to put the device entirely off the bitmap, so pixel (5, 3)
  // keeps its fill.
  for (const auto& [dx, dy] : {std::pair{INT32_MIN, 0}, {0, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}})
    HostTransfer::PaintNode(bitmap, arena_, whole, dx, dy, Read(device));
  EXPECT_EQ(bitmap.Pixel(5, 3)[0], 0x5A);
  // The unbounded white fill is cut to the bitmap and reaches its last pixel, (15, 7).
  HostTransfer::FillWhite(bitmap, arena_, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  EXPECT_EQ(bitmap.Pixel(15, 7)[0], 0xFF);
}

TEST_F(HostTransferTest, AnUnboundedFillFillsTheDevice) {
  raster::RasterDevice* device =
      raster::RasterDevice::CreateForTarget(&context_, arena_, {0, 0, 16, 8}, &rastertest::TestColorSpace::Rgb());
  // The unbounded rectangle is cut to the device, so its corners and middle must turn black.
  raster::RasterDevice::FillRegion(*device, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, nullptr, 0, 0, 0);
  const raster::PixelPlane* colour = device->Target().colour;
  for (const auto& [x, y] : {std::pair{0, 0}, {15, 7}, {8, 4}}) EXPECT_EQ(colour->base[y * colour->format.rowStep + x * 4], 0);
}

}  // namespace
