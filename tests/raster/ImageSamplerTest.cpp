#include "raster/ImageSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "raster/HostRowWriter.h"
#include "raster/PathScanConverter.h"
#include "raster/RasterDevice.h"
#include "raster/PathEdges.h"
#include "runtime/memory/ArenaAllocator.h"
#include "tests/raster/MemoryHostBitmap.h"
#include "tests/raster/TestColorSpace.h"

namespace raster {
namespace {

class ImageSamplerTest : public ::testing::Test {
 protected:
  // A gray image of `width` x `height` whose pixel (x, y) is `value(x, y)`.
  template <class Value>
  SampledPixels Gray(int32_t width, int32_t height, Value value) {
    auto* buffer = runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena);
    runtime::PixelLayout layout;
    layout.channels = 1;
    layout.bytesPerPixel = 1;
    buffer->SetupAndAllocate({0, 0, width, height}, layout, true);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) buffer->storage[y * buffer->rowStep + x] = value(x, y);
    return SampledPixels::FromBuffer(*buffer, 1);
  }
  // Every pixel of the sampler's area, row by row.
  static std::vector<std::vector<int>> Run(ImageSampler* sampler) {
    std::vector<std::vector<int>> rows;
    const IntRect area = sampler->bounds;
    for (int32_t y = area.y0; y < area.y1; ++y) {
      sampler->BeginRow(y);
      sampler->RunSpan(area.x0, area.x1);
      std::vector<int> row;
      for (int32_t x = area.x0; x < area.x1; ++x) row.push_back(*CursorAt(sampler->Current().colour, x).Channel(0));
      rows.push_back(row);
    }
    return rows;
  }

  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 16384, 4096};
};

TEST_F(ImageSamplerTest, NearestAtEightTimesFillsBlocks) {
  ImageSamplerSetup setup;
  setup.image = Gray(4, 4, [](int x, int y) { return static_cast<uint8_t>(16 * y + x); });
  setup.toDevice = SamplerMatrix{8, 0, 0, 8, 0, 0};
  setup.area = {0, 0, 32, 32};
  const auto rows = Run(ImageSampler::Create(arena, ImageSampler::kNearest, setup));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(rows[y][x], 16 * (y / 8) + x / 8) << x << "," << y;
  // A quarter turn samples the same blocks through the general path.
  setup.toDevice = SamplerMatrix{0, 8, -8, 0, 32, 0};
  const auto turned = Run(ImageSampler::Create(arena, ImageSampler::kNearest, setup));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(turned[y][x], 16 * (3 - x / 8) + y / 8) << x << "," << y;
}

TEST_F(ImageSamplerTest, BilinearInterpolatesBetweenCentresAndClampsAtEdges) {
  ImageSamplerSetup setup;
  setup.image = Gray(2, 1, [](int x, int) { return static_cast<uint8_t>(x == 0 ? 0 : 200); });
  setup.toDevice = SamplerMatrix{2, 0, 0, 1, 0, 0};
  setup.area = {0, 0, 4, 1};
  const auto rows = Run(ImageSampler::Create(arena, ImageSampler::kInterpolate, setup));
  // Centres at 0.25, 0.75, 1.25, 1.75 image pixels: clamp, a quarter, three
  // quarters, clamp.
  EXPECT_EQ(rows[0], (std::vector<int>{0, 50, 150, 200}));
}

