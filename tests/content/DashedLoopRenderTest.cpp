// Dashed curves that run far off the page (or out of a clip) and come back:
// the dashes back in view must fall where mutool and pdftoppm put them.
// Each page is drawn by the probe, mutool and pdftoppm, and the pixels where
// one drawing has a dash and the other a gap (a channel apart by more than
// 100) are counted. Measured too coarsely along the loop, the pattern came
// back shifted by a unit or more and hundreds of pixels changed sides.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/content/PageImages.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/SmallPdfFile.h"

namespace dashed_loop_render_test {

// The two references draw these pages up to 28 such pixels apart from each
// other (the ends of dashes that the loops' turns leave a pixel apart).
constexpr int kMostPixelsApart = 40;

struct Page {
  const char* name;
  const char* content;
};

int PixelsApart(const pageimages::RgbImage& a, const pageimages::RgbImage& b) {
  int apart = 0;
  for (size_t i = 0; i + 2 < a.pixels.size() && i + 2 < b.pixels.size(); i += 3) {
    bool differs = false;
    for (size_t c = 0; c < 3; ++c) differs = differs || std::abs(a.pixels[i + c] - b.pixels[i + c]) > 100;
    if (differs) ++apart;
  }
  return apart;
}

TEST(DashedLoopRenderTest, DashesBackFromFarOffThePageFallWhereTheReferencesPutThem) {
  for (const char* tool : {"mutool -v", "pdftoppm -v"}) {
    if (std::system((std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << tool << ": missing";
      GTEST_SKIP() << tool << ": missing";
    }
  }
  const Page pages[] = {
      {"a loop above the page", "1 0 0 RG 2 w [6 4] 0 d 20 60 m 20 2000 180 2000 180 60 c S"},
      {"a loop below the page, then a line", "0 0 1 RG 2 w [6 4] 0 d 20 30 m 20 -2000 180 -2000 180 30 c 180 20 l S"},
      {"a line out, a loop, a line back", "1 0 0 RG 2 w [6 4] 0 d 20 60 m 20 250 l 20 2000 180 2000 180 250 c 180 60 l S"},
      {"a loop out of a clip", "q 0 0 200 100 re W n 0 0 1 RG 1 w [3 2] 0.5 d 30 20 m 30 900 170 900 170 20 c S Q"},
      {"a loop leaving sideways", "0 0.5 0 RG 1.5 w [4 3] 0 d 100 20 m 3000 20 3000 180 100 180 c S"},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("folvane-dashed-loop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    const std::string stem = (dir / "page").string();
    std::ofstream(stem + ".pdf", std::ios::binary) << testsupport::SmallPdfFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        testsupport::StreamBody("", page.content),
    });
    for (const int dpi : {72, 150}) {
      const std::string resolution = std::to_string(dpi);
      const pdftest::ProbeResult probe =
          pdftest::RunProbe("render '" + stem + ".pdf' 1 --dpi " + resolution + " -o '" + stem + "-ours.png'", true);
      EXPECT_EQ(probe.status, 0) << probe.out;
      pdftest::RunCommand("mutool draw -q -r " + resolution + " -o '" + stem + "-mutool.png' '" + stem +
                          ".pdf' 1 >/dev/null 2>&1");
      pdftest::RunCommand("pdftoppm -r " + resolution + " -png -singlefile '" + stem + ".pdf' '" + stem +
                          "-pdftoppm' >/dev/null 2>&1");
      pageimages::RgbImage ours, mutool, pdftoppm;
      ASSERT_TRUE(pageimages::ReadPng(stem + "-ours.png", ours)) << "the probe rendered nothing";
      ASSERT_TRUE(pageimages::ReadPng(stem + "-mutool.png", mutool)) << "mutool rendered nothing";
      ASSERT_TRUE(pageimages::ReadPng(stem + "-pdftoppm.png", pdftoppm)) << "pdftoppm rendered nothing";
      EXPECT_LE(PixelsApart(ours, mutool), kMostPixelsApart) << "mutool, " << dpi << " dpi";
      EXPECT_LE(PixelsApart(ours, pdftoppm), kMostPixelsApart) << "pdftoppm, " << dpi << " dpi";
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace dashed_loop_render_test
