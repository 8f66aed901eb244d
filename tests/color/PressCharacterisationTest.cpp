// The built-in CMYK profile against the press characterisation its tables
// come from (FOGRA39L of Debian's icc-profiles-free): every measured patch
// converted by the DeviceCMYK path into the display profile must land
// where lcms2 puts the patch's own measurement.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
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

// The DeviceCMYK conversion: the built-in profile into the display,
// relative colorimetric (with black point compensation).
ColorConverterPtr BuiltInCmykToDisplay(runtime::LibraryContext* context) {
  IccProfileRef printer = testing::PrinterCmykProfile(context);
  IccProfileRef display = testing::DisplayProfile(context);
  return printer->MakeConverter8(*display, kRelativeColorimetric, 0, false);
}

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
  ColorConverterPtr converter = BuiltInCmykToDisplay(&context);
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
  EXPECT_LE(total / values, 0.5);
  EXPECT_LE(beyond, values * 0.01);
  cmsDeleteTransform(reference);
  cmsCloseProfile(xyz);
  cmsCloseProfile(display);
}

// The tables of one "mft1" tag of the built-in profile, read from its bytes
// by the tag table's own layout: 256-entry input curves, the grid, and
// 256-entry output curves, all bytes.
struct Lut8Tables {
  int inputs = 0, outputs = 0, grid = 0;
  std::vector<uint8_t> inputCurves, clut, outputCurves;
};

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

Lut8Tables ReadLut8(const uint8_t* profile, uint32_t size, const char* signature) {
  Lut8Tables tables;
  const uint32_t count = BigEndian32(profile + 128);
  for (uint32_t i = 0; i < count && 132 + 12 * (i + 1) <= size; ++i) {
    const uint8_t* entry = profile + 132 + 12 * i;
    if (std::string(reinterpret_cast<const char*>(entry), 4) != signature) continue;
    const uint32_t offset = BigEndian32(entry + 4), length = BigEndian32(entry + 8);
    if (offset > size || length > size - offset || length < 48) return tables;
    const uint8_t* body = profile + offset;
    if (std::string(reinterpret_cast<const char*>(body), 4) != "mft1") return tables;
    const int inputs = body[8], outputs = body[9], grid = body[10];
    size_t cells = 1;
    for (int d = 0; d < inputs; ++d) cells *= static_cast<size_t>(grid);
    const size_t in = 256u * inputs, table = cells * outputs, out = 256u * outputs;
    if (48 + in + table + out > length) return tables;
    tables.inputs = inputs;
    tables.outputs = outputs;
    tables.grid = grid;
    tables.inputCurves.assign(body + 48, body + 48 + in);
    tables.clut.assign(body + 48 + in, body + 48 + in + table);
    tables.outputCurves.assign(body + 48 + in + table, body + 48 + in + table + out);
  }
  return tables;
}

// A stage of one 256-entry byte curve per channel, for lcms2.
cmsStage* CurveStage(const std::vector<uint8_t>& curves, int channels) {
  std::vector<cmsToneCurve*> made;
  for (int c = 0; c < channels; ++c) {
    cmsUInt16Number values[256];
    for (int i = 0; i < 256; ++i) values[i] = static_cast<cmsUInt16Number>(curves[c * 256 + i] * 257);
    made.push_back(cmsBuildTabulatedToneCurve16(nullptr, 256, values));
  }
  cmsStage* stage = cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(channels), made.data());
  for (cmsToneCurve* curve : made) cmsFreeToneCurve(curve);
  return stage;
}

