// Clipping paths laid one inside another as the renderer lays them: each in
// an accumulator of its own over the clip in force. However the product of
// the coverages is formed (a mask, a factor left out because the other is
// whole there, a product each paint runs), what shows must be the product
// of the paths' coverages taken one at a time.
#include "raster/ClipAccumulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "raster/BlendMath.h"
#include "raster/PathEdges.h"
#include "raster/PixelRegion.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/raster/RasterTestUnits.h"
#include "tests/raster/TestColorSpace.h"

namespace raster {
namespace {

using runtime::FixedFromFloat;
using runtime::kFixedOne;
using runtime::Matrix;

constexpr int32_t kClipWidth = 64;
constexpr int32_t kClipHeight = 48;

// One clipping path: corners in user space (a closed polygon), the matrix
// into device pixels and the rule.
struct ClipShape {
  std::vector<std::pair<double, double>> corners;
  Matrix matrix{};
  bool evenOdd = false;
  // A second polygon inside the first, for a frame under the even-odd rule.
  std::vector<std::pair<double, double>> hole{};
};

ClipShape Box(double x0, double y0, double x1, double y1, Matrix matrix = {}) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, matrix};
}

// `degrees` about the origin, then moved by (dx, dy) pixels.
Matrix Turned(double degrees, double dx, double dy) {
  const double r = degrees * 3.14159265358979 / 180;
  return {FixedFromFloat(std::cos(r)), FixedFromFloat(std::sin(r)), FixedFromFloat(-std::sin(r)),
          FixedFromFloat(std::cos(r)), FixedFromFloat(dx), FixedFromFloat(dy)};
}

class NestedClipTest : public ::testing::Test {
 protected:
  std::span<const runtime::FixedPoint> Points(const ClipShape& shape) {
    auto* path = runtime::NewInArena<StoredPath>(arena_, arena_);
    for (const auto* polygon : {&shape.corners, &shape.hole}) {
      for (size_t i = 0; i < polygon->size(); ++i) {
        const runtime::FixedPoint p{FixedFromFloat((*polygon)[i].first), FixedFromFloat((*polygon)[i].second)};
        if (i == 0) {
          path->MoveTo(p);
        } else {
          path->LineTo(p);
        }
      }
      if (!polygon->empty()) path->Close();
    }
    return path->Points();
  }

  // The coverage (0-255) of each pixel once the shapes have clipped in turn,
  // read from black filled over white through the clip; `lastHasMask`
  // receives whether the last clip built a mask.
  std::vector<int> ClipCoverage(std::initializer_list<ClipShape> shapes, bool* lastHasMask = nullptr) {
    const PixelRegion* region = PixelRegion::FromRect(arena_, {0, 0, kClipWidth, kClipHeight});
    PipelineNode* node = nullptr;
    for (const ClipShape& shape : shapes) {
      // As the renderer adds a clipping path: the clip in force, then the path.
      ClipAccumulator clip(&context_, arena_, *region);
      if (node != nullptr) clip.AddCoverage(node);
      clip.AddPath(Points(shape), shape.matrix, shape.evenOdd);
      region = &clip.ClipRegion();
      node = clip.ClipNode();
      if (lastHasMask != nullptr) *lastHasMask = clip.HasMask();
    }
    RasterDevice* device =
        RasterDevice::CreateForTarget(&context_, arena_, {0, 0, kClipWidth, kClipHeight}, &rastertest::TestColorSpace::Rgb());
    if (!region->Bounds().IsEmpty()) RasterDevice::FillRegion(*device, region->Bounds(), node, 0, 0, 0);
    std::vector<int> coverage(kClipWidth * kClipHeight);
    const PixelPlane& colour = *device->Target().colour;
    for (int32_t y = 0; y < kClipHeight; ++y)
      for (int32_t x = 0; x < kClipWidth; ++x)
        coverage[y * kClipWidth + x] = 255 - colour.base[y * colour.format.rowStep + x * 4 + 1];
    return coverage;
  }

