// Converters between profiles: device spaces into the display profile, the
// pixel cache, transform reuse, pass-through converters and the 16.16
// converter's input ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "color/BasicStages.h"
#include "color/ColorSpaceCache.h"
#include "color/DeviceLinkGrid.h"
#include "color/GammaConversion.h"
#include "color/IccConverter.h"
#include "color/IccSignature.h"
#include "color/IccTransform.h"
#include "tests/color/IccTestSupport.h"

namespace color {
namespace {

using runtime::kFixedOne;

template <size_t In, size_t Out>
std::array<uint8_t, Out> Convert8(ColorConverter& converter, std::array<uint8_t, In> in) {
  std::array<uint8_t, Out> out{};
  converter.ConvertPixel(out.data(), 1, in.data(), 1);
  return out;
}

void ExpectNear(std::array<uint8_t, 3> got, std::array<uint8_t, 3> want, int tolerance, const char* what) {
  for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(got[c] - want[c]), tolerance) << what << " channel " << c;
}

// A row of 16.16 pixels of `components` each, starting at (0, 0).
ColorBuffer FixedRow(std::vector<Fixed>& values, int32_t components) {
  ColorBuffer row;
  row.base = reinterpret_cast<uint8_t*>(values.data());
  row.componentStep = sizeof(Fixed);
  row.pixelStep = components * static_cast<int32_t>(sizeof(Fixed));
  return row;
}

class IccConverterTest : public ::testing::Test {
 protected:
  runtime::LibraryContext context_;
  IccProfileRef display_ = testing::DisplayProfile(&context_);
};

TEST_F(IccConverterTest, DeviceSpacesReachDisplayWhiteAndBlack) {
  IccProfileRef rgb = testing::DeviceRgbProfile(&context_);
  ColorConverterPtr converter = rgb->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
  ASSERT_TRUE(converter);
  ExpectNear(Convert8<3, 3>(*converter, {255, 255, 255}), {255, 255, 255}, 1, "white");
  ExpectNear(Convert8<3, 3>(*converter, {0, 0, 0}), {0, 0, 0}, 0, "black");

  IccProfileRef gray = testing::DeviceGrayProfile(&context_);
  ColorConverterPtr grayConverter = gray->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
  ExpectNear(Convert8<1, 3>(*grayConverter, {255}), {255, 255, 255}, 1, "gray white");
  ExpectNear(Convert8<1, 3>(*grayConverter, {0}), {0, 0, 0}, 0, "gray black");
  std::array<uint8_t, 3> mid = Convert8<1, 3>(*grayConverter, {128});
  EXPECT_LE(std::abs(mid[0] - mid[1]), 1);
  EXPECT_LE(std::abs(mid[2] - mid[1]), 1);
  EXPECT_NEAR(mid[1], 128, 8);
}

TEST_F(IccConverterTest, PrinterCmykGivesPaperAndInk) {
  IccProfileRef cmyk = testing::PrinterCmykProfile(&context_);
  ColorConverterPtr converter = cmyk->MakeConverter8(*display_, kPerceptual, 0, false);
  ASSERT_TRUE(converter);
  std::array<uint8_t, 3> paper = Convert8<4, 3>(*converter, {0, 0, 0, 0});
  std::array<uint8_t, 3> ink = Convert8<4, 3>(*converter, {255, 255, 255, 255});
  for (int c = 0; c < 3; ++c) {
    EXPECT_GE(paper[c], 235) << c;
    EXPECT_LE(ink[c], 40) << c;
  }
}

TEST_F(IccConverterTest, LabMidGrayIsNeutral) {
  IccProfileRef lab = IccProfile::DefaultLab(&context_);
  ColorConverterPtr converter = lab->MakeConverterFixed(*display_, kRelativeColorimetric, 0, false);
  ASSERT_TRUE(converter);
  const Fixed in[3] = {50 * kFixedOne, 0, 0};
  Fixed out[3] = {};
  converter->ConvertPixel(out, 1, in, 1);
  const int r = FixedToByte(out[0]), g = FixedToByte(out[1]), b = FixedToByte(out[2]);
  EXPECT_LE(std::abs(r - g), 1);
  EXPECT_LE(std::abs(b - g), 1);
  // L* 50 is about sRGB 119.
  EXPECT_NEAR(g, 119, 4);
}

TEST_F(IccConverterTest, RepeatedPixelRunsTheChainOnce) {
  IccProfileRef rgb = testing::DeviceRgbProfile(&context_);
  ColorConverterPtr converter = rgb->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
  auto& icc = static_cast<IccConverter8&>(*converter);
  const uint64_t before = icc.Transform().ChainRuns();
  std::array<uint8_t, 3> first = Convert8<3, 3>(*converter, {10, 200, 30});
  std::array<uint8_t, 3> second = Convert8<3, 3>(*converter, {10, 200, 30});
  EXPECT_EQ(icc.Transform().ChainRuns(), before + 1);
  EXPECT_EQ(first, second);

  // (8, 0, 0) and (0, 0, 0) share row 0: they evict each other and the key
  // keeps both right.
  std::array<uint8_t, 3> black = Convert8<3, 3>(*converter, {0, 0, 0});
  std::array<uint8_t, 3> dark = Convert8<3, 3>(*converter, {8, 0, 0});
  EXPECT_EQ((Convert8<3, 3>(*converter, {0, 0, 0})), black);
  EXPECT_EQ((Convert8<3, 3>(*converter, {8, 0, 0})), dark);
  EXPECT_NE(black, dark);
  EXPECT_EQ(icc.Transform().ChainRuns(), before + 5);
}

// The 16.16 converter runs a rectangle's pixels through the chain a few
// dozen at a time, through the result cache when the transform has one:
// each pixel must be what converting it alone gives, whether it hits the
// cache, repeats the pixel before it, or shares a cache row with another
// pixel of its piece; and a flat stretch runs the chain once.
TEST_F(IccConverterTest, FixedRectanglesConvertAsTheirPixels) {
  constexpr int32_t kWidth = 75;
  for (IccProfileRef profile : {testing::PrinterCmykProfile(&context_), testing::DeviceRgbProfile(&context_)}) {
    for (int32_t cacheMode : {0, IccTransform::kResultCacheMode}) {
      SCOPED_TRACE(::testing::Message() << profile->dataSpace << " cache mode " << cacheMode);
      const int32_t n = profile->dataSpace == IccSig("CMYK") ? 4 : 3;
      std::vector<Fixed> in(static_cast<size_t>(kWidth * n));
      std::mt19937 random(7);
      for (Fixed& v : in) v = static_cast<Fixed>(random() % 0x14000) - 0x2000;  // a little past [0, 1] both ways
      // Repeats: a flat stretch, a colour met again further on, and the
      // second half of the row a copy of the first.
      for (int32_t p = 10; p < 20; ++p) std::copy_n(in.begin() + 9 * n, n, in.begin() + p * n);
      std::copy_n(in.begin() + 3 * n, n, in.begin() + 30 * n);
      std::copy_n(in.begin(), 37 * n, in.begin() + 38 * n);
      ColorConverterPtr whole = profile->MakeConverterFixed(*display_, kRelativeColorimetric, cacheMode, false);
      ColorConverterPtr single = profile->MakeConverterFixed(*display_, kRelativeColorimetric, 0, false);
      ASSERT_TRUE(whole && single);
      std::vector<Fixed> got(static_cast<size_t>(kWidth * 3)), want(got.size());
      whole->ConvertRect(FixedRow(got, 3), FixedRow(in, n), 0, 0, kWidth, 1);
      for (int32_t p = 0; p < kWidth; ++p) single->ConvertPixel(&want[p * 3], 1, &in[p * n], 1);
      EXPECT_EQ(got, want);
    }
  }
}

// A flat stretch of a row runs the chain once, however it falls on the
// pieces the rectangle is cut into.
TEST_F(IccConverterTest, FixedRectangleOfOneColourRunsTheChainOnce) {
  IccProfileRef cmyk = testing::PrinterCmykProfile(&context_);
  ColorConverterPtr converter = cmyk->MakeConverterFixed(*display_, kRelativeColorimetric,
                                                         IccTransform::kResultCacheMode, false);
  auto& icc = static_cast<IccConverterFixed&>(*converter);
  ASSERT_TRUE(icc.Transform().HasCache());
  std::vector<Fixed> in(100 * 4), out(100 * 3);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<Fixed>((i % 4) * 0x3000 + 0x1234);
  const uint64_t before = icc.Transform().ChainRuns();
  converter->ConvertRect(FixedRow(out, 3), FixedRow(in, 4), 0, 0, 100, 1);
  EXPECT_EQ(icc.Transform().ChainRuns(), before + 1);
  for (int p = 1; p < 100; ++p) ASSERT_TRUE(std::equal(out.begin(), out.begin() + 3, out.begin() + p * 3)) << p;
}

// A grey image's 256 bytes each have a row of the pixel cache: however
// large the image and however often it is drawn, the chain runs once per
// byte and no table of the trailing curves is built, whose making would
// cost more than every run it could save (and 192 KiB on each draw).
TEST_F(IccConverterTest, GreyImageRunsTheChainOncePerByteAndBuildsNoTable) {
  IccProfileRef grey = testing::DeviceGrayProfile(&context_);
  constexpr int kWidth = 512, kHeight = 160;
  static_assert(int64_t{kWidth} * kHeight > IccConverter8::kWholeTrailingPixels);
  std::vector<uint8_t> in(static_cast<size_t>(kWidth) * kHeight), out(in.size() * 3);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7);
  ColorBuffer source{in.data(), 0, 0, 0, 1, 1, kWidth};
  ColorBuffer destination{out.data(), 0, 0, 0, 1, 3, 3 * kWidth};
  for (int draw = 0; draw < 2; ++draw) {
    ColorConverterPtr converter = grey->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
    auto& icc = static_cast<IccConverter8&>(*converter);
    const uint64_t runs = icc.Transform().ChainRuns();
    const uint64_t held = context_.memory.bytesInUse;
    converter->ConvertRect(destination, source, 0, 0, kWidth, kHeight);
    EXPECT_EQ(icc.Transform().ChainRuns(), runs + 256) << "draw " << draw;
    EXPECT_LT(context_.memory.bytesInUse, held + kTrailingEntries) << "draw " << draw;
  }
}

