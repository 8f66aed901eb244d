// Shading dictionaries and the sampling rasterisers (function-based, axial,
// radial): what each entry does to the pixels, and the malformed entries
// that must fail with code 2 instead of painting garbage.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "color/SampledGeometry.h"
#include "color/RadialShading.h"
#include "color/ShadingColour.h"
#include "tests/color/ShadingHarness.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/SmallPdfFile.h"

namespace color {
namespace {

using shadingtest::NearColour;
using shadingtest::ShadingHarness;

const std::string kRedToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

std::string Axial(const std::string& extra) {
  return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [8 4 56 4] /Function 3 0 R " + extra + " >>";
}

TEST(AxialShadingTest, RedToBlueAlongTheAxis) {
  ShadingHarness harness({Axial(""), kRedToBlue});
  ASSERT_TRUE(harness.Paint({0, 0, 64, 8}));
  for (int32_t y : {0, 4, 7}) {
    EXPECT_TRUE(NearColour(harness.Pixel(8, y), 255, 0, 0, 3));
    EXPECT_TRUE(NearColour(harness.Pixel(55, y), 0, 0, 255, 4));
    EXPECT_TRUE(NearColour(harness.Pixel(32, y), 128, 0, 128, 6));
    // Outside the band between the perpendiculars nothing is painted.
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(harness.Pixel(x, y)[3], 0) << x;
    for (int32_t x = 56; x < 64; ++x) EXPECT_EQ(harness.Pixel(x, y)[3], 0) << x;
  }
}

TEST(AxialShadingTest, ExtendCarriesTheEndColours) {
  ShadingHarness harness({Axial("/Extend [true false]"), kRedToBlue});
  ASSERT_TRUE(harness.Paint({0, 0, 64, 8}));
  for (int32_t x = 0; x < 8; ++x) EXPECT_TRUE(NearColour(harness.Pixel(x, 3), 255, 0, 0, 0)) << x;
  for (int32_t x = 56; x < 64; ++x) EXPECT_EQ(harness.Pixel(x, 3)[3], 0) << x;

  ShadingHarness both({Axial("/Extend [true true]"), kRedToBlue});
  ASSERT_TRUE(both.Paint({0, 0, 64, 8}));
  for (int32_t x = 56; x < 64; ++x) EXPECT_TRUE(NearColour(both.Pixel(x, 3), 0, 0, 255, 0)) << x;
}

TEST(AxialShadingTest, BackgroundOnlyForPatterns) {
  ShadingHarness harness({Axial("/Background [0 1 0]"), kRedToBlue});
  // "sh" ignores the background.
  ASSERT_TRUE(harness.Paint({0, 0, 64, 8}, {}, true));
  EXPECT_EQ(harness.Pixel(2, 2)[3], 0);
  // A pattern paints it wherever the shading does not reach.
  ASSERT_TRUE(harness.Paint({0, 0, 64, 8}, {}, false));
  EXPECT_TRUE(NearColour(harness.Pixel(2, 2), 0, 255, 0, 0));
  EXPECT_TRUE(NearColour(harness.Pixel(60, 2), 0, 255, 0, 0));
  EXPECT_TRUE(NearColour(harness.Pixel(8, 2), 255, 0, 0, 3));
}

TEST(AxialShadingTest, BBoxClipsInEitherCornerOrder) {
  for (const char* box : {"[20 0 40 8]", "[40 8 20 0]"}) {
    SCOPED_TRACE(box);
    ShadingHarness harness({Axial(std::string("/BBox ") + box), kRedToBlue});
    ASSERT_TRUE(harness.Paint({0, 0, 64, 8}));
    EXPECT_EQ(harness.Pixel(15, 4)[3], 0);
    EXPECT_EQ(harness.Pixel(30, 4)[3], 255);
    EXPECT_EQ(harness.Pixel(45, 4)[3], 0);
  }
  // A BBox far from the region paints nothing.
  ShadingHarness away({Axial("/BBox [500 500 600 600]"), kRedToBlue});
  EXPECT_FALSE(away.Paint({0, 0, 64, 8}));
}

TEST(AxialShadingTest, DegenerateAxisAndSingularMatrixPaintNothing) {
  ShadingHarness point({"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [8 4 8 4] /Function 3 0 R >>", kRedToBlue});
  EXPECT_FALSE(point.Paint({0, 0, 64, 8}));
  ShadingHarness flat({Axial(""), kRedToBlue});
  EXPECT_FALSE(flat.Paint({0, 0, 64, 8}, runtime::Matrix{0, 0, 0, 0, 0, 0}));
}

TEST(AxialShadingTest, WideDomainStaysInsideTheTable) {
  // t runs 0..360; the table index must stay in 0..256 for every pixel.
  ShadingHarness harness(
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [8 4 56 4] /Domain [0 360] /Extend [true true] "
       "/Function 3 0 R >>",
       testsupport::StreamBody("/FunctionType 4 /Domain [0 360] /Range [0 1 0 1 0 1]",
                               "{ 360 div dup 1 exch sub exch 0 exch }")});
  ASSERT_TRUE(harness.Paint({0, 0, 64, 8}));
  EXPECT_TRUE(NearColour(harness.Pixel(0, 0), 255, 0, 0, 0));
  EXPECT_TRUE(NearColour(harness.Pixel(63, 0), 0, 0, 255, 0));
  EXPECT_TRUE(NearColour(harness.Pixel(32, 0), 128, 0, 128, 6));
}

TEST(SampledShadingTest, CoordinatesBeyondFixedPointUnderAShrinkingMatrix) {
  // Shadings laid out in fine units (a few hundred thousand per page)
  // under a matrix of 1/8192: the same pictures as in user units, where
  // 16.16 coordinates would clamp every point to 32767 and paint nothing.
  const runtime::Matrix fine{8, 0, 0, 8, 0, 0};
  struct Case {
    const char* name;
    std::string shading;
    runtime::IntRect area;
    int32_t x, y, red, green, blue, tolerance;
  };
  const Case cases[] = {
      {"axial start", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [65536 32768 458752 32768] /Function 3 0 R >>",
       {0, 0, 64, 8}, 8, 4, 255, 0, 0, 3},
      {"axial middle", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [65536 32768 458752 32768] /Function 3 0 R >>",
       {0, 0, 64, 8}, 32, 4, 128, 0, 128, 6},
      {"axial end", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [65536 32768 458752 32768] /Function 3 0 R >>",
       {0, 0, 64, 8}, 55, 4, 0, 0, 255, 4},
      {"radial centre", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [262144 262144 0 262144 262144 245760] "
       "/Function 3 0 R >>", {0, 0, 64, 64}, 32, 32, 255, 0, 0, 10},
      {"radial half way", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [262144 262144 0 262144 262144 245760] "
       "/Function 3 0 R >>", {0, 0, 64, 64}, 47, 32, 128, 0, 128, 8},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ShadingHarness harness({test.shading, kRedToBlue});
    ASSERT_TRUE(harness.Paint(test.area, fine));
    EXPECT_TRUE(NearColour(harness.Pixel(test.x, test.y), test.red, test.green, test.blue, test.tolerance));
    EXPECT_EQ(harness.Pixel(2, 2)[3], 0);
  }
}

TEST(SampledShadingTest, AntiAliasBlendsBetweenTableEntries) {
  // A function that steps from red to blue at t = 0.5, on an axis (and a
  // radius) of 2560 units whose middle is x = 32: one table entry spans
  // ten pixels. Without AntiAlias the step is one hard edge at an entry;
  // with it the colour ramps over the entry before the step.
  const std::string steps =
      "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> "
      "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [0 0 1] /N 1 >>] >>";
  const char* const shapes[] = {
      "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [-1248 4 1312 4] /Function 3 0 R",
      "/ShadingType 3 /ColorSpace /DeviceRGB /Coords [-1248 4 0 -1248 4 2560] /Function 3 0 R",
  };
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    ShadingHarness hard({std::string("<< ") + shape + " >>", steps});
    ASSERT_TRUE(hard.Paint({0, 0, 64, 8}));
    EXPECT_TRUE(NearColour(hard.Pixel(24, 4), 255, 0, 0, 0));
    EXPECT_TRUE(NearColour(hard.Pixel(29, 4), 0, 0, 255, 0));
    ShadingHarness smooth({std::string("<< ") + shape + " /AntiAlias true >>", steps});
    ASSERT_TRUE(smooth.Paint({0, 0, 64, 8}));
    EXPECT_TRUE(NearColour(smooth.Pixel(5, 4), 255, 0, 0, 0));
    // t = 1277.5 / 2560: three quarters of the way from entry 127 to 128.
    EXPECT_TRUE(NearColour(smooth.Pixel(29, 4), 64, 0, 191, 3));
    EXPECT_TRUE(NearColour(smooth.Pixel(60, 4), 0, 0, 255, 0));
    for (int32_t x = 1; x < 64; ++x) EXPECT_LE(smooth.Pixel(x, 4)[0], smooth.Pixel(x - 1, 4)[0]) << x;
  }
}

