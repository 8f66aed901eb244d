#include "raster/ImagePainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "runtime/host/HostServices.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/ArenaScope.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/SmallPdfFile.h"
#include "tests/support/CaughtError.h"

namespace raster {
namespace {

using runtime::FixedFromFloat;
using runtime::FixedFromInt;
using runtime::Matrix;

// A conversion target of three channels, which images are converted into
// and which is never converted from.
class RgbTarget final : public RasterColorSpace {
 public:
  int32_t ComponentCount() const override { return 3; }
  bool IsSubtractive() const override { return false; }
  runtime::PixelConverter* MakeConverter(runtime::ArenaAllocator&, const RasterColorSpace&) override {
    return nullptr;
  }
};

class ImagePainterTest : public ::testing::Test {
 protected:
  // A request for a gray image over `data` drawn at `scale` device pixels
  // per image pixel, row 0 at the top.
  ImagePaintRequest Gray(const std::vector<uint8_t>& data, int32_t width, int32_t height, double scale) {
    ImagePaintRequest request;
    request.image.width = width;
    request.image.height = height;
    request.rows = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), width, height, 8, 1);
    const runtime::Fixed w = FixedFromFloat(scale * width), h = FixedFromFloat(scale * height);
    request.matrix = Matrix{w, 0, 0, -h, 0, h};
    request.target = {0, 0, 1024, 1024};
    return request;
  }
  // `r` with the unit square's matrix (a, b, c, d), in sides of a square
  // image, placed at (at, at) of a target twice that across.
  static ImagePaintRequest Placed(ImagePaintRequest r, int32_t side, double a, double b, double c, double d,
                                  int32_t at) {
    const auto fixed = [&](double v) { return FixedFromFloat(v * side); };
    r.matrix = Matrix{fixed(a), fixed(b), fixed(c), fixed(d), FixedFromInt(at), FixedFromInt(at)};
    r.target = {0, 0, 2 * at, 2 * at};
    return r;
  }
  // The rows of `r` replaced by those of a square RGB image.
  void ColourRows(ImagePaintRequest& r, const std::vector<uint8_t>& colour, int32_t side) {
    r.image.components = 3;
    r.rows = runtime::NewInArena<MemoryRowSource>(arena, colour.data(), colour.size(), side, side, 8, 3);
  }
  // Every pixel of the source's area, row by row: from its sampler, or
  // strip by strip from an image held in strips.
  std::vector<std::vector<int>> Pixels(const ImagePaintSource& source) {
    const IntRect& area = source.area;
    std::vector<std::vector<int>> rows(static_cast<size_t>(area.y1 - area.y0),
                                       std::vector<int>(static_cast<size_t>(area.x1 - area.x0), -1));
    const auto paint = [&](ImageSampler* sampler, const IntRect& part) {
      for (int32_t y = part.y0; y < part.y1; ++y) {
        sampler->BeginRow(y);
        sampler->RunSpan(part.x0, part.x1);
        for (int32_t x = part.x0; x < part.x1; ++x) {
          // Every channel, packed into one value: an image of up to four.
          const runtime::SpanCursor pixel = CursorAt(sampler->Current().colour, x);
          int value = 0;
          for (int32_t c = 0; c < pixel.count; ++c) value |= *pixel.Channel(c) << (8 * c);
          rows[y - area.y0][x - area.x0] = value;
        }
      }
    };
    if (source.bands == nullptr) {
      paint(source.sampler, area);
      return rows;
    }
    ImageBands* bands = source.bands;
    ImageBands::ForEachStrip(area, bands->alongRows, bands->descending, bands->length, [&](const IntRect& strip) {
      runtime::ArenaScope scope(arena);
      ++strips;
      paint(bands->SamplerFor(arena, strip), strip);
    });
    return rows;
  }
  int strips = 0;

  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 16384, 4096};
};