// Interpolation along the axes, enlarged, reduced, mirrored and reduced so
// far that each device pixel spans several image columns, for gray pixels
// and for three planes, against the interpolation worked out in floating
// point (the sampler's weights are in 256ths, hence the tolerance). Each
// row is asked for in spans of several lengths, as a paint's clip cuts it.
TEST_F(ImageSamplerTest, BilinearAlongTheAxesMatchesTheInterpolationEverywhere) {
  constexpr int32_t kWidth = 37, kHeight = 5;
  auto value = [](int32_t x, int32_t y, int32_t c) { return (x * 53 + y * 97 + c * 71) % 256; };
  std::vector<uint8_t> planes(3 * kWidth * kHeight);
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) planes[(c * kHeight + y) * kWidth + x] = static_cast<uint8_t>(value(x, y, c));
  const SampledPixels layouts[] = {{planes.data(), {0, 0, kWidth, kHeight}, 1, 1, 1, kWidth},
                                   {planes.data(), {0, 0, kWidth, kHeight}, 3, kWidth * kHeight, 1, kWidth}};
  struct Case {
    const char* name;
    SamplerMatrix matrix;
  } cases[] = {
      {"enlarged", {2.5, 0, 0, 1.5, 3, 0}},
      {"reduced", {0.6, 0, 0, 0.8, 1, 0}},
      {"mirrored", {-1.5, 0, 0, 2, 60, 0}},
      {"reduced far", {0.3, 0, 0, 1, 0.5, 0}},
  };
  // The interpolation between the pixel centres around (u, v), the edge
  // pixels repeated beyond the image.
  auto expected = [&](double u, double v, int32_t c) {
    const double cu = u - 0.5, cv = v - 0.5;
    const double fu = std::floor(cu), fv = std::floor(cv);
    auto at = [&](double x, double y) {
      return value(static_cast<int32_t>(std::clamp(x, 0.0, kWidth - 1.0)),
                   static_cast<int32_t>(std::clamp(y, 0.0, kHeight - 1.0)), c);
    };
    const double tu = cu - fu, tv = cv - fv;
    return (at(fu, fv) * (1 - tu) + at(fu + 1, fv) * tu) * (1 - tv) +
           (at(fu, fv + 1) * (1 - tu) + at(fu + 1, fv + 1) * tu) * tv;
  };
  for (const SampledPixels& layout : layouts) {
    for (const Case& test : cases) {
      SCOPED_TRACE(test.name);
      SCOPED_TRACE(layout.channels);
      const SamplerMatrix& m = test.matrix;
      ImageSamplerSetup setup;
      setup.image = layout;
      setup.toDevice = m;
      const double x0 = m.e, x1 = m.e + m.a * kWidth;
      setup.area = {static_cast<int32_t>(std::floor(std::min(x0, x1))), 0,
                    static_cast<int32_t>(std::ceil(std::max(x0, x1))), static_cast<int32_t>(m.d * kHeight)};
      ImageSampler* sampler = ImageSampler::Create(arena, ImageSampler::kInterpolate, setup);
      for (int32_t y = setup.area.y0; y < setup.area.y1; ++y) {
        sampler->BeginRow(y);
        for (int32_t x = setup.area.x0, span = 1; x < setup.area.x1; x += span, span = span * 3 + 1) {
          const int32_t end = std::min(setup.area.x1, x + span);
          sampler->RunSpan(x, end);
          for (int32_t px = x; px < end; ++px) {
            const double u = (px + 0.5 - m.e) / m.a, v = (y + 0.5 - m.f) / m.d;
            for (int32_t c = 0; c < layout.channels; ++c) {
              ASSERT_NEAR(*CursorAt(sampler->Current().colour, px).Channel(c), expected(u, v, c), 2.0)
                  << "pixel " << px << "," << y << " channel " << c;
            }
          }
        }
      }
    }
  }
}

// The kind follows the pixel layout: one-byte pixels (one channel, or a
// plane per channel) follow the mode; interleaved pixels of several bytes
// always take nearest samples.
TEST_F(ImageSamplerTest, PixelsOfOneByteFollowTheModeAndWiderPixelsTakeNearestSamples) {
  // Two pixels, 0 and 200 in every channel, enlarged twice: nearest
  // samples repeat them, interpolation steps between them.
  uint8_t interleaved[6] = {0, 0, 0, 200, 200, 200};
  uint8_t planes[6] = {0, 200, 0, 200, 0, 200};
  struct Case {
    const char* name;
    SampledPixels pixels;
    int32_t mode;
    std::vector<int> expected;
  } cases[] = {
      {"gray, nearest", {planes, {0, 0, 2, 1}, 1, 1, 1, 2}, ImageSampler::kNearest, {0, 0, 200, 200}},
      {"gray, interpolated", {planes, {0, 0, 2, 1}, 1, 1, 1, 2}, ImageSampler::kInterpolate, {0, 50, 150, 200}},
      {"planes, interpolated", {planes, {0, 0, 2, 1}, 3, 2, 1, 2}, ImageSampler::kInterpolate, {0, 50, 150, 200}},
      {"interleaved, interpolation asked", {interleaved, {0, 0, 2, 1}, 3, 1, 3, 6}, ImageSampler::kInterpolate,
       {0, 0, 200, 200}},
  };
  for (const Case& test : cases) {
    ImageSamplerSetup setup;
    setup.image = test.pixels;
    setup.toDevice = SamplerMatrix{2, 0, 0, 1, 0, 0};
    setup.area = {0, 0, 4, 1};
    ImageSampler* sampler = ImageSampler::Create(arena, test.mode, setup);
    sampler->BeginRow(0);
    sampler->RunSpan(0, 4);
    for (int32_t c = 0; c < test.pixels.channels; ++c) {
      std::vector<int> row;
      for (int32_t x = 0; x < 4; ++x) row.push_back(*CursorAt(sampler->Current().colour, x).Channel(c));
      EXPECT_EQ(row, test.expected) << test.name << " channel " << c;
    }
  }
}