// Two CMYK colours whose keys mix to the same row evict each other, and
// the key keeps both right.
TEST_F(IccConverterTest, CmykColoursSharingARowEvictEachOther) {
  // Cyan and magenta alone: more keys than rows, so two share one.
  std::vector<uint32_t> keyOfRow(IccConverter8::kRowsForFourInputs, 0);
  std::array<uint8_t, 4> first{}, second{};
  bool found = false;
  for (uint32_t key = 1; key < 0x10000 && !found; ++key) {
    uint32_t& seen = keyOfRow[IccConverter8::FourInputRow(key)];
    if (seen == 0) {
      seen = key;
      continue;
    }
    first = {static_cast<uint8_t>(seen), static_cast<uint8_t>(seen >> 8), 0, 0};
    second = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), 0, 0};
    found = true;
  }
  ASSERT_TRUE(found);
  IccProfileRef cmyk = testing::PrinterCmykProfile(&context_);
  ColorConverterPtr converter = cmyk->MakeConverter8(*display_, kPerceptual, 0, false);
  auto& icc = static_cast<IccConverter8&>(*converter);
  std::array<uint8_t, 3> a = Convert8<4, 3>(*converter, first);
  std::array<uint8_t, 3> b = Convert8<4, 3>(*converter, second);
  const uint64_t runs = icc.Transform().ChainRuns();
  EXPECT_EQ((Convert8<4, 3>(*converter, first)), a);
  EXPECT_EQ((Convert8<4, 3>(*converter, second)), b);
  EXPECT_EQ(icc.Transform().ChainRuns(), runs + 2);
}

// A smooth CMYK gradient drawn a row at a time (as a shading or an image
// arrives) converts each of its colours about once: a row's colours are
// still in the cache when the rows below repeat them, whichever inks
// change along the row. Each case's rows hold 256 colours, repeated by
// eight rows before one ink steps; rows sharing too few bits would convert
// every colour again on every row.
TEST_F(IccConverterTest, SmoothCmykGradientConvertsEachColourAboutOnce) {
  struct Gradient {
    const char* name;
    int alongC, alongM, alongY, alongK;  // ink = x / along; 0: steps down the rows; -1: fixed
  };
  const Gradient gradients[] = {
      {"cyan along, black down", 2, -1, -1, 0},
      {"cyan and yellow along, magenta down", 2, 0, 4, -1},
      {"all three colour inks along, black down", 3, 2, 4, 0},
  };
  constexpr int kWidth = 512, kHeight = 64, kRowsPerStep = 8;
  for (const Gradient& gradient : gradients) {
    IccProfileRef cmyk = testing::PrinterCmykProfile(&context_);
    ColorConverterPtr converter = cmyk->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
    ColorConverterPtr plain = cmyk->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
    auto& icc = static_cast<IccConverter8&>(*converter);
    std::vector<uint8_t> in(static_cast<size_t>(kWidth) * kHeight * 4), out(in.size(), 0), single(in.size(), 0);
    const int along[4] = {gradient.alongC, gradient.alongM, gradient.alongY, gradient.alongK};
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < 4; ++c) {
          const int value = along[c] > 0 ? x / along[c] : (along[c] == 0 ? 40 + y / kRowsPerStep : 30);
          in[(static_cast<size_t>(y) * kWidth + x) * 4 + c] = static_cast<uint8_t>(value);
        }
      }
    }
    uint64_t colours = 0;
    for (int y = 0; y < kHeight; y += kRowsPerStep) {
      for (int x = 0; x < kWidth; ++x) {
        const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
        colours += x == 0 || std::memcmp(&in[at], &in[at - 4], 4) != 0;
      }
    }
    ColorBuffer source{in.data(), 0, 0, 0, 1, 4, 4 * kWidth};
    ColorBuffer destination{out.data(), 0, 0, 0, 1, 4, 4 * kWidth};
    // The transform's grid is prepared on the first conversion; its nodes,
    // made as cells are reached, are not counted as runs of the chain.
    converter->PrepareForPixels(int64_t{kWidth} * kHeight);
    const uint64_t runs = icc.Transform().ChainRuns();
    for (int y = 0; y < kHeight; ++y) converter->ConvertRect(destination, source, 0, y, kWidth, y + 1);
    const uint64_t converted = icc.Transform().ChainRuns() - runs;
    EXPECT_GE(converted, colours) << gradient.name;
    EXPECT_LE(converted, colours + colours / 8) << gradient.name;
    for (size_t p = 0; p < in.size() / 4; ++p) plain->ConvertPixel(&single[p * 4], 1, &in[p * 4], 1);
    EXPECT_EQ(out, single) << gradient.name;
  }
}

