// A page whose band does not fit in the memory budget: a form with an
// isolated CMYK group holds a form with an isolated RGB group and many
// clipped shadings,
// so that a band needs its device and two group buffers of its size at
// once. Under a budget too small for that the page renderer paints the page
// in shorter bands instead of failing, with the pixels of an unlimited
// rendering.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/content/PagePixelSink.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "paint/Type3Painting.h"

namespace {

// Points, and pixels at 72 dpi: an odd height, which halves into bands of
// unequal heights.
constexpr int kPage = 399;
constexpr int kPitch = 13;     // one clipped square per kPitch points
constexpr int kSquare = 10;

std::vector<std::string> ClippedShadingsPage() {
  std::string squares;
  for (int y = 0; y + kPitch <= kPage; y += kPitch)
    for (int x = 0; x + kPitch <= kPage; x += kPitch)
      squares += "q " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(kSquare) + " " +
                 std::to_string(kSquare) + " re W n q 5 0 0 5 " + std::to_string(x) + " " + std::to_string(y) +
                 " cm /Sh0 sh Q Q\n";
  // Each group composes in a space other than that of the layer below it,
  // so each takes a buffer of its own.
  const std::string cmykGroup = "/Group << /S /Transparency /I true /CS /DeviceCMYK >>";
  const std::string rgbGroup = "/Group << /S /Transparency /I true /CS /DeviceRGB >>";
  const std::string size = std::to_string(kPage);
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size + " " + size +
          "] /Contents 4 0 R /Resources << /XObject << /Fm0 5 0 R >> >> >>",
      testsupport::StreamBody("", "q 0 0 " + size + " " + size + " re W n /Fm0 Do Q"),
      testsupport::StreamBody("/Type /XObject /Subtype /Form /BBox [-32768 -32768 32768 32768] " + cmykGroup +
                                  " /Resources << /XObject << /Fm1 6 0 R >> >>",
                              "/Fm1 Do"),
      testsupport::StreamBody("/Type /XObject /Subtype /Form /BBox [-32768 -32768 32768 32768] " + rgbGroup +
                                  " /Resources << /Shading << /Sh0 7 0 R >> >>",
                              squares),
      // A dark axial shading: all of it is K = 1.
      "<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 0] /Extend [true true] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 1] /C1 [0 0 0 1] /N 1 >> >>",
  };
}

paint::PageRenderer::Result Render(const std::vector<std::string>& objects, uint32_t budget,
                                     contenttest::PagePixelSink& sink) {
  runtime::LibraryContext context;
  context.memory.SetBudget(budget);
  const std::string bytes = testsupport::SmallPdfFile(objects);
  pdftest::OpenDocument document(&context, bytes);
  color::ColorContext colors(&context, &*document);
  content::DocumentFontSource fonts(*document, &paint::Type3GlyphPainter());
  paint::PageRenderer renderer(*document, colors, &fonts);
  paint::CountingPaintTarget told;
  return renderer.Render(0, 72.0, sink, &told);
}

TEST(BandMemoryTest, APageWhoseBandOverrunsTheBudgetPaintsInShorterBands) {
  const std::vector<std::string> objects = ClippedShadingsPage();
  contenttest::PagePixelSink unlimited;
  ASSERT_FALSE(Render(objects, runtime::kNoLimit, unlimited).failed);
  // The device (4 bytes a pixel), the CMYK group (6) and the RGB group (5)
  // of the whole page take some 2.4 MB; half of that fits.
  contenttest::PagePixelSink small;
  const paint::PageRenderer::Result result = Render(objects, 2300000, small);
  EXPECT_FALSE(result.failed) << result.error.domain << " " << result.error.code;

  // The squares are dark, the gaps between them white.
  for (int y = 0; y + kPitch <= kPage; y += kPitch)
    for (int x = 0; x + kPitch <= kPage; x += kPitch) {
      const int top = kPage - y - kSquare;
      const auto inside = small.At(x + kSquare / 2, top + kSquare / 2);
      const auto gap = small.At(x + kSquare + 1, top + kSquare / 2);
      ASSERT_LT(inside[0] + inside[1] + inside[2], 3 * 80) << x << " " << y;
      ASSERT_EQ(gap, (contenttest::PagePixelSink::Rgb{255, 255, 255})) << x << " " << y;
    }
  // The page came in shorter bands, none shorter than half the one before
  // it: a band cut in halves rounded down left a band of a row or two at
  // the foot, which played the whole page again.
  const std::vector<int32_t>& bands = small.BandRows();
  ASSERT_GT(bands.size(), 1u);
  for (size_t i = 1; i < bands.size(); ++i) EXPECT_GE(bands[i], bands[i - 1] / 2) << i;
  // Shorter bands change no pixel.
  for (int y = 0; y < kPage; ++y)
    for (int x = 0; x < kPage; ++x) ASSERT_EQ(small.At(x, y), unlimited.At(x, y)) << x << " " << y;
}

// The corpus page of that kind (a form of some 3,500 clipped shadings in an
// isolated CMYK group) renders at viewing resolutions within the device's
// budget, which the probe renders with.
TEST(BandMemoryTest, ACorpusPageOfClippedShadingsRendersAtViewingResolutions) {
  const std::string file = pdftest::CorpusDir() + "/pdf/bug1721218_reduced.pdf";
  if (!std::filesystem::exists(file)) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "missing " << file;
    GTEST_SKIP() << "missing " << file;
  }
  const std::string out = ::testing::TempDir() + "band-memory-" + std::to_string(getpid()) + ".png";
  // Under the sanitizers a rendering takes ten times as long: one
  // resolution there.
  const std::vector<const char*> resolutions =
      pdftest::kSanitizerBuild ? std::vector<const char*>{"96"} : std::vector<const char*>{"96", "150"};
  for (const char* dpi : resolutions) {
    const pdftest::ProbeResult result =
        pdftest::RunProbe("render '" + file + "' 1 --dpi " + dpi + " -o '" + out + "'", true);
    EXPECT_EQ(result.status, 0) << dpi << " dpi: " << result.out;
    EXPECT_EQ(result.out.find(" (runtime "), std::string::npos) << dpi << " dpi: " << result.out;
  }
  std::filesystem::remove(out);
}

}  // namespace