TEST(ShadingColourTest, TableIndexClampsAndRounds) {
  ShadingHarness harness({kRedToBlue});
  ShadingDict dict;
  ColorContext colors(&harness.context, nullptr);
  dict.space = colors.DeviceRgb();
  dict.functions.Parse(&harness.context, harness.Object(2), harness.Document());
  ShadingRenderContext render;
  render.target.context = &harness.context;
  render.target.space = colors.DeviceRgb();
  ShadingColour colour(render, dict);
  colour.Prepare();
  struct Case {
    const char* name;
    Fixed t0, t1, t;
    int32_t index;
  } cases[] = {
      {"start", 0, 0x10000, 0, 0},
      {"end", 0, 0x10000, 0x10000, 256},
      {"middle", 0, 0x10000, 0x8000, 128},
      {"below", 0, 0x10000, -0x50000, 0},
      {"above", 0, 0x10000, 0x50000, 256},
      {"wide domain end", 0, 360 << 16, 360 << 16, 256},
      {"wide domain middle", 0, 360 << 16, 180 << 16, 128},
      {"huge domain", -30000 << 16, 30000 << 16, 30000 << 16, 256},
      {"reversed", 0x10000, 0, 0, 256},
      {"empty", 0x10000, 0x10000, 0x10000, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    colour.BuildTable(harness.Arena(), test.t0, test.t1);
    EXPECT_EQ(colour.TableIndex(test.t), test.index);
  }
}

// A page paints one shading many times: its function is read once and
// shared by every paint, while another function object gets its own.
TEST(ShadingColourTest, FunctionObjectsAreBuiltOncePerObject) {
  ShadingHarness harness({Axial(""), kRedToBlue, kRedToBlue});
  color::ColorContext& colors = harness.Colors();
  const color::PdfFunctionRef first = colors.CachedFunction(harness.Object(3));
  EXPECT_EQ(colors.CachedFunction(harness.Object(3)).Get(), first.Get());
  EXPECT_NE(colors.CachedFunction(harness.Object(4)).Get(), first.Get());
  for (int paint = 0; paint < 2; ++paint) {
    SCOPED_TRACE(paint);
    ASSERT_TRUE(harness.Paint({0, 0, 64, 8}));
    EXPECT_TRUE(NearColour(harness.Pixel(8, 4), 255, 0, 0, 6));
    EXPECT_TRUE(NearColour(harness.Pixel(55, 4), 0, 0, 255, 8));
  }
  // A malformed function is refused each time, and nothing is cached for it.
  ShadingHarness broken({Axial(""), "<< /FunctionType 7 /Domain [0 1] >>"});
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(testsupport::RaisedCode([&] { broken.Stage({0, 0, 8, 8}); }), runtime::kMalformed);
}

TEST(RadialShadingTest, ConcentricRingsFromRedToBlue) {
  ShadingHarness harness(
      {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [32 32 0 32 32 30] /Function 3 0 R >>", kRedToBlue});
  ASSERT_TRUE(harness.Paint({0, 0, 64, 64}));
  EXPECT_TRUE(NearColour(harness.Pixel(32, 32), 255, 0, 0, 10));
  // Radius 15.5 from the centre: half way.
  EXPECT_TRUE(NearColour(harness.Pixel(47, 32), 128, 0, 128, 8));
  EXPECT_TRUE(NearColour(harness.Pixel(32, 61), 0, 0, 255, 12));
  EXPECT_EQ(harness.Pixel(0, 0)[3], 0);
  EXPECT_EQ(harness.Pixel(63, 32)[3], 0);
}

TEST(RadialShadingTest, EqualCirclesPaintOnlyWithExtendAtTheEnd) {
  const std::string shape = "/ShadingType 3 /ColorSpace /DeviceRGB /Coords [32 32 10 32 32 10] /Function 3 0 R";
  ShadingHarness plain({"<< " + shape + " >>", kRedToBlue});
  ASSERT_TRUE(plain.Paint({0, 0, 64, 64}));
  EXPECT_EQ(plain.Pixel(32, 32)[3], 0);
  ShadingHarness start({"<< " + shape + " /Extend [true false] >>", kRedToBlue});
  ASSERT_TRUE(start.Paint({0, 0, 64, 64}));
  EXPECT_EQ(start.Pixel(32, 32)[3], 0);
  ShadingHarness end({"<< " + shape + " /Extend [false true] >>", kRedToBlue});
  ASSERT_TRUE(end.Paint({0, 0, 64, 64}));
  EXPECT_TRUE(NearColour(end.Pixel(32, 32), 0, 0, 255, 0));
  EXPECT_EQ(end.Pixel(32, 50)[3], 0);
}

TEST(RadialShadingTest, NestedCirclesWithTheSmallerFirst) {
  // Circle 0 (radius 5) inside circle 1 (radius 25): the ring between them
  // is shaded; Extend fills the inner disc with red and the outside with blue.
  ShadingHarness harness({"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [32 32 5 32 32 25] "
                          "/Extend [true true] /Function 3 0 R >>",
                          kRedToBlue});
  ASSERT_TRUE(harness.Paint({0, 0, 64, 64}));
  EXPECT_TRUE(NearColour(harness.Pixel(32, 32), 255, 0, 0, 0));
  EXPECT_TRUE(NearColour(harness.Pixel(1, 1), 0, 0, 255, 0));
  EXPECT_TRUE(NearColour(harness.Pixel(47, 32), 128, 0, 128, 10));
}

TEST(RadialShadingTest, ConeBetweenSeparateCircles) {
  // Two separate circles: only the cone they span is painted without Extend.
  ShadingHarness harness(
      {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [12 32 6 52 32 6] /Function 3 0 R >>", kRedToBlue});
  ASSERT_TRUE(harness.Paint({0, 0, 64, 64}));
  // Later circles cover earlier ones: the left rim of circle 0 stays red,
  // the right rim of circle 1 is blue, and the middle shows the circle
  // whose left rim passes through it (s = 0.66).
  EXPECT_TRUE(NearColour(harness.Pixel(6, 32), 255, 0, 0, 8));
  EXPECT_TRUE(NearColour(harness.Pixel(57, 32), 0, 0, 255, 8));
  EXPECT_TRUE(NearColour(harness.Pixel(32, 32), 87, 0, 168, 6));
  EXPECT_EQ(harness.Pixel(32, 45)[3], 0);
  EXPECT_EQ(harness.Pixel(2, 32)[3], 0);
}

TEST(RadialShadingTest, NothingOutsideTheEndingCircleWithoutItsExtend) {
  // Circle 0 inside circle 1, off centre: with Extend [true false] the
  // painted area is the disc of circle 1. Every pixel past it keeps the
  // device's blank bytes, colour included: the row's colour bytes there
  // still hold what the previous row painted, and compositing adds
  // premultiplied colour.
  ShadingHarness harness({"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 10 120 100 60] "
                          "/Extend [true false] /Function 3 0 R >>",
                          kRedToBlue});
  // Shading space with y up, as on a page.
  const runtime::Matrix flip{runtime::kFixedOne, 0, 0, -runtime::kFixedOne, 0, runtime::FixedFromInt(200)};
  ASSERT_TRUE(harness.Paint({0, 0, 200, 200}, flip));
  const shadingtest::Rgba blank = harness.Pixel(0, 0);
  EXPECT_EQ(blank[3], 0);
  int changed = 0;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      const double dx = x + 0.5 - 120, dy = y + 0.5 - 100;
      if (dx * dx + dy * dy > 61 * 61 && harness.Pixel(x, y) != blank) ++changed;
    }
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(NearColour(harness.Pixel(100, 100), 255, 0, 0, 0));
}

TEST(RadialShadingTest, EveryPixelTakesTheEntryOfItsOwnPointAlone) {
  // Pixels are worked out many at a time in vectors as wide as the
  // processor has; each must land on the table entry the scalar path finds
  // for its point, which a product and a sum fused into one rounding, or
  // lanes out of step, would move at the entries' boundaries. A sampled
  // function alternating black and red per table entry shows the entry's
  // parity in every pixel. The points sum one pixel's step across the row,
  // as the renderer crosses it.
  std::string samples;
  for (int k = 0; k <= ShadingColour::kTableIntervals; ++k) samples += {static_cast<char>(k % 2 ? 255 : 0), 0, 0};
  ShadingHarness harness(
      {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [31.3 29.7 3.1 35.2 33.9 27.6] /Extend [true true] "
       "/Function 3 0 R >>",
       testsupport::StreamBody("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [257] /BitsPerSample 8",
                               samples)});
  // An awkward scale (4/3, as 96 dpi makes) and offset: steps that are not
  // short binary fractions.
  const runtime::Matrix ctm{87381, 3000, -2000, 87381, runtime::FixedFromInt(-7), runtime::FixedFromInt(5)};
  const runtime::IntRect area{0, 0, 96, 96};
  ASSERT_TRUE(harness.Paint(area, ctm));
  auto* radial = dynamic_cast<RadialShading*>(harness.Stage(area, ctm));
  ASSERT_NE(radial, nullptr);
  InverseMapping inverse;
  ASSERT_TRUE(inverse.SetFrom(ctm));
  int32_t odd = 0;
  for (int32_t y = 0; y < area.y1; ++y) {
    double u = 0, v = 0;
    inverse.MapCentre(0, y, u, v);
    for (int32_t x = 0; x < area.x1; ++x, u += inverse.a, v += inverse.b) {
      const int32_t entry = radial->EntryAt(u, v);
      ASSERT_GE(entry, 0) << x << "," << y;
      odd += entry % 2;
      ASSERT_EQ(harness.Pixel(x, y), (shadingtest::Rgba{entry % 2 ? 255 : 0, 0, 0, 255})) << x << "," << y;
    }
  }
  // Both parities occur, so that the pixels tell them apart.
  EXPECT_GT(odd, 1000);
  EXPECT_LT(odd, area.x1 * area.y1 - 1000);
}

TEST(SampledShadingTest, PointsRoundToNearestAndTiesToEven) {
  struct Case {
    const char* name;
    double value;
    runtime::Fixed expected;
  } cases[] = {
      {"zero", 0.0, 0},
      {"a tie rounds down to even", 0.5 / 65536, 0},
      {"a tie rounds up to even", 1.5 / 65536, 2},
      {"a negative tie", -2.5 / 65536, -2},
      {"just above a tie", (0.5 + 1e-6) / 65536, 1},
      {"one", 1.0, runtime::kFixedOne},
      {"largest", 32767.99998, 0x7FFFFFFF},
      {"beyond the largest", 40000.0, runtime::kFixedMax},
      {"beyond the smallest", -40000.0, runtime::kFixedMin},
      {"far beyond the rounding trick", 1e300, runtime::kFixedMax},
      {"far below", -1e300, runtime::kFixedMin},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), runtime::kFixedMin},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(RoundToFixed(test.value), test.expected) << test.name;
    if (std::fabs(test.value) < 30000) {
      EXPECT_EQ(RoundToFixed(test.value), std::nearbyint(test.value * 65536)) << test.name;
    }
  }
}

TEST(SampledShadingTest, RowsOfPointsRoundAsSinglePoints) {
  // A row mapped a piece at a time must give each pixel what the sums and
  // rounding of a pixel at a time give: across the pieces, at the 16.16
  // limits and beyond, at ties, and for starts that are not numbers.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double u, v, du, dv;
    int32_t count;
  } cases[] = {
      {"no points", 0.25, 0.5, 0.01, 0, 0},
      {"one point", 0.25, 0.5, 0.01, 0, 1},
      {"an upright row over several pieces", -0.1, 0.3, 0.0123, 0, 100},
      {"a turned, sheared row", 0.7, -0.2, -0.00731, 0.0091, 77},
      {"ties to even, a step of one and a half units", 0.5 / 65536, -2.5 / 65536, 1.5 / 65536, -1.5 / 65536, 40},
      {"across the largest 16.16 value", 32767.9, -32767.9, 0.013, -0.013, 33},
      {"far beyond the rounding trick", 1e300, -1e300, -1e299, 1e299, 35},
      {"steps too large to keep a number", 1e308, -1e308, 1e308, -1e308, 5},
      {"not a number", nan, 0.5, 0.1, 0.1, 3},
      {"infinite", inf, -inf, 1, 1, 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<runtime::Fixed> points(2 * static_cast<size_t>(test.count) + 2, 0x5A5A5A5A);
    double u = test.u, v = test.v;
    MapRowToFixed(u, v, test.du, test.dv, test.count, points.data());
    double pointU = test.u, pointV = test.v;
    for (int32_t i = 0; i < test.count; ++i, pointU += test.du, pointV += test.dv) {
      EXPECT_EQ(points[2 * i], RoundToFixed(pointU)) << "point " << i;
      EXPECT_EQ(points[2 * i + 1], RoundToFixed(pointV)) << "point " << i;
    }
    // Nothing past the row, and the position left after its last point.
    EXPECT_EQ(points[2 * test.count], 0x5A5A5A5A);
    EXPECT_EQ(std::isnan(u), std::isnan(pointU));
    if (!std::isnan(pointU)) {
      EXPECT_EQ(u, pointU);
    }
    if (!std::isnan(pointV)) {
      EXPECT_EQ(v, pointV);
    }
  }
}

TEST(FunctionShadingTest, DomainBoundsArePainted) {
  // Domain [0 31] x [0 8], the CTM moving it half a pixel right so that
  // pixel centres fall on whole numbers: red is x / 31.
  ShadingHarness harness({"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 31 0 8] /Function 3 0 R >>",
                          testsupport::StreamBody("/FunctionType 4 /Domain [0 32 0 8] /Range [0 1 0 1 0 1]",
                                                  "{ pop 31 div 0 0 }")});
  ASSERT_TRUE(harness.Paint({0, 0, 40, 8}, runtime::Matrix{runtime::kFixedOne, 0, 0, runtime::kFixedOne, 0x8000, 0}));
  EXPECT_TRUE(NearColour(harness.Pixel(0, 0), 0, 0, 0, 0));
  EXPECT_TRUE(NearColour(harness.Pixel(1, 0), 8, 0, 0, 1));
  // Pixel 31's centre maps to 31, exactly on the bound: painted.
  EXPECT_TRUE(NearColour(harness.Pixel(31, 0), 255, 0, 0, 1));
  EXPECT_EQ(harness.Pixel(32, 0)[3], 0);
}

TEST(FunctionShadingTest, MatrixMapsTheDomain) {
  // The unit square scaled by 10 and moved 5 to the right; grey = x.
  ShadingHarness harness({"<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [10 0 0 10 5 0] /Function 3 0 R >>",
                          testsupport::StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                                                  "{ pop dup dup }")});
  ASSERT_TRUE(harness.Paint({0, 0, 20, 12}));
  EXPECT_EQ(harness.Pixel(4, 5)[3], 0);
  EXPECT_TRUE(NearColour(harness.Pixel(5, 5), 13, 13, 13, 1));
  EXPECT_TRUE(NearColour(harness.Pixel(14, 5), 242, 242, 242, 1));
  EXPECT_EQ(harness.Pixel(15, 5)[3], 0);
  EXPECT_EQ(harness.Pixel(8, 10)[3], 0);
}

TEST(FunctionShadingTest, TintSpacesConvertEachPixelInPlace) {
  // A shading in a tint space converts its colours a piece of a row at a
  // time (functions, then the tint transform, then the alternate), fewer
  // pixels to a piece the more colorants there are: across 100 pixels the
  // tint is x / 100 at pixel x and the alternate runs from red to blue,
  // so a pixel coloured from its neighbour's tint misses by 2.5 levels.
  struct Case {
    const char* name;
    std::string space;
    std::string program;  // the shading's function of (x, y)
    std::string range;
    std::string tintTransform;
  };
  const Case cases[] = {
      {"Separation", "[/Separation /Spot /DeviceRGB 4 0 R]", "{ pop 100 div }", "[0 1]", kRedToBlue},
      {"DeviceN of five colorants", "[/DeviceN [/A /B /C /D /E] /DeviceRGB 4 0 R]",
       "{ pop 100 div dup dup dup dup }", "[0 1 0 1 0 1 0 1 0 1]",
       testsupport::StreamBody("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1]",
                               "{ pop pop pop pop dup 1 exch sub 0 3 -1 roll }")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ShadingHarness harness(
        {"<< /ShadingType 1 /ColorSpace " + test.space + " /Domain [0 100 0 4] /Function 3 0 R >>",
         testsupport::StreamBody("/FunctionType 4 /Domain [0 100 0 4] /Range " + test.range, test.program),
         test.tintTransform});
    ASSERT_TRUE(
        harness.Paint({0, 0, 104, 4}, runtime::Matrix{runtime::kFixedOne, 0, 0, runtime::kFixedOne, 0x8000, 0}));
    for (int32_t y : {0, 3}) {
      for (int32_t x = 0; x <= 100; ++x) {
        const int red = static_cast<int>(std::lround(255.0 * (1.0 - x / 100.0)));
        ASSERT_TRUE(NearColour(harness.Pixel(x, y), red, 0, 255 - red, 1)) << x << "," << y;
      }
      EXPECT_EQ(harness.Pixel(101, y)[3], 0);
    }
  }
}

TEST(FunctionShadingTest, CheckerboardOfFloorAndModPaints) {
  // Plotting tools write checkerboards as floor results fed to mod: the
  // unit square in 4 x 4 cells over 40 x 40 pixels, gray 0 and 1.
  ShadingHarness harness({"<< /ShadingType 1 /ColorSpace /DeviceGray /Matrix [40 0 0 40 0 0] /Function 3 0 R >>",
                          testsupport::StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]",
                                                  "{ 4 mul floor exch 4 mul floor add 2 mod }")});
  ASSERT_TRUE(harness.Paint({0, 0, 40, 40}));
  for (int32_t cell = 0; cell < 16; ++cell) {
    const int32_t column = cell % 4, row = cell / 4;
    const int grey = (column + row) % 2 == 0 ? 0 : 255;
    EXPECT_TRUE(NearColour(harness.Pixel(column * 10 + 5, row * 10 + 5), grey, grey, grey, 2)) << column << "," << row;
  }
}