// A CMYK transform's grid runs its nodes through the chain as pixels reach
// their cells: a page of a few colours (text on white in a CMYK group)
// makes a few cells, not the whole grid, and every colour comes out the
// same whichever cells were made before it.
TEST_F(IccConverterTest, CmykGridMakesOnlyTheCellsItsColoursNeed) {
  const std::array<uint8_t, 4> few[] = {{0, 0, 0, 0}, {0, 0, 0, 255}, {20, 200, 90, 10}, {255, 0, 128, 64}};
  // Every 17th byte of each ink: a colour in every cell the curves reach.
  constexpr int kSide = 16, kWidth = kSide * kSide, kHeight = kSide * kSide;
  std::vector<uint8_t> sweep(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t p = 0; p < sweep.size() / 4; ++p) {
    for (size_t c = 0; c < 4; ++c) sweep[p * 4 + c] = static_cast<uint8_t>(17 * ((p >> (4 * c)) % kSide));
  }
  const ColorBuffer source{sweep.data(), 0, 0, 0, 1, 4, 4 * kWidth};
  auto convertSweep = [&](ColorConverter& converter) {
    std::vector<uint8_t> out(sweep.size(), 0);
    converter.ConvertRect(ColorBuffer{out.data(), 0, 0, 0, 1, 4, 4 * kWidth}, source, 0, 0, kWidth, kHeight);
    return out;
  };

  // The few colours first, then the sweep.
  IccProfileRef cmyk = testing::PrinterCmykProfile(&context_);
  ColorConverterPtr fewFirst = cmyk->MakeConverter8(*display_, kPerceptual, 0, false);
  const DeviceLinkGrid& grid = static_cast<IccConverter8&>(*fewFirst).Transform().linkGrid;
  std::vector<std::array<uint8_t, 3>> fewColours;
  for (const auto& colour : few) fewColours.push_back(Convert8<4, 3>(*fewFirst, colour));
  ASSERT_TRUE(grid.Built());
  EXPECT_GT(grid.NodesMade(), 0u);
  EXPECT_LE(grid.NodesMade(), 16 * std::size(few));
  const std::vector<uint8_t> sweptAfter = convertSweep(*fewFirst);
  EXPECT_GT(grid.NodesMade(), DeviceLinkGrid::kNodes / 2);
  // Nodes and trailing curves made on demand keep the grid within a
  // level of the chain run on each colour.
  ColorConverterPtr exact = cmyk->MakeConverterFixed(*display_, kPerceptual, 0, false);
  int worst = 0;
  for (size_t p = 0; p < sweep.size() / 4; ++p) {
    Fixed in[4], out[3];
    for (size_t c = 0; c < 4; ++c) in[c] = ByteToFixed(sweep[p * 4 + c]);
    exact->ConvertPixel(out, 1, in, 1);
    for (size_t c = 0; c < 3; ++c) {
      worst = std::max(worst, std::abs(ClampedFixedToByte(out[c]) - sweptAfter[p * 4 + c]));
    }
  }
  EXPECT_LE(worst, 1);

  // The same transform in another context, whose grid the sweep makes
  // first.
  runtime::LibraryContext other;
  IccProfileRef otherDisplay = testing::DisplayProfile(&other);
  IccProfileRef otherCmyk = testing::PrinterCmykProfile(&other);
  ColorConverterPtr sweepFirst = otherCmyk->MakeConverter8(*otherDisplay, kPerceptual, 0, false);
  EXPECT_EQ(convertSweep(*sweepFirst), sweptAfter);
  for (size_t i = 0; i < std::size(few); ++i) {
    EXPECT_EQ((Convert8<4, 3>(*sweepFirst, few[i])), fewColours[i]) << "colour " << i;
  }
}

TEST_F(IccConverterTest, TransformAskedTwiceIsBuiltOnce) {
  IccProfileRef rgb = testing::DeviceRgbProfile(&context_);
  ColorConverterPtr a = rgb->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
  ColorConverterPtr b = rgb->MakeConverterFixed(*display_, kRelativeColorimetric, 0, false);
  EXPECT_EQ(&static_cast<IccConverter8&>(*a).Transform(), &static_cast<IccConverterFixed&>(*b).Transform());
  // Another intent, or the linear flag, is another transform.
  ColorConverterPtr c = rgb->MakeConverter8(*display_, kRelativeColorimetric, 0, true);
  EXPECT_NE(&static_cast<IccConverter8&>(*a).Transform(), &static_cast<IccConverter8&>(*c).Transform());
  // A profile freed and another built at the same address is not taken
  // for the first.
  const IccProfile* old = display_.Get();
  const uint64_t serial = display_->Serial();
  display_ = testing::DisplayProfile(&context_);
  if (display_.Get() == old) {
    EXPECT_NE(display_->Serial(), serial);
  }
}

TEST_F(IccConverterTest, LinearConverterEncodesLikeTheFullChain) {
  IccProfileRef rgb = testing::DeviceRgbProfile(&context_);
  ColorConverterPtr full = rgb->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
  ColorConverterPtr linear = rgb->MakeConverter8(*display_, kRelativeColorimetric, 0, true);
  for (std::array<uint8_t, 3> in : {std::array<uint8_t, 3>{200, 100, 50}, std::array<uint8_t, 3>{30, 60, 90}}) {
    std::array<uint8_t, 3> light = Convert8<3, 3>(*linear, in);
    std::array<uint8_t, 3> encoded{};
    linear->EncodePixel(encoded.data(), 1, light.data(), 1);
    // The byte between the two halves costs a few levels in the shadows.
    ExpectNear(encoded, Convert8<3, 3>(*full, in), 6, "encoded");
  }
}

