// The probe's exit status tells whether the pictures it wrote are the
// pages: a page cut short by memory is written as far as it went, and the
// probe ends non-zero so that scripts and sweeps do not take it for the
// page. A page whose own content is damaged is as whole as the file lets
// it be. Pages that ran out of memory were written and the probe ended 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/SmallPdfFile.h"
#include "tests/text/ProbeTextSupport.h"

namespace {

// One path of `points` line segments zigzagging over the page, painted by
// `paint`: a path is held whole until it is painted, so a long enough one
// does not fit in the device's budget.
std::string ZigzagPage(int points, const std::string& paint) {
  std::string content = "0 0 m";
  char step[32];
  for (int i = 0; i < points; ++i) {
    std::snprintf(step, sizeof(step), " %d %d l", i % 600, i * 7 % 800);
    content += step;
  }
  content += " h " + paint;
  return testsupport::SmallPdfFile({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
      testsupport::StreamBody("/Filter /FlateDecode", pdftest::Deflate(content)),
  });
}

TEST(ProbeIncompletePageTest, APageCutShortByMemoryEndsTheProbeNonZero) {
  constexpr int kTooMany = 1500000;
  const struct {
    const char* name;
    std::string file;
    bool whole;
  } cases[] = {
      {"short filled path", ZigzagPage(200, "f"), true},
      {"damaged content", ZigzagPage(200, "f 1 0 0 rg 0 0 m ] [ 5 5 l f"), true},
      {"long filled path", ZigzagPage(kTooMany, "f"), false},
      {"long stroked path", ZigzagPage(kTooMany, "S"), false},
      {"long dashed path", ZigzagPage(kTooMany, "[2 1] 0 d S"), false},
  };
  for (const auto& c : cases) {
    const std::string path = texttest::WriteTempPdf("incomplete_page", c.file);
    const std::string png = path + ".png";
    std::remove(png.c_str());
    const pdftest::ProbeResult result =
        pdftest::RunProbe("render '" + path + "' 1 --dpi 72 --format rgb24 -o '" + png + "'", true);
    // The picture is written either way: as far as it went.
    EXPECT_TRUE(std::ifstream(png).good()) << c.name << ": " << result.out;
    if (c.whole) {
      EXPECT_EQ(result.status, 0) << c.name << ": " << result.out;
    } else {
      EXPECT_NE(result.status, 0) << c.name << ": " << result.out;
      EXPECT_NE(result.out.find("incomplete"), std::string::npos) << c.name << ": " << result.out;
    }
    std::remove(png.c_str());
    std::remove(path.c_str());
  }
}

}  // namespace
