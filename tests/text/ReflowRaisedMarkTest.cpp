// A paragraph that begins with a raised mark (a footnote's number) in
// reflow mode: the probe lays it out in lines of the view's width and
// paints them. Every line keeps clear of the next: the picture holds as
// many bands of ink, parted by blank rows, as the probe prints lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/pdf/ProbeRunner.h"
#include "tests/support/PngPicture.h"
#include "tests/text/ProbeTextSupport.h"

namespace {

// Runs of rows with a pixel darker than mid grey, parted by rows with none.
int InkBands(const testsupport::Picture& picture) {
  int bands = 0;
  bool inBand = false;
  for (int y = 0; y < picture.height; ++y) {
    bool ink = false;
    for (int x = 0; x < picture.width && !ink; ++x) {
      const size_t at = (static_cast<size_t>(y) * picture.width + x) * 3;
      ink = picture.rgb[at] < 128 || picture.rgb[at + 1] < 128 || picture.rgb[at + 2] < 128;
    }
    if (ink && !inBand) ++bands;
    inBand = ink;
  }
  return bands;
}

TEST(ReflowRaisedMarkTest, LinesAfterARaisedMarkDoNotRunIntoEachOther) {
  // Letters without descenders, so that lines of plain text never touch;
  // the mark raised by a fixed rise or by its own Td.
  const struct {
    const char* name;
    const char* content;
  } cases[] = {
      {"mark raised by its rise",
       "BT /F1 6 Tf 10 150 Td 5 Ts (1) Tj /F1 10 Tf 0 Ts (The note that follows its mark runs on for a few lines "
       "of small text here.) Tj ET"},
      {"mark raised by its position",
       "BT /F1 6 Tf 10 155 Td (2) Tj /F1 10 Tf 4 -5 Td (The note that follows its mark runs on for a few lines "
       "of small text here.) Tj ET"},
  };
  for (const auto& c : cases) {
    const std::string pdf = texttest::WriteTempPdf(
        "reflow_raised_mark",
        texttest::OneFontPage(c.content,
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    const std::string png = pdf + ".png";
    const pdftest::ProbeResult result = pdftest::RunProbe("reflow '" + pdf + "' 1 --width 160 -o '" + png + "'");
    ASSERT_EQ(result.status, 0) << c.name << "\n" << result.out;
    // The text's lines, not the note of the picture written.
    int lines = 0;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);) lines += !line.empty() && line.rfind("wrote ", 0) != 0 ? 1 : 0;
    EXPECT_GE(lines, 3) << c.name << "\n" << result.out;
    testsupport::Picture picture;
    ASSERT_TRUE(testsupport::ReadPng(png, picture)) << c.name;
    EXPECT_EQ(InkBands(picture), lines) << c.name << "\n" << result.out;
    std::remove(png.c_str());
    std::remove(pdf.c_str());
  }
}

}  // namespace
