// A Separation space whose tint transform is a calculator program, in the
// two places that convert at every pixel and so read the program's values
// from a sampled table: an image (a row of every tint from 0 to 255, one
// sample per pixel, against pdftoppm; mutool shows the colourant as a spot
// colour instead of running the program) and a function-based shading
// (tint = x across the page, against the program's own formula at each
// pixel's centre: both reference tools sample such shadings elsewhere than
// at the centres, so a step lands a pixel away). Whether the program is
// smooth, steps, has a kink or nests its branches deeply, every pixel
// keeps its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/content/MutoolPage.h"
#include "tests/content/PagePixelSink.h"
#include "tests/support/SmallPdfFile.h"

namespace calculator_tint_test {

constexpr int kWidth = 256;

// The programs, with their formulas in doubles.
struct Program {
  const char* name;
  const char* text;
  std::function<std::array<double, 3>(double)> formula;
};
// Branches nested as deep as a program may nest them, read where the
// renderer reads them (a thread of its own, on a small stack).
const std::string& NestedBranches() {
  static const std::string text = [] {
    std::string program = "{";
    for (int i = 0; i < 60; ++i) program += " dup 0.5 gt {";
    program += " 0.5 mul";
    for (int i = 0; i < 60; ++i) program += " } if";
    return program + " dup dup }";
  }();
  return text;
}
const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = {
      {"sixty nested branches", NestedBranches().c_str(),
       [](double t) {
         const double v = t > 0.5 ? t / 2 : t;
         return std::array<double, 3>{v, v, v};
       }},
      {"smooth", "{ dup 180 mul sin exch dup mul 1 exch sub 0.5 }",
       [](double t) { return std::array<double, 3>{std::sin(t * M_PI), 1 - t * t, 0.5}; }},
      {"a step", "{ 0.5 gt { 1 0 0 } { 0 0 1 } ifelse }",
       [](double t) { return t > 0.5 ? std::array<double, 3>{1, 0, 0} : std::array<double, 3>{0, 0, 1}; }},
      {"a kink", "{ 0.5 sub abs sqrt dup dup }",
       [](double t) {
         const double v = std::sqrt(std::abs(t - 0.5));
         return std::array<double, 3>{v, v, v};
       }},
  };
  return programs;
}

// The largest difference of a sample of row 4 of `ours` from `expected`
// (x to a colour), and where.
std::pair<int, int> WorstInRow(const contenttest::PagePixelSink& ours,
                               const std::function<std::array<int, 3>(int)>& expected) {
  int worst = 0, worstAt = 0;
  for (int x = 0; x < kWidth; ++x) {
    const auto mine = ours.At(x, 4);
    const auto theirs = expected(x);
    for (int k = 0; k < 3; ++k) {
      if (std::abs(mine[k] - theirs[k]) > worst) {
        worst = std::abs(mine[k] - theirs[k]);
        worstAt = x;
      }
    }
  }
  return {worst, worstAt};
}

std::vector<std::string> TintRowPage(const std::string& program) {
  std::string tints;
  for (int t = 0; t < kWidth; ++t) tints.push_back(static_cast<char>(t));
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 256 8] /Resources << /XObject << /I 5 0 R >> >> "
      "/Contents 4 0 R >>",
      testsupport::StreamBody("", "q 256 0 0 8 0 0 cm /I Do Q"),
      testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 256 /Height 1 /BitsPerComponent 8 "
                              "/ColorSpace [/Separation /Tint /DeviceRGB 6 0 R]",
                              tints),
      testsupport::StreamBody("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", program),
  };
}

TEST(CalculatorTintTest, EveryTintOfAnImageComesOutAsPdftoppmDrawsIt) {
  for (const Program& c : Programs()) {
    const std::vector<std::string> objects = TintRowPage(c.text);
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    ASSERT_FALSE(contenttest::RenderSmallFilePage(objects, pixels, &told).failed) << c.name;
    const std::optional<pageimages::RgbImage> reference =
        contenttest::PdftoppmPage(testsupport::SmallPdfFile(objects));
    if (!reference) {
      if (std::getenv("CI") != nullptr) ADD_FAILURE() << "pdftoppm did not render " << c.name;
      continue;
    }
    ASSERT_EQ(reference->width, kWidth) << c.name;
    const auto [worst, at] = WorstInRow(pixels, [&](int x) { return contenttest::PixelAt(*reference, x, 4); });
    // Rounding apart (one level), the table keeps within one more.
    EXPECT_LE(worst, 2) << c.name << ", at tint " << at;
  }
}

TEST(CalculatorTintTest, AFunctionShadingInTheSpaceTakesEachPixelsTint) {
  for (const Program& c : Programs()) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 256 8] /Resources << /Shading << /S 5 0 R >> >> "
        "/Contents 4 0 R >>",
        testsupport::StreamBody("", "/S sh"),
        "<< /ShadingType 1 /ColorSpace [/Separation /Tint /DeviceRGB 6 0 R] /Matrix [256 0 0 8 0 0] "
        "/Function 7 0 R >>",
        testsupport::StreamBody("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", c.text),
        testsupport::StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop }"),
    };
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    ASSERT_FALSE(contenttest::RenderSmallFilePage(objects, pixels, &told).failed) << c.name;
    const auto [worst, at] = WorstInRow(pixels, [&](int x) {
      const std::array<double, 3> colour = c.formula((x + 0.5) / kWidth);
      std::array<int, 3> bytes{};
      for (int k = 0; k < 3; ++k) bytes[k] = static_cast<int>(std::lround(colour[k] * 255));
      return bytes;
    });
    EXPECT_LE(worst, 2) << c.name << ", at x " << at;
  }
}

}  // namespace calculator_tint_test
