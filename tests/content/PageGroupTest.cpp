// A page's own transparency group: its content composes in the group's
// colour space, and a group that does not count changes nothing (as
// mutool paints it). What a page painted before an error that ends it
// still shows through the group. A gray page's colours are worked out by
// lcms2 from the device spaces' definitions: mutool here converts without
// colour management.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/content/MutoolPage.h"
#include "tests/content/PagePixelSink.h"
#include "tests/support/SmallPdfFile.h"

namespace page_group_test {

// A red left half and a light blue right half.
constexpr const char* kHalves = "1 0 0 rg 0 0 50 100 re f 0.2 0.6 0.9 rg 50 0 50 100 re f";
constexpr double kHalfColors[2][3] = {{1, 0, 0}, {0.2, 0.6, 0.9}};

// `rgb` taken into the device gray space and back into device RGB, as
// 8-bit values. Device RGB has the sRGB colorants (adapted to D50) under a
// 2.2 gamma; device gray is a 2.2 gamma with the D50 white.
std::array<int, 3> ThroughDeviceGray(const double (&rgb)[3]) {
  const double columns[3][3] = {{0.436066, 0.222488, 0.013916},
                                {0.385147, 0.716858, 0.097076},
                                {0.143066, 0.060608, 0.714096}};
  cmsCIExyYTRIPLE primaries;
  cmsCIExyY* slots[3] = {&primaries.Red, &primaries.Green, &primaries.Blue};
  for (int i = 0; i < 3; ++i) {
    const cmsCIEXYZ xyz{columns[i][0], columns[i][1], columns[i][2]};
    cmsXYZ2xyY(slots[i], &xyz);
  }
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE deviceRgb = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
  cmsHPROFILE deviceGray = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsHTRANSFORM toGray =
      cmsCreateTransform(deviceRgb, TYPE_RGB_DBL, deviceGray, TYPE_GRAY_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHTRANSFORM toRgb =
      cmsCreateTransform(deviceGray, TYPE_GRAY_DBL, deviceRgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  double gray = 0;
  double back[3] = {};
  cmsDoTransform(toGray, rgb, &gray, 1);
  cmsDoTransform(toRgb, &gray, back, 1);
  cmsDeleteTransform(toGray);
  cmsDeleteTransform(toRgb);
  cmsCloseProfile(deviceRgb);
  cmsCloseProfile(deviceGray);
  cmsFreeToneCurve(gamma);
  std::array<int, 3> out{};
  for (int k = 0; k < 3; ++k) out[k] = static_cast<int>(std::lround(std::clamp(back[k], 0.0, 1.0) * 255));
  return out;
}

std::vector<std::string> PageWithGroup(const std::string& group, const std::string& content) {
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] " + group +
          " /Resources << /ColorSpace << /G /DeviceGray >> >> /Contents 4 0 R >>",
      testsupport::StreamBody("", content),
      "/DeviceGray",
  };
}

TEST(PageGroupTest, ThePageComposesInItsGroupsColorSpace) {
  struct Case {
    const char* name;
    std::string group;
    // Whether the page composes in device gray.
    bool gray;
    // Content that ends the page early follows the halves; mutool is asked
    // for the page without it.
    std::string brokenTail;
  };
  const Case cases[] = {
      {"a gray group", "/Group << /S /Transparency /CS /DeviceGray >>", true, ""},
      {"a gray group named by reference", "/Group << /S /Transparency /CS 5 0 R >>", true, ""},
      {"a gray group from the resources", "/Group << /S /Transparency /CS /G >>", true, ""},
      {"a gray group whose page ends in an error", "/Group << /S /Transparency /CS /DeviceGray >>", true,
       " 0 0 1 rg 0 0 100 100 re (f"},
      {"a group without a colour space", "/Group << /S /Transparency >>", false, ""},
      {"a group that is no transparency group", "/Group << /S /Other /CS /DeviceGray >>", false, ""},
      {"no group", "", false, ""},
  };
  for (const Case& c : cases) {
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result =
        contenttest::RenderSmallFilePage(PageWithGroup(c.group, kHalves + c.brokenTail), pixels, &told);
    EXPECT_EQ(result.failed, !c.brokenTail.empty()) << c.name;

    if (c.gray) {
      for (int half = 0; half < 2; ++half) {
        const auto ours = pixels.At(25 + 50 * half, 50);
        const std::array<int, 3> expected = ThroughDeviceGray(kHalfColors[half]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[k], expected[k], 2) << c.name << " half " << half << " channel " << k;
      }
      continue;
    }
    contenttest::ExpectLikeMutool(testsupport::SmallPdfFile(PageWithGroup(c.group, kHalves)), pixels, {{25, 50}, {75, 50}}, 3,
                                  c.name);
  }
}

// The group's layer is converted into the device when it is composited,
// a run of equal colours at a time: neighbouring pixels of other colours,
// colours under a partial alpha and pixels a fill painted at alpha 0 must
// each come out as their own colour through device gray over the paper.
// The paper between the marks, inside the bounds of what the group
// painted, stays white in any group space: in CMYK too, where the colour 0
// the layer holds there would convert to white, not to nothing.
TEST(PageGroupTest, EachPixelOfTheGroupConvertsToItsOwnColour) {
  // One-pixel bars in a row, each its own colour.
  const double bars[][3] = {{1, 0, 0}, {0, 0.5, 1}, {0.2, 0.6, 0.9}, {0.2, 0.6, 0.9}, {1, 1, 0}, {0, 0, 0},
                            {1, 0, 0}, {0.9, 0.3, 0.1}};
  std::string content;
  for (int i = 0; i < 8; ++i) {
    content += std::to_string(bars[i][0]) + " " + std::to_string(bars[i][1]) + " " + std::to_string(bars[i][2]) +
               " rg " + std::to_string(10 + i) + " 0 1 40 re f ";
  }
  // Red at half opacity over the paper; blue at opacity 0 over opaque red
  // and over the paper.
  content +=
      "q /Half gs 1 0 0 rg 40 0 20 40 re f Q 1 0 0 rg 70 0 20 40 re f q /None gs 0 0 1 rg 70 0 30 40 re f "
      "0 0 1 rg 0 0 8 40 re f Q";
  for (const char* space : {"/DeviceGray", "/DeviceCMYK"}) {
    SCOPED_TRACE(space);
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Group << /S /Transparency /CS ") + space +
            " >> /Resources << /ExtGState << /Half << /ca 0.5 >> /None << /ca 0 >> >> >> /Contents 4 0 R >>",
        testsupport::StreamBody("", content),
    };
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, pixels, &told);
    ASSERT_FALSE(result.failed);
    const int y = 80;  // inside every mark, 80 pixels from the top
    for (const int x : {4, 25, 65, 95}) {
      const auto paper = pixels.At(x, y);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(paper[k], 255) << "paper at " << x << ", channel " << k;
    }
    if (std::string(space) != "/DeviceGray") continue;
    for (int i = 0; i < 8; ++i) {
      const auto ours = pixels.At(10 + i, y);
      const std::array<int, 3> expected = ThroughDeviceGray(bars[i]);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[k], expected[k], 2) << "bar " << i << " channel " << k;
    }
    const std::array<int, 3> red = ThroughDeviceGray(kHalfColors[0]);
    const auto half = pixels.At(50, y);
    const auto hidden = pixels.At(80, y);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(half[k], (red[k] + 255 + 1) / 2, 2) << "half opacity, channel " << k;
      EXPECT_NEAR(hidden[k], red[k], 2) << "opacity 0, channel " << k;
    }
  }
}

}  // namespace page_group_test