TEST_F(ImagePainterTest, InterpolatesOnlyBelowAnEnlargementOfOneAndAHalf) {
  const auto scaled = [](double s) { return Matrix{FixedFromFloat(s), 0, 0, FixedFromFloat(s), 0, 0}; };
  EXPECT_EQ(ImagePainter::ModeFor(1, scaled(1.49)), ImageSampler::kInterpolate);
  EXPECT_EQ(ImagePainter::ModeFor(1, scaled(1.5)), ImageSampler::kNearest);
  EXPECT_EQ(ImagePainter::ModeFor(1, scaled(0.3)), ImageSampler::kInterpolate);
  EXPECT_EQ(ImagePainter::ModeFor(2, scaled(0.3)), ImageSampler::kNearest);
}

TEST_F(ImagePainterTest, FourByFourAtEightTimesPaintsBlocks) {
  std::vector<uint8_t> data(16);
  for (int i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(i * 10);
  ImagePaintSource source;
  ASSERT_EQ(ImagePainter::BuildSource(&context, arena, Gray(data, 4, 4, 8), source), 1);
  EXPECT_EQ(source.mode, ImageSampler::kNearest);
  EXPECT_EQ(source.area, (IntRect{0, 0, 32, 32}));
  EXPECT_EQ(source.clipCoverage, nullptr);
  const auto rows = Pixels(source);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(rows[y][x], data[(y / 8) * 4 + x / 8]) << x << "," << y;
}

TEST_F(ImagePainterTest, ReducedImagesAverageBlocks) {
  // 64 x 64 at a quarter: reduced by 4 and drawn 16 x 16 without further
  // enlargement.
  std::vector<uint8_t> data(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) data[y * 64 + x] = static_cast<uint8_t>((x / 4 + y / 4) % 2 == 0 ? 200 : 40);
  ImagePaintSource source;
  ASSERT_EQ(ImagePainter::BuildSource(&context, arena, Gray(data, 64, 64, 0.25), source), 1);
  EXPECT_EQ(source.shift, 2);
  EXPECT_EQ(source.area, (IntRect{0, 0, 16, 16}));
  const auto rows = Pixels(source);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_NEAR(rows[y][x], (x + y) % 2 == 0 ? 200 : 40, 1) << x << "," << y;
}

TEST_F(ImagePainterTest, NothingToDrawUnlessOverridden) {
  const std::vector<uint8_t> data(16, 7);
  ImagePaintSource source;
  ImagePaintRequest outside = Gray(data, 4, 4, 8);
  outside.target = {100, 100, 200, 200};
  EXPECT_EQ(ImagePainter::BuildSource(&context, arena, outside, source), 0);
  EXPECT_EQ(source.sampler, nullptr);
  ImagePaintRequest suppressed = Gray(data, 4, 4, 8);
  suppressed.suppress = true;
  EXPECT_EQ(ImagePainter::BuildSource(&context, arena, suppressed, source), 0);
  suppressed.overrideFlag = true;
  suppressed.clip = true;
  EXPECT_EQ(ImagePainter::BuildSource(&context, arena, suppressed, source), 1);
  EXPECT_NE(source.clipCoverage, nullptr);
}

// Over a quarter of the budget, an image is painted in strips, which give
// the pixels the whole image gives, whichever way it is turned and scaled;
// a slanted image is held whole up to the budget and refused beyond it.
// Grey images and colour ones, whose channels are held interleaved for
// nearest samples and in planes for interpolation.
TEST_F(ImagePainterTest, ImagesBeyondTheBudgetArePaintedInStrips) {
  const int side = 300;
  std::vector<uint8_t> data(size_t{side} * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) data[size_t(y) * side + x] = static_cast<uint8_t>((x * 7 + y * 13 + x * y) % 251);
  std::vector<uint8_t> colour(data.size() * 3);
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<uint8_t>(data[i / 3] * (i % 3 + 1) + i % 3);
  struct Case {
    const char* name;
    double a, b, c, d;  // the unit square's matrix, in image sides
  } cases[] = {
      {"upright at 1.7", 1.7, 0, 0, -1.7},   // nearest samples
      {"upright at 1.2", 1.2, 0, 0, -1.2},   // interpolated
      {"upright at 0.3", 0.3, 0, 0, -0.3},   // reduced by 2, interpolated
      {"upside down", 1.7, 0, 0, 1.7},
      {"mirrored at 0.6", -0.6, 0, 0, -0.6},
      {"quarter turn", 0, 1.7, 1.7, 0},
      {"quarter turn back at 0.8", 0, -0.8, -1.2, 0},
  };
  for (const int32_t channels : {1, 3}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(testing::Message() << channels << " channels");
      const auto request = [&] {
        ImagePaintRequest r = Gray(data, side, side, 1);
        if (channels == 3) {
          ColourRows(r, colour, side);
          r.pipelineChannels = 3;
        }
        return Placed(r, side, test.a, test.b, test.c, test.d, 600);
      };
      std::vector<std::vector<int>> expected;
      IntRect area;
      {
        runtime::ArenaScope scope(arena);
        ImagePaintSource whole;
        ASSERT_EQ(ImagePainter::BuildSource(&context, arena, request(), whole), 1) << test.name;
        ASSERT_EQ(whole.bands, nullptr) << test.name;
        expected = Pixels(whole);
        area = whole.area;
      }
      runtime::ArenaScope scope(arena);
      // The same strips for every channel count: a quarter turn's nearest
    // samples at a pixel boundary may fall either side as a strip starts.
    context.memory.hardLimit = 60000 * static_cast<uint64_t>(channels);
      ImagePaintSource banded;
      ASSERT_EQ(ImagePainter::BuildSource(&context, arena, request(), banded), 1) << test.name;
      ASSERT_NE(banded.bands, nullptr) << test.name;
      EXPECT_EQ(banded.area, area) << test.name;
      strips = 0;
      const auto got = Pixels(banded);
      context.memory.hardLimit = runtime::kNoLimit;
      EXPECT_GT(strips, 1) << test.name;
      ASSERT_EQ(got.size(), expected.size()) << test.name;
      // A turned image steps its coordinates along each span from where the
      // span starts, which may round its last bit differently.
      int differing = 0;
      for (size_t y = 0; y < got.size(); ++y) {
        for (size_t x = 0; x < got[y].size(); ++x) {
          bool near = true;
          for (int shift = 0; shift < 32; shift += 8) {
            near = near && std::abs(((got[y][x] >> shift) & 255) - ((expected[y][x] >> shift) & 255)) <= 1;
          }
          if (near) continue;
          if (differing++ == 0) {
            ADD_FAILURE() << test.name << ": first at " << x << "," << y << ": " << got[y][x] << " for "
                          << expected[y][x];
          }
        }
      }
      EXPECT_EQ(differing, 0) << test.name;
    }
  }
  // Slanted: held whole while it fits the budget, beyond it refused.
  ImagePaintRequest slanted = Gray(data, side, side, 1);
  slanted.matrix = Matrix{FixedFromInt(side), FixedFromInt(40), FixedFromInt(-40), FixedFromInt(-side), 0,
                          FixedFromInt(side)};
  ImagePaintSource source;
  context.memory.hardLimit = 200000;
  EXPECT_EQ(ImagePainter::BuildSource(&context, arena, slanted, source), 1);
  EXPECT_EQ(source.bands, nullptr);
  context.memory.hardLimit = 80000;
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { ImagePainter::BuildSource(&context, arena, slanted, source); }),
            runtime::kOverflow);
  // A row wider than the strips' share cannot be painted in strips.
  const std::vector<uint8_t> wide(30000, 9);
  ImagePaintRequest line = Gray(wide, 30000, 1, 1);
  line.target = {0, 0, 30000, 1};
  context.memory.hardLimit = 80000;
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { ImagePainter::BuildSource(&context, arena, line, source); }),
            runtime::kOverflow);
  context.memory.hardLimit = runtime::kNoLimit;
}