  runtime::LibraryContext context_;
  runtime::ArenaAllocator arena_{&context_, 1 << 16, 4096};
};

TEST_F(NestedClipTest, ShowsTheProductOfTheCoveragesTakenOneAtATime) {
  // A form's box off the pixel grid; its whole pixels are [5, 59) × [4, 44).
  const ClipShape box = Box(4.5, 3.5, 59.5, 44.5);
  struct Case {
    const char* name;
    std::vector<ClipShape> inner;  // clipped in turn inside the box
    bool mask;                     // the last clip builds a mask
  } cases[] = {
      {"a rectangle inside the box's whole pixels", {Box(10.25, 8.75, 30.5, 20.25)}, false},
      {"a rectangle holding the box", {Box(2.5, 1.5, 61.5, 46.5)}, false},
      {"a rectangle along the box's left and top edges", {Box(4.5, 3.5, 30.25, 20.75)}, false},
      {"the box again", {box}, false},
      {"a rectangle across the box's corner", {Box(40.25, 30.5, 62.75, 47.25)}, false},
      {"a rectangle scaled and moved onto the box's edge", {Box(2.25, 1.75, 10.125, 8.5, Matrix{2 * kFixedOne, 0, 0, 2 * kFixedOne, 0, 0})},
       false},
      {"a turned rectangle inside the whole pixels", {Box(0, 0, 12.5, 8.25, Turned(30, 20.5, 10.25))}, false},
      {"a turned rectangle across the edge", {Box(0, 0, 20.5, 8.25, Turned(30, 45.5, 30.25))}, true},
      {"a rectangle turned a quarter: upright again", {Box(0, 0, 20.5, 8.25, Turned(90, 10.5, 30.25))}, false},
      {"a triangle across the edge", {{{{2.5, 2.5}, {40.25, 6.5}, {20.75, 30.5}}}}, true},
      {"a rectangle thinner than a pixel across the edge", {Box(2.25, 10.25, 20.5, 10.75)}, true},
      {"a frame with a hole under even-odd",
       {{{{2.5, 2.5}, {50.5, 2.5}, {50.5, 40.5}, {2.5, 40.5}}, {}, true, {{10.5, 10.5}, {30.5, 10.5}, {30.5, 30.5}, {10.5, 30.5}}}},
       true},
      {"two rectangles along the edges: the second multiplies a product",
       {Box(4.5, 3.5, 30.25, 20.75), Box(20.75, 3.5, 59.5, 30.25)}, true},
      {"a rectangle inside the whole pixels of a product", {Box(4.5, 3.5, 30.25, 20.75), Box(8.5, 6.25, 20.75, 15.5)},
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // What each path covers alone, multiplied as a mask multiplies.
    std::vector<int> expected = ClipCoverage({box});
    for (const ClipShape& shape : test.inner) {
      const std::vector<int> alone = ClipCoverage({shape});
      for (size_t i = 0; i < expected.size(); ++i) expected[i] = Mul255(expected[i], alone[i]);
    }
    bool mask = false;
    std::vector<int> got;
    switch (test.inner.size()) {
      case 1: got = ClipCoverage({box, test.inner[0]}, &mask); break;
      case 2: got = ClipCoverage({box, test.inner[0], test.inner[1]}, &mask); break;
      default: FAIL();
    }
    EXPECT_EQ(mask, test.mask);
    int partial = 0, differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      partial += expected[i] != 0 && expected[i] != 255;
      if (got[i] != expected[i] && differing++ < 3)
        ADD_FAILURE() << "pixel " << i % kClipWidth << "," << i / kClipWidth << ": " << got[i] << " against " << expected[i];
    }
    EXPECT_EQ(differing, 0);
    // The edges really are partly covered: the case tests the product there.
    EXPECT_GT(partial, 10);
  }
}

}  // namespace
}  // namespace raster
