// The colour spaces as the raster device uses them: a device over the
// display profile, sources of other spaces converted on their way into it,
// and a CMYK group that reads the page below it converted. Expected
// colours come from lcms2 with the same profiles and intent.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "color/ColorContext.h"
#include "color/ColorSpace.h"
#include "color/ColorSpaceRecord.h"
#include "color/EmbeddedProfiles.h"
#include "color/IccProfile.h"
#include "color/DocumentArrayOperands.h"
#include "raster/ColorConversion.h"
#include "raster/ConstantSources.h"
#include "raster/PipelineDriver.h"
#include "raster/PlaneSource.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaScope.h"
#include "tests/color/ColorTestDocument.h"
#include "tests/color/ShadingHarness.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/SmallPdfFile.h"

namespace color {
namespace {

using raster::PixelPlane;
using raster::PixelRegion;
using raster::PlaneSource;
using raster::RasterDevice;

// lcms2 transforms between the built-in profiles, relative colorimetric
// with black point compensation, as the converters are made.
class LcmsReference {
 public:
  // `flags` adds to black point compensation and no cache.
  LcmsReference(cmsUInt32Number fromFormat, cmsHPROFILE from, cmsUInt32Number toFormat, cmsHPROFILE to,
                cmsUInt32Number flags = 0)
      : transform_(cmsCreateTransform(from, fromFormat, to, toFormat, INTENT_RELATIVE_COLORIMETRIC,
                                      cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE | flags)) {
    cmsCloseProfile(from);
    cmsCloseProfile(to);
  }
  ~LcmsReference() {
    if (transform_ != nullptr) cmsDeleteTransform(transform_);
  }
  LcmsReference(const LcmsReference&) = delete;
  LcmsReference& operator=(const LcmsReference&) = delete;

  std::vector<int> Convert(const std::vector<uint8_t>& in, size_t outputs) const {
    uint8_t out[4] = {};
    cmsDoTransform(transform_, in.data(), out, 1);
    return {out, out + outputs};
  }
  // For a transform made with 16-bit input components.
  std::vector<int> ConvertWords(const std::vector<uint16_t>& in, size_t outputs) const {
    uint8_t out[4] = {};
    cmsDoTransform(transform_, in.data(), out, 1);
    return {out, out + outputs};
  }
  bool Valid() const { return transform_ != nullptr; }

 private:
  cmsHTRANSFORM transform_;
};

cmsHPROFILE LcmsDisplay() { return cmsOpenProfileFromMem(GetEmbeddedRgbProfile(), GetEmbeddedRgbProfileSize()); }
cmsHPROFILE LcmsPrinter() { return cmsOpenProfileFromMem(GetEmbeddedCmykProfile(), GetEmbeddedCmykProfileSize()); }
// The device gray space: D50 white, gamma 2.2.
cmsHPROFILE LcmsDeviceGray() {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsFreeToneCurve(gamma);
  return profile;
}

// A raster colour space that is none of this subsystem's.
class ForeignSpace final : public raster::RasterColorSpace {
 public:
  int32_t ComponentCount() const override { return 3; }
  bool IsSubtractive() const override { return false; }
  runtime::PixelConverter* MakeConverter(runtime::ArenaAllocator&, const raster::RasterColorSpace&) override {
    return nullptr;
  }
};

// Conversions through the built-in printer profile: the two engines'
// arithmetic, and a round trip into the printer and back, part by up to
// 2 levels.
constexpr int kPrinterTolerance = 2;

void ExpectColourNear(const std::vector<int>& ours, const std::vector<int>& expected, int tolerance) {
  ASSERT_EQ(ours.size(), expected.size());
  for (size_t c = 0; c < ours.size(); ++c)
    EXPECT_LE(std::abs(ours[c] - expected[c]), tolerance) << "channel " << c << ": ours " << ours[c] << ", expected "
                                                          << expected[c];
}

class RasterColorSpaceTest : public ::testing::Test {
 protected:
  RasterColorSpaceTest() {
    context_.memory.SetBudget(runtime::kNoLimit);
    display_ = IccProfile::BuiltinRgb(&context_, displayHolder_);
  }

