// Opaque text painted from the glyph bitmaps straight into the device must
// give the pixels of the compositing pipeline it stands in for, byte for
// byte, and tell the live-row output every pixel it changed: glyphs apart
// and overlapping (their coverage combined), rows without glyphs, glyphs
// cut by the device's edge, rectangular and ragged clips, bitmaps of
// empty, full and partial coverage over a backdrop that changes under them.
#include "raster/GlyphCompositor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "raster/ConstantSources.h"
#include "raster/PipelineDriver.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaAllocator.h"
#include "tests/raster/StubFont.h"
#include "tests/raster/TestColorSpace.h"

namespace raster {
namespace {

using runtime::FixedFromInt;
using runtime::kFixedOne;

constexpr IntRect kDevice{0, 0, 96, 48};

// The device's pixels as its live-row output was told them.
class RecordedRows final : public DeviceRowOutput {
 public:
  RecordedRows() : pixels(static_cast<size_t>(kDevice.x1 * kDevice.y1) * 3, 0) {}
  void RowWritten(int32_t y, int32_t x0, int32_t x1, const uint8_t* from) override {
    for (int32_t x = x0; x < x1; ++x, from += 4) std::copy_n(from, 3, At(x, y));
  }
  void RowFilled(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixel) override {
    for (int32_t x = x0; x < x1; ++x) std::copy_n(pixel, 3, At(x, y));
  }
  uint8_t* At(int32_t x, int32_t y) { return &pixels[(static_cast<size_t>(y) * kDevice.x1 + x) * 3]; }
  std::vector<uint8_t> pixels;
};

struct Glyph {
  uint32_t code;
  int x, y;  // device pixel of the origin; the glyph lies above it
};

struct CompositorCase {
  const char* name;
  int size;  // glyphs are size/2 × 7size/10 pixels
  std::vector<Glyph> glyphs;
};

class GlyphCompositorTest : public ::testing::TestWithParam<CompositorCase> {
 protected:
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 1 << 16, 1 << 14};

  // The device's 4 bytes (blue, green, red, alpha) of every pixel.
  static std::vector<uint8_t> Pixels(const RasterDevice& device) {
    std::vector<uint8_t> out;
    PixelPlane plane = *device.Target().alpha;
    for (int32_t y = kDevice.y0; y < kDevice.y1; ++y) {
      plane.SetRow(y);
      const uint8_t* row = CursorAt(&plane, kDevice.x0).pixel;
      out.insert(out.end(), row, row + 4 * (kDevice.x1 - kDevice.x0));
    }
    return out;
  }
  static std::vector<uint8_t> ColourBytes(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < pixels.size(); i += 4) out.insert(out.end(), &pixels[i], &pixels[i] + 3);
    return out;
  }
};

