// Text in faces that are not embedded and that the multiple-master
// substitute draws, against mutool's drawing of the same page: how much
// ink the text carries. Office producers write a StemV of 44 to 50 for
// regular faces; believed, it made a hairline face that all but vanished
// at 72 dpi (about half of mutool's ink).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "resources/StandardFontTables.h"
#include "tests/content/PageImages.h"
#include "tests/content/ProbeAndMutoolPages.h"
#include "tests/text/ProbeTextSupport.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"

namespace substituteweighttest {

constexpr int kPageWidth = 330;
constexpr int kPageHeight = 80;

// The advance of WinAnsi code `code` in the standard widths `widths`.
int WinAnsiWidth(const uint16_t* widths, int code) {
  const char* name = resources::kWinAnsiEncodingNames[code];
  for (uint32_t g = 0; name != nullptr && g < resources::kStandardGlyphCount; ++g) {
    if (std::strcmp(resources::kStandardGlyphNames[g], name) == 0) return widths[g];
  }
  return 0;
}

// Two lines of text in a non-embedded TrueType font of the given name,
// flags and StemV, with the widths of the standard face it resembles.
std::string TextPage(const std::string& name, int flags, int stemV, const uint16_t* widths) {
  std::string widthList;
  for (int c = 32; c <= 126; ++c) widthList += " " + std::to_string(WinAnsiWidth(widths, c));
  const std::string content =
      "BT /F1 12 Tf 20 60 Td (The quick brown fox jumps over the lazy dog) Tj "
      "0 -20 Td (Sphinx of black quartz, judge my vow 0123456789) Tj ET";
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kPageWidth) + " " +
                     std::to_string(kPageHeight) + "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>")
      .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream")
      .Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar 32 /LastChar 126 /Widths [" +
                     widthList + "] /Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor /FontName /" +
                     name + " /Flags " + std::to_string(flags) +
                     " /ItalicAngle 0 /Ascent 905 /Descent -210 /CapHeight 716 /StemV " + std::to_string(stemV) +
                     " /FontBBox [-665 -210 2000 728] >> >>")
      .ClassicTable("/Root 1 0 R");
  return writer.Text();
}

TEST(SubstituteWeightRenderTest, RegularFacesWithAThinStemVCarryMutoolsInk) {
  if (pdftest::RunCommand("mutool -v 2>&1").out.empty()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  struct Case {
    const char* name;
    int flags;
    int stemV;
    const uint16_t* widths;
  } cases[] = {
      // What Office producers write for Arial and for a serif face.
      {"ArialMT", 32, 44, resources::kHelveticaWidths},
      {"Verdana", 32, 50, resources::kHelveticaWidths},
      {"Georgia", 34, 44, resources::kTimesRomanWidths},
      // A regular face that states its stem keeps it.
      {"Tahoma", 32, 88, resources::kHelveticaWidths},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " StemV " + std::to_string(c.stemV));
    const std::string path = texttest::WriteTempPdf("substitute_weight", TextPage(c.name, c.flags, c.stemV, c.widths));
    const contenttest::ProbeAndMutoolPage page = contenttest::DrawFirstPageByBoth(path);
    ASSERT_EQ(page.render.status, 0) << page.render.out;
    ASSERT_TRUE(page.drawn);
    ASSERT_EQ(page.ours.width, page.theirs.width);
    ASSERT_EQ(page.ours.height, page.theirs.height);
    const double ratio = pageimages::InkOf(page.ours) / pageimages::InkOf(page.theirs);
    EXPECT_GE(ratio, 0.8);
    // Not bolder than the reference either.
    EXPECT_LE(ratio, 1.25);
    std::remove(path.c_str());
  }
}

}  // namespace substituteweighttest