// Each channel of a colour pixel comes from its own channel of the image,
// interleaved or in planes, whether the mapping is axis-aligned (a column
// table) or turned (a step per pixel).
// An image enlarged down the page serves each of its rows to several device
// rows: a row asked again for the span it was last filled for keeps it, and
// any other span or image row is filled anew, whatever the order of asking.
TEST_F(ImageSamplerTest, NearestRowsEnlargedDownThePageFollowTheirImageRowAndSpan) {
  ImageSamplerSetup setup;
  setup.image = Gray(6, 3, [](int x, int y) { return static_cast<uint8_t>(40 * y + x); });
  setup.toDevice = SamplerMatrix{2, 0, 0, 3, 0, 0};
  setup.area = {0, 0, 12, 9};
  ImageSampler* sampler = ImageSampler::Create(arena, ImageSampler::kNearest, setup);
  struct Visit {
    int32_t y, x0, x1;
  };
  // Device row 4 shares image row 1 with row 3, whose span was only the
  // right half: its left half still holds image row 0.
  // Row 7 is asked in two spans that leave a gap, and row 8, of the same
  // image row, across the gap: the gap still holds image row 0 and is
  // filled anew.
  const Visit visits[] = {{0, 0, 12}, {1, 0, 12}, {2, 3, 7}, {3, 6, 12}, {4, 0, 12}, {5, 0, 4},
                          {5, 0, 4},  {8, 1, 2},  {6, 0, 12}, {0, 0, 12}, {6, 0, 5}, {6, 5, 12},
                          {7, 0, 12}, {1, 0, 12}, {7, 0, 3},  {7, 8, 12}, {8, 0, 12}};
  for (const Visit& visit : visits) {
    sampler->BeginRow(visit.y);
    sampler->RunSpan(visit.x0, visit.x1);
    for (int32_t x = visit.x0; x < visit.x1; ++x) {
      EXPECT_EQ(*CursorAt(sampler->Current().colour, x).Channel(0), 40 * (visit.y / 3) + x / 2)
          << "device row " << visit.y << " column " << x;
    }
  }
}

