// An image in a Separation space whose tint transform is a calculator
// program: a row of every tint from 0 to 255, drawn one sample per pixel,
// must give pdftoppm's colours at every pixel, whether the program is
// smooth, steps or has a kink, though the image's conversion reads the
// program's values from a sampled table. (mutool shows the colourant as a
// spot colour instead of running the program.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/content/MutoolPage.h"
#include "tests/content/PagePixelSink.h"
#include "tests/support/SmallPdfFile.h"

namespace calculator_tint_image_test {

constexpr int kWidth = 256;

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

TEST(CalculatorTintImageTest, EveryTintComesOutAsTheProgramSays) {
  struct Case {
    const char* name;
    const char* program;
  };
  const Case cases[] = {
      {"smooth", "{ dup 180 mul sin exch dup mul 1 exch sub 0.5 }"},
      {"a step", "{ 0.5 gt { 1 0 0 } { 0 0 1 } ifelse }"},
      {"a kink", "{ 0.5 sub abs sqrt dup dup }"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> objects = TintRowPage(c.program);
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, pixels, &told);
    ASSERT_FALSE(result.failed) << c.name;
    const std::optional<pageimages::RgbImage> reference =
        contenttest::PdftoppmPage(testsupport::SmallPdfFile(objects));
    if (!reference) {
      if (std::getenv("CI") != nullptr) ADD_FAILURE() << "pdftoppm did not render " << c.name;
      continue;
    }
    ASSERT_EQ(reference->width, kWidth) << c.name;
    int worst = 0, worstAt = 0;
    for (int x = 0; x < kWidth; ++x) {
      const auto ours = pixels.At(x, 4);
      const auto theirs = contenttest::PixelAt(*reference, x, 4);
      for (int k = 0; k < 3; ++k) {
        if (std::abs(ours[k] - theirs[k]) > worst) {
          worst = std::abs(ours[k] - theirs[k]);
          worstAt = x;
        }
      }
    }
    // Rounding apart (one level), the table keeps within one more.
    EXPECT_LE(worst, 2) << c.name << ", at tint " << worstAt;
  }
}

}  // namespace calculator_tint_image_test