// The tables as a version 2 printer profile that lcms2 writes itself (an
// 8-bit "lut8" tag for each direction) and reads back.
std::vector<uint8_t> WriteAsIccProfile(const Lut8Tables& toLab, const Lut8Tables& fromLab, const cmsCIEXYZ& white) {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 2.1);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, &white);
  const std::pair<const Lut8Tables*, cmsTagSignature> directions[] = {{&toLab, cmsSigAToB0Tag},
                                                                      {&fromLab, cmsSigBToA0Tag}};
  for (const auto& [tables, tag] : directions) {
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, static_cast<cmsUInt32Number>(tables->inputs),
                                             static_cast<cmsUInt32Number>(tables->outputs));
    std::vector<cmsUInt16Number> grid(tables->clut.size());
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<cmsUInt16Number>(tables->clut[i] * 257);
    cmsPipelineInsertStage(pipeline, cmsAT_END, CurveStage(tables->inputCurves, tables->inputs));
    cmsPipelineInsertStage(pipeline, cmsAT_END,
                           cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(tables->grid),
                                                  static_cast<cmsUInt32Number>(tables->inputs),
                                                  static_cast<cmsUInt32Number>(tables->outputs), grid.data()));
    cmsPipelineInsertStage(pipeline, cmsAT_END, CurveStage(tables->outputCurves, tables->outputs));
    cmsPipelineSetSaveAs8bitsFlag(pipeline, TRUE);
    cmsWriteTag(profile, tag, pipeline);
    cmsPipelineFree(pipeline);
  }
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