  // The colour of device pixel (x, y), one int per component.
  static std::vector<int> Colour(const RasterDevice& device, int32_t x, int32_t y) {
    PixelPlane plane = *device.Target().colour;
    plane.SetRow(y);
    std::vector<int> colour;
    for (int32_t c = 0; c < device.Space()->ComponentCount(); ++c)
      colour.push_back(*raster::CursorAt(&plane, x).Channel(c));
    return colour;
  }

  // Paints an opaque constant of `bytes` in `space` over the whole device.
  void PaintConstant(RasterDevice& device, ColorSpace& space, const std::vector<uint8_t>& bytes) {
    const PixelRegion* region = PixelRegion::FromRect(arena_, device.Bounds());
    PipelineNode* source = PlaneSource::Create(
        arena_, {PixelPlane::Opaque(), PixelPlane::Opaque(), raster::SolidColorSource::MakePlane(arena_, bytes)});
    source = raster::InsertColorConversion(&context_, arena_, source, device.Bounds(), &space, device.Space());
    PipelineNode* coverage = PlaneSource::Create(arena_, {PixelPlane::Opaque(), PixelPlane::Opaque(), nullptr});
    device.PaintSource(*region, nullptr, nullptr, coverage, source, nullptr);
  }

  // A colour space value parsed with a document of `objects` (object 1 the
  // value; the others what it refers to).
  streams::Ref<ColorSpace> Parse(const std::vector<std::string>& objects) {
    colors_.reset();
    document_ = std::make_unique<colortest::ObjectsDocument>(&context_, objects);
    colors_ = std::make_unique<ColorContext>(&context_, document_->Get());
    const runtime::ObjectHandle none;
    return ColorSpace::FromObject(*colors_, document_->Object(1), none);
  }

  using PipelineNode = raster::PipelineNode;

