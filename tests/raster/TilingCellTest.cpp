/*
 * Tests the steps that prepare a tiling pattern's cell, each run on a TilingPainter built by the
 * fixture. SetUp records the signs of the steps and flags degenerate cells. ChooseTileSize picks a
 * tile side or keeps the fallback rectangle. FillTileMargins copies the tile into the margins of
 * its buffer. AllocateTileBuffer, BindTargetPlanes and FinishTile then draw the cell once and hand
 * back a sampler that repeats it. Every painter is placed in the fixture's arena, so it lives
 * until the fixture is destroyed.
 */
#include "raster/TilingCell.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/memory/ArenaAllocator.h"
#include "tests/support/CaughtError.h"

namespace raster {
namespace {

using runtime::FixedFromFloat;
using runtime::FixedFromInt;
using runtime::kFixedOne;

class TilingCellTest : public ::testing::Test {
 protected:
  // A coloured pattern of a square cell `size` units wide drawn at 1:1.
  TilingPainter& Painter(double size, int32_t n = 3) {
    auto* painter = runtime::NewInArena<TilingPainter>(arena, &context, arena);
    painter->xStep = painter->yStep = FixedFromFloat(size);
    painter->bbox = Rect{0, 0, FixedFromFloat(size), FixedFromFloat(size)};
    painter->colourComponents = n;
    painter->destinationRect = {0, 0, 64, 64};
    painter->fallbackRect = {0, 0, 64, 64};
    return *painter;
  }
  // Runs the three preparation steps in the same order in every test that needs a chosen tile.
  void Prepare(TilingPainter& painter) {
    PatternCell::SetUp(painter);
    PatternCell::ChannelPlan(painter, painter.colourComponents);
    PatternCell::ChooseTileSize(painter);
  }

  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 16384, 4096};
};

TEST_F(TilingCellTest, TileSidesFromTheCellsDeviceSize) {
  struct Case {
    double size;
    int32_t side;
  } cases[] = {{3.2, 8}, {100.1, 101}, {8.0, 8}, {8.01, 9}, {0.5, 8}};
  for (const Case& test : cases) {
    TilingPainter& painter = Painter(test.size);
    Prepare(painter);
    EXPECT_TRUE(painter.tileUsed) << test.size;
    EXPECT_EQ(painter.tileRect, (IntRect{0, 0, test.side, test.side})) << test.size;
    EXPECT_FALSE(painter.degenerate) << test.size;
  }
  // A cell too large for a tile keeps the fallback rectangle.
  TilingPainter& huge = Painter(5000.0);
  // A distinctive fallback shows that tileRect is copied from it rather than left at the painter's
  // default.
  huge.fallbackRect = {1, 2, 3, 4};
  Prepare(huge);
  EXPECT_FALSE(huge.tileUsed);
  EXPECT_EQ(huge.tileRect, (IntRect{1, 2, 3, 4}));
}

TEST_F(TilingCellTest, DegenerateCells) {
  TilingPainter& singular = Painter(10.0);
  // The matrix rows are equal, so its determinant is zero and the cell has no area on the device.
  singular.patternMatrix = Matrix{kFixedOne, kFixedOne, kFixedOne, kFixedOne, 0, 0};
  PatternCell::SetUp(singular);
  EXPECT_TRUE(singular.degenerate);
  EXPECT_EQ(singular.visible, (Rect{0, 0, kFixedOne, kFixedOne}));
  EXPECT_EQ(singular.cellMatrix, Matrix{});
  TilingPainter& empty = Painter(10.0);
  // A zero-width box is replaced by the unit square, as the expectation below shows.
  empty.bbox = Rect{0, 0, 0, FixedFromInt(5)};
  PatternCell::SetUp(empty);
  EXPECT_TRUE(empty.degenerate);
  EXPECT_EQ(empty.bbox, (Rect{0, 0, kFixedOne, kFixedOne}));
  // A negative step keeps its magnitude and records the sign.
  TilingPainter& negative = Painter(10.0);
  negative.xStep = -FixedFromInt(10);
  PatternCell::SetUp(negative);
  EXPECT_EQ(negative.xSign, -1);
  EXPECT_EQ(negative.ySign, 1);
  EXPECT_EQ(negative.cell.x1 - negative.cell.x0, FixedFromInt(10));
  EXPECT_FALSE(negative.degenerate);
}

TEST_F(TilingCellTest, ChannelPlans) {
  TilingPainter& painter = Painter(10.0);
  painter.uncoloured = true;
  PatternCell::ChannelPlan(painter, 3);
  EXPECT_EQ(std::vector<int32_t>(painter.plan, painter.plan + 4), (std::vector<int32_t>{1, 0, 0, 1}));
  // The same painter is reused, so the second plan must overwrite every entry the first one set.
  painter.uncoloured = false;
  PatternCell::ChannelPlan(painter, 4);
  EXPECT_EQ(std::vector<int32_t>(painter.plan, painter.plan + 4), (std::vector<int32_t>{0, 1, 4, 5}));
}

// A one-channel plane over `buffer` whose tile pixels are x + 10 y + 1.
struct MarginFixture {
  MarginFixture(IntRect tile, IntRect buffer) : tile(tile), buffer(buffer) {
    // Filling with 0xEE, a value that no tile pixel or cleared pixel takes, marks pixels that
    // FillTileMargins never wrote. The buffer holds one byte per pixel.
    bytes.assign(static_cast<size_t>((buffer.x1 - buffer.x0) * (buffer.y1 - buffer.y0)), 0xEE);
    plane = TilePlane{bytes.data(), buffer, 1, 0, buffer.x1 - buffer.x0};
    // Adding 1 keeps every tile value above zero for the tiles used here, so a cleared pixel (0)
    // is told apart from a copied one.
    for (int y = tile.y0; y < tile.y1; ++y)
      for (int x = tile.x0; x < tile.x1; ++x) *plane.At(x, y) = static_cast<uint8_t>(x + 10 * y + 1);
  }
  int At(int x, int y) const { return *plane.At(x, y); }
  IntRect tile, buffer;
  std::vector<uint8_t> bytes;
  TilePlane plane;
};

TEST_F(TilingCellTest, MarginsRepeatTheTileAtWholePixelSteps) {
  MarginFixture f({0, 0, 4, 3}, {-2, -2, 6, 5});
  PatternCell::FillTileMargins(f.plane, f.tile, f.buffer, FixedFromInt(4), FixedFromInt(3));
  for (int y = -2; y < 5; ++y)
    for (int x = -2; x < 6; ++x) {
      // Adding one period before the modulo keeps the operands positive. For example x = -2 maps
      // to column 2 and y = -1 to row 2, giving 2 + 20 + 1 = 23.
      const int tx = (x + 4) % 4, ty = (y + 3) % 3;
      ASSERT_EQ(f.At(x, y), tx + 10 * ty + 1) << x << "," << y;
    }
}

TEST_F(TilingCellTest, MarginsBetweenPeriodsAreClear) {
  // A tile of 4 columns repeated every 6: columns 4 and 5 (and -2, -1) lie
  // between one period's end and the next period's start.
  MarginFixture f({0, 0, 4, 1}, {-3, 0, 8, 1});
  PatternCell::FillTileMargins(f.plane, f.tile, f.buffer, FixedFromInt(6), FixedFromInt(1));
  // Column -3 + 6 = 3 of the tile holds 3 + 0 + 1 = 4. Columns -2 and -1 map to 4 and 5, which lie
  // past the tile's width, so they are expected cleared to 0 rather than left at 0xEE.
  EXPECT_EQ(f.At(-3, 0), 4);  // column 3 of the previous period
  EXPECT_EQ(f.At(-2, 0), 0);
  EXPECT_EQ(f.At(-1, 0), 0);
  EXPECT_EQ(f.At(4, 0), 0);
  EXPECT_EQ(f.At(5, 0), 0);
  EXPECT_EQ(f.At(6, 0), 1);
  EXPECT_EQ(f.At(7, 0), 2);
  // A buffer equal to the tile is left alone.
  MarginFixture same({0, 0, 2, 2}, {0, 0, 2, 2});
  // The whole buffer is copied so that any write, even of an equal value, could show up only as a
  // changed byte.
  const std::vector<uint8_t> before = same.bytes;
  PatternCell::FillTileMargins(same.plane, same.tile, same.buffer, FixedFromInt(2), FixedFromInt(2));
  EXPECT_EQ(same.bytes, before);
}

TEST_F(TilingCellTest, TileIsDrawnOnceAndRepeatedOverTheDestination) {
  // A cell of 8 gives an 8-pixel tile with one component. Being uncoloured, the cell gets a shape
  // plane but no colour plane.
  TilingPainter& painter = Painter(8.0, 1);
  painter.uncoloured = true;
  Prepare(painter);
  ASSERT_TRUE(painter.tileUsed);
  PatternCell::AllocateTileBuffer(painter);
  PatternCell::BindTargetPlanes(painter);
  ASSERT_NE(painter.targetPlanes.shape, nullptr);
  EXPECT_EQ(painter.targetPlanes.colour, nullptr);
  // "Draw" the cell: a vertical bar over columns 0-3 of the 8 x 8 tile.
  const PixelPlane* shape = painter.targetPlanes.shape;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) *CursorAt(shape, x, y).Channel(0) = x < 4 ? 255 : 0;
  }
  PatternCell::FinishTile(painter);
  ASSERT_NE(painter.sampler, nullptr);
  ImageSampler* sampler = painter.sampler;
  // Rows 13 and 40 are not multiples of 8, so they check that the vertical repeat wraps as well as
  // the horizontal one.
  for (int32_t y : {0, 13, 40}) {
    sampler->BeginRow(y);
    sampler->RunSpan(0, 64);
    for (int32_t x = 0; x < 64; ++x) {
      const int value = *CursorAt(sampler->Current().shape, x).Channel(0);
      const int column = x % 8;
      // Whole-pixel sampling at 1:1: the bar repeats every 8 pixels.
      ASSERT_EQ(value, column < 4 ? 255 : 0) << x << "," << y;
    }
  }
}

TEST_F(TilingCellTest, AViewThatCannotBeAllocatedIsAnError) {
  TilingPainter& painter = Painter(8.0, 3);
  Prepare(painter);
  PatternCell::AllocateTileBuffer(painter);
  // No memory left for the views: the binding fails instead of drawing the
  // cell with a plane missing.
  runtime::ArenaAllocator tight(&context, 256, 64);
  // The painter itself lives in the fixture's arena, but it is given the tight arena for the views
  // it binds.
  TilingPainter* starved = runtime::NewInArena<TilingPainter>(arena, &context, tight);
  starved->tileUsed = true;
  starved->tilePlane = painter.tilePlane;
  // Setting a plan entry makes binding ask for one more plane.
  starved->plan[2] = 3;
  // Capping the heap at the bytes already in use makes the next heap request fail.
  context.memory.hardLimit = context.memory.bytesInUse;
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { PatternCell::BindTargetPlanes(*starved); }),
            runtime::kOutOfMemory);
  // Lifting the cap again lets later allocations through the context succeed.
  context.memory.hardLimit = runtime::kNoLimit;
}

}  // namespace
}  // namespace raster
