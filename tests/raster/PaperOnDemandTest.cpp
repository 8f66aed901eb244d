// A page device that owes pixels their paper until something needs them
// must look, to everything that reads it, exactly like one painted with the
// paper at once; and pixels nothing needed must really be left unwritten.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "raster/ConstantSources.h"
#include "raster/PathEdges.h"
#include "raster/PathScanConverter.h"
#include "raster/PipelineDriver.h"
#include "raster/PlaneSource.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaAllocator.h"
#include "tests/raster/TestColorSpace.h"

namespace raster {
namespace {

using rastertest::TestColorSpace;

constexpr IntRect kOwedBounds{3, 10, 23, 24};
constexpr int32_t kOwedWidth = kOwedBounds.x1 - kOwedBounds.x0;
constexpr int32_t kOwedHeight = kOwedBounds.y1 - kOwedBounds.y0;
constexpr uint8_t kOwedPoison = 0xA5;

// What an output that reads only the pixels it was told of keeps of each
// row: the colour it was last filled with whole and the columns written
// since, as the probe's PNM writer does.
class RowRecord final : public DeviceRowOutput {
 public:
  struct Row {
    bool filled = false;
    uint8_t bgr[3] = {};
    int32_t x0 = 0, x1 = 0;
  };
  RowRecord() : rows_(kOwedHeight) {}

  void RowWritten(int32_t y, int32_t x0, int32_t x1, const uint8_t*) override { Widen(y, x0, x1); }
  void RowFilled(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixel) override {
    if (x0 <= kOwedBounds.x0 && x1 >= kOwedBounds.x1) {
      Row& row = rows_.at(static_cast<size_t>(y - kOwedBounds.y0));
      row = {};
      row.filled = true;
      std::memcpy(row.bgr, pixel, 3);
      return;
    }
    Widen(y, x0, x1);
  }

  // The row's colour bytes (blue, green, red per pixel) as the output would
  // write them: the fill's outside the written columns, the band's inside.
  std::vector<uint8_t> Shown(const RasterDevice& device, int32_t y) const {
    const Row& row = rows_.at(static_cast<size_t>(y - kOwedBounds.y0));
    std::vector<uint8_t> out;
    const PixelPlane& colour = *device.PaintedTarget().colour;
    const uint8_t* band = colour.base + int64_t{y - colour.rect.y0} * colour.format.rowStep;
    for (int32_t x = kOwedBounds.x0; x < kOwedBounds.x1; ++x) {
      const bool written = !row.filled || (x >= row.x0 && x < row.x1);
      const uint8_t* pixel = written ? band + int64_t{x - colour.rect.x0} * 4 : row.bgr;
      out.insert(out.end(), pixel, pixel + 3);
    }
    return out;
  }

