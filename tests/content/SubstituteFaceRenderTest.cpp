// Text in fonts that have no program of their own and that the substitute
// faces used to leave blank: composite fonts of no character collection
// (a ToUnicode stream, an identity ToUnicode, or TrueType glyph numbers
// alone), symbolic simple fonts without an Encoding, and ZapfDingbats.
// Each line is rendered through the probe and by mutool at the same dpi,
// and compared glyph cell by glyph cell: a cell is inked in both or in
// neither, and its ink starts and ends on nearly the same rows (a capital,
// a lowercase letter, a descender and a dingbat differ there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/content/PageImages.h"
#include "tests/text/ProbeTextSupport.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"

namespace substitutefacetest {

// Page layout: one line per band of kBand rows, glyph cells of kCell
// pixels (a size of 40 and every advance 600/1000) from x = kLeft.
constexpr int kPageWidth = 300;
constexpr int kBand = 50;
constexpr int kLeft = 20;
constexpr int kCell = 24;
constexpr int kFontSize = 40;
// Rows a glyph's ink may start or end away from the reference's: the
// faces differ in design, not in which part of the em a glyph fills.
constexpr int kRowTolerance = 3;

const std::string kWord = "Hqkyx Ab";

std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%04X", value & 0xFFFFu);
  return text;
}

// A ToUnicode map giving code `first + i` (of `bytes` bytes) the i-th
// character of kWord.
std::string WordUnicodeMap(unsigned first, int bytes) {
  std::string chars;
  for (size_t i = 0; i < kWord.size(); ++i) {
    const std::string code = Hex4(first + static_cast<unsigned>(i));
    chars += "<" + (bytes == 1 ? code.substr(2) : code) + "> <" + Hex4(static_cast<unsigned char>(kWord[i])) + ">\n";
  }
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange " +
         std::string(bytes == 1 ? "<00> <FF>" : "<0000> <FFFF>") + " endcodespacerange\n" +
         std::to_string(kWord.size()) + " beginbfchar\n" + chars +
         "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

// kWord as two-byte codes: code(character).
template <class Code>
std::string TwoByteHex(Code code) {
  std::string hex;
  for (size_t i = 0; i < kWord.size(); ++i) hex += Hex4(code(static_cast<unsigned char>(kWord[i]), i));
  return "<" + hex + ">";
}

std::string OneByteHex(unsigned first) {
  std::string hex;
  for (size_t i = 0; i < kWord.size(); ++i) hex += Hex4(first + static_cast<unsigned>(i)).substr(2);
  return "<" + hex + ">";
}

std::string Type0(const std::string& name, const std::string& toUnicode) {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H" + toUnicode +
         " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
         " /FontDescriptor << /Type /FontDescriptor /FontName /" + name +
         " /Flags 32 /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80"
         " /FontBBox [-665 -325 2000 1040] >> /DW 600 >>] >>";
}

std::string SymbolicTrueType(const std::string& name, const std::string& toUnicode) {
  std::string widths;
  for (int c = 0; c < 256; ++c) widths += " 600";
  return "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar 0 /LastChar 255 /Widths [" +
         widths + "]" + toUnicode + " /FontDescriptor << /Type /FontDescriptor /FontName /" + name +
         " /Flags 4 /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80"
         " /FontBBox [-665 -325 2000 1040] >> >>";
}

// The lines, top to bottom: the font and the shown string of each.
struct Line {
  const char* font;
  std::string shown;
};

std::vector<Line> Lines() {
  return {
      // A standard font: the control line.
      {"F1", "(" + kWord + ")"},
      // Codes of its own, read through its ToUnicode stream.
      {"F2", TwoByteHex([](unsigned, size_t i) { return 0x0101u + static_cast<unsigned>(i); })},
      // An identity ToUnicode: the codes are the characters.
      {"F3", TwoByteHex([](unsigned ch, size_t) { return ch; })},
      // Glyph numbers in the standard Macintosh order (space is 3, "A"
      // 36: printable ASCII less 29), without any ToUnicode.
      {"F4", TwoByteHex([](unsigned ch, size_t) { return ch - 29u; })},
      // Symbolic, no Encoding, the codes are ASCII.
      {"F5", "(" + kWord + ")"},
      // Symbolic, no Encoding, codes 1 to 8 named by its ToUnicode.
      {"F6", OneByteHex(1)},
      // Dingbats without a program.
      {"F7", "(3456nopq)"},
  };
}

std::string WriteFixture() {
  const std::vector<Line> lines = Lines();
  std::string content;
  for (size_t k = 0; k < lines.size(); ++k) {
    const int baseline = static_cast<int>(lines.size() - k) * kBand - 38;
    content += "BT /" + std::string(lines[k].font) + " " + std::to_string(kFontSize) + " Tf " + std::to_string(kLeft) +
               " " + std::to_string(baseline) + " Td " + lines[k].shown + " Tj ET\n";
  }
  std::string widths;
  for (int c = 32; c <= 126; ++c) widths += " 600";
  const int height = static_cast<int>(lines.size()) * kBand;
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 " + std::to_string(kPageWidth) + " " +
                     std::to_string(height) + "] >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 10 0 R /F2 11 0 R "
                 "/F3 12 0 R /F4 13 0 R /F5 14 0 R /F6 15 0 R /F7 16 0 R >> >> >>")
      .Object(4, Stream(content))
      .Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" +
                      widths + "] /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 >> >>")
      .Object(11, Type0("Arial", " /ToUnicode 20 0 R"))
      .Object(12, Type0("Calibri", " /ToUnicode /Identity-H"))
      .Object(13, Type0("ArialMT", ""))
      .Object(14, SymbolicTrueType("Tahoma", ""))
      .Object(15, SymbolicTrueType("Verdana", " /ToUnicode 21 0 R"))
      .Object(16, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>")
      .Object(20, Stream(WordUnicodeMap(0x0101, 2)))
      .Object(21, Stream(WordUnicodeMap(1, 1)))
      .ClassicTable("/Root 1 0 R");
  return texttest::WriteTempPdf("substitute_faces", writer.Text());
}

