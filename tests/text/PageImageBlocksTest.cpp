// A picture between two paragraphs of a page parts them into two blocks
// of the page's text, as mutool's structured text parts its paragraphs at
// an image, whether the picture is an image XObject or an inline image;
// without it the lines read as one paragraph. The probe's text prints the
// page model's blocks, one paragraph each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/text/ProbeTextSupport.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"

namespace {

// Two lines, a thin picture 200 wide below them, and two more lines,
// spaced as lines of one paragraph.
std::string PageWithPicture(const std::string& picture) {
  const std::string content =
      "BT /F1 10 Tf 72 700 Td (The caption above the picture reads first) Tj 0 -12 Td "
      "(and its second line follows here) Tj ET " +
      picture +
      " BT /F1 10 Tf 72 674 Td (Text under the picture is another) Tj 0 -12 Td (paragraph of its own words) Tj "
      "ET";
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
      .Object(3,
              "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
              "/XObject << /Im1 6 0 R >> >> >>")
      .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream")
      .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>")
      .Object(6,
              "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
              "/Length 1 >>\nstream\n\x80\nendstream")
      .ClassicTable("/Root 1 0 R");
  return writer.Text();
}

// The probe's blocks (parted by empty lines), each as its words.
std::vector<std::string> ProbeBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  std::string block;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (texttest::JoinedWords(line).empty()) {
      if (!block.empty()) blocks.push_back(texttest::JoinedWords(block));
      block.clear();
    } else {
      block += line + "\n";
    }
    start = end + 1;
  }
  if (!block.empty()) blocks.push_back(texttest::JoinedWords(block));
  return blocks;
}

// mutool's paragraphs of text (its XHTML's <p> elements, the image's own
// paragraph left out), each as its words.
std::vector<std::string> MutoolParagraphs(const std::string& xhtml) {
  std::vector<std::string> paragraphs;
  size_t at = 0;
  while ((at = xhtml.find("<p>", at)) != std::string::npos) {
    const size_t end = xhtml.find("</p>", at);
    if (end == std::string::npos) break;
    const std::string inner = xhtml.substr(at + 3, end - at - 3);
    at = end;
    if (inner.find("<img") != std::string::npos) continue;
    const std::string words = texttest::JoinedWords(inner);
    if (!words.empty()) paragraphs.push_back(words);
  }
  return paragraphs;
}

TEST(PageImageBlocksTest, APictureBetweenParagraphsPartsThemAsMutoolDoes) {
  if (std::system("command -v mutool >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "no mutool";
  }
  struct Case {
    const char* name;
    const char* picture;
  };
  const Case cases[] = {
      {"no picture", ""},
      {"image XObject", "q 200 0 0 4 72 680 cm /Im1 Do Q"},
      {"inline image", "q 200 0 0 4 72 680 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q"},
  };
  for (const Case& c : cases) {
    const std::string path = texttest::WriteTempPdf("page_image_blocks", PageWithPicture(c.picture));
    const std::vector<std::string> expected =
        MutoolParagraphs(pdftest::RunCommand("mutool draw -q -F xhtml -o - '" + path + "' 2>/dev/null").out);
    ASSERT_FALSE(expected.empty()) << c.name << ": mutool read no text";
    EXPECT_EQ(ProbeBlocks(pdftest::RunProbe("text '" + path + "' 1").out), expected) << c.name;
    std::remove(path.c_str());
  }
}

}  // namespace