TEST_F(IccConverterTest, PassThroughToItself) {
  IccProfileRef rgb = testing::DeviceRgbProfile(&context_);
  ColorConverterPtr copy = rgb->MakeConverter8(*rgb, kPerceptual, 0, false);
  ColorConverterPtr linear = rgb->MakeConverter8(*rgb, kPerceptual, 0, true);
  EXPECT_EQ((Convert8<3, 3>(*copy, {1, 128, 250})), (std::array<uint8_t, 3>{1, 128, 250}));
  EXPECT_EQ((Convert8<3, 3>(*linear, {1, 128, 250})),
            (std::array<uint8_t, 3>{DecodeGammaByte(1), DecodeGammaByte(128), DecodeGammaByte(250)}));
  EXPECT_LT(DecodeGammaByte(128), 60);
  EXPECT_EQ(DecodeGammaByte(255), 255);
  EXPECT_EQ(EncodeGammaByte(0), 0);
  ColorConverterPtr fixed = rgb->MakeConverterFixed(*rgb, kPerceptual, 0, false);
  const Fixed in[3] = {-5, kFixedOne / 2, 2 * kFixedOne};
  Fixed out[3];
  fixed->ConvertPixel(out, 1, in, 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], kFixedOne / 2);
  EXPECT_EQ(out[2], kFixedOne);
}

// A converter into its own space takes rectangles a row at a time: in
// every layout (packed, pixels with a spare byte, planes, components laid
// out backwards) each pixel is what converting it alone gives.
TEST_F(IccConverterTest, PassThroughRectanglesMatchTheirPixels) {
  IccProfileRef rgb = testing::DeviceRgbProfile(&context_);
  struct Layout {
    const char* name;
    int32_t offset, componentStep, pixelStep;
  };
  constexpr int32_t kWidth = 7, kHeight = 3, kRowBytes = 40, kPlane = kRowBytes * kHeight;
  const Layout layouts[] = {
      {"packed", 0, 1, 3}, {"a spare byte", 0, 1, 4}, {"planes", 0, kPlane, 1}, {"backwards", 2, -1, 3}};
  std::vector<uint8_t> source(3 * kPlane);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 37 + 11);
  for (const bool linear : {false, true}) {
    ColorConverterPtr converter = rgb->MakeConverter8(*rgb, kPerceptual, 0, linear);
    for (const Layout& from : layouts) {
      for (const Layout& to : layouts) {
        const ColorBuffer in{source.data(), 0, 0, from.offset, from.componentStep, from.pixelStep, kRowBytes};
        std::vector<uint8_t> rect(3 * kPlane, 0), pixels(3 * kPlane, 0);
        const ColorBuffer out{rect.data(), 0, 0, to.offset, to.componentStep, to.pixelStep, kRowBytes};
        const ColorBuffer each{pixels.data(), 0, 0, to.offset, to.componentStep, to.pixelStep, kRowBytes};
        // Columns 1 to 6 of rows 1 and 2.
        converter->ConvertRect(out, in, 1, 1, kWidth, kHeight);
        for (int32_t y = 1; y < kHeight; ++y) {
          for (int32_t x = 1; x < kWidth; ++x) {
            converter->ConvertPixel(each.PixelAt(x, y), to.componentStep, in.PixelAt(x, y), from.componentStep);
          }
        }
        EXPECT_EQ(rect, pixels) << from.name << " into " << to.name << (linear ? ", linear" : "");
      }
    }
  }
}

TEST_F(IccConverterTest, SampleScaling) {
  EXPECT_EQ(ByteToFixed(255), kFixedOne);
  EXPECT_EQ(FixedToByte(kFixedOne), 255);
  EXPECT_EQ(ByteToFixed(128), 0x8081);
  EXPECT_EQ(FixedToByte(0x8081), 128);
  EXPECT_EQ(FixedToByte(0x7FFF), 127);
  for (uint32_t b = 0; b < 256; ++b) EXPECT_EQ(FixedToByte(ByteToFixed(b)), b);
}

TEST_F(IccConverterTest, FixedConverterNormalisesLabAndClampsItsOutput) {
  IccProfileRef lab = IccProfile::DefaultLab(&context_);
  // A Lab profile of the default kind, its ranges dropped: the converter
  // supplies L* 0..100, a* and b* -128..127.
  lab->SetRange({});
  EXPECT_TRUE(lab->Ranges().empty());
  ColorConverterPtr converter = lab->MakeConverterFixed(*display_, kRelativeColorimetric, 0, false);
  auto& icc = static_cast<IccConverterFixed&>(*converter);
  const Fixed in[3] = {50 * kFixedOne, 0, 0};
  Fixed out[3];
  converter->ConvertPixel(out, 1, in, 1);
  Fixed v[kMaxColorChannels] = {kFixedOne / 2, 128 * kFixedOne / 255, 128 * kFixedOne / 255, 0};
  icc.Transform().Evaluate(v);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], ClampUnit(v[c]), 1) << c;
  // Far out of gamut: every output still lies in [0, 1.0].
  const Fixed wild[3] = {100 * kFixedOne, -128 * kFixedOne, 127 * kFixedOne};
  converter->ConvertPixel(out, 1, wild, 1);
  for (Fixed o : out) {
    EXPECT_GE(o, 0);
    EXPECT_LE(o, kFixedOne);
  }
}

TEST_F(IccConverterTest, BuildingIsChargedToTheProfilesCacheEntry) {
  ColorSpaceCache cache(&context_);
  runtime::ObjectHandle key;
  ColorSpaceRef space = cache.Lookup(key, 1, [&] { return ColorSpaceRef(testing::DeviceRgbProfile(&context_)); });
  ASSERT_NE(space->CacheEntry(), nullptr);
  runtime::CacheEntry* entry = space->CacheEntry();
  const uint32_t before = entry->byteSize;
  auto* profile = space->AsProfile();
  ColorConverterPtr converter = profile->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
  EXPECT_EQ(entry->byteSize, profile->MemorySize());
  EXPECT_GT(entry->byteSize, before);
  EXPECT_EQ(context_.cacheManager.cachedBytes, entry->byteSize);
}

