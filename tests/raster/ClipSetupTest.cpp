/*
 * Tests ClipSetup::RectClip, which turns a rectangle under a matrix into a pixel region and, when
 * needed, a coverage node. A clip whose edges land on whole pixels gives a region only. A
 * fractional edge or a turning matrix also gives a node. A node passed in is kept, and running out
 * of memory raises an error. Each test clips against the fixture's 100 by 100 page region.
 */
#include "raster/ClipSetup.h"

#include <gtest/gtest.h>

#include "raster/PaintObject.h"
#include "runtime/memory/ArenaAllocator.h"
#include "tests/support/RaisedCode.h"

namespace raster {
namespace {

using runtime::FixedFromFloat;
using runtime::FixedFromInt;
using runtime::kFixedOne;
using runtime::Matrix;

class ClipSetupTest : public ::testing::Test {
 protected:
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 16384, 4096};
  const PixelRegion* page = PixelRegion::FromRect(arena, {0, 0, 100, 100});
};

TEST_F(ClipSetupTest, RectanglesBecomeRegionsOrCoverage) {
  const Matrix rotated{0xB505, 0xB505, -0xB505, 0xB505, FixedFromInt(50), 0};
  struct Case {
    const char* name;
    runtime::Rect rect;
    Matrix ctm;
    // Expected only when some edge covers part of a pixel.
    bool node;
    IntRect bounds;
  } cases[] = {
      {"whole pixels: a region only", {FixedFromInt(10), FixedFromInt(20), FixedFromInt(30), FixedFromInt(40)}, {},
       false, {10, 20, 30, 40}},
      {"holding the clip: nothing", {-FixedFromFloat(0.5), -FixedFromInt(5), FixedFromInt(200), FixedFromInt(100)},
       {}, false, {0, 0, 100, 100}},
      {"partial pixels: coverage", {FixedFromFloat(10.5), FixedFromInt(20), FixedFromInt(30), FixedFromInt(40)}, {},
       true, {10, 20, 30, 40}},
      {"scaled onto whole pixels", {FixedFromInt(1), FixedFromInt(2), FixedFromInt(3), FixedFromInt(4)},
       {FixedFromInt(10), 0, 0, FixedFromInt(10), 0, 0}, false, {10, 20, 30, 40}},
      {"turned by the matrix: coverage", {0, 0, FixedFromInt(20), FixedFromInt(20)}, rotated, true, {35, 0, 65, 29}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Passing nullptr means no node is in place yet, so one may be made.
    const ClipSetup::Result clip = ClipSetup::RectClip(&context, arena, test.rect, test.ctm, *page, nullptr);
    ASSERT_NE(clip.region, nullptr);
    EXPECT_EQ(clip.node != nullptr, test.node);
    EXPECT_EQ(clip.region->Bounds(), test.bounds);
  }
}

TEST_F(ClipSetupTest, AClipWithANodeIsKept) {
  PipelineNode* existing = PaintObject::Create(&context, arena, {0, 0, 100, 100}, {}, {}, false);
  // The left edge at 1.5 would need coverage, yet the existing node and the page region come back
  // unchanged.
  const ClipSetup::Result clip = ClipSetup::RectClip(
      &context, arena, {FixedFromFloat(1.5), 0, FixedFromInt(9), FixedFromInt(9)}, {}, *page, existing);
  EXPECT_EQ(clip.node, existing);
  EXPECT_EQ(clip.region, page);
}

TEST_F(ClipSetupTest, RunningOutOfMemoryIsAnErrorNotAMissingClip) {
  // A fresh arena has no spare space, so its next allocations must take new memory.
  runtime::ArenaAllocator fresh(&context, 16384, 4096);
  const PixelRegion* clip = PixelRegion::FromRect(fresh, {0, 0, 100, 100});
  // Setting the limit to the current usage makes any further growth fail.
  context.memory.hardLimit = context.memory.bytesInUse;
  const auto code = testsupport::RaisedCode([&] {
    // Repeating the clip ensures the arena runs past what it already holds.
    for (int i = 0; i < 100; ++i) {
      ClipSetup::RectClip(&context, fresh, {FixedFromFloat(10.5), 0, FixedFromInt(30), FixedFromInt(40)}, {}, *clip,
                          nullptr);
    }
  });
  // The limit is restored before checking, so a failed expectation cannot leave it set.
  context.memory.hardLimit = runtime::kNoLimit;
  EXPECT_EQ(code, runtime::kOutOfMemory);
}

}  // namespace
}  // namespace raster
