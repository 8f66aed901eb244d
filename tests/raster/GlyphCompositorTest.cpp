// Opaque text painted from the glyph bitmaps straight into the device must
// give the pixels of the compositing pipeline it stands in for, byte for
// byte, and tell the live-row output every pixel it changed: glyphs apart
// and overlapping (their coverage combined), boxes overlapping with their
// ink apart, rows without glyphs, glyphs cut by the device's edge, glyphs
// narrower than eight pixels and a few pixels wider, rectangular and
// ragged clips, bitmaps of empty, full and partial coverage over a
// backdrop that changes under them.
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
  bool blankEdges = false;  // the glyphs' first and last columns are empty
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
  font->blankEdgeColumns = c.blankEdges;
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
        CompositorCase{"AcrossTheStep", 20, {{'A', 18, 30}, {'B', 25, 30}, {'C', 29, 31}, {'D', 36, 30}}},
        // Boxes overlapping by their empty edge columns, their ink apart
        // (E and F, G and H, and a line of three), and by more, their ink
        // meeting (C and D); 5-pixel glyphs cut by the device's left and
        // right edges, the last in its last pixels.
        CompositorCase{"EdgesTouching",
                       10,
                       {{'A', -2, 20},
                        {'B', 10, 20},
                        {'C', 20, 24},
                        {'D', 21, 22},
                        {'E', 40, 20},
                        {'F', 44, 20},
                        {'G', 60, 30},
                        {'H', 64, 33},
                        {'I', 68, 30},
                        {'J', 92, 20},
                        {'K', 94, 40},
                        {'L', 93, 48}},
                       true},
        // 13-pixel glyphs, eight pixels and five more: at the device's
        // left and right edges, cut by the right edge to 8 and 4 pixels,
        // and overlapping.
        CompositorCase{"ThirteenWide",
                       26,
                       {{'A', 0, 20}, {'B', 20, 20}, {'C', 30, 24}, {'D', 83, 20}, {'E', 88, 44}, {'F', 92, 46}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows of a few pixels, held in a buffer of exactly their size: the last
// pixels of a glyph's row are blended eight at a time over pixels next to
// them, which must stay inside the row (the sanitizers see a byte past the
// buffer) and come back unchanged.
TEST(GlyphCompositorRowsTest, NarrowRowsAreNeitherPassedNorChanged) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 1 << 16, 1 << 14};
  auto font = std::make_unique<rastertest::StubFont>();
  font->patterned = true;
  const Matrix glyphMatrix{FixedFromInt(10), 0, 0, -FixedFromInt(10), 0, 0};
  const uint8_t bgr[3] = {77, 26, 204};
  for (int32_t width : {3, 6, 9, 12}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const IntRect device{0, 0, width, 9};
    std::vector<GlyphRecord> records(3);
    std::vector<uint8_t> own(static_cast<size_t>(width) * 9 * 4);
    // 5-pixel glyphs: one cut by the left edge, one ending at the right
    // edge, one cut by it.
    const int32_t xs[3] = {-2, width - 5, width - 3};
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].glyph = 'A' + static_cast<uint32_t>(i);
      records[i].origin = {FixedFromInt(xs[i]), FixedFromInt(4 + 4 * static_cast<int32_t>(i % 2))};
    }
    RasterDevice* reference = RasterDevice::CreateForTarget(&context, arena, device,
                                                            &rastertest::TestColorSpace::Rgb(), nullptr);
    RasterDevice::FillRegion(*reference, device, nullptr, kFixedOne / 5, kFixedOne / 2, 9 * kFixedOne / 10);
    PixelPlane plane = *reference->Target().alpha;
    for (int32_t y = 0; y < 9; ++y) {
      plane.SetRow(y);
      std::copy_n(CursorAt(&plane, 0).pixel, 4 * width, &own[static_cast<size_t>(y * width) * 4]);
    }
    PixelPlane exact = *reference->Target().alpha;
    exact.base = exact.row = own.data();
    exact.format.rowStep = 4 * width;
    ASSERT_EQ(CursorAt(&exact, 0).pixel, own.data()) << "the pixels do not start at the plane's rows";

    // The own buffer painted directly, the device through the pipeline.
    const PixelRegion* area = PixelRegion::FromRect(arena, device);
    auto* mask = runtime::NewInArena<GlyphMaskSource>(arena, &context, arena, device, *font, glyphMatrix, records);
    GlyphCompositor::Paint(&context, arena, *mask, *area, exact, bgr, nullptr);
    auto* pipelineMask =
        runtime::NewInArena<GlyphMaskSource>(arena, &context, arena, device, *font, glyphMatrix, records);
    const uint8_t rgb[3] = {bgr[2], bgr[1], bgr[0]};
    PipelineNode* destination = reference->DeviceSource(*area);
    reference->Composite(*area, area, nullptr, pipelineMask, destination, SolidColorSource::FromBytes(arena, {rgb, 3}),
                         destination->variants[0], destination->variants[0]);
    for (int32_t y = 0; y < 9; ++y) {
      plane.SetRow(y);
      const uint8_t* want = CursorAt(&plane, 0).pixel;
      EXPECT_TRUE(std::equal(want, want + 4 * width, &own[static_cast<size_t>(y * width) * 4])) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace raster