  runtime::LibraryContext context_;
  runtime::ArenaAllocator arena_{&context_, 16384, 4096};
  IccProfileRef displayHolder_;
  IccProfileRef display_;
  std::unique_ptr<colortest::ObjectsDocument> document_;
  std::unique_ptr<ColorContext> colors_;
};

TEST_F(RasterColorSpaceTest, SourcesOfOtherSpacesPaintConvertedIntoTheDisplayDevice) {
  LcmsReference fromPrinter(TYPE_CMYK_8, LcmsPrinter(), TYPE_RGB_8, LcmsDisplay());
  LcmsReference fromGray(TYPE_GRAY_8, LcmsDeviceGray(), TYPE_RGB_8, LcmsDisplay());
  ASSERT_TRUE(fromPrinter.Valid() && fromGray.Valid());
  struct Case {
    const char* name;
    std::vector<std::string> objects;
    std::vector<uint8_t> bytes;
    std::vector<int> expected;  // empty: lcms2's answer
    int tolerance;
  } cases[] = {
      {"gray", {"/DeviceGray"}, {128}, {}, 2},
      {"cmyk paper", {"/DeviceCMYK"}, {0, 0, 0, 0}, {}, kPrinterTolerance},
      {"cmyk ink", {"/DeviceCMYK"}, {40, 200, 10, 30}, {}, kPrinterTolerance},
      {"all separation", {"[/Separation /All /DeviceCMYK 2 0 R]", "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
       {64}, {191, 191, 191}, 0},
      {"indexed", {"[/Indexed /DeviceRGB 1 <000000FFFFFF>]"}, {1}, {255, 255, 255}, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    runtime::ArenaScope scope(arena_);
    streams::Ref<ColorSpace> space = Parse(test.objects);
    ASSERT_TRUE(space);
    RasterDevice* device = RasterDevice::CreateForTarget(&context_, arena_, {0, 0, 5, 2}, display_.Get());
    PaintConstant(*device, *space, test.bytes);
    std::vector<int> expected = test.expected;
    if (expected.empty()) expected = (space->ComponentCount() == 4 ? fromPrinter : fromGray).Convert(test.bytes, 3);
    for (int32_t x : {0, 4}) ExpectColourNear(Colour(*device, x, 1), expected, test.tolerance);
    if (space->ComponentCount() == 1 && !test.expected.size()) {
      const std::vector<int> rgb = Colour(*device, 2, 0);
      EXPECT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]) << rgb[0] << " " << rgb[1] << " " << rgb[2];
    }
  }
}

// Colours under a partial alpha are premultiplied (a group composited back
// into the page): the conversion works on the plain colour and scales the
// result again, so a half-covered paper stays white and an ink keeps its hue.
TEST_F(RasterColorSpaceTest, PartlyTransparentColoursConvertUnscaled) {
  LcmsReference fromPrinter(TYPE_CMYK_8, LcmsPrinter(), TYPE_RGB_8, LcmsDisplay());
  ASSERT_TRUE(fromPrinter.Valid());
  streams::Ref<ColorSpace> cmyk = Parse({"/DeviceCMYK"});
  const std::vector<uint8_t> inks[] = {{0, 0, 0, 0}, {40, 200, 10, 30}, {255, 255, 0, 0}};
  for (const std::vector<uint8_t>& ink : inks) {
    for (const uint8_t alpha : {uint8_t{255}, uint8_t{128}, uint8_t{51}}) {
      SCOPED_TRACE(::testing::Message() << int(ink[0]) << " " << int(ink[1]) << " alpha " << int(alpha));
      runtime::ArenaScope scope(arena_);
      std::vector<uint8_t> scaled;
      for (const uint8_t b : ink) scaled.push_back(static_cast<uint8_t>((b * alpha + 127) / 255));
      PipelineNode* source = PlaneSource::Create(
          arena_, {PixelPlane::Opaque(), raster::SolidColorSource::MakePlane(arena_, {&alpha, 1}),
                   raster::SolidColorSource::MakePlane(arena_, scaled)});
      PipelineNode* converted =
          raster::InsertColorConversion(&context_, arena_, source, {0, 0, 4, 1}, cmyk.Get(), display_.Get());
      ASSERT_EQ(converted->RunSpan(0, 4), 4);
      const runtime::SpanCursor out = raster::CursorAt(converted->variants[converted->currentVariant].colour, 2);
      std::vector<int> expected = fromPrinter.Convert(ink, 3);
      for (int& v : expected) v = (v * alpha + 127) / 255;
      // The plain colour is recovered from bytes scaled by the alpha: at
      // alpha 0.2 a byte stands for five levels.
      const int tolerance = kPrinterTolerance + (alpha < 128 ? 3 : 1);
      ExpectColourNear({*out.Channel(0), *out.Channel(1), *out.Channel(2)}, expected, tolerance);
    }
  }
}

// A non-isolated CMYK group starts from the page below converted into
// CMYK, and reads back into the page's space converted again.
TEST_F(RasterColorSpaceTest, CmykGroupReadsThePageBelowConverted) {
  LcmsReference toPrinter(TYPE_RGB_8, LcmsDisplay(), TYPE_CMYK_8, LcmsPrinter());
  LcmsReference fromPrinter(TYPE_CMYK_8, LcmsPrinter(), TYPE_RGB_8, LcmsDisplay());
  ASSERT_TRUE(toPrinter.Valid() && fromPrinter.Valid());
  streams::Ref<ColorSpace> cmyk = Parse({"/DeviceCMYK"});
  RasterDevice* page = RasterDevice::CreateForTarget(&context_, arena_, {0, 0, 8, 2}, display_.Get());
  RasterDevice::FillRegion(*page, {0, 0, 4, 2}, nullptr, 0x3333, 0x8000, 0xCCCC);
  const std::vector<int> pageColour = Colour(*page, 1, 1);
  RasterDevice* group = RasterDevice::CreateGroup(&context_, arena_, {0, 0, 8, 2}, cmyk.Get(),
                                                  raster::PixelLayout::ForPlanes(4, 2, 3, true), page, false);
  const std::vector<uint8_t> pageBytes(pageColour.begin(), pageColour.end());
  const std::vector<int> inked = toPrinter.Convert(pageBytes, 4);
  ExpectColourNear(Colour(*group, 1, 1), inked, kPrinterTolerance);
  // Paper converts to (almost) no ink.
  ExpectColourNear(Colour(*group, 6, 0), toPrinter.Convert({255, 255, 255}, 4), kPrinterTolerance);

  const PixelRegion* region = PixelRegion::FromRect(arena_, {0, 0, 8, 2});
  auto* buffer = runtime::NewInArena<runtime::PixelBuffer>(arena_, &context_, &arena_, runtime::IntRect{0, 0, 8, 2},
                                                           raster::PixelLayout::ForPlanes(3, 0, 3, true), true);
  const raster::PixelTriple target = raster::PixelTriple::OfBuffer(arena_, *buffer);
  raster::PipelineDriver::PaintRegion(arena_, *region, target, nullptr, group->MakePipeline(*region, display_.Get()));
  std::vector<int> back;
  for (int32_t c = 0; c < 3; ++c) back.push_back(*raster::CursorAt(target.colour, 1, 1).Channel(c));
  const std::vector<int> groupColour = Colour(*group, 1, 1);
  ExpectColourNear(back, fromPrinter.Convert(std::vector<uint8_t>(groupColour.begin(), groupColour.end()), 3),
             kPrinterTolerance);
}

TEST_F(RasterColorSpaceTest, TargetsOfAnotherKindAreRefused) {
  ForeignSpace foreign;
  EXPECT_EQ(ColorSpace::FromRaster(foreign), nullptr);
  EXPECT_EQ(ColorSpace::FromRaster(*display_), display_.Get());
  EXPECT_EQ(testsupport::RaisedCode([&] { display_->MakeConverter(arena_, foreign); }), std::optional<uint32_t>(runtime::kUnsupported));
}

// Shadings that convert a colour at each pixel (function-based and mesh
// shadings) in DeviceCMYK: each painted pixel against lcms2 converting the
// exact CMYK of points of the pixel, from 16-bit components. A steep
// gradient moves several levels per pixel (where the gamut's edge cuts a
// channel off), so a pixel is held to the span of the colours of its
// centre and of the points half a pixel from it, not to the centre's
// alone. The regions are large enough for the converter to tabulate its
// chain, or too small for that, so that both ways meet the reference.
constexpr int kShadingWorst = 10;

TEST(CmykShadingTest, EveryPixelIsTheExactColourConverted) {
  // Unoptimised: lcms2 would otherwise interpolate its own grid of the
  // chain, rounding off the colours that the gamut's edge cuts off.
  LcmsReference fromPrinter(TYPE_CMYK_16, LcmsPrinter(), TYPE_RGB_8, LcmsDisplay(), cmsFLAGS_NOOPTIMIZE);
  ASSERT_TRUE(fromPrinter.Valid());
  // Corner inks (0..255) of the unit square: (0, 0), (1, 0), (0, 1), (1, 1).
  constexpr uint8_t kCorners[4][4] = {{0, 0, 0, 0}, {255, 26, 51, 13}, {26, 230, 204, 0}, {13, 64, 255, 191}};
  std::string samples;
  for (const auto& corner : kCorners) samples.append(reinterpret_cast<const char*>(corner), 4);
  const std::string sampled = testsupport::StreamBody(
      "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8", samples);
  // lcms2's colour of the unit square's point (u, v), its ink bilinear
  // between the corners.
  auto exactColour = [&](double u, double v) {
    std::vector<uint16_t> ink;
    for (int c = 0; c < 4; ++c) {
      const double value = (1 - u) * (1 - v) * kCorners[0][c] + u * (1 - v) * kCorners[1][c] +
                           (1 - u) * v * kCorners[2][c] + u * v * kCorners[3][c];
      ink.push_back(static_cast<uint16_t>(std::lround(value / 255 * 65535)));
    }
    return fromPrinter.ConvertWords(ink, 3);
  };
  // Two triangles over the whole region, the left corners ink 0 and the
  // right ones ink 1 of kCorners: the colour runs along x only, as the
  // function's does along v = 0.
  auto mesh = [&](int width, int height) {
    std::string bits;
    auto vertex = [&](int x, int y, const uint8_t* ink) {
      bits.push_back(0);
      for (const int value : {x * 65535 / width, y * 65535 / height}) {
        bits.push_back(static_cast<char>(value >> 8));
        bits.push_back(static_cast<char>(value & 0xFF));
      }
      bits.append(reinterpret_cast<const char*>(ink), 4);
    };
    vertex(0, 0, kCorners[0]), vertex(width, 0, kCorners[1]), vertex(0, height, kCorners[0]);
    vertex(width, 0, kCorners[1]), vertex(width, height, kCorners[1]), vertex(0, height, kCorners[0]);
    return testsupport::StreamBody("/ShadingType 4 /ColorSpace /DeviceCMYK /BitsPerFlag 8 /BitsPerCoordinate 16 "
                                   "/BitsPerComponent 8 /Decode [0 " +
                                       std::to_string(width) + " 0 " + std::to_string(height) +
                                       " 0 1 0 1 0 1 0 1]",
                                   bits);
  };
  struct Case {
    const char* name;
    int width, height;
    bool function;  // a function-based shading, else the mesh
  } cases[] = {
      {"function, a few pixels", 60, 40, true},
      {"function, a tabulated region", 256, 256, true},
      {"mesh, a few pixels", 60, 40, false},
      {"mesh, a tabulated region", 256, 256, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string size = std::to_string(test.width) + " 0 0 " + std::to_string(test.height);
    shadingtest::ShadingHarness harness(
        test.function ? std::vector<std::string>{"<< /ShadingType 1 /ColorSpace /DeviceCMYK /Matrix [" + size +
                                                     " 0 0] /Function 3 0 R >>",
                                                 sampled}
                      : std::vector<std::string>{mesh(test.width, test.height)});
    ASSERT_TRUE(harness.Paint({0, 0, test.width, test.height}));
    // The exact colours every half pixel: (2 width + 1) x (2 height + 1)
    // points, a single row for the mesh.
    const int columns = 2 * test.width + 1, rows = test.function ? 2 * test.height + 1 : 1;
    std::vector<std::vector<int>> lattice;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) lattice.push_back(exactColour(i / (2.0 * test.width), j / (2.0 * test.height)));
    int worst = 0, painted = 0;
    double total = 0;
    for (int y = 0; y < test.height; ++y) {
      for (int x = 0; x < test.width; ++x) {
        const shadingtest::Rgba pixel = harness.Pixel(x, y);
        if (pixel[3] != 255) continue;
        ++painted;
        for (int c = 0; c < 3; ++c) {
          int low = 255, high = 0;
          for (int j = test.function ? 2 * y : 0; j <= (test.function ? 2 * y + 2 : 0); ++j)
            for (int i = 2 * x; i <= 2 * x + 2; ++i) {
              low = std::min(low, lattice[j * columns + i][c]);
              high = std::max(high, lattice[j * columns + i][c]);
            }
          const int difference = std::max({0, low - pixel[c], pixel[c] - high});
          worst = std::max(worst, difference);
          total += difference;
        }
      }
    }
    // The mesh leaves pixels on its outer edges unpainted.
    EXPECT_GE(painted, test.width * test.height * 9 / 10);
    // The darkest saturated colours, where the gamut's edge cuts a channel
    // off, part from lcms2 by up to 9 levels; elsewhere the pixels keep
    // within a level or two, which the mean holds them to.
    EXPECT_LE(worst, kShadingWorst);
    EXPECT_LE(total / (3.0 * painted), 0.5) << "mean difference";
    std::printf("%s: worst %d, mean %.3f\n", test.name, worst, total / (3.0 * painted));
  }
}

}  // namespace
}  // namespace color