// The samplers' quick ways (a column table along the axes, blended rows
// for a span, coordinates stepped without checks for a turned image) must
// give the bytes of the general way, which a repeating image takes: an
// image placed far from the origin, repeating with a period longer than
// any coordinate it is read at, never wraps, so it clamps at its edges as
// the plain image does. Every image is read a few pixels beyond its edges;
// each row is asked in spans of several lengths, as a clip cuts it. A grey
// image read as RGB goes through the same ways with no step between channels.
TEST_F(ImageSamplerTest, QuickPathsGiveTheGeneralPathsBytes) {
  constexpr int32_t kX0 = 1000, kY0 = 2000;
  constexpr runtime::Fixed kPeriod = 8192 << 16;
  struct Layout {
    const char* name;
    int32_t channels;
    bool interleaved;
    int32_t repeated = 0;  // the one channel read as this many
  };
  const Layout layouts[] = {{"gray", 1, false},          {"two planes", 2, false},
                            {"RGB planes", 3, false},    {"RGB interleaved", 3, true},
                            {"CMYK planes", 4, false},   {"gray read as RGB", 1, false, 3}};
  struct Transform {
    const char* name;
    int32_t width, height;
    SamplerMatrix toDevice;  // from image pixels counted from its corner
  };
  const Transform transforms[] = {
      {"identity", 9, 7, {1, 0, 0, 1, 4, 3}},
      {"enlarged", 9, 7, {2.5, 0, 0, 1.75, 4, 3}},
      {"reduced", 23, 19, {0.4, 0, 0, 0.6, 4, 3}},
      {"reduced more across than down", 41, 7, {0.28, 0, 0, 0.9, 4, 3}},
      {"flipped both ways", 9, 7, {-1.3, 0, 0, -0.9, 20, 12}},
      {"fractional origin", 9, 7, {1.1, 0, 0, 0.95, 4.37, 3.81}},
      {"quarter turn", 9, 7, {0, 1.3, -1.1, 0, 14, 2}},
      {"three-quarter turn, reduced", 23, 19, {0, -0.45, 0.7, 0, 3, 14}},
      {"turned and sheared", 9, 7, {1.2, 0.5, -0.3, 0.9, 6, 2}},
      {"one pixel, enlarged", 1, 1, {5.5, 0, 0, 3.25, 2.5, 1.5}},
      {"one pixel, turned", 1, 1, {0, 4.2, -3.1, 0, 6.3, 1.2}},
  };
  auto value = [](int32_t x, int32_t y, int32_t c) { return static_cast<uint8_t>((x * 53 + y * 97 + c * 71) % 251); };
  for (const Layout& layout : layouts) {
    for (const Transform& transform : transforms) {
      SCOPED_TRACE(layout.name);
      SCOPED_TRACE(transform.name);
      const int32_t n = layout.channels, w = transform.width, h = transform.height;
      std::vector<uint8_t> pixels(static_cast<size_t>(n * w * h));
      SampledPixels image{pixels.data(), {kX0, kY0, kX0 + w, kY0 + h}, n, layout.interleaved ? 1 : w * h,
                          layout.interleaved ? n : 1, layout.interleaved ? n * w : w};
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          for (int32_t c = 0; c < n; ++c) pixels[y * image.rowStep + x * image.columnStep + c * image.channelStep] = value(x, y, c);
      ImageSamplerSetup setup;
      setup.image = image;
      setup.repeatedChannels = layout.repeated;
      setup.toDevice = SamplerMatrix{1, 0, 0, 1, -kX0, -kY0}.Then(transform.toDevice);
      const SamplerMatrix& m = transform.toDevice;
      double xs[4], ys[4];
      int k = 0;
      for (double u : {0.0, 1.0 * w})
        for (double v : {0.0, 1.0 * h}) xs[k] = u * m.a + v * m.c + m.e, ys[k++] = u * m.b + v * m.d + m.f;
      setup.area = {static_cast<int32_t>(std::floor(*std::min_element(xs, xs + 4))) - 3,
                    static_cast<int32_t>(std::floor(*std::min_element(ys, ys + 4))) - 3,
                    static_cast<int32_t>(std::ceil(*std::max_element(xs, xs + 4))) + 3,
                    static_cast<int32_t>(std::ceil(*std::max_element(ys, ys + 4))) + 3};
      ImageSamplerSetup repeating = setup;
      repeating.periodX = kPeriod;
      repeating.periodY = kPeriod;
      for (int32_t mode : {ImageSampler::kNearest, ImageSampler::kInterpolate}) {
        SCOPED_TRACE(mode);
        ImageSampler* quick = ImageSampler::Create(arena, mode, setup);
        ImageSampler* general = ImageSampler::Create(arena, mode, repeating);
        ASSERT_NE(quick, nullptr);
        ASSERT_NE(general, nullptr);
        for (int32_t y = setup.area.y0; y < setup.area.y1; ++y) {
          quick->BeginRow(y);
          general->BeginRow(y);
          for (int32_t x = setup.area.x0, span = 1; x < setup.area.x1; x += span, span = span * 2 + 1) {
            const int32_t end = std::min(setup.area.x1, x + span);
            quick->RunSpan(x, end);
            general->RunSpan(x, end);
            for (int32_t px = x; px < end; ++px)
              for (int32_t c = 0; c < std::max(n, layout.repeated); ++c)
                ASSERT_EQ(*CursorAt(quick->Current().colour, px).Channel(c),
                          *CursorAt(general->Current().colour, px).Channel(c))
                    << "pixel " << px << "," << y << " channel " << c;
          }
        }
      }
    }
  }
}