TEST(ShadingDictTest, MalformedEntriesFailWithCodeTwo) {
  struct Case {
    const char* name;
    std::string shading;
  } cases[] = {
      {"ShadingType 0", "<< /ShadingType 0 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 3 0 R >>"},
      {"ShadingType 8", "<< /ShadingType 8 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 3 0 R >>"},
      {"no ShadingType", "<< /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 3 0 R >>"},
      {"no ColorSpace", "<< /ShadingType 2 /Coords [0 0 1 1] /Function 3 0 R >>"},
      {"ColorSpace a number", "<< /ShadingType 2 /ColorSpace 5 /Coords [0 0 1 1] /Function 3 0 R >>"},
      {"no Function", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] >>"},
      {"no Function, radial", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 1 1 2] >>"},
      {"Function a number", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 7 >>"},
      {"Function outputs 3 for gray", "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 1] /Function 3 0 R >>"},
      {"two functions for RGB", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function [4 0 R 4 0 R] >>"},
      {"type 1 with a one-input function",
       "<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 3 0 R >>"},
      {"Coords short", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1] /Function 3 0 R >>"},
      {"Coords missing", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Function 3 0 R >>"},
      {"Extend one boolean", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Extend true /Function 3 0 R >>"},
      {"Domain short", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Domain [0] /Function 3 0 R >>"},
      {"Matrix short", "<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [1 0 0 1] /Function 5 0 R >>"},
      {"Background short", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Background [1] /Function 3 0 R >>"},
      {"BBox of names", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /BBox [/a /b /c /d] /Function 3 0 R >>"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ShadingHarness harness({test.shading, kRedToBlue, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
                            "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>"});
    EXPECT_EQ(testsupport::RaisedCode([&] { harness.Stage({0, 0, 8, 8}, {}, false); }), runtime::kMalformed);
  }
}

TEST(ShadingDictTest, ThreeOneOutputFunctionsGiveOneComponentEach) {
  ShadingHarness harness({"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 64 0] /Function [3 0 R 4 0 R 3 0 R] >>",
                          "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
                          "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"});
  ASSERT_TRUE(harness.Paint({0, 0, 64, 4}));
  EXPECT_TRUE(NearColour(harness.Pixel(0, 0), 0, 255, 0, 3));
  EXPECT_TRUE(NearColour(harness.Pixel(63, 0), 255, 0, 255, 3));
}

TEST(ShadingDictTest, PatternSpaceWithoutBasePaintsNothing) {
  ShadingHarness harness({"<< /ShadingType 2 /ColorSpace /Pattern /Coords [0 0 64 0] /Function 3 0 R >>", kRedToBlue});
  EXPECT_FALSE(harness.Paint({0, 0, 64, 4}));
}

}  // namespace
}  // namespace color