// Each page makes its images' converters afresh, but the table of the
// trailing curves belongs to the transform, which the cached profile
// keeps: an RGB image space drawn on three pages tabulates the curves
// once, its cache entry is charged the table as soon as it exists, and
// the later pages, too small to tabulate by themselves (enough rows for
// the leading curves' table, then a part of one row), read the table from
// their first pixel and give the bytes converting each pixel alone gives.
// The entry is charged the table's build time as well as its bytes.
TEST_F(IccConverterTest, TrailingCurvesAreTabulatedOncePerTransform) {
  ColorSpaceCache cache(&context_);
  runtime::ObjectHandle key;
  ColorSpaceRef space = cache.Lookup(key, 1, [&] { return ColorSpaceRef(testing::DeviceRgbProfile(&context_)); });
  IccProfile* profile = space->AsProfile();
  ASSERT_NE(profile, nullptr);
  runtime::CacheEntry* entry = space->CacheEntry();
  ASSERT_NE(entry, nullptr);
  constexpr int kWidth = 512, kHeight = 160;
  std::vector<uint8_t> in(static_cast<size_t>(kWidth) * kHeight * 3);
  std::mt19937 random(91);
  for (uint8_t& b : in) b = static_cast<uint8_t>(random());
  const ColorBuffer source{in.data(), 0, 0, 0, 1, 3, 3 * kWidth};
  ColorConverterPtr plain = profile->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
  std::vector<uint8_t> single(in.size(), 0);
  for (size_t p = 0; p < in.size(); p += 3) plain->ConvertPixel(&single[p], 1, &in[p], 1);
  struct Page {
    int width, height;
  };
  // The first page arrives a row at a time, as an image does.
  const Page pages[] = {{kWidth, kHeight}, {kWidth, 8}, {100, 1}};
  for (size_t page = 0; page < std::size(pages); ++page) {
    const Page shape = pages[page];
    ColorConverterPtr converter = profile->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
    std::vector<uint8_t> out(in.size(), 0);
    const ColorBuffer destination{out.data(), 0, 0, 0, 1, 3, 3 * kWidth};
    const uint64_t ticksBefore = entry->buildTicks;
    for (int y = 0; y < shape.height; ++y) converter->ConvertRect(destination, source, 0, y, shape.width, y + 1);
    const IccTransform& transform = static_cast<IccConverter8&>(*converter).Transform();
    EXPECT_EQ(transform.TrailingTabulations(), 1u) << "page " << page + 1;
    EXPECT_EQ(entry->byteSize, profile->MemorySize()) << "page " << page + 1;
    // Charged the time the table took, or the purge weighs the profile by
    // its grown bytes alone and evicts it, table and all, as cheap.
    if (page == 0) {
      EXPECT_GT(entry->buildTicks, ticksBefore);
    }
    EXPECT_GE(transform.MemorySize(), 3 * kTrailingEntries) << "page " << page + 1;
    for (int y = 0; y < shape.height; ++y) {
      const size_t from = static_cast<size_t>(y) * kWidth * 3, to = from + static_cast<size_t>(shape.width) * 3;
      EXPECT_TRUE(std::equal(out.begin() + from, out.begin() + to, single.begin() + from))
          << "page " << page + 1 << " row " << y;
    }
  }
}