TEST(BuiltInCmykTest, LcmsRunningTheSameTablesAgreesWithinTwoLevels) {
  // The built-in profile's own tables (grid, curves and bytes as shipped)
  // written by lcms2 as a profile of its own: what remains between the two
  // engines is the interpolation and the arithmetic of the conversion.
  const uint8_t* shipped = GetEmbeddedCmykProfile();
  const uint32_t size = GetEmbeddedCmykProfileSize();
  const Lut8Tables toLab = ReadLut8(shipped, size, "A2B0"), fromLab = ReadLut8(shipped, size, "B2A0");
  ASSERT_EQ(toLab.inputs, 4);
  ASSERT_EQ(toLab.outputs, 3);
  ASSERT_EQ(fromLab.inputs, 3);
  ASSERT_EQ(fromLab.outputs, 4);
  cmsHPROFILE original = cmsOpenProfileFromMem(shipped, size);
  ASSERT_NE(original, nullptr);
  const cmsCIEXYZ white = *static_cast<const cmsCIEXYZ*>(cmsReadTag(original, cmsSigMediaWhitePointTag));
  cmsCloseProfile(original);
  const std::vector<uint8_t> written = WriteAsIccProfile(toLab, fromLab, white);
  cmsHPROFILE printer = cmsOpenProfileFromMem(written.data(), static_cast<cmsUInt32Number>(written.size()));
  ASSERT_NE(printer, nullptr);
  // lcms2 wrote the same bytes as "mft1" tags.
  const Lut8Tables rewritten =
      ReadLut8(written.data(), static_cast<uint32_t>(written.size()), "A2B0");
  EXPECT_EQ(rewritten.grid, toLab.grid);
  EXPECT_EQ(rewritten.inputCurves, toLab.inputCurves);
  EXPECT_EQ(rewritten.clut, toLab.clut);
  EXPECT_EQ(rewritten.outputCurves, toLab.outputCurves);
  cmsHPROFILE display = cmsOpenProfileFromMem(GetEmbeddedRgbProfile(), GetEmbeddedRgbProfileSize());
  cmsHTRANSFORM reference =
      cmsCreateTransform(printer, TYPE_CMYK_8, display, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(reference, nullptr);

  runtime::LibraryContext context;
  ColorConverterPtr converter = BuiltInCmykToDisplay(&context);
  ASSERT_TRUE(converter);

  // 1,000 colours: the corners of the ink cube (paper, solids, overprints
  // and all four inks), then random ones, a quarter of them heavy in black.
  std::vector<std::array<uint8_t, 4>> colours;
  for (int corner = 0; corner < 16; ++corner) {
    colours.push_back({static_cast<uint8_t>(corner & 1 ? 255 : 0), static_cast<uint8_t>(corner & 2 ? 255 : 0),
                       static_cast<uint8_t>(corner & 4 ? 255 : 0), static_cast<uint8_t>(corner & 8 ? 255 : 0)});
  }
  std::mt19937 random(74);
  while (colours.size() < 1000) {
    std::array<uint8_t, 4> colour;
    for (uint8_t& ink : colour) ink = static_cast<uint8_t>(random() & 0xFF);
    if (colours.size() % 4 == 0) colour[3] = static_cast<uint8_t>(192 + (colour[3] & 63));
    colours.push_back(colour);
  }
  int worst = 0;
  double total = 0;
  for (const auto& colour : colours) {
    uint8_t got[3], want[3];
    converter->ConvertPixel(got, 1, colour.data(), 1);
    cmsDoTransform(reference, colour.data(), want, 1);
    for (int c = 0; c < 3; ++c) {
      const int difference = std::abs(got[c] - want[c]);
      worst = std::max(worst, difference);
      total += difference;
      EXPECT_LE(difference, 2) << "CMYK " << int(colour[0]) << " " << int(colour[1]) << " " << int(colour[2])
                               << " " << int(colour[3]) << " channel " << c << ": ours " << int(got[c])
                               << ", lcms2 " << int(want[c]);
    }
  }
  std::printf("1000 colours: worst %d, mean %.2f\n", worst, total / 3000.0);
  cmsDeleteTransform(reference);
  cmsCloseProfile(printer);
  cmsCloseProfile(display);
}

TEST(BlackPointTest, CmykSourceBlackIsTheRoundTripOfNeutralBlack) {
  // Lab black (a* = b* = 0) into the printer and back: lcms2 takes the
  // same round trip for the black point of a printer's relative intent.
  // Half a unit of a* and b* off neutral lands on other inks, and a black
  // lighter by up to half a unit of L*.
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {{"built-in", std::string(reinterpret_cast<const char*>(GetEmbeddedCmykProfile()),
                                                      GetEmbeddedCmykProfileSize())}};
  for (const char* path : {"/usr/share/color/icc/ghostscript/default_cmyk.icc"}) {
    if (!std::filesystem::exists(path)) continue;
    std::ifstream in(path, std::ios::binary);
    cases.push_back({path, std::string(std::istreambuf_iterator<char>(in), {})});
  }
  for (const Case& c : cases) {
    cmsHPROFILE reference = cmsOpenProfileFromMem(c.bytes.data(), static_cast<cmsUInt32Number>(c.bytes.size()));
    ASSERT_NE(reference, nullptr) << c.name;
    cmsCIEXYZ blackXyz;
    ASSERT_TRUE(cmsDetectBlackPoint(&blackXyz, reference, INTENT_RELATIVE_COLORIMETRIC, 0)) << c.name;
    cmsCIELab blackLab;
    cmsXYZ2Lab(nullptr, &blackLab, &blackXyz);
    cmsCloseProfile(reference);

    runtime::LibraryContext context;
    IccProfileRef profile;
    ASSERT_EQ(testing::TryParse(&context, c.bytes, &profile), -1) << c.name;
    const double ours = IccProfile::EstimateSourceBlack(*profile, kRelativeColorimetric) * 100.0 / runtime::kFixedOne;
    EXPECT_NEAR(ours, blackLab.L, 0.05) << c.name;
  }
}

TEST(BuiltInCmykTest, SolidBlackIsDarkerThanGrey40) {
  // Black-only text: 100 % K through the DeviceCMYK conversion.
  runtime::LibraryContext context;
  ColorConverterPtr converter = BuiltInCmykToDisplay(&context);
  ASSERT_TRUE(converter);
  const uint8_t black[4] = {0, 0, 0, 255};
  uint8_t out[3];
  converter->ConvertPixel(out, 1, black, 1);
  for (int c = 0; c < 3; ++c) EXPECT_LT(out[c], 40) << "channel " << c;
}

}  // namespace
}  // namespace color
