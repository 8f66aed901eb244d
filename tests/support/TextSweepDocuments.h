#pragma once
// Documents of text for the allocation-failure sweeps of text extraction,
// search, reflow and the viewer's commands: pages of two columns of lines,
// each page saying "memory" a few times, in one of three kinds of font
// (a standard one, an embedded TrueType one, and the same program as a CID
// font with a ToUnicode map). The font files are the system's; a kind
// whose file is missing gives an empty document.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/SmallPdfFile.h"

namespace testsupport {

inline constexpr const char* kSweepTrueTypePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

enum class SweepFont { kStandard, kTrueType, kCid };

// A line as the font's codes shown: the text itself, or for the CID font
// the glyph ids of the program's standard glyph order (a code's glyph is
// the ASCII code less 29) as two-byte hexadecimal codes.
inline std::string ShownText(SweepFont font, const std::string& text) {
  if (font != SweepFont::kCid) return "(" + text + ")";
  static const char kHex[] = "0123456789ABCDEF";
  std::string codes = "<";
  for (const char c : text) {
    const int glyph = static_cast<unsigned char>(c) - 29;
    codes += {'0', '0', kHex[(glyph >> 4) & 15], kHex[glyph & 15]};
  }
  return codes + ">";
}

// `pages` letter pages of two columns of `lines` lines each.
inline std::string TextSweepFile(SweepFont font, int pages, int lines = 12) {
  std::string program;
  if (font != SweepFont::kStandard) {
    std::ifstream in(kSweepTrueTypePath, std::ios::binary);
    program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (program.empty()) return {};
  }
  // Objects 1 catalog, 2 page tree, 3 font, 4.. the font's own, then each
  // page and its content.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", ""};
  const std::string descriptor =
      "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 "
      "/Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 5 0 R >>";
  const std::string file = StreamBody("/Length1 " + std::to_string(program.size()), program);
  switch (font) {
    case SweepFont::kStandard:
      objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
      objects.push_back("<< >>");
      objects.push_back("<< >>");
      objects.push_back("<< >>");
      break;
    case SweepFont::kTrueType: {
      std::string widths = "/FirstChar 32 /LastChar 126 /Widths [";
      for (int c = 32; c <= 126; ++c) widths += " 600";
      objects[2] = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans " + widths +
                   "] /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>";
      objects.push_back(descriptor);
      objects.push_back(file);
      objects.push_back("<< >>");
      break;
    }
    case SweepFont::kCid:
      objects[2] = "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                   "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>";
      objects.push_back(descriptor);
      objects.push_back(file);
      objects.push_back("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry "
                        "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 4 0 R /DW 600 >>");
      break;
  }
  if (font == SweepFont::kCid) {
    objects.push_back(StreamBody("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                     "/CMapName /SweepGlyphs def 1 begincodespacerange <0000> <FFFF> "
                                     "endcodespacerange 1 beginbfrange <0003> <0061> <0020> endbfrange "
                                     "endcmap CMapName currentdict /CMap defineresource pop end end"));
  } else {
    objects.push_back("<< >>");
  }
  std::string kids;
  for (int page = 0; page < pages; ++page) {
    const size_t number = objects.size() + 1;
    kids += std::to_string(number) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                      ">> /Contents " + std::to_string(number + 1) + " 0 R >>");
    std::string content;
    for (int column = 0; column < 2; ++column) {
      content += "BT /F1 11 Tf " + std::to_string(50 + column * 280) + " 720 Td 14 TL";
      for (int line = 0; line < lines; ++line) {
        const std::string text = "Page " + std::to_string(page + 1) + " column " + std::to_string(column + 1) +
                                 " line " + std::to_string(line + 1) +
                                 (line % 5 == 2 ? " keeps memory" : " says words");
        content += " " + ShownText(font, text) + " Tj T*";
      }
      content += " ET ";
    }
    objects.push_back(StreamBody("", content));
  }
  objects[1] = "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>";
  return SmallPdfFile(objects);
}

}  // namespace testsupport