// A converter that finds its transform's trailing table already built (an
// earlier image in the same space) reads it from the first pixel, while its
// leading curves are still filled as bytes come. In that loop a batch's
// colours out of the table's range took their bytes after those in range,
// but every pixel's cache key was set before either: when an out-of-range
// colour and a later one in range of the same batch shared a cache row, the
// row kept the later key with the earlier colour's bytes, and the next pixel
// of that colour took them. A yellow of a photograph came out near white
// where the image was drawn in parts, and the same view drawn afresh
// differed. Each pair of colours sharing a row goes through a fresh
// converter as one rectangle, then the second colour again.
TEST_F(IccConverterTest, ColoursOutOfTheTrailingTableKeepTheirCacheRowsTrue) {
  IccProfileRef profile = testing::DeviceRgbProfile(&context_);
  {
    // An earlier conversion large enough to build the trailing table.
    constexpr int kWidth = 512, kHeight = 64;
    std::vector<uint8_t> in(static_cast<size_t>(kWidth) * kHeight * 3), out(in.size());
    std::mt19937 random(5);
    for (uint8_t& b : in) b = static_cast<uint8_t>(random());
    ColorConverterPtr first = profile->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
    first->ConvertRect({out.data(), 0, 0, 0, 1, 3, 3 * kWidth}, {in.data(), 0, 0, 0, 1, 3, 3 * kWidth}, 0, 0, kWidth,
                       kHeight);
    ASSERT_EQ(static_cast<IccConverter8&>(*first).Transform().TrailingTabulations(), 1u);
  }
  // Colours of one cache row (the low three bits of each byte alike): the
  // brightest and most saturated leave the table's range.
  std::vector<std::array<uint8_t, 3>> colours;
  for (int r : {255, 247, 199, 135, 71, 7})
    for (int g : {255, 223, 167, 103, 39, 7})
      for (int b : {251, 219, 139, 75, 11, 3}) colours.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
  ColorConverterPtr exact = profile->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
  int wrong = 0;
  for (const auto& earlier : colours) {
    ColorConverterPtr converter = profile->MakeConverter8(*display_, kRelativeColorimetric, 0, false);
    for (const auto& later : colours) {
      std::array<uint8_t, 6> pair{earlier[0], earlier[1], earlier[2], later[0], later[1], later[2]};
      std::array<uint8_t, 6> out{};
      converter->ConvertRect({out.data(), 0, 0, 0, 1, 3, 6}, {pair.data(), 0, 0, 0, 1, 3, 6}, 0, 0, 2, 1);
      std::array<uint8_t, 3> again{};
      converter->ConvertRect({again.data(), 0, 0, 0, 1, 3, 3}, {pair.data() + 3, 0, 0, 0, 1, 3, 3}, 0, 0, 1, 1);
      const std::array<uint8_t, 3> want = Convert8<3, 3>(*exact, later);
      if (again != want && wrong++ < 3) {
        ADD_FAILURE() << "after " << int(earlier[0]) << " " << int(earlier[1]) << " " << int(earlier[2]) << ", "
                      << int(later[0]) << " " << int(later[1]) << " " << int(later[2]) << " gave " << int(again[0])
                      << " " << int(again[1]) << " " << int(again[2]) << ", not " << int(want[0]) << " "
                      << int(want[1]) << " " << int(want[2]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace color

namespace color {
namespace {

// A rectangle converted at once equals its pixels converted one by one,
// whatever the buffers' steps and origins: a small one with few colours
// (hits and misses mixed) and one large enough for the converter's tables
// of the leading and trailing curves, with colours all over the cube,
// given whole or a row at a time as an image arrives (its rows reach the
// tables once they add up to as many pixels).
TEST(IccConverterRectTest, RectangleEqualsPixelByPixel) {
  struct Shape {
    int width, height;
    bool fewColours, rowByRow;
  };
  for (const Shape shape :
       {Shape{300, 7, true, false}, Shape{512, 160, false, false}, Shape{512, 160, false, true}}) {
    runtime::LibraryContext context;
    IccProfileRef display = testing::DisplayProfile(&context);
    for (IccProfileRef profile : {testing::DeviceRgbProfile(&context), testing::PrinterCmykProfile(&context),
                                  testing::DeviceGrayProfile(&context)}) {
      const int channels = profile->ComponentCount();
      const int kWidth = shape.width, kHeight = shape.height;
      constexpr int kInStep = 5, kOutStep = 4;
      std::vector<uint8_t> in(static_cast<size_t>(kWidth) * kHeight * kInStep),
          rect(static_cast<size_t>(kWidth) * kHeight * kOutStep, 0xEE), single(rect.size(), 0xEE);
      std::mt19937 random(static_cast<uint32_t>(channels));
      for (uint8_t& b : in) b = static_cast<uint8_t>(shape.fewColours ? (random() % 6) * 51 : random());
      ColorConverterPtr batched = profile->MakeConverter8(*display, kRelativeColorimetric, 0, false);
      ColorConverterPtr plain = profile->MakeConverter8(*display, kRelativeColorimetric, 0, false);
      ColorBuffer source{in.data(), 10, 20, 1, 1, kInStep, kInStep * kWidth};
      ColorBuffer destination{rect.data(), 10, 20, 0, 1, kOutStep, kOutStep * kWidth};
      if (shape.rowByRow) {
        for (int y = 20; y < 20 + kHeight; ++y) batched->ConvertRect(destination, source, 10, y, 10 + kWidth, y + 1);
      } else {
        batched->ConvertRect(destination, source, 10, 20, 10 + kWidth, 20 + kHeight);
      }
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const size_t at = static_cast<size_t>(y) * kWidth + x;
          plain->ConvertPixel(&single[at * kOutStep], 1, &in[at * kInStep + 1], 1);
        }
      }
      EXPECT_EQ(rect, single) << channels << " inputs, " << kWidth << " x " << kHeight
                              << (shape.rowByRow ? " a row at a time" : "");
    }
  }
}

// A profile converted into itself copies its bytes: the rectangle copy
// equals the pixel-by-pixel one for packed rows, strided and reversed
// pixels (the raster device's layout) and one, three and four channels;
// every layout has room for four.
TEST(IccConverterRectTest, PassThroughRectangleEqualsPixelByPixel) {
  struct Layout {
    const char* name;
    int inOffset, inComponentStep, inPixelStep;
    int outOffset, outComponentStep, outPixelStep;
  };
  const Layout layouts[] = {
      {"packed into packed", 0, 1, 0, 0, 1, 0},
      {"packed into reversed 4-byte pixels", 0, 1, 0, 3, -1, 4},
      {"strided into packed", 1, 1, 5, 0, 1, 0},
      {"reversed into strided", 3, -1, 5, 0, 2, 9},
  };
  runtime::LibraryContext context;
  for (IccProfileRef profile : {testing::DeviceRgbProfile(&context), testing::PrinterCmykProfile(&context),
                                testing::DeviceGrayProfile(&context)}) {
    const int channels = profile->ComponentCount();
    for (const Layout& layout : layouts) {
      const int inPixel = layout.inPixelStep != 0 ? layout.inPixelStep : channels;
      const int outPixel = layout.outPixelStep != 0 ? layout.outPixelStep : channels;
      constexpr int kWidth = 37, kHeight = 3;
      std::vector<uint8_t> in(static_cast<size_t>(kWidth) * kHeight * inPixel + 8);
      std::vector<uint8_t> rect(static_cast<size_t>(kWidth) * kHeight * outPixel + 8, 0xEE), single(rect);
      std::mt19937 random(static_cast<uint32_t>(channels));
      for (uint8_t& b : in) b = static_cast<uint8_t>(random());
      ColorConverterPtr copy = profile->MakeConverter8(*profile, kPerceptual, 0, false);
      ColorBuffer source{in.data(), 0, 0, layout.inOffset, layout.inComponentStep, inPixel, inPixel * kWidth};
      ColorBuffer destination{rect.data(), 0, 0, layout.outOffset, layout.outComponentStep, outPixel,
                              outPixel * kWidth};
      copy->ConvertRect(destination, source, 0, 0, kWidth, kHeight);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          ColorBuffer out = destination;
          out.base = single.data();
          copy->ConvertPixel(out.PixelAt(x, y), layout.outComponentStep, source.PixelAt(x, y),
                             layout.inComponentStep);
        }
      }
      EXPECT_EQ(rect, single) << channels << " channels, " << layout.name;
    }
  }
}

}  // namespace
}  // namespace color

namespace color {
namespace {

// A CMYK colour converts to the same bytes whatever was converted before
// it: a view drawn in parts converts small rectangles where the whole
// view converts one large one, and both must show the same pixels. Each
// case starts a fresh transform with another first conversion, then
// converts the same colours all over the cube.
TEST(IccConverterRectTest, CmykColoursDoNotDependOnTheFirstRectangle) {
  struct First {
    int width, height;  // 0 x 0: one pixel through ConvertPixel
  };
  constexpr int kProbeWidth = 64, kProbeHeight = 16;
  std::vector<uint8_t> probe(static_cast<size_t>(kProbeWidth) * kProbeHeight * 4);
  std::mt19937 random(9540);
  for (uint8_t& b : probe) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> expected;
  for (const First first : {First{0, 0}, First{2, 2}, First{300, 7}, First{512, 160}, First{256, 256}}) {
    runtime::LibraryContext context;
    IccProfileRef display = testing::DisplayProfile(&context);
    IccProfileRef cmyk = testing::PrinterCmykProfile(&context);
    ColorConverterPtr converter = cmyk->MakeConverter8(*display, kRelativeColorimetric, 0, false);
    if (first.width == 0) {
      const uint8_t ink[4] = {12, 34, 56, 78};
      uint8_t out[3];
      converter->ConvertPixel(out, 1, ink, 1);
    } else {
      std::vector<uint8_t> in(static_cast<size_t>(first.width) * first.height * 4), out(in.size());
      for (uint8_t& b : in) b = static_cast<uint8_t>(random());
      ColorBuffer source{in.data(), 0, 0, 0, 1, 4, 4 * first.width};
      ColorBuffer destination{out.data(), 0, 0, 0, 1, 4, 4 * first.width};
      converter->ConvertRect(destination, source, 0, 0, first.width, first.height);
    }
    std::vector<uint8_t> got(probe.size(), 0);
    ColorBuffer source{probe.data(), 0, 0, 0, 1, 4, 4 * kProbeWidth};
    ColorBuffer destination{got.data(), 0, 0, 0, 1, 4, 4 * kProbeWidth};
    converter->ConvertRect(destination, source, 0, 0, kProbeWidth, kProbeHeight);
    if (expected.empty()) {
      expected = got;
    } else {
      EXPECT_EQ(got, expected) << "after a first rectangle of " << first.width << " x " << first.height;
    }
  }
}

}  // namespace
}  // namespace color

namespace color {
namespace {

using Ink = std::array<uint8_t, 4>;

Ink RandomInk(std::mt19937& random) {
  return Ink{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
             static_cast<uint8_t>(random())};
}

// A CMYK row converted at once equals its pixels converted one by one,
// however its colours repeat: the row loop reuses the pixel before when
// the bytes repeat, so runs of one colour, two colours in turn, runs of
// colours on the gamut's edges (which the grid leaves to the chain, in
// batches) between others, and rows that never repeat must all come out
// as their pixels.
TEST(IccConverterRectTest, CmykRowsWithRepeatsEqualPixelByPixel) {
  struct Pattern {
    const char* name;
    std::vector<Ink> (*make)(std::mt19937& random, int width);
  };
  const Pattern patterns[] = {
      {"runs of one colour",
       [](std::mt19937& random, int width) {
         std::vector<Ink> row;
         while (static_cast<int>(row.size()) < width) row.insert(row.end(), 1 + random() % 9, RandomInk(random));
         row.resize(static_cast<size_t>(width));
         return row;
       }},
      {"two colours in turn",
       [](std::mt19937& random, int width) {
         const Ink a = RandomInk(random), b = RandomInk(random);
         std::vector<Ink> row;
         for (int x = 0; x < width; ++x) row.push_back(x % 2 == 0 ? a : b);
         return row;
       }},
      {"runs of saturated inks between others",
       [](std::mt19937& random, int width) {
         static constexpr Ink kEdges[] = {{255, 255, 0, 0},     {0, 255, 255, 0}, {255, 0, 255, 0},
                                          {255, 255, 255, 255}, {0, 0, 0, 0},     {255, 0, 0, 200}};
         std::vector<Ink> row;
         while (static_cast<int>(row.size()) < width) {
           const Ink ink = random() % 2 == 0 ? kEdges[random() % std::size(kEdges)] : RandomInk(random);
           row.insert(row.end(), 1 + random() % 4, ink);
         }
         row.resize(static_cast<size_t>(width));
         return row;
       }},
      {"no repeats",
       [](std::mt19937& random, int width) {
         std::vector<Ink> row;
         for (int x = 0; x < width; ++x) row.push_back(RandomInk(random));
         return row;
       }},
  };
  constexpr int kWidth = 4096;
  for (const Pattern& pattern : patterns) {
    runtime::LibraryContext context;
    IccProfileRef display = testing::DisplayProfile(&context);
    IccProfileRef cmyk = testing::PrinterCmykProfile(&context);
    std::mt19937 random(2718);
    const std::vector<Ink> row = pattern.make(random, kWidth);
    std::vector<uint8_t> in(static_cast<size_t>(kWidth) * 4), rect(static_cast<size_t>(kWidth) * 3, 0xEE),
        single(rect.size(), 0xEE);
    for (size_t x = 0; x < row.size(); ++x) std::memcpy(&in[x * 4], row[x].data(), 4);
    ColorConverterPtr batched = cmyk->MakeConverter8(*display, kRelativeColorimetric, 0, false);
    ColorConverterPtr plain = cmyk->MakeConverter8(*display, kRelativeColorimetric, 0, false);
    batched->ConvertRect(ColorBuffer{rect.data(), 0, 0, 0, 1, 3, 3 * kWidth},
                         ColorBuffer{in.data(), 0, 0, 0, 1, 4, 4 * kWidth}, 0, 0, kWidth, 1);
    for (size_t x = 0; x < row.size(); ++x) plain->ConvertPixel(&single[x * 3], 1, &in[x * 4], 1);
    EXPECT_EQ(rect, single) << pattern.name;
  }
}

// A CMYK rectangle equals its pixels converted one by one in every layout
// the callers give: four bytes side by side (read as one word) or spread
// by other steps, outputs forwards, backwards (BGRx) or over the inputs
// themselves (a conversion in place), widths on either side of the loop's
// pieces, and several rows, whose colours hit the cache, repeat the pixel
// before, or miss it.
TEST(IccConverterRectTest, CmykRectanglesInEveryLayoutEqualPixelByPixel) {
  struct Layout {
    const char* name;
    int32_t inOffset, inStep, inPixel;     // bytes of a pixel's inks
    int32_t outOffset, outStep, outPixel;  // and of its outputs
    bool inPlace;                          // outputs written over the inks
  };
  const Layout layouts[] = {
      {"packed into RGB", 0, 1, 4, 0, 1, 3, false},
      {"packed into BGRx", 0, 1, 4, 2, -1, 4, false},
      {"packed, five bytes a pixel", 1, 1, 5, 0, 1, 3, false},
      {"inks backwards", 3, -1, 4, 0, 1, 3, false},
      {"in place", 0, 1, 4, 0, 1, 4, true},
  };
  constexpr int32_t kHeight = 3;
  for (const Layout& layout : layouts) {
    for (const int32_t width : {1, 127, 128, 129, 300}) {
      runtime::LibraryContext context;
      IccProfileRef display = testing::DisplayProfile(&context);
      IccProfileRef cmyk = testing::PrinterCmykProfile(&context);
      std::mt19937 random(static_cast<uint32_t>(width));
      // Runs of a few colours, some met again on the rows below.
      std::vector<Ink> inks;
      while (static_cast<int32_t>(inks.size()) < width * kHeight) {
        const Ink ink = random() % 3 == 0 && !inks.empty() ? inks[random() % inks.size()] : RandomInk(random);
        inks.insert(inks.end(), 1 + random() % 5, ink);
      }
      inks.resize(static_cast<size_t>(width) * kHeight);
      const int32_t inRow = width * layout.inPixel;
      std::vector<uint8_t> in(static_cast<size_t>(inRow) * kHeight, 0x55);
      for (size_t p = 0; p < inks.size(); ++p) {
        const int32_t x = static_cast<int32_t>(p) % width, y = static_cast<int32_t>(p) / width;
        for (int32_t c = 0; c < 4; ++c)
          in[y * inRow + x * layout.inPixel + layout.inOffset + c * layout.inStep] = inks[p][static_cast<size_t>(c)];
      }
      const int32_t outRow = layout.inPlace ? inRow : width * layout.outPixel;
      std::vector<uint8_t> separate(static_cast<size_t>(outRow) * kHeight, 0xEE);
      std::vector<uint8_t>& out = layout.inPlace ? in : separate;
      ColorConverterPtr rect = cmyk->MakeConverter8(*display, kRelativeColorimetric, 0, false);
      ColorConverterPtr plain = cmyk->MakeConverter8(*display, kRelativeColorimetric, 0, false);
      rect->ConvertRect(ColorBuffer{out.data(), 0, 0, layout.outOffset, layout.outStep, layout.outPixel, outRow},
                        ColorBuffer{in.data(), 0, 0, layout.inOffset, layout.inStep, layout.inPixel, inRow}, 0, 0,
                        width, kHeight);
      int wrong = 0;
      for (size_t p = 0; p < inks.size(); ++p) {
        const int32_t x = static_cast<int32_t>(p) % width, y = static_cast<int32_t>(p) / width;
        uint8_t want[3];
        plain->ConvertPixel(want, 1, inks[p].data(), 1);
        const uint8_t* got = &out[y * outRow + x * layout.outPixel + layout.outOffset];
        for (int32_t c = 0; c < 3; ++c) wrong += got[c * layout.outStep] != want[c];
      }
      EXPECT_EQ(wrong, 0) << layout.name << ", width " << width;
    }
  }
}

// A four-input converter that has converted many colours through its grid
// grows its cache, and keeps more of them: the colours of a row wider than
// the first cache, converted again, mostly hit the grown one, where the
// first cache would convert about half of them again. Before and after,
// each pixel is what converting it alone gives.
TEST(IccConverterRectTest, CmykCacheGrowsAfterManyColoursAndStaysExact) {
  runtime::LibraryContext context;
  IccProfileRef display = testing::DisplayProfile(&context);
  IccProfileRef cmyk = testing::PrinterCmykProfile(&context);
  ColorConverterPtr converter = cmyk->MakeConverter8(*display, kRelativeColorimetric, 0, false);
  ColorConverterPtr plain = cmyk->MakeConverter8(*display, kRelativeColorimetric, 0, false);
  auto& icc = static_cast<IccConverter8&>(*converter);
  std::mt19937 random(4242);
  // The row's conversion: how many colours it ran through the grid, and
  // how many bytes differ from the pixels converted alone (by another
  // converter of the same transform, whose runs are not counted).
  struct Converted {
    uint64_t runs;
    int wrong;
  };
  auto convertRow = [&](const std::vector<Ink>& inks) {
    const auto width = static_cast<int32_t>(inks.size());
    std::vector<uint8_t> out(inks.size() * 3, 0xEE);
    const uint64_t before = icc.Transform().ChainRuns();
    converter->ConvertRect(ColorBuffer{out.data(), 0, 0, 0, 1, 3, 3 * width},
                           ColorBuffer{const_cast<uint8_t*>(inks.front().data()), 0, 0, 0, 1, 4, 4 * width}, 0, 0,
                           width, 1);
    Converted converted{icc.Transform().ChainRuns() - before, 0};
    for (size_t p = 0; p < inks.size(); ++p) {
      uint8_t want[3];
      plain->ConvertPixel(want, 1, inks[p].data(), 1);
      for (size_t c = 0; c < 3; ++c) converted.wrong += out[p * 3 + c] != want[c];
    }
    return converted;
  };
  // Colours away from the gamut's edges, which the grid converts itself.
  auto midInks = [&](size_t count) {
    std::vector<Ink> inks;
    for (size_t i = 0; i < count; ++i) {
      inks.push_back(Ink{static_cast<uint8_t>(40 + random() % 160), static_cast<uint8_t>(40 + random() % 160),
                         static_cast<uint8_t>(40 + random() % 160), static_cast<uint8_t>(20 + random() % 60)});
    }
    return inks;
  };
  constexpr size_t kRow = 2 * IccConverter8::kRowsForFourInputs;
  const std::vector<Ink> row = midInks(kRow);
  EXPECT_EQ(convertRow(row).wrong, 0) << "first row";
  const Converted again = convertRow(row);
  EXPECT_EQ(again.wrong, 0) << "the row again, first cache";
  EXPECT_GT(again.runs, kRow / 3) << "the first cache holds about half the row";
  EXPECT_EQ(convertRow(midInks(IccConverter8::kGrowAfterConversions)).wrong, 0) << "many colours";
  EXPECT_EQ(convertRow(row).wrong, 0) << "the row in the grown cache";
  const Converted grown = convertRow(row);
  EXPECT_EQ(grown.wrong, 0) << "the row again, grown cache";
  EXPECT_LT(grown.runs, kRow / 4) << "the grown cache holds most of the row";
}

// The grid's interpolation stays within a level of the chain run on each
// colour wherever a point lies in its cell: fractions in every order
// (each of the six tetrahedra), equal fractions (on a face two tetrahedra
// share), every byte of one ink with the others fixed (every cell edge the
// leading curves give it) and the extreme bytes; into a display whose
// channels share one curve (whose table rows are read from one row) and
// into one with a curve of its own per channel.
TEST(IccConverterRectTest, CmykGridStaysWithinALevelOfTheChain) {
  std::vector<std::array<uint8_t, 4>> inks;
  std::mt19937 random(1414);
  for (int i = 0; i < 20000; ++i) {
    inks.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                    static_cast<uint8_t>(random())});
  }
  for (int i = 0; i < 2000; ++i) {
    const auto a = static_cast<uint8_t>(random()), b = static_cast<uint8_t>(random());
    inks.push_back({static_cast<uint8_t>(random()), a, a, b});
    inks.push_back({static_cast<uint8_t>(random()), a, b, b});
    inks.push_back({static_cast<uint8_t>(random()), a, b, a});
  }
  for (int ink = 0; ink < 4; ++ink) {
    for (int byte = 0; byte < 256; ++byte) {
      std::array<uint8_t, 4> colour = {60, 120, 30, 90};
      colour[static_cast<size_t>(ink)] = static_cast<uint8_t>(byte);
      inks.push_back(colour);
    }
  }
  for (int corner = 0; corner < 16; ++corner) {
    std::array<uint8_t, 4> colour{};
    for (int c = 0; c < 4; ++c) colour[static_cast<size_t>(c)] = (corner >> c) & 1 ? 255 : 0;
    inks.push_back(colour);
  }
  for (const bool curvePerChannel : {false, true}) {
    runtime::LibraryContext context;
    IccProfileRef display = testing::DisplayProfile(&context);
    if (curvePerChannel) {
      static constexpr Fixed kRed[3] = {0x6FA2, 0x38F5, 0x390};
      static constexpr Fixed kGreen[3] = {0x6299, 0xB784, 0x18DA};
      static constexpr Fixed kBlue[3] = {0x24A0, 0xF84, 0xB6CF};
      static constexpr Fixed kGamma[3] = {0x1C000, 0x23333, 0x2C000};
      display = IccProfile::SynthesiseRgb(&context, testing::kDeviceWhite, testing::kDeviceBlack, kRed, kGreen, kBlue,
                                          kGamma, true);
    }
    IccProfileRef cmyk = testing::PrinterCmykProfile(&context);
    ColorConverterPtr grid = cmyk->MakeConverter8(*display, kRelativeColorimetric, 0, false);
    ColorConverterPtr exact = cmyk->MakeConverterFixed(*display, kRelativeColorimetric, 0, false);
    const auto width = static_cast<int32_t>(inks.size());
    std::vector<uint8_t> out(inks.size() * 3);
    grid->ConvertRect(ColorBuffer{out.data(), 0, 0, 0, 1, 3, 3 * width},
                      ColorBuffer{inks.front().data(), 0, 0, 0, 1, 4, 4 * width}, 0, 0, width, 1);
    int worst = 0;
    size_t worstAt = 0;
    for (size_t p = 0; p < inks.size(); ++p) {
      Fixed in[4], want[3];
      for (size_t c = 0; c < 4; ++c) in[c] = ByteToFixed(inks[p][c]);
      exact->ConvertPixel(want, 1, in, 1);
      for (size_t c = 0; c < 3; ++c) {
        const int off = std::abs(ClampedFixedToByte(want[c]) - out[p * 3 + c]);
        if (off > worst) worst = off, worstAt = p;
      }
    }
    EXPECT_LE(worst, 1) << (curvePerChannel ? "a curve per channel" : "one curve") << ", worst at ink "
                        << int{inks[worstAt][0]} << " " << int{inks[worstAt][1]} << " " << int{inks[worstAt][2]} << " "
                        << int{inks[worstAt][3]};
  }
}

}  // namespace
}  // namespace color