 private:
  void Widen(int32_t y, int32_t x0, int32_t x1) {
    Row& row = rows_.at(static_cast<size_t>(y - kOwedBounds.y0));
    if (x1 <= x0) return;
    if (row.x1 <= row.x0) {
      row.x0 = x0;
      row.x1 = x1;
      return;
    }
    row.x0 = std::min(row.x0, x0);
    row.x1 = std::max(row.x1, x1);
  }
  std::vector<Row> rows_;
};

// All 4 bytes of every pixel of row y as the target's planes hold them.
std::vector<uint8_t> Bytes(const PixelTriple& target, int32_t y) {
  const PixelPlane& colour = *target.colour;
  const uint8_t* row = colour.base + int64_t{y - colour.rect.y0} * colour.format.rowStep;
  return {row, row + int64_t{kOwedWidth} * 4};
}

// The pixels a node gives over a rectangle, read into a buffer of their own.
std::vector<uint8_t> Read(runtime::LibraryContext& context, runtime::ArenaAllocator& arena, PipelineNode* node,
                          const IntRect& rect) {
  auto* buffer = runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena, rect,
                                                           PixelLayout::ForPlanes(3, 0, 3, true), true);
  const PixelTriple target = PixelTriple::OfBuffer(arena, *buffer);
  PipelineDriver::PaintRegion(arena, *PixelRegion::FromRect(arena, rect), target, nullptr, node);
  std::vector<uint8_t> bytes;
  for (int32_t y = rect.y0; y < rect.y1; ++y) {
    const uint8_t* row = target.colour->base + int64_t{y - rect.y0} * target.colour->format.rowStep;
    bytes.insert(bytes.end(), row, row + int64_t{rect.x1 - rect.x0} * 4);
  }
  return bytes;
}

struct Case {
  const char* name;
  // Paints into the device, or reads it; answers what it read, if anything.
  std::function<std::vector<uint8_t>(runtime::LibraryContext&, runtime::ArenaAllocator&, RasterDevice&)> use;
  // The pixels the paints and reads need (at most).
  IntRect area;
};

PipelineNode* OpaqueCoverage(runtime::ArenaAllocator& arena) {
  return PlaneSource::Create(arena, {PixelPlane::Opaque(), PixelPlane::Opaque(), nullptr});
}

std::vector<Case> Cases() {
  return {
      {"nothing", [](auto&, auto&, RasterDevice&) { return std::vector<uint8_t>{}; }, {0, 0, 0, 0}},
      {"opaque rectangle",
       [](auto&, auto&, RasterDevice& device) {
         RasterDevice::FillRegion(device, {5, 13, 40, 15}, nullptr, 0x3000, runtime::kFixedOne, 0);
         return std::vector<uint8_t>{};
       },
       {5, 13, 23, 15}},
      {"anti-aliased triangle",
       [](runtime::LibraryContext& context, runtime::ArenaAllocator& arena, RasterDevice& device) {
         StoredPath path(arena);
         const double corners[][2] = {{4.3, 16.2}, {21.7, 17.1}, {9.4, 19.6}};
         for (const auto& corner : corners) {
           const runtime::FixedPoint p{runtime::FixedFromFloat(corner[0]), runtime::FixedFromFloat(corner[1])};
           &corner == corners ? path.MoveTo(p) : path.LineTo(p);
         }
         path.Close();
         auto* coverage = runtime::NewInArena<PathScanConverter>(arena, &context, arena, path.Points(),
                                                                 runtime::Matrix{}, kOwedBounds, false);
         device.PaintSource(*PixelRegion::FromRect(arena, coverage->ShapeBounds()), nullptr, nullptr, coverage,
                            SolidColorSource::FromRgbFixed(arena, 0xc000, 0x6000, 0x1000), nullptr);
         return std::vector<uint8_t>{};
       },
       {3, 16, 23, 20}},
      {"translucent colour",
       [](auto&, runtime::ArenaAllocator& arena, RasterDevice& device) {
         PipelineNode* translucent = PlaneSource::Create(
             arena, {PixelPlane::Opaque(), PixelPlane::MakeConstant(arena, 100),
                     SolidColorSource::FromRgbFixed(arena, 0x2000, 0x3000, 0x1800)->variants[0].colour});
         device.PaintSource(*PixelRegion::FromRect(arena, {0, 11, 12, 13}), nullptr, nullptr, OpaqueCoverage(arena),
                            translucent, nullptr);
         return std::vector<uint8_t>{};
       },
       {3, 11, 12, 13}},
      {"multiply",
       [](auto&, runtime::ArenaAllocator& arena, RasterDevice& device) {
         device.PaintSource(*PixelRegion::FromRect(arena, {6, 20, 14, 22}), nullptr, nullptr, OpaqueCoverage(arena),
                            SolidColorSource::FromRgbFixed(arena, 0x8000, 0xb000, 0x5000),
                            BlendFunction::Create(arena, kBlendMultiply));
         return std::vector<uint8_t>{};
       },
       {6, 20, 14, 22}},
      {"backdrop read past the bounds",
       [](runtime::LibraryContext& context, runtime::ArenaAllocator& arena, RasterDevice& device) {
         const IntRect rect{0, 21, 30, 23};
         return Read(context, arena, device.MakeBackdrop(*PixelRegion::FromRect(arena, rect),
                                                         &TestColorSpace::Rgb(), false), rect);
       },
       {3, 21, 23, 23}},
      {"pixels read",
       [](runtime::LibraryContext& context, runtime::ArenaAllocator& arena, RasterDevice& device) {
         const IntRect rect{3, 18, 23, 19};
         return Read(context, arena, device.MakePipeline(*PixelRegion::FromRect(arena, rect),
                                                         &TestColorSpace::Rgb()), rect);
       },
       {3, 18, 23, 19}},
      {"last row",
       [](auto&, auto&, RasterDevice& device) {
         RasterDevice::FillRegion(device, {0, 23, 8, 30}, nullptr, 0, 0, runtime::kFixedOne);
         return std::vector<uint8_t>{};
       },
       {3, 23, 8, 24}},
  };
}

TEST(PaperOnDemandTest, OwedPixelsLookPaintedAndPixelsNobodyNeedsStayUnwritten) {
  // Every case alone, then all of them one after another on one device.
  std::vector<std::vector<Case>> runs;
  for (const Case& c : Cases()) runs.push_back({c});
  runs.push_back(Cases());
  for (const std::vector<Case>& run : runs) {
    SCOPED_TRACE(run.size() == 1 ? run[0].name : "all");
    runtime::LibraryContext context;
    runtime::ArenaAllocator arena(&context, 65536, 4096);
    RowRecord onDemandRows, eagerRows;
    RasterDevice* onDemand =
        RasterDevice::CreateForTarget(&context, arena, kOwedBounds, &TestColorSpace::Rgb(), &onDemandRows, true);
    // What the buffer holds where nothing wrote, made known: the rows past
    // the first (which the device paints at once) are set to poison.
    const PixelPlane& planes = *onDemand->PaintedTarget().colour;
    for (int32_t y = kOwedBounds.y0 + 1; y < kOwedBounds.y1; ++y)
      std::memset(planes.base + int64_t{y - planes.rect.y0} * planes.format.rowStep, kOwedPoison, kOwedWidth * 4);
    RasterDevice* eager = RasterDevice::CreateForTarget(&context, arena, kOwedBounds, &TestColorSpace::Rgb(), &eagerRows);
    // The first row is painted at once: the output learns the paper from it.
    std::vector<IntRect> needed{{kOwedBounds.x0, kOwedBounds.y0, kOwedBounds.x1, kOwedBounds.y0 + 1}};
    for (const Case& c : run) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.use(context, arena, *onDemand), c.use(context, arena, *eager));
      needed.push_back(c.area);
    }
    int32_t unwritten = 0;
    for (int32_t y = kOwedBounds.y0; y < kOwedBounds.y1; ++y) {
      SCOPED_TRACE(y);
      // The output shows the same page either way.
      EXPECT_EQ(onDemandRows.Shown(*onDemand, y), eagerRows.Shown(*eager, y));
      // A pixel nobody needed still holds the poison.
      const std::vector<uint8_t> bytes = Bytes(onDemand->PaintedTarget(), y);
      for (int32_t x = kOwedBounds.x0; x < kOwedBounds.x1; ++x) {
        bool need = false;
        for (const IntRect& area : needed) need |= x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1;
        if (need) continue;
        ++unwritten;
        const size_t at = size_t(x - kOwedBounds.x0) * 4;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 4),
                  std::vector<uint8_t>(4, kOwedPoison)) << x;
      }
    }
    // The cases leave pixels nobody needs, even beside the ones they paint.
    EXPECT_GT(unwritten, 40);
    // Read through Target(), the device is owed nothing any more.
    for (int32_t y = kOwedBounds.y0; y < kOwedBounds.y1; ++y)
      EXPECT_EQ(Bytes(onDemand->Target(), y), Bytes(eager->Target(), y)) << y;
  }
}

// Without an output nothing could learn which rows are the paper: such a
// device paints its paper at once, whatever it is asked.
TEST(PaperOnDemandTest, ADeviceWithoutAnOutputPaintsItsPaperAtOnce) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 65536, 4096);
  RasterDevice* device = RasterDevice::CreateForTarget(&context, arena, kOwedBounds, &TestColorSpace::Rgb(), nullptr, true);
  for (int32_t y = kOwedBounds.y0; y < kOwedBounds.y1; ++y) {
    const std::vector<uint8_t> bytes = Bytes(device->PaintedTarget(), y);
    for (size_t i = 0; i < bytes.size(); i += 4) {
      ASSERT_EQ(bytes[i], 255) << y;
      ASSERT_EQ(bytes[i + 3], 0) << y;
    }
  }
}

}  // namespace
}  // namespace raster