TEST_F(ImageSamplerTest, NearestSamplesKeepEachChannelOfAColourPixel) {
  // Two pixels; channel c of pixel x is 10 (x + 1) + c.
  uint8_t interleaved[6] = {10, 11, 12, 20, 21, 22};
  uint8_t planes[6] = {10, 20, 11, 21, 12, 22};
  const SampledPixels layouts[] = {{interleaved, {0, 0, 2, 1}, 3, 1, 3, 6}, {planes, {0, 0, 2, 1}, 3, 2, 1, 2}};
  // Enlarged twice along x; the same transposed, so that device row y
  // reads image column y / 2.
  const SamplerMatrix matrices[] = {{2, 0, 0, 1, 0, 0}, {0, 2, 1, 0, 0, 0}};
  for (const SampledPixels& pixels : layouts) {
    for (const SamplerMatrix& m : matrices) {
      const bool turned = m.a == 0;
      SCOPED_TRACE(turned);
      SCOPED_TRACE(pixels.channelStep);
      ImageSamplerSetup setup;
      setup.image = pixels;
      setup.toDevice = m;
      setup.area = turned ? IntRect{0, 0, 1, 4} : IntRect{0, 0, 4, 1};
      ImageSampler* sampler = ImageSampler::Create(arena, ImageSampler::kNearest, setup);
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t x = turned ? 0 : k, y = turned ? k : 0;
        sampler->BeginRow(y);
        sampler->RunSpan(x, x + 1);
        const int32_t image = k / 2;
        for (int32_t c = 0; c < 3; ++c)
          EXPECT_EQ(*CursorAt(sampler->Current().colour, x).Channel(c), 10 * (image + 1) + c) << k << " channel " << c;
      }
    }
  }
}

TEST_F(ImageSamplerTest, TilesWrapAroundTheirPeriod) {
  ImageSamplerSetup setup;
  setup.image = Gray(3, 1, [](int x, int) { return static_cast<uint8_t>(10 + x); });
  setup.toDevice = SamplerMatrix{1, 0, 0, 1, 0, 0};
  setup.area = {-4, 0, 7, 1};
  setup.periodX = 3 << 16;
  setup.periodY = 1 << 16;
  EXPECT_EQ(Run(ImageSampler::Create(arena, ImageSampler::kNearest, setup))[0],
            (std::vector<int>{12, 10, 11, 12, 10, 11, 12, 10, 11, 12, 10}));
  // Without a period the edges repeat.
  setup.periodX = 0;
  EXPECT_EQ(Run(ImageSampler::Create(arena, ImageSampler::kNearest, setup))[0],
            (std::vector<int>{10, 10, 10, 10, 10, 11, 12, 12, 12, 12, 12}));
}

TEST_F(ImageSamplerTest, SingularMappingsDrawNothing) {
  ImageSamplerSetup setup;
  setup.image = Gray(2, 2, [](int, int) { return uint8_t{1}; });
  setup.toDevice = SamplerMatrix{0, 0, 0, 0, 0, 0};
  setup.area = {0, 0, 4, 4};
  EXPECT_EQ(ImageSampler::Create(arena, ImageSampler::kNearest, setup), nullptr);
  // A mapping that sends the area far outside the 32.32 range falls back
  // to nearest samples clamped at the edges.
  setup.toDevice = SamplerMatrix{1, 0, 0, 1, -1e10, 0};
  ImageSampler* sampler = ImageSampler::Create(arena, ImageSampler::kInterpolate, setup);
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(Run(sampler)[0][0], 1);
  // Planes keep the interpolating sampler out of range: turned, so that it
  // steps along the row, its coordinates held at the range's ends.
  uint8_t planes[8] = {7, 7, 7, 7, 9, 9, 9, 9};
  setup.image = SampledPixels{planes, {0, 0, 2, 2}, 2, 4, 1, 2};
  setup.toDevice = SamplerMatrix{1e-9, 1, -1, 1e-9, -1e10, 3e9};
  sampler = ImageSampler::Create(arena, ImageSampler::kInterpolate, setup);
  ASSERT_NE(sampler, nullptr);
  EXPECT_FALSE(sampler->usable);
  sampler->BeginRow(1);
  sampler->RunSpan(0, 4);
  EXPECT_EQ(*CursorAt(sampler->Current().colour, 3).Channel(0), 7);
  EXPECT_EQ(*CursorAt(sampler->Current().colour, 3).Channel(1), 9);
}

