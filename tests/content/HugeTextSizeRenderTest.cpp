// Text whose size or text matrix lies beyond the 16.16 range while the
// CTM brings it back to reading size: the glyphs' sizes and places are
// products that fit, though their factors do not. Each glyph was placed at
// the saturated text position, so a line collapsed onto its first letter,
// and a size past the range shrank every glyph. Held against mutool and
// pdftoppm: the extent of the line's ink and the ink itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/content/MutoolPage.h"
#include "tests/content/ProbeAndMutoolPages.h"
#include "tests/content/PageImages.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/text/ProbeTextSupport.h"

namespace hugetextsizetest {

std::string TextPage(const std::string& content) {
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 80] /Contents 4 0 R"
                 " /Resources << /Font << /F1 5 0 R >> >> >>")
      .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream")
      .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .ClassicTable("/Root 1 0 R");
  return writer.Text();
}

// The columns from the first to the last that hold a dark pixel.
int InkWidth(const pageimages::RgbImage& image) {
  int first = image.width, last = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
      if (p[0] + p[1] + p[2] < 3 * 128) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  }
  return last >= first ? last - first + 1 : 0;
}

TEST(HugeTextSizeRenderTest, SizesAndPlacesBeyondTheRangeDrawAtTheirProduct) {
  if (!contenttest::HaveMutool() || pdftest::RunCommand("pdftoppm -v 2>&1").out.empty()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool or pdftoppm is missing";
    GTEST_SKIP() << "mutool or pdftoppm is missing";
  }
  struct Case {
    const char* label;
    const char* content;
  } cases[] = {
      {"as drawn at its size", "BT /F1 30 Tf 10 30 Td (Huge Hello) Tj ET"},
      // Advances of 18,000 text units: the positions pass 32767.
      {"size 32767 under 0.001", "0.001 0 0 0.001 0 0 cm BT /F1 32767 Tf 10000 30000 Td (Huge Hello) Tj ET"},
      // A size of 40,000 (1000 times 40): past the range itself.
      {"size times matrix past the range",
       "0.001 0 0 0.001 0 0 cm BT /F1 1000 Tf 30 0 0 30 10000 30000 Tm (Huge Hello) Tj ET"},
      // The TJ array's steps move the position past the range too.
      {"array under 0.001", "0.001 0 0 0.001 0 0 cm BT /F1 32767 Tf 10000 30000 Td [(Huge) -300 (Hello)] TJ ET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bytes = TextPage(c.content);
    const std::string path = texttest::WriteTempPdf("huge_text_size", bytes);
    pageimages::RgbImage ours;
    pdftest::ProbeResult render;
    const bool read = contenttest::DrawFirstPageByProbe(path, 72, ours, render);
    std::remove(path.c_str());
    ASSERT_EQ(render.status, 0) << render.out;
    ASSERT_TRUE(read) << render.out;
    for (const auto& [peer, theirs] : {std::pair{"mutool", contenttest::MutoolPage(bytes)},
                                       std::pair{"pdftoppm", contenttest::PdftoppmPage(bytes)}}) {
      SCOPED_TRACE(peer);
      ASSERT_TRUE(theirs.has_value());
      const double width = static_cast<double>(InkWidth(ours)) / InkWidth(*theirs);
      const double ink = pageimages::InkOf(ours) / pageimages::InkOf(*theirs);
      EXPECT_GE(width, 0.9);
      EXPECT_LE(width, 1.1);
      EXPECT_GE(ink, 0.75);
      EXPECT_LE(ink, 1.33);
    }
  }
}

}  // namespace hugetextsizetest
