// Crafted pages whose content other readers draw in full and that were once
// drawn in part: a stray ET or text operators with no BT, a glyph whose
// program recurses, patterns inside forms, glyph procedures and annotation
// appearances, a /Mask stream without /ImageMask, a hidden layer listed
// late in a long /OFF list, and 50,000 q never closed. Each is written by
// tests/content/lost_content_pages.py, rendered by the probe at 72 dpi
// under the device's memory budget and compared with a reference tool's
// rendering after a blur.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/content/PageImages.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/Python.h"
#include "tests/support/TestPaths.h"

namespace lost_content_render_test {

constexpr int64_t kDeviceBudget = 10 * 1024 * 1024;
constexpr double kMinimumPsnr = 30.0;

enum class Reference { kMutool, kPdftoppm };

struct Page {
  const char* name;
  Reference reference;
  // The render leaves a part out and says so (a stray operator skipped, a
  // glyph that could not be drawn).
  bool reportsSkip;
};

// The reference rendering of `pdf` into `png`.
bool RenderReference(Reference reference, const std::string& pdf, const std::string& png) {
  if (reference == Reference::kMutool) {
    return pdftest::RunCommand("mutool draw -q -r 72 -o '" + png + "' '" + pdf + "' 1 >/dev/null 2>&1").status == 0;
  }
  const std::string stem = png.substr(0, png.size() - 4);
  return pdftest::RunCommand("pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + stem + "' >/dev/null 2>&1").status ==
         0;
}

// The probe's lines about the page other than its note of parts left out.
std::string ErrorLines(const std::string& output) {
  std::string lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.rfind("probe:", 0) == 0 && line.find("parts left out") == std::string::npos) lines += line + "\n";
    start = end + 1;
  }
  return lines;
}

TEST(LostContentRenderTest, PagesOnceDrawnInPartRenderLikeTheReference) {
  for (const char* tool : {"mutool -v", "pdftoppm -v"}) {
    if (std::system((std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << tool << ": missing";
      GTEST_SKIP() << tool << ": missing";
    }
  }
  const Page pages[] = {
      {"stray-end-text", Reference::kMutool, true},
      {"text-outside-object", Reference::kMutool, false},
      {"recursing-glyph", Reference::kMutool, true},
      {"form-axial-pattern", Reference::kMutool, false},
      {"form-mesh-pattern", Reference::kMutool, false},
      {"form-tiling-pattern", Reference::kMutool, false},
      {"form-sh", Reference::kMutool, false},
      {"nested-form-pattern", Reference::kMutool, false},
      {"type3-pattern", Reference::kMutool, false},
      {"annotation-pattern", Reference::kMutool, false},
      {"mask-stream", Reference::kPdftoppm, false},
      {"long-off-list", Reference::kMutool, false},
      {"unclosed-saves", Reference::kMutool, false},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("folvane-lost-content-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    const std::string pdf = (dir / (std::string(page.name) + ".pdf")).string();
    const std::string ours = (dir / (std::string(page.name) + "-ours.png")).string();
    const std::string theirs = (dir / (std::string(page.name) + "-reference.png")).string();
    ASSERT_EQ(pdftest::RunCommand(testsupport::Python() + " '" + std::string(FOLVANE_SOURCE_DIR) +
                                  "/tests/content/lost_content_pages.py' " + page.name + " '" + pdf + "'")
                  .status,
              0);
    const pdftest::ProbeResult probe = pdftest::RunProbe("render '" + pdf + "' 1 --dpi 72 --stats -o '" + ours + "'", true);
    EXPECT_EQ(probe.status, 0) << probe.out;
    // The page is drawn to its end: the probe says nothing of it but,
    // where a part had to be left out, that it was.
    EXPECT_EQ(ErrorLines(probe.out), "") << probe.out;
    EXPECT_EQ(probe.out.find("parts left out") != std::string::npos, page.reportsSkip) << probe.out;
    const size_t peak = probe.out.find("peak memory: ");
    ASSERT_NE(peak, std::string::npos) << probe.out;
    EXPECT_LE(std::atoll(probe.out.c_str() + peak + 13), kDeviceBudget);
    ASSERT_TRUE(RenderReference(page.reference, pdf, theirs)) << "the reference rendered nothing";
    pageimages::RgbImage mine, reference;
    ASSERT_TRUE(pageimages::ReadPng(theirs, reference)) << "the reference rendered nothing";
    ASSERT_TRUE(pageimages::ReadPng(ours, mine)) << "the probe rendered nothing";
    EXPECT_GE(pageimages::Psnr(mine, reference), kMinimumPsnr);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace lost_content_render_test
