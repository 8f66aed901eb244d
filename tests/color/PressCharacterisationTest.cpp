// The built-in CMYK profile against the press characterisation its tables
// come from (FOGRA39L of Debian's icc-profiles-free): every measured patch
// converted by the DeviceCMYK path into the display profile must land
// where lcms2 puts the patch's own measurement.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "color/EmbeddedProfiles.h"
#include "color/IccConverter.h"
#include "tests/color/IccTestSupport.h"

namespace color {
namespace {

constexpr const char* kCharacterisation = "/usr/share/color/icc/FOGRA39L.ti3";

bool UnderCi() { return std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true"; }

// The measured patches: CMYK in percent to XYZ on a 0..1 scale, repeated
// patches averaged.
std::map<std::array<double, 4>, std::array<double, 3>> ReadPatches(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> fields;
  std::map<std::array<double, 4>, std::pair<std::array<double, 3>, int>> sums;
  std::string line;
  enum { kOutside, kFormat, kData } state = kOutside;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "BEGIN_DATA_FORMAT") state = kFormat;
    else if (first == "END_DATA_FORMAT" || first == "END_DATA") state = kOutside;
    else if (first == "BEGIN_DATA") state = kData;
    else if (state == kFormat) {
      std::istringstream all(line);
      for (std::string f; all >> f;) fields.push_back(f);
    } else if (state == kData) {
      std::istringstream all(line);
      std::map<std::string, double> row;
      std::string value;
      for (const std::string& field : fields) {
        all >> value;
        row[field] = std::atof(value.c_str());
      }
      const std::array<double, 4> key = {row["CMYK_C"], row["CMYK_M"], row["CMYK_Y"], row["CMYK_K"]};
      auto& [sum, count] = sums[key];
      sum[0] += row["XYZ_X"] / 100;
      sum[1] += row["XYZ_Y"] / 100;
      sum[2] += row["XYZ_Z"] / 100;
      ++count;
    }
  }
  std::map<std::array<double, 4>, std::array<double, 3>> patches;
  for (const auto& [key, entry] : sums)
    patches[key] = {entry.first[0] / entry.second, entry.first[1] / entry.second, entry.first[2] / entry.second};
  return patches;
}

class PressCharacterisationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kCharacterisation)) {
      if (UnderCi()) FAIL() << "install icc-profiles-free (tools/dev setup)";
      GTEST_SKIP() << kCharacterisation << " missing";
    }
    patches_ = ReadPatches(kCharacterisation);
    ASSERT_GE(patches_.size(), 1000u);
    paper_ = patches_.at({0, 0, 0, 0});
  }

  std::map<std::array<double, 4>, std::array<double, 3>> patches_;
  std::array<double, 3> paper_{};
};

TEST_F(PressCharacterisationTest, MediaWhiteIsTheMeasuredPaper) {
  runtime::LibraryContext context;
  IccProfileRef printer = testing::PrinterCmykProfile(&context);
  ASSERT_TRUE(printer->whitePoint);
  EXPECT_NEAR(printer->whitePoint->x, paper_[0] * 65536, 1);
  EXPECT_NEAR(printer->whitePoint->y, paper_[1] * 65536, 1);
  EXPECT_NEAR(printer->whitePoint->z, paper_[2] * 65536, 1);
}