TEST_P(GlyphCompositorTest, PaintsThePipelinesPixelsAndSendsTheRowsItChanged) {
  const CompositorCase& c = GetParam();
  auto font = std::make_unique<rastertest::StubFont>();
  font->patterned = true;
  const Matrix glyphMatrix{FixedFromInt(c.size), 0, 0, -FixedFromInt(c.size), 0, 0};
  std::vector<GlyphRecord> records;
  for (const Glyph& g : c.glyphs) {
    GlyphRecord record;
    record.glyph = g.code;
    record.origin = {FixedFromInt(g.x), FixedFromInt(g.y)};
    records.push_back(record);
  }
  const PixelRegion* ragged =
      PixelRegion::Combine(arena, RegionCombine::kUnion, *PixelRegion::FromRect(arena, {0, 0, 30, 30}),
                           *PixelRegion::FromRect(arena, {26, 21, 90, 48}));
  const struct {
    const char* name;
    const PixelRegion* clip;
  } clips[] = {{"device", PixelRegion::FromRect(arena, kDevice)},
               {"rectangle", PixelRegion::FromRect(arena, {12, 14, 41, 45})},
               {"ragged", ragged}};
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip.name);
    RecordedRows directRows, pipelineRows;
    RasterDevice* direct = RasterDevice::CreateForTarget(&context, arena, kDevice, &rastertest::TestColorSpace::Rgb(),
                                                         &directRows);
    RasterDevice* pipeline = RasterDevice::CreateForTarget(&context, arena, kDevice,
                                                           &rastertest::TestColorSpace::Rgb(), &pipelineRows);
    // A backdrop that changes colour and alpha under the text.
    for (RasterDevice* device : {direct, pipeline})
      RasterDevice::FillRegion(*device, {20, 5, 60, 30}, nullptr, kFixedOne / 5, kFixedOne / 2, 9 * kFixedOne / 10);

    const IntRect area = IntersectRects(kDevice, clip.clip->Bounds());
    // The colour's components (red first) and the device's bytes of it.
    const uint8_t rgb[3] = {204, 26, 77}, bgr[3] = {77, 26, 204};
    PipelineNode* colour = SolidColorSource::FromBytes(arena, {rgb, 3});
    ASSERT_TRUE(colour->alphaOpaque);

    auto* directMask = runtime::NewInArena<GlyphMaskSource>(arena, &context, arena, area, *font, glyphMatrix,
                                                            records);
    ASSERT_EQ(directMask->MissingCount(), 0u);
    const PixelRegion* region = PixelRegion::FromRect(arena, IntersectRects(area, directMask->bounds));
    GlyphCompositor::Paint(&context, arena, *directMask,
                           *PipelineDriver::PaintArea(arena, *region, direct->Target(), clip.clip),
                           *direct->Target().alpha, bgr, &directRows);

    auto* pipelineMask = runtime::NewInArena<GlyphMaskSource>(arena, &context, arena, area, *font, glyphMatrix,
                                                              records);
    PipelineNode* destination = pipeline->DeviceSource(*region);
    pipeline->Composite(*region, clip.clip, nullptr, pipelineMask, destination, colour, destination->variants[0],
                        destination->variants[0]);

    const std::vector<uint8_t> got = Pixels(*direct), want = Pixels(*pipeline);
    ASSERT_EQ(got.size(), want.size());
    int differing = 0, painted = 0;
    for (size_t i = 0; i < got.size(); i += 4) {
      differing += std::equal(&got[i], &got[i] + 4, &want[i]) ? 0 : 1;
      painted += std::equal(&got[i], &got[i] + 3, bgr) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "pixels differ from the pipeline's";
    EXPECT_GT(painted, 0) << "the case paints nothing in the text's colour";
    EXPECT_TRUE(directRows.pixels == ColourBytes(got)) << "the live rows miss pixels the text changed";
    EXPECT_TRUE(pipelineRows.pixels == ColourBytes(want));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GlyphCompositorTest,
    ::testing::Values(
        // 5 × 7 glyphs side by side and with gaps between them.
        CompositorCase{"Apart", 10, {{'A', 10, 20}, {'B', 15, 20}, {'C', 24, 20}, {'D', 31, 22}}},
        // Boxes overlapping two and three deep, on rows of their own too.
        CompositorCase{"Overlapping", 10, {{'A', 10, 20}, {'B', 13, 20}, {'C', 14, 22}, {'D', 30, 25}, {'E', 32, 18}}},
        // Glyphs wider than eight pixels, cut by the device's edges, and a
        // stretch of rows without glyphs between two lines.
        CompositorCase{"WideAndCut", 40, {{'A', -6, 24}, {'B', 12, 24}, {'C', 30, 26}, {'D', 80, 50}, {'E', 40, 47}}},
        // Text down the middle of a ragged clip's step.
        CompositorCase{"AcrossTheStep", 20, {{'A', 18, 30}, {'B', 25, 30}, {'C', 29, 31}, {'D', 36, 30}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace raster
