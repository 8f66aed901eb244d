// Vertical Japanese text in reflow mode: the probe lays the page's
// columns out as lines of the view's width and paints them. Every glyph
// must show: the reflowed picture carries about the ink mutool draws for
// the page at the same resolution, whatever the width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/text/ProbeTextSupport.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/PngPicture.h"

namespace {

// Two columns of five hiragana (Adobe-Japan1 CIDs, Identity-V), in a font
// that is not embedded: the device's CJK font draws them.
std::string VerticalPage() {
  const std::string column = "<034B034D034F03510353>";
  const std::string content =
      "BT /F1 24 Tf 1 0 0 1 300 700 Tm " + column + " Tj 1 0 0 1 260 700 Tm " + column + " Tj ET";
  return texttest::OneFontPage(
      content,
      "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /Identity-V /DescendantFonts [<< /Type /Font "
      "/Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
      "/Supplement 2 >> /FontDescriptor << /Type /FontDescriptor /FontName /MS-Mincho /Flags 6 /FontBBox [0 -141 "
      "1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >> >>] >>");
}

// Pixels darker than mid grey in any channel.
long InkOf(const std::string& png, int& height) {
  testsupport::Picture picture;
  if (!testsupport::ReadPng(png, picture)) return -1;
  height = picture.height;
  long ink = 0;
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    if (picture.rgb[i] < 128 || picture.rgb[i + 1] < 128 || picture.rgb[i + 2] < 128) ++ink;
  }
  return ink;
}

TEST(ReflowVerticalTextTest, EveryGlyphOfAVerticalColumnShowsInTheReflowedLines) {
  if (std::system("command -v mutool >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "no mutool";
  }
  const std::string pdf = texttest::WriteTempPdf("reflow_vertical", VerticalPage());
  const std::string theirs = pdf + ".mutool.png";
  ASSERT_EQ(pdftest::RunCommand("mutool draw -q -r 96 -o '" + theirs + "' '" + pdf + "' 1 >/dev/null 2>&1").status,
            0);
  int pageHeight = 0;
  const long pageInk = InkOf(theirs, pageHeight);
  ASSERT_GT(pageInk, 0) << "mutool drew no text";
  // Wide enough for all ten glyphs on one line, and narrow enough for
  // three a line.
  for (const int width : {320, 120}) {
    const std::string ours = pdf + "." + std::to_string(width) + ".png";
    const pdftest::ProbeResult result =
        pdftest::RunProbe("reflow '" + pdf + "' 1 --width " + std::to_string(width) + " -o '" + ours + "'");
    ASSERT_EQ(result.status, 0) << result.out;
    // The text reads in the columns' order (CJK lines join without a
    // space; the reflowed lines end anywhere).
    std::string text = result.out;
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }), text.end());
    EXPECT_EQ(text, "あいうえおあいうえお") << result.out;
    int height = 0;
    const long ink = InkOf(ours, height);
    // Lines at least a glyph tall (24 points are 32 pixels), and the
    // glyphs' ink at least most of what the page shows of them (the faces
    // differ: ours is the heavier).
    EXPECT_GE(height, 32) << "at " << width << " pixels";
    EXPECT_GE(ink * 10, pageInk * 8) << "at " << width << " pixels: " << ink << " of " << pageInk;
    std::remove(ours.c_str());
  }
  std::remove(theirs.c_str());
  std::remove(pdf.c_str());
}

}  // namespace
