// The viewer's window on crafted pages that were once drawn in part (a
// stray ET, a glyph whose program recurses, a pattern inside a form, a
// /Mask stream without /ImageMask, a hidden layer late in a long /OFF list,
// 50,000 q never closed): the page the window shows at 100% is compared
// with mutool's rendering, or pdftoppm's for the mask, after a blur. The
// pages are written by tests/content/lost_content_pages.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/content/PageImages.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/PngPicture.h"
#include "tests/support/Python.h"
#include "tests/support/TestPaths.h"
#include "tests/viewer/ViewerSimRun.h"

namespace viewer {
namespace {

constexpr int kPageSize = 200;  // points, and pixels at 72 dpi and 100%
constexpr double kMinimumPsnr = 30.0;

// The page's pixels in the window: the page lies inside the one-pixel
// frame that is the first thing along the middle row and column not of
// the window's background.
bool PageInWindow(const testsupport::Picture& window, pageimages::RgbImage& page) {
  auto at = [&](int x, int y) { return &window.rgb[(static_cast<size_t>(y) * window.width + x) * 3]; };
  auto background = [&](int x, int y) { return std::equal(at(x, y), at(x, y) + 3, at(0, 0)); };
  int x0 = 0, y0 = 0;
  while (x0 < window.width && background(x0, window.height / 2)) ++x0;
  while (y0 < window.height && background(window.width / 2, y0)) ++y0;
  ++x0, ++y0;  // past the frame
  if (x0 + kPageSize > window.width || y0 + kPageSize > window.height) return false;
  page.width = page.height = kPageSize;
  page.pixels.clear();
  for (int y = 0; y < kPageSize; ++y) page.pixels.insert(page.pixels.end(), at(x0, y0 + y), at(x0 + kPageSize, y0 + y));
  return true;
}

TEST(LostContentViewTest, TheWindowShowsThePageAsTheReferenceDrawsIt) {
  for (const char* tool : {"mutool -v", "pdftoppm -v"}) {
    if (std::system((std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << tool << ": missing";
      GTEST_SKIP() << tool << ": missing";
    }
  }
  struct Case {
    const char* name;
    bool pdftoppm;
  };
  const Case cases[] = {
      {"stray-end-text", false}, {"recursing-glyph", false}, {"form-axial-pattern", false},
      {"mask-stream", true},     {"long-off-list", false},   {"unclosed-saves", false},
  };
  platform::testing::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = folder.path() + "/" + c.name + ".pdf";
    const std::string shown = folder.path() + "/" + c.name + "-window.png";
    const std::string reference = folder.path() + "/" + c.name + "-reference";
    ASSERT_EQ(pdftest::RunCommand(testsupport::Python() + " '" + std::string(FOLVANE_SOURCE_DIR) +
                                  "/tests/content/lost_content_pages.py' " + c.name + " '" + pdf + "'")
                  .status,
              0);
    int status = -1;
    const std::string output =
        RunSim("'" + pdf + "' --dpi 72 --size 240x240 --script 'zoom 1.0; idle; dump " + shown + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << output;
    const std::string command = c.pdftoppm ? "pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + reference + "'"
                                           : "mutool draw -q -r 72 -o '" + reference + ".png' '" + pdf + "' 1";
    pdftest::RunCommand(command + " >/dev/null 2>&1");
    testsupport::Picture window;
    pageimages::RgbImage page, theirs;
    ASSERT_TRUE(testsupport::ReadPng(shown, window)) << output;
    ASSERT_TRUE(PageInWindow(window, page));
    ASSERT_TRUE(pageimages::ReadPng(reference + ".png", theirs)) << "the reference drew nothing";
    EXPECT_GE(pageimages::Psnr(page, theirs), kMinimumPsnr);
  }
}

}  // namespace
}  // namespace viewer