// The first and last inked rows of one glyph cell of a line's band; an
// empty cell has first > last.
struct CellInk {
  int first = 1 << 20;
  int last = -1;
  bool Inked() const { return first <= last; }
};

CellInk InkOf(const pageimages::RgbImage& image, int band, int cell) {
  CellInk ink;
  const int x0 = kLeft + cell * kCell;
  for (int y = band * kBand; y < std::min((band + 1) * kBand, image.height); ++y) {
    for (int x = x0 + 1; x < std::min(x0 + kCell - 1, image.width); ++x) {
      const uint8_t* pixel = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
      if (pixel[0] < 128 && pixel[1] < 128 && pixel[2] < 128) {
        ink.first = std::min(ink.first, y - band * kBand);
        ink.last = std::max(ink.last, y - band * kBand);
      }
    }
  }
  return ink;
}

TEST(SubstituteFaceRenderTest, FontsWithoutProgramsDrawTheirTextAsMutoolDoes) {
  if (!pdftest::RunCommand("mutool -v 2>&1").out.size() || !pdftest::RunCommand("pdftotext -v 2>&1").out.size()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool or pdftotext is missing";
    GTEST_SKIP() << "mutool or pdftotext is missing";
  }
  const std::string path = WriteFixture();
  // The fixture says what it means to: pdftotext reads the word from every
  // line whose codes tell their characters without the glyph order.
  const std::string text = pdftest::RunCommand("pdftotext -layout '" + path + "' - 2>/dev/null").out;
  std::istringstream textLines(text);
  int wordLines = 0;
  for (std::string line; std::getline(textLines, line);) wordLines += texttest::JoinedWords(line) == kWord ? 1 : 0;
  EXPECT_EQ(wordLines, 5) << text;

  const std::string png = path + ".png";
  const pdftest::ProbeResult render = pdftest::RunProbe("render '" + path + "' 1 --dpi 72 -o '" + png + "'", true);
  ASSERT_EQ(render.status, 0) << render.out;
  EXPECT_EQ(render.out.find("cannot be drawn"), std::string::npos) << render.out;
  pageimages::RgbImage ours, theirs;
  ASSERT_TRUE(pageimages::ReadPng(png, ours));
  ASSERT_TRUE(pageimages::DecodePng(
      pdftest::RunCommand("mutool draw -q -F png -r 72 -o - '" + path + "' 1 2>/dev/null").out, theirs));
  ASSERT_EQ(ours.width, theirs.width);
  ASSERT_EQ(ours.height, theirs.height);

  // mutool draws glyph numbers and codes that only the ToUnicode map
  // names with its fallback font's own glyphs, not the characters: those
  // lines are held against its drawing of the same word in line 2.
  const int referenceBand[] = {0, 1, 2, 1, 4, 1, 6};
  const std::vector<Line> lines = Lines();
  const int cells = static_cast<int>(lines.back().shown.size()) - 2;
  for (int band = 0; band < static_cast<int>(lines.size()); ++band) {
    int inked = 0;
    for (int cell = 0; cell < cells; ++cell) {
      const CellInk mine = InkOf(ours, band, cell);
      const CellInk reference = InkOf(theirs, referenceBand[band], cell);
      inked += mine.Inked() ? 1 : 0;
      const std::string where = "font " + std::string(lines[static_cast<size_t>(band)].font) + " cell " +
                                std::to_string(cell);
      ASSERT_EQ(mine.Inked(), reference.Inked()) << where;
      if (!mine.Inked()) continue;
      EXPECT_LE(std::abs(mine.first - reference.first), kRowTolerance)
          << where << ": ink from row " << mine.first << ", mutool " << reference.first;
      EXPECT_LE(std::abs(mine.last - reference.last), kRowTolerance)
          << where << ": ink to row " << mine.last << ", mutool " << reference.last;
    }
    EXPECT_GE(inked, cells - 1) << "font " << lines[static_cast<size_t>(band)].font;
  }
  std::remove(png.c_str());
  std::remove(path.c_str());
}

}  // namespace substitutefacetest