// A one-component image converted into three channels that are all the
// same byte (grey shown in RGB) is held as that one byte and read as every
// channel; a conversion that gives the channels different bytes is held
// as it was. Either gives the pixels of a colour image of the converted
// samples, nearest or interpolated, turned, slanted, whole or in strips.
TEST_F(ImagePainterTest, GreyShownInColourGivesTheConvertedColourImagesPixels) {
  // Each sample v as (f(v), f(v), f(v)), or with channel c shifted by c.
  class SpreadConverter final : public runtime::PixelConverter {
   public:
    explicit SpreadConverter(bool spread) : spread_(spread) {}
    static uint8_t Map(uint8_t v, int32_t c, bool spread) {
      return static_cast<uint8_t>(v * 7 + (v >> 5) + (spread ? c : 0));
    }
    void ConvertSpan(const runtime::SpanCursor& d, uint32_t, const runtime::SpanCursor& s, int32_t n) override {
      runtime::SpanCursor out = d, in = s;
      for (int32_t i = 0; i < n; ++i, out.Next(), in.Next()) {
        for (int32_t c = 0; c < out.count; ++c) *out.Channel(c) = Map(*in.Channel(0), c, spread_);
      }
    }

   private:
    bool spread_;
  };
  class GreySpace final : public RasterColorSpace {
   public:
    explicit GreySpace(bool spread) : spread_(spread) {}
    int32_t ComponentCount() const override { return 1; }
    bool IsSubtractive() const override { return false; }
    runtime::PixelConverter* MakeConverter(runtime::ArenaAllocator& a, const RasterColorSpace&) override {
      return runtime::NewInArena<SpreadConverter>(a, spread_);
    }

   private:
    bool spread_;
  };
  RgbTarget target;
  const int side = 160;
  std::vector<uint8_t> data(size_t{side} * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) data[size_t(y) * side + x] = static_cast<uint8_t>((x * 7 + y * 13 + x * y) % 251);
  struct Case {
    const char* name;
    double a, b, c, d;  // the unit square's matrix, in image sides
    uint64_t hardLimit;
  } cases[] = {
      {"upright at 1.7", 1.7, 0, 0, -1.7, runtime::kNoLimit},  // nearest samples
      {"upright at 1.2", 1.2, 0, 0, -1.2, runtime::kNoLimit},  // interpolated
      {"mirrored at 0.8", -0.8, 0, 0, -0.8, runtime::kNoLimit},
      {"quarter turn at 1.7", 0, 1.7, 1.7, 0, runtime::kNoLimit},
      {"quarter turn back at 0.8", 0, -0.8, -1.2, 0, runtime::kNoLimit},
      {"slanted", 1.1, 0.2, -0.3, -1.1, runtime::kNoLimit},
      {"upright at 1.7 in strips", 1.7, 0, 0, -1.7, 180000},
      {"upright at 1.2 in strips", 1.2, 0, 0, -1.2, 160000},
      {"quarter turn in strips", 0, 1.7, 1.7, 0, 180000},
  };
  for (const bool spread : {false, true}) {
    GreySpace grey(spread);
    std::vector<uint8_t> colour(data.size() * 3);
    for (size_t i = 0; i < colour.size(); ++i) {
      colour[i] = SpreadConverter::Map(data[i / 3], static_cast<int32_t>(i % 3), spread);
    }
    for (const Case& test : cases) {
      SCOPED_TRACE(testing::Message() << test.name << (spread ? ", channels apart" : ", channels alike"));
      const auto request = [&](bool converted) {
        ImagePaintRequest r = Gray(data, side, side, 1);
        r.pipelineChannels = 3;
        if (converted) {
          r.image.colorSpace = &grey;
          r.conversionTarget = &target;
        } else {
          ColourRows(r, colour, side);
        }
        return Placed(r, side, test.a, test.b, test.c, test.d, 400);
      };
      runtime::ArenaScope scope(arena);
      context.memory.hardLimit = test.hardLimit;
      ImagePaintSource expected, got;
      ASSERT_EQ(ImagePainter::BuildSource(&context, arena, request(false), expected), 1);
      ASSERT_EQ(ImagePainter::BuildSource(&context, arena, request(true), got), 1);
      context.memory.hardLimit = runtime::kNoLimit;
      if (test.hardLimit != runtime::kNoLimit) {
        EXPECT_NE(expected.bands, nullptr);
      }
      ASSERT_EQ(got.area, expected.area);
      const auto want = Pixels(expected);
      const auto have = Pixels(got);
      int differing = 0;
      for (size_t y = 0; y < want.size(); ++y) {
        for (size_t x = 0; x < want[y].size(); ++x) {
          if (have[y][x] == want[y][x]) continue;
          if (differing++ == 0) ADD_FAILURE() << "first at " << x << "," << y << ": " << have[y][x] << " for " << want[y][x];
        }
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

// An image whose decoded rows are kept is sampled from them a strip at a
// time: a whole copy beside the kept rows held it twice, and a page
// enlarging a photograph then took the memory its fonts and glyphs were
// kept in. The strips give the pixels of the whole image; an image whose
// rows take less than a strip is held whole as before.
TEST_F(ImagePainterTest, KeptRowsAreSampledInStripsWithoutAWholeCopy) {
  struct Case {
    const char* name;
    int32_t width, height;
    double scale;
    bool inStrips;
  } cases[] = {
      {"enlarged", 1000, 750, 1.7, true},      // nearest samples
      {"interpolated", 1000, 750, 1.2, true},  // a wider margin
      {"reduced by 2", 1200, 900, 0.4, true},
      {"smaller than a strip", 400, 300, 1.7, false},
  };
  // Every block counted, as on the device.
  context.memory.SetBudget(runtime::kHostMemoryBudget);
  for (const Case& c : cases) {
    std::vector<uint8_t> data(size_t(c.width) * size_t(c.height));
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        data[size_t(y) * c.width + x] = static_cast<uint8_t>((x * 7 + y * 13 + x * y) % 251);
    const auto request = [&] {
      ImagePaintRequest r = Gray(data, c.width, c.height, c.scale);
      r.target = {0, 0, 2048, 2048};
      return r;
    };
    std::vector<std::vector<int>> expected;
    {
      runtime::ArenaScope scope(arena);
      ImagePaintSource whole;
      ASSERT_EQ(ImagePainter::BuildSource(&context, arena, request(), whole), 1) << c.name;
      ASSERT_EQ(whole.bands, nullptr) << c.name;
      expected = Pixels(whole);
    }
    ReducedImageCache kept(&context);
    runtime::ArenaScope scope(arena);
    const uint64_t before = context.memory.bytesInUse;
    context.memory.peakBytes = before;
    ImagePaintRequest keptRequest = request();
    keptRequest.kept = &kept;
    keptRequest.keptKey.objectNumber = 5;
    ImagePaintSource source;
    ASSERT_EQ(ImagePainter::BuildSource(&context, arena, keptRequest, source), 1) << c.name;
    ASSERT_TRUE(source.kept) << c.name;
    EXPECT_EQ(source.bands != nullptr, c.inStrips) << c.name;
    EXPECT_EQ(Pixels(source), expected) << c.name;
    // Beyond the kept rows (and the coarser reduction filled with them),
    // less than a copy of the image.
    if (c.inStrips) {
      const uint64_t beside = context.memory.peakBytes - before;
      EXPECT_LT(beside, context.cacheManager.cachedBytes + data.size() / 2) << c.name;
    }
  }
}

// An image drawn into the device's space keeps its rows as drawn:
// converted and reduced, so that the same draw again reads and converts
// nothing and shows the same pixels. Colour indices (a map's tiles) are
// converted before they are reduced, and their reduced rows could not be
// kept as samples at all; a colour-managed photograph's rows were kept
// reduced and converted again at every draw. Drawn into another space (a
// group's), each draw converts.
TEST_F(ImagePainterTest, AnImageDrawnIntoTheDeviceIsKeptAsDrawn) {
  // Sample v of channel c as v x (3 + c); counts the converters made.
  class ScaleConverter final : public runtime::PixelConverter {
   public:
    void ConvertSpan(const runtime::SpanCursor& d, uint32_t, const runtime::SpanCursor& s, int32_t n) override {
      runtime::SpanCursor out = d, in = s;
      for (int32_t i = 0; i < n; ++i, out.Next(), in.Next()) {
        for (int32_t c = 0; c < out.count; ++c) {
          *out.Channel(c) = static_cast<uint8_t>(*in.Channel(std::min(c, in.count - 1)) * (3 + c));
        }
      }
    }
  };
  class ScaleSpace final : public RasterColorSpace {
   public:
    ScaleSpace(int32_t components, bool indices) : components_(components), indices_(indices) {}
    int32_t ComponentCount() const override { return components_; }
    bool IsSubtractive() const override { return false; }
    bool SamplesAreIndices() const override { return indices_; }
    runtime::PixelConverter* MakeConverter(runtime::ArenaAllocator& a, const RasterColorSpace&) override {
      ++made;
      return runtime::NewInArena<ScaleConverter>(a);
    }
    int made = 0;

   private:
    int32_t components_;
    bool indices_;
  };
  RgbTarget device, group;
  struct Case {
    const char* name;
    int32_t components;
    bool indices;
  } cases[] = {{"colour indices", 1, true}, {"colour-managed samples", 3, false}};
  const int side = 256;
  for (const Case& c : cases) {
    std::vector<uint8_t> data(size_t{side} * side * static_cast<size_t>(c.components));
    for (size_t k = 0; k < data.size(); ++k) {
      const size_t pixel = k / static_cast<size_t>(c.components), x = pixel % side, y = pixel / side;
      data[k] = static_cast<uint8_t>((x / 16 + y / 16 * 3 + k % 3) % 80);
    }
    std::vector<std::vector<int>> shown[2];
    for (RgbTarget* target : {&device, &group}) {
      SCOPED_TRACE(testing::Message() << c.name << (target == &device ? ", into the device's space"
                                                                      : ", into a group's space"));
      ScaleSpace space(c.components, c.indices);
      ReducedImageCache kept(&context);
      kept.SetDeviceSpace(&device);
      int reads = 0, madeBefore = 0;
      std::vector<std::vector<int>> first;
      for (int draw = 0; draw < 2; ++draw) {
        runtime::ArenaScope scope(arena);
        madeBefore = space.made;
        // A quarter of the image's size: reduced by four.
        ImagePaintRequest r = Gray(data, side, side, 0.25);
        r.rows = nullptr;
        r.image.components = c.components;
        r.image.colorSpace = &space;
        r.conversionTarget = target;
        r.pipelineChannels = 3;
        r.kept = &kept;
        r.keptKey.objectNumber = 7;
        struct Opener final : ImageRowsOpener {
          Opener(runtime::ArenaAllocator& a, const std::vector<uint8_t>& d, int32_t s, int32_t n, int& count)
              : arena(a), data(d), side(s), components(n), reads(count) {}
          OpenedRows OpenRows(int32_t) override {
            ++reads;
            return {runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), side, side, 8, components),
                    0};
          }
          runtime::ArenaAllocator& arena;
          const std::vector<uint8_t>& data;
          int32_t side, components;
          int& reads;
        } opener(arena, data, side, c.components, reads);
        r.opener = &opener;
        ImagePaintSource source;
        ASSERT_EQ(ImagePainter::BuildSource(&context, arena, r, source), 1);
        if (draw == 0) {
          first = Pixels(source);
        } else {
          EXPECT_EQ(Pixels(source), first);
        }
      }
      // Read once either way: samples are kept for the group too. The
      // draw again converts only into the group's space.
      EXPECT_EQ(reads, 1);
      EXPECT_EQ(space.made - madeBefore, target == &device ? 0 : 1);
      shown[target == &device ? 0 : 1] = first;
    }
    EXPECT_EQ(shown[0], shown[1]) << c.name;
  }
}

// A slanted image is sampled from a whole copy of the rows it needs, held
// beside its kept rows. A band with room for the decode but not for that
// copy too ran short only once all its work was done, and was painted
// again; it is made shorter before the decode instead. Upright and
// quarter-turned images go in strips and need no such room, and a draw
// whose rows are kept already decodes nothing.
TEST_F(ImagePainterTest, BandsAreShortenedBeforeADecodeWithNoRoomForASlantedCopy) {
  const int32_t side = 1200, at = 1800;
  std::vector<uint8_t> data(size_t{side} * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) data[size_t(y) * side + x] = static_cast<uint8_t>((x * 7 + y * 13 + x * y) % 251);
  context.memory.SetBudget(runtime::kHostMemoryBudget);
  // Room for the decode and half the copy beside the band: whole, the
  // image's one-byte rows and their copy are the same size.
  const uint64_t rows = data.size();
  const uint64_t limit = context.memory.softLimit / 10 * ImagePainter::kDecodeAndBandTenths;
  // A band that can be halved and stay above a megabyte.
  ASSERT_GT(limit, rows + rows / 2 + (uint64_t{2} << 20));
  const auto band = static_cast<int64_t>(limit - rows - rows / 2);
  const double turn = 0.5235987755982988;  // 30 degrees
  struct Case {
    const char* name;
    double a, b, c, d;
    bool keptBefore;
    bool shortened;
  } cases[] = {
      {"upright", 1, 0, 0, -1, false, false},
      {"quarter-turned", 0, 1, 1, 0, false, false},
      {"slanted", std::cos(turn), std::sin(turn), -std::sin(turn), -std::cos(turn), false, true},
      {"slanted, rows kept", std::cos(turn), std::sin(turn), -std::sin(turn), -std::cos(turn), true, false},
  };
  for (const Case& c : cases) {
    ReducedImageCache kept(&context);
    const auto draw = [&](int64_t shrinkable) {
      runtime::ArenaScope scope(arena);
      ImagePaintRequest r = Placed(Gray(data, side, side, 1.0), side, c.a, c.b, c.c, c.d, at);
      r.kept = &kept;
      r.keptKey.objectNumber = 5;
      r.shrinkableBandBytes = shrinkable;
      return testsupport::RuntimeCodeOf(&context, [&] {
        ImagePaintSource source;
        EXPECT_EQ(ImagePainter::BuildSource(&context, arena, r, source), 1) << c.name;
      });
    };
    if (c.keptBefore) {
      ASSERT_EQ(draw(0), -1) << c.name;
    }
    EXPECT_EQ(draw(band), c.shortened ? long{runtime::kOutOfMemory} : -1) << c.name;
    // A shorter band leaves room: the same draw in it decodes and keeps.
    EXPECT_EQ(draw(band / 2), -1) << c.name;
  }
}

// A large upright image held a strip of rows at a time takes strips that
// fit below the soft limit: a strip taken past it purged at least a fifth
// of the budget, and the fonts and glyphs kept for the pages after it went
// with the purge. Cached items survive the draw where a strip of the least
// size fits, and the pixels are those of the image held whole, however
// little room is left.
TEST_F(ImagePainterTest, StripsFitBelowThePurgeThreshold) {
  const int32_t width = 3000, height = 1000;
  std::vector<uint8_t> data(size_t{width} * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) data[size_t(y) * width + x] = static_cast<uint8_t>((x * 7 + y * 13 + x * y) % 251);
  const auto request = [&](double scale) {
    ImagePaintRequest r = Gray(data, width, height, scale);
    r.target = {0, 0, 4096, 2048};
    return r;
  };
  struct Case {
    const char* name;
    double scale;
    uint64_t room;  // bytes left below the soft limit before the draw
    bool cacheKept;
  } cases[] = {
      {"nearest, room for most of the budget's share", 1.0, 2000000, true},
      {"interpolated, room for most of the share", 1.2, 2000000, true},
      // The least strip is taken all the same; it passes the soft limit by
      // more than the cache could give back, so nothing is purged for it.
      {"nearest, room for less than one strip", 1.0, 100000, true},
  };
  // The pixels of the image drawn now, held whole or in strips.
  const auto paint = [&](const Case& c, bool inStrips) {
    runtime::ArenaScope scope(arena);
    ImagePaintSource source;
    EXPECT_EQ(ImagePainter::BuildSource(&context, arena, request(c.scale), source), 1) << c.name;
    EXPECT_EQ(source.bands != nullptr, inStrips) << c.name;
    return Pixels(source);
  };
  const runtime::MemoryContext& memory = context.memory;
  const uint64_t soft = memory.softLimit, hard = memory.hardLimit, counted = memory.largestCountedBlock,
                 purge = memory.minimumPurge;
  for (const Case& c : cases) {
    const std::vector<std::vector<int>> expected = paint(c, false);
    // Every block counted, as on the device, and the memory in use brought
    // to `room` below the soft limit, with one item cached.
    context.memory.SetBudget(runtime::kHostMemoryBudget);
    ReducedImageCache cache(&context);
    const ReducedImageKey key{0, 7, 0, 0, ReducedImageKey::kImage};
    cache.Offer(key,
                ReducedImageCache::Ref::Adopt(
                    &context, runtime::NewObject<ReducedImage>(&context, &context, IntRect{0, 0, 100, 100}, 100)),
                1);
    const uint64_t used = context.memory.bytesInUse + context.memory.softLimit / 100;
    ASSERT_LT(used + c.room, context.memory.softLimit) << c.name;
    void* ballast = context.memory.Allocate(context.memory.softLimit - used - c.room);
    ASSERT_NE(ballast, nullptr) << c.name;
    const std::vector<std::vector<int>> got = paint(c, true);
    EXPECT_EQ(cache.Holds(key), c.cacheKept) << c.name;
    EXPECT_EQ(got, expected) << c.name;
    context.memory.Free(ballast);
    context.memory.softLimit = soft;
    context.memory.hardLimit = hard;
    context.memory.largestCountedBlock = counted;
    context.memory.minimumPurge = purge;
  }
}

// pdftoppm's rendering of a gray image drawn `scale` points per pixel at
// 72 dpi, as rows of bytes (empty when it cannot run).
std::vector<uint8_t> PdftoppmGray(const std::vector<uint8_t>& data, int side, double scale) {
  const int page = static_cast<int>(side * scale);
  char pattern[] = "/tmp/folvane-painter-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return {};
  const std::string folder = pattern;
  std::ofstream(folder + "/in.pdf", std::ios::binary)
      << testsupport::OneImagePagePdf(page, side, side, "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                      std::string(data.begin(), data.end()), scale);
  pdftest::RunCommand("pdftoppm -gray -r 72 -singlefile '" + folder + "/in.pdf' '" + folder + "/out' 2>/dev/null");
  std::ifstream in(folder + "/out.pgm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<uint8_t> pixels(static_cast<size_t>(page) * page);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  std::filesystem::remove_all(folder);
  if (!in || magic != "P5" || w != page || h != page) return {};
  return pixels;
}

TEST_F(ImagePainterTest, EnlargedAndReducedImagesMatchPdftoppm) {
  if (pdftest::kSanitizerBuild) GTEST_SKIP() << "reference comparison: normal build only";
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftoppm is missing";
    GTEST_SKIP() << "no pdftoppm";
  }
  struct Case {
    const char* name;
    int side;
    double scale;
    int tolerance;
    uint64_t budget = runtime::kNoLimit;  // small: painted in strips
  } cases[] = {
      {"200%", 32, 2.0, 6},
      {"50%", 64, 0.5, 8},
      {"200% in strips", 200, 2.0, 6, 100000},
      {"50% in strips", 400, 0.5, 8, 100000},
  };
  for (const Case& test : cases) {
    // A smooth picture: the two renderers filter differently (pdftoppm
    // smooths enlargements too, where ours takes nearest samples): on these
    // gradients of 3 to 6 levels a pixel they differ by about one step,
    // while a misplaced or flipped image differs by up to 250.
    std::vector<uint8_t> data(static_cast<size_t>(test.side) * test.side);
    for (int y = 0; y < test.side; ++y)
      for (int x = 0; x < test.side; ++x)
        data[size_t(y) * test.side + x] = static_cast<uint8_t>((x * 200 / test.side) + (y * 50 / test.side));
    const std::vector<uint8_t> reference = PdftoppmGray(data, test.side, test.scale);
    ASSERT_FALSE(reference.empty()) << test.name;
    runtime::ArenaScope scope(arena);
    context.memory.hardLimit = test.budget;
    ImagePaintSource source;
    ASSERT_EQ(ImagePainter::BuildSource(&context, arena, Gray(data, test.side, test.side, test.scale), source), 1);
    EXPECT_EQ(source.bands != nullptr, test.budget != runtime::kNoLimit) << test.name;
    const auto rows = Pixels(source);
    context.memory.hardLimit = runtime::kNoLimit;
    const int page = static_cast<int>(test.side * test.scale);
    ASSERT_EQ(static_cast<int>(rows.size()), page) << test.name;
    int worst = 0;
    for (int y = 0; y < page; ++y)
      for (int x = 0; x < page; ++x) worst = std::max(worst, std::abs(rows[y][x] - reference[size_t(y) * page + x]));
    EXPECT_LE(worst, test.tolerance) << test.name;
  }
}

}  // namespace
}  // namespace raster