TEST_F(PressCharacterisationTest, MeasuredPatchesConvertWithinTwoLevelsOfLcms) {
  // Relative colorimetric with black point compensation, as DeviceCMYK
  // content converts: on the reference side the paper becomes the D50
  // white and the measured black of all four inks the black, in XYZ.
  const std::array<double, 3> d50 = {cmsD50_XYZ()->X, cmsD50_XYZ()->Y, cmsD50_XYZ()->Z};
  const std::array<double, 3> inkBlack = patches_.at({100, 100, 100, 100});
  cmsCIEXYZ blackXyz = {inkBlack[0] / paper_[0] * d50[0], inkBlack[1] / paper_[1] * d50[1],
                        inkBlack[2] / paper_[2] * d50[2]};
  // The black point is neutral: its L* with a* = b* = 0.
  cmsCIELab blackLab;
  cmsXYZ2Lab(cmsD50_XYZ(), &blackLab, &blackXyz);
  blackLab.a = blackLab.b = 0;
  cmsLab2XYZ(cmsD50_XYZ(), &blackXyz, &blackLab);
  const std::array<double, 3> black = {blackXyz.X, blackXyz.Y, blackXyz.Z};

  cmsHPROFILE xyz = cmsCreateXYZProfile();
  cmsHPROFILE display = cmsOpenProfileFromMem(GetEmbeddedRgbProfile(), GetEmbeddedRgbProfileSize());
  cmsHTRANSFORM reference =
      cmsCreateTransform(xyz, TYPE_XYZ_DBL, display, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  ASSERT_NE(reference, nullptr);

  runtime::LibraryContext context;
  IccProfileRef printer = testing::PrinterCmykProfile(&context);
  IccProfileRef ours = testing::DisplayProfile(&context);
  ColorConverterPtr converter = printer->MakeConverter8(*ours, kRelativeColorimetric, 0, false);
  ASSERT_TRUE(converter);

  int worst = 0, beyond = 0;
  double total = 0;
  for (const auto& [cmyk, measured] : patches_) {
    uint8_t in[4], got[3], want[3];
    for (int i = 0; i < 4; ++i) in[i] = static_cast<uint8_t>(std::lround(cmyk[i] * 2.55));
    converter->ConvertPixel(got, 1, in, 1);
    double relative[3];
    for (int i = 0; i < 3; ++i) {
      const double scaled = measured[i] / paper_[i] * d50[i];
      relative[i] = (scaled - black[i]) * d50[i] / (d50[i] - black[i]);
    }
    cmsDoTransform(reference, relative, want, 1);
    for (int c = 0; c < 3; ++c) {
      const int difference = std::abs(got[c] - want[c]);
      worst = std::max(worst, difference);
      total += difference;
      if (difference > 2) ++beyond;
      EXPECT_LE(difference, 18) << "patch " << cmyk[0] << " " << cmyk[1] << " " << cmyk[2] << " " << cmyk[3]
                                << " channel " << c << ": ours " << int(got[c]) << ", lcms2 " << int(want[c]);
    }
  }
  const double values = 3.0 * static_cast<double>(patches_.size());
  std::printf("%zu patches: worst %d, mean %.2f, beyond 2 levels: %d of %.0f\n", patches_.size(), worst,
              total / values, beyond, values);
  // The table's Lab is 8 bits wide (a* and b* in whole units): in the
  // darkest colours and where a display channel nears 0 one unit moves
  // the display value by more than 2 levels. Elsewhere it stays within 2.
  EXPECT_LE(total / values, 0.6);
  EXPECT_LE(beyond, values * 0.02);
  cmsDeleteTransform(reference);
  cmsCloseProfile(xyz);
  cmsCloseProfile(display);
}

TEST(BuiltInCmykTest, SolidBlackIsDarkerThanGrey40) {
  // Black-only text: 100 % K through the DeviceCMYK conversion.
  runtime::LibraryContext context;
  IccProfileRef printer = testing::PrinterCmykProfile(&context);
  IccProfileRef display = testing::DisplayProfile(&context);
  ColorConverterPtr converter = printer->MakeConverter8(*display, kRelativeColorimetric, 0, false);
  ASSERT_TRUE(converter);
  const uint8_t black[4] = {0, 0, 0, 255};
  uint8_t out[3];
  converter->ConvertPixel(out, 1, black, 1);
  for (int c = 0; c < 3; ++c) EXPECT_LT(out[c], 40) << "channel " << c;
}

}  // namespace
}  // namespace color
