// Pages of shapes that were once slow or ran out of memory, written by the
// benchmark's page script, rendered by the probe at 96 dpi under the
// device's memory budget and compared with mutool after a blur (the
// corpus tests' 25 dB): a page whose 40 small images share one large soft
// mask, and a dense page of 16,384 clipped strokes and 16,385 one-glyph
// text shows in a file of 65,000 objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/content/PageImages.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/support/Python.h"
#include "tests/support/TestPaths.h"

namespace crafted_pages_render_test {

// The probe's memory budget on the device, which a render must stay in.
constexpr int64_t kDeviceBudget = 10 * 1024 * 1024;
constexpr double kMinimumPsnr = 25.0;

TEST(CraftedPagesRenderTest, PagesOnceOutOfBudgetOrSlowRenderLikeMutool) {
  if (std::system("mutool -v >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("folvane-crafted-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"shared-mask", "dense"}) {
    const std::string pdf = (dir / (std::string(name) + ".pdf")).string();
    const std::string ours = (dir / (std::string(name) + "-ours.png")).string();
    const std::string theirs = (dir / (std::string(name) + "-mutool.png")).string();
    ASSERT_EQ(pdftest::RunCommand(testsupport::Python() + " '" + std::string(FOLVANE_SOURCE_DIR) +
                                  "/bench/crafted_pages.py' " + name + " '" + pdf + "'")
                  .status,
              0)
        << name;
    const pdftest::ProbeResult probe = pdftest::RunProbe("render '" + pdf + "' 1 --dpi 96 --stats -o '" + ours + "'", true);
    EXPECT_EQ(probe.status, 0) << name << ": " << probe.out;
    EXPECT_EQ(probe.out.find("probe:"), std::string::npos) << name << ": " << probe.out;
    const size_t peak = probe.out.find("peak memory: ");
    ASSERT_NE(peak, std::string::npos) << name << ": " << probe.out;
    EXPECT_LE(std::atoll(probe.out.c_str() + peak + 13), kDeviceBudget) << name;
    pdftest::RunCommand("mutool draw -q -r 96 -o '" + theirs + "' '" + pdf + "' 1 >/dev/null 2>&1");
    pageimages::RgbImage mine, reference;
    ASSERT_TRUE(pageimages::ReadPng(theirs, reference)) << name << ": mutool rendered nothing";
    ASSERT_TRUE(pageimages::ReadPng(ours, mine)) << name << ": the probe rendered nothing";
    EXPECT_GE(pageimages::Psnr(mine, reference), kMinimumPsnr) << name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace crafted_pages_render_test
