// Crafted pages with one operator that cannot be carried out as written
// (an unknown keyword, a save inside a text object, a curve with no
// current point, out-of-range line and text styles, a stray delimiter,
// stray bytes before an inline image's EI): other readers leave out or
// mend that operator and draw the rest of the page. Each page is written
// by tests/content/bad_operator_pages.py, rendered by the probe at 72 dpi
// and compared with each reference tool that draws it the same way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/content/PageImages.h"
#include "tests/content/ReferencePages.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/Python.h"
#include "tests/support/TestPaths.h"

namespace bad_operator_render_test {

constexpr double kMinimumPsnr = 30.0;

// The references a page is held against.
enum References : unsigned { kMutool = 1, kPdftoppm = 2, kBoth = kMutool | kPdftoppm };

struct Page {
  const char* name;
  unsigned references;
  // The operator is left out, and the render says a part was.
  bool reportsSkip;
};

TEST(BadOperatorRenderTest, PagesGoOnPastABadOperatorAsTheReferencesDo) {
  for (const char* tool : {"mutool -v", "pdftoppm -v"}) {
    if (std::system((std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << tool << ": missing";
      GTEST_SKIP() << tool << ": missing";
    }
  }
  const Page pages[] = {
      {"unknown-operator", kBoth, true},
      {"rule-in-text", kBoth, false},
      {"curve-no-point", kBoth, true},
      {"negative-width", kBoth, true},
      // pdftoppm draws a cap style of 5 as a hairline.
      {"line-cap-five", kMutool, false},
      {"line-join-nine", kBoth, false},
      // pdftoppm strokes the glyphs of a mode past the last.
      {"render-mode-nine", kMutool, false},
      {"zero-dash", kBoth, true},
      {"stray-parenthesis", kBoth, true},
      {"inline-image-bytes", kBoth, false},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("folvane-bad-operator-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    const std::string pdf = (dir / (std::string(page.name) + ".pdf")).string();
    const std::string ours = (dir / (std::string(page.name) + "-ours.png")).string();
    ASSERT_EQ(pdftest::RunCommand(testsupport::Python() + " '" + std::string(FOLVANE_SOURCE_DIR) +
                                  "/tests/content/bad_operator_pages.py' " + page.name + " '" + pdf + "'")
                  .status,
              0);
    const pdftest::ProbeResult probe = pdftest::RunProbe("render '" + pdf + "' 1 --dpi 72 -o '" + ours + "'", true);
    EXPECT_EQ(probe.status, 0) << probe.out;
    // Drawn to its end: the probe tells no failure, only, where the
    // operator was left out, that a part was.
    EXPECT_EQ(contenttest::ProbeErrorLines(probe.out), "") << probe.out;
    EXPECT_EQ(probe.out.find("parts left out") != std::string::npos, page.reportsSkip) << probe.out;
    pageimages::RgbImage mine;
    ASSERT_TRUE(pageimages::ReadPng(ours, mine)) << "the probe rendered nothing";
    for (const References reference : {kMutool, kPdftoppm}) {
      if ((page.references & reference) == 0) continue;
      SCOPED_TRACE(reference == kMutool ? "mutool" : "pdftoppm");
      const std::string theirs =
          (dir / (std::string(page.name) + (reference == kMutool ? "-mutool.png" : "-pdftoppm.png"))).string();
      contenttest::RenderWithReference(
          reference == kMutool ? contenttest::ReferenceTool::kMutool : contenttest::ReferenceTool::kPdftoppm, pdf, theirs);
      pageimages::RgbImage drawn;
      ASSERT_TRUE(pageimages::ReadPng(theirs, drawn)) << "the reference rendered nothing";
      EXPECT_GE(pageimages::Psnr(mine, drawn), kMinimumPsnr);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace bad_operator_render_test
