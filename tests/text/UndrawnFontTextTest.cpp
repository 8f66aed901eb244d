// A page whose text is partly in fonts that cannot be drawn, between lines
// in a standard font: one whose dictionary cannot be read (a BaseFont
// written as a string, selected by Tf and by a parameter set), one whose
// only program is broken, and a composite font without a program. Their text still comes out, in order, through
// their widths and ToUnicode maps, and the page renders the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/text/ProbeTextSupport.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/PngPicture.h"

namespace {

std::string UndrawnStream(const std::string& data, const std::string& entries = "") {
  return "<< /Length " + std::to_string(data.size()) + entries + " >>\nstream\n" + data + "\nendstream";
}

// A ToUnicode map that gives every printable ASCII code itself, for codes
// of `bytes` bytes.
std::string AsciiUnicodeMap(int bytes) {
  const std::string low = bytes == 1 ? "<20>" : "<0020>";
  const std::string high = bytes == 1 ? "<7E>" : "<007E>";
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "1 begincodespacerange " + std::string(bytes == 1 ? "<00> <FF>" : "<0000> <FFFF>") +
         " endcodespacerange\n1 beginbfrange " + low + " " + high + " <0020> endbfrange\n"
         "endcmap CMapName currentdict /CMap defineresource pop end end";
}

std::string WriteUndrawnFontsFixture() {
  std::string widths;
  for (int c = 32; c <= 126; ++c) widths += " 500";
  const std::string simpleMetrics = " /FirstChar 32 /LastChar 126 /Widths [" + widths + "] /ToUnicode 20 0 R";
  const std::string content =
      "BT /F1 10 Tf 72 700 Td (Good start) Tj ET "
      "BT /F2 10 Tf 72 686 Td (Mistyped name) Tj ET "
      "BT /F3 10 Tf 72 672 Td (Broken program) Tj ET "
      "BT /F4 10 Tf 72 658 Td <004E006F007400200065006D00620065006400640065006400> Tj ET "
      "BT /F1 10 Tf 72 644 Td (Good end) Tj ET "
      "BT /G1 gs 72 630 Td (Set by gs) Tj ET "
      "0 0 1 rg 300 100 50 50 re f";
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 10 0 R /F2 11 0 R "
                 "/F3 12 0 R /F4 13 0 R >> /ExtGState << /G1 << /Font [11 0 R 10] >> >> >> >>")
      .Object(4, UndrawnStream(content))
      .Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
      // BaseFont must be a name (or a string): the dictionary cannot be
      // loaded.
      .Object(11, "<< /Type /Font /Subtype /TrueType /BaseFont 12" + simpleMetrics +
                      " /FontDescriptor << /Type /FontDescriptor /FontName /Mistyped /Flags 32 >> >>")
      // A symbolic font (no substitute) whose program is not a font.
      .Object(12, "<< /Type /Font /Subtype /TrueType /BaseFont /Broken" + simpleMetrics +
                      " /FontDescriptor << /Type /FontDescriptor /FontName /Broken /Flags 4 /FontFile2 14 0 R >> >>")
      .Object(13, "<< /Type /Font /Subtype /Type0 /BaseFont /Absent /Encoding /Identity-H /ToUnicode 21 0 R "
                  "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Absent "
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                  "/FontDescriptor << /Type /FontDescriptor /FontName /Absent /Flags 32 >> "
                  "/W [32 126 500] >>] >>")
      .Object(14, UndrawnStream("not a font program at all"))
      .Object(20, UndrawnStream(AsciiUnicodeMap(1)))
      .Object(21, UndrawnStream(AsciiUnicodeMap(2)))
      .ClassicTable("/Root 1 0 R");
  return texttest::WriteTempPdf("undrawn_fonts", writer.Text());
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(UndrawnFontTextTest, TextInFontsThatCannotBeDrawnComesOutInOrderAndThePageStillRenders) {
  const std::string path = WriteUndrawnFontsFixture();
  const pdftest::ProbeResult text = pdftest::RunProbe("text '" + path + "' 1");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(texttest::JoinedWords(text.out), "Good start Mistyped name Broken program Not embedded Good end Set by gs") << text.out;

  const std::string png = path + ".png";
  const pdftest::ProbeResult render = pdftest::RunProbe("render '" + path + "' 1 --dpi 72 -o '" + png + "'", true);
  EXPECT_EQ(render.status, 0) << render.out;
  // The undrawn text is reported once for the page.
  EXPECT_EQ(CountOf(render.out, "cannot be drawn"), 1) << render.out;
  testsupport::Picture picture;
  ASSERT_TRUE(testsupport::ReadPng(png, picture));
  ASSERT_EQ(picture.width, 612);
  ASSERT_EQ(picture.height, 792);
  auto At = [&](int x, int y) { return &picture.rgb[(static_cast<size_t>(y) * 612 + x) * 3]; };
  // The square, 300..350 across and 100..150 up from the bottom.
  const uint8_t* square = At(325, 792 - 125);
  EXPECT_LT(square[0], 10);
  EXPECT_GT(square[2], 245);
  // The good font's lines are drawn: dark pixels on their baselines' rows.
  auto darkInRows = [&](int top, int bottom) {
    int dark = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 72; x < 200; ++x) dark += At(x, y)[0] < 128 ? 1 : 0;
    }
    return dark;
  };
  EXPECT_GT(darkInRows(792 - 708, 792 - 699), 0);
  EXPECT_GT(darkInRows(792 - 652, 792 - 643), 0);
  std::remove(png.c_str());
  std::remove(path.c_str());
}

}  // namespace