// An image sampler says its pixels are opaque, so a device paints them in
// place of its own; compositing them over the device (the way taken for a
// source whose alpha is unknown) must leave the same pixels and send the
// same rows: over a painted page, in a transparency group, through partial
// coverage at the edges of a turned image and through a clip.
TEST_F(ImageSamplerTest, AnOpaqueImageReplacesTheDevicePixelsAsCompositingOverThemWould) {
  // 5 x 4 RGB pixels, interleaved.
  std::vector<uint8_t> rgb(5 * 4 * 3);
  for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<uint8_t>(37 * k + 11);
  SampledPixels pixels;
  pixels.data = rgb.data();
  pixels.rect = {0, 0, 5, 4};
  pixels.channels = 3;
  pixels.channelStep = 1;
  pixels.columnStep = 3;
  pixels.rowStep = 15;
  const IntRect bounds{0, 0, 40, 30};
  struct Case {
    const char* name;
    SamplerMatrix toDevice;
    int32_t mode;
    bool group;
    bool clipped;
  };
  const Case cases[] = {
      {"enlarged on the page", {6, 0, 0, 5, 3, 4}, ImageSampler::kNearest, false, false},
      {"turned, nearest", {5, 3, -2, 4, 12, 1}, ImageSampler::kNearest, false, false},
      {"turned, interpolated, clipped", {5, 3, -2, 4, 12, 1}, ImageSampler::kInterpolate, false, true},
      {"in a group", {5, 3, -2, 4, 12, 1}, ImageSampler::kNearest, true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    testsupport::MemoryHostBitmap replaced(runtime::kHostBgrx32, 40, 30, 0x11),
        composited(runtime::kHostBgrx32, 40, 30, 0x11);
    const HostRowWriter writer(arena, runtime::kHostBgrx32);
    HostBitmapRowOutput replacedOutput(writer, replaced, 0, 0, 0, 0);
    HostBitmapRowOutput compositedOutput(writer, composited, 0, 0, 0, 0);
    RasterDevice* devices[2];
    int index = 0;
    for (HostBitmapRowOutput* output : {&replacedOutput, &compositedOutput}) {
      RasterDevice* page =
          RasterDevice::CreateForTarget(&context, arena, bounds, &rastertest::TestColorSpace::Rgb(), output);
      RasterDevice::FillRegion(*page, {0, 0, 20, 30}, nullptr, 0x3000, 0xC000, 0x8000);
      devices[index++] = test.group ? RasterDevice::CreateGroup(&context, arena, {2, 2, 38, 28},
                                                                &rastertest::TestColorSpace::Rgb(),
                                                                PixelLayout::ForPlanes(3, 2, 3, true), page, false)
                                    : page;
    }
    for (RasterDevice* device : devices) {
      ImageSamplerSetup setup;
      setup.image = pixels;
      setup.toDevice = test.toDevice;
      setup.area = device->Bounds();
      ImageSampler* sampler = ImageSampler::Create(arena, test.mode, setup);
      ASSERT_NE(sampler, nullptr);
      if (device == devices[1]) {
        // The same sampler with its alpha unknown.
        sampler->variants[0].alpha = nullptr;
        sampler->alphaOpaque = false;
      }
      // The image's outline as the painter covers it.
      StoredPath outline(arena);
      const SamplerMatrix& m = test.toDevice;
      auto corner = [&](double u, double v) {
        return runtime::FixedPoint{runtime::FixedFromFloat(u * m.a + v * m.c + m.e),
                                   runtime::FixedFromFloat(u * m.b + v * m.d + m.f)};
      };
      outline.MoveTo(corner(0, 0));
      outline.LineTo(corner(5, 0));
      outline.LineTo(corner(5, 4));
      outline.LineTo(corner(0, 4));
      outline.Close();
      auto* coverage = runtime::NewInArena<PathScanConverter>(arena, &context, arena, outline.Points(),
                                                              runtime::Matrix{}, device->Bounds(), false);
      const PixelRegion* region = PixelRegion::FromRect(arena, coverage->ShapeBounds());
      const PixelRegion* clip = test.clipped ? PixelRegion::FromRect(arena, {9, 3, 27, 21}) : region;
      device->PaintSource(*region, clip, nullptr, coverage, sampler, nullptr);
    }
    const PixelTriple& first = devices[0]->Target();
    const PixelTriple& second = devices[1]->Target();
    for (const auto& [a0, b0] : {std::pair{first.shape, second.shape}, std::pair{first.alpha, second.alpha},
                                 std::pair{first.colour, second.colour}}) {
      if (a0 == nullptr || a0->IsSharedConstant()) continue;
      for (int32_t y = devices[0]->Bounds().y0; y < devices[0]->Bounds().y1; ++y) {
        PixelPlane a = *a0, b = *b0;
        a.SetRow(y);
        b.SetRow(y);
        for (int32_t x = devices[0]->Bounds().x0; x < devices[0]->Bounds().x1; ++x)
          for (int32_t c = 0; c < a.format.Count(); ++c)
            ASSERT_EQ(*CursorAt(&a, x).Channel(c), *CursorAt(&b, x).Channel(c)) << x << "," << y << " channel " << c;
      }
    }
    EXPECT_EQ(replaced.Bytes(), composited.Bytes());
  }
}

}  // namespace
}  // namespace raster
