// Crafted pages whose content other readers draw in full and that were once
// drawn in part: a stray ET or text operators with no BT, a glyph whose
// program recurses, patterns inside forms, glyph procedures and annotation
// appearances, a /Mask stream without /ImageMask, a hidden layer listed
// late in a long /OFF list, 50,000 q never closed, and text in fonts that
// fail or whose substitute lacks its letters. Each is written by
// tests/content/lost_content_pages.py, rendered by the probe at 72 dpi
// under the device's memory budget and compared with a reference tool's
// rendering after a blur, or, for text drawn in another face than the
// reference's, by its ink.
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

namespace lost_content_render_test {

constexpr int64_t kDeviceBudget = 10 * 1024 * 1024;
constexpr double kMinimumPsnr = 30.0;
// Text in a substitute face carries at least this share of the reference's
// ink: a letter left out takes a fifth of a short line's.
constexpr double kMinimumInkShare = 0.8;

using Reference = contenttest::ReferenceTool;
// How the page is held against the reference: pixel by pixel, or, where
// the faces differ, by the ink of its text.
enum class Measure { kPsnr, kInk };

struct Page {
  const char* name;
  Reference reference;
  // The render leaves a part out and says so (a stray operator skipped, a
  // glyph that could not be drawn).
  bool reportsSkip;
  Measure measure = Measure::kPsnr;
  // What the probe says of the page besides parts left out.
  const char* note = "";
};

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
      {"font-junk-no-widths", Reference::kMutool, false, Measure::kInk,
       "probe: page 1: text drawn in a substitute for a font program that cannot be read (0, 2, 2)\n"},
      {"font-missing-no-widths", Reference::kMutool, false, Measure::kInk},
      // mutool draws a Type 0 font without a descriptor in a Latin face.
      {"cjk-no-descriptor", Reference::kPdftoppm, false, Measure::kInk},
      {"substitute-lacks-glyphs", Reference::kMutool, false, Measure::kInk},
      {"cid-lacks-glyphs", Reference::kMutool, false, Measure::kInk},
      {"unicode-cmap-platform-0", Reference::kMutool, false},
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
    EXPECT_EQ(contenttest::ProbeErrorLines(probe.out), page.note) << probe.out;
    EXPECT_EQ(probe.out.find("parts left out") != std::string::npos, page.reportsSkip) << probe.out;
    const size_t peak = probe.out.find("peak memory: ");
    ASSERT_NE(peak, std::string::npos) << probe.out;
    EXPECT_LE(std::atoll(probe.out.c_str() + peak + 13), kDeviceBudget);
    contenttest::RenderWithReference(page.reference, pdf, theirs);
    pageimages::RgbImage mine, reference;
    ASSERT_TRUE(pageimages::ReadPng(theirs, reference)) << "the reference rendered nothing";
    ASSERT_TRUE(pageimages::ReadPng(ours, mine)) << "the probe rendered nothing";
    if (page.measure == Measure::kPsnr) {
      EXPECT_GE(pageimages::Psnr(mine, reference), kMinimumPsnr);
    } else {
      const size_t theirInk = pageimages::DarkPixels(reference);
      ASSERT_GT(theirInk, 0u) << "the reference drew no text";
      EXPECT_GE(static_cast<double>(pageimages::DarkPixels(mine)) / static_cast<double>(theirInk), kMinimumInkShare);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace lost_content_render_test
