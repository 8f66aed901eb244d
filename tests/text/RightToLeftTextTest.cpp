// Hebrew and Arabic drawn as a page draws them, left to right (laid out by
// GNU FriBidi), read back in the order they were typed, and search finding
// words as typed. (pdftotext is no reference here: it reads every line
// with a right-to-left letter as a right-to-left line, so "See ... in the
// text" comes out with its ends swapped.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/text/BidiReference.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"

namespace {

// The typed lines, one a line of the page.
const char* const kLines[] = {
    "שלום עולם מה שלום כולם?",    // a Hebrew line, a word twice
    "العدد 42 من الطلاب",         // an Arabic line, a number beside a word
    "See שלום עולם in the text",  // a mixed line read left to right
    "הסעיף 15 בחוק, Hello world ועוד",  // a mixed line read right to left
};

// Lines that read right to left, for drawing a word at a time from the
// right end, as writers of such text draw them.
const char* const kPiecedLines[] = {
    "שלום עולם מה שלום כולם?",  // a Hebrew line
    "العدد 42 من الطلاب",       // an Arabic line, a number drawn alone between words
    "לפי סעיף 15 לחוק",         // a Hebrew line, a section number drawn alone
};

std::string Hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%04X", value);
  return text;
}

// How a fixture draws its lines.
enum class Drawing {
  kWhole,              // each line one show in Helvetica
  kWordsFromTheRight,  // each word a show of its own in Courier, the right one first
  // In Courier each half of the line one show whose strings are its words,
  // the right half first; the left one starts with a space drawn back over
  kHalvesFromTheRight,
};

// A one-page file in a WinAnsi font whose ToUnicode map gives each code
// the character it stands for: each of `lines` drawn left to right in the
// order FriBidi lays it out, whole or in pieces. Courier's glyphs are all
// 0.6 em wide, so each piece is shown where it stands in the line.
std::string WriteLinesFixture(const std::vector<std::string>& lines, Drawing drawing) {
  std::map<uint32_t, unsigned> codes;  // character -> byte
  unsigned next = 0x41;
  std::string content;
  int y = 700;
  for (const std::string& line : lines) {
    const std::vector<uint32_t> visual = bidireference::Visual(bidireference::CodePoints(line));
    EXPECT_FALSE(visual.empty()) << line;
    // The line's words, left to right: where each starts (in characters
    // from the line's start) and its codes.
    std::vector<std::pair<size_t, std::string>> words;
    for (size_t i = 0; i < visual.size(); ++i) {
      const uint32_t c = visual[i];
      if (c == 0x20) continue;
      if (i == 0 || visual[i - 1] == 0x20) words.emplace_back(i, "");
      auto [at, added] = codes.emplace(c, next);
      if (added) ++next;
      char byte[4];
      std::snprintf(byte, sizeof(byte), "%02X", at->second);
      words.back().second += byte;
    }
    // The shows in the order drawn: where each starts and its operation.
    std::vector<std::pair<size_t, std::string>> shows;
    if (drawing == Drawing::kWhole) {
      std::string hex;
      for (const auto& word : words) hex += (hex.empty() ? "" : "20") + word.second;
      shows.emplace_back(0, "<" + hex + "> Tj");
    } else if (drawing == Drawing::kWordsFromTheRight) {
      for (auto word = words.rbegin(); word != words.rend(); ++word) {
        shows.emplace_back(word->first, "<" + word->second + "> Tj");
      }
    } else {
      const size_t half = words.size() / 2;
      std::string left = "[<20> 600";
      std::string right = "[";
      for (size_t i = 0; i < words.size(); ++i) {
        std::string& show = i < half ? left : right;
        show += (i == 0 || i == half ? " <" : " -600 <") + words[i].second + ">";
      }
      shows.emplace_back(words[half].first, right + "] TJ");
      shows.emplace_back(words[0].first, left + "] TJ");
    }
    for (const auto& [at, show] : shows) {
      char x[16];
      std::snprintf(x, sizeof(x), "%.1f", 72 + 7.2 * static_cast<double>(at));
      content += "BT /F1 12 Tf " + std::string(x) + " " + std::to_string(y) + " Td " + show + " ET\n";
    }
    y -= 40;
  }
  std::string map =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n" +
      std::to_string(codes.size() + 1) + " beginbfchar\n<20> <0020>\n";
  for (const auto& [c, byte] : codes) {
    char code[4];
    std::snprintf(code, sizeof(code), "%02X", byte);
    map += "<" + std::string(code) + "> <" + Hex4(c) + ">\n";
  }
  map += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>")
      .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream")
      .Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /" +
                     std::string(drawing == Drawing::kWhole ? "Helvetica" : "Courier") +
                     " /Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>")
      .Object(6, "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream")
      .ClassicTable("/Root 1 0 R");
  const std::string path = testing::TempDir() + "right_to_left_" + std::to_string(getpid()) + ".pdf";
  std::ofstream(path, std::ios::binary) << writer.Text();
  return path;
}

std::string WriteRightToLeftFixture() {
  return WriteLinesFixture(std::vector<std::string>(std::begin(kLines), std::end(kLines)), Drawing::kWhole);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

std::string Utf8(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The line as drawn, left to right.
std::string VisualText(const std::string& line) {
  std::string text;
  for (uint32_t c : bidireference::Visual(bidireference::CodePoints(line))) text += Utf8(c);
  return text;
}

std::string TypedText() {
  std::string text;
  for (const char* line : kLines) text += std::string(line) + "\n";
  return text;
}

// The lines of `text` that hold a word.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!SplitWords(line).empty()) lines.push_back(line);
  }
  return lines;
}

size_t Occurrences(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
  return count;
}

TEST(RightToLeftTextTest, LinesReadInTheOrderTyped) {
  const std::string path = WriteRightToLeftFixture();
  const pdftest::ProbeResult ours = pdftest::RunProbe("text '" + path + "' 1");
  ASSERT_EQ(ours.status, 0);
  EXPECT_EQ(SplitWords(ours.out), SplitWords(TypedText())) << ours.out;
  // In content order the characters stay as drawn (the reflow places them
  // so).
  std::string drawn;
  for (const char* line : kLines) drawn += VisualText(line) + "\n";
  EXPECT_EQ(SplitWords(pdftest::RunProbe("text '" + path + "' 1 --content-order").out), SplitWords(drawn));
  std::remove(path.c_str());
}

TEST(RightToLeftTextTest, SearchFindsWordsAsTyped) {
  const std::string path = WriteRightToLeftFixture();
  const std::string typed = TypedText();
  const char* const words[] = {"שלום", "עולם", "שלום עולם", "לום עו", "العدد", "42", "العدد 42", "الطلاب",
                               "הסעיף 15 בחוק", "בחוק, Hello", "world ועוד", "םולש"};
  for (const char* word : words) {
    const pdftest::ProbeResult found = pdftest::RunProbe("find '" + path + "' '" + word + "'");
    EXPECT_EQ(found.status, 0) << word;
    EXPECT_NE(found.out.find("matches: " + std::to_string(Occurrences(typed, word)) + "\n"), std::string::npos)
        << word << "\n" << found.out;
  }
  std::remove(path.c_str());
}

TEST(RightToLeftTextTest, AMatchStartsAtTheGlyphDrawnFirst) {
  // A right-to-left word is drawn from its last letter: its match covers
  // it from there (the glyph the probe prints), and matches come in
  // reading order, the right one of a line first.
  const std::string path = WriteRightToLeftFixture();
  const std::vector<uint32_t> word = bidireference::CodePoints("שלום");
  const std::vector<uint32_t> drawn(word.rbegin(), word.rend());
  std::string expected;
  uint32_t operation = 4;  // BT, Tf, Td, Tj, ET a line
  size_t count = 0;
  for (const char* line : kLines) {
    const std::vector<uint32_t> visual = bidireference::Visual(bidireference::CodePoints(line));
    std::vector<size_t> starts;
    for (auto at = std::search(visual.begin(), visual.end(), drawn.begin(), drawn.end()); at != visual.end();
         at = std::search(at + 1, visual.end(), drawn.begin(), drawn.end())) {
      starts.push_back(static_cast<size_t>(at - visual.begin()));
    }
    for (auto at = starts.rbegin(); at != starts.rend(); ++at) {
      expected += "match 1 " + std::to_string(operation) + ".0." + std::to_string(*at) + "\n";
      ++count;
    }
    operation += 5;
  }
  expected += "matches: " + std::to_string(count) + "\n";
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(pdftest::RunProbe("find '" + path + "' 'שלום'").out, expected);
  std::remove(path.c_str());
}

TEST(RightToLeftTextTest, LinesDrawnInPiecesFromTheRightReadAsTyped) {
  struct PiecedCase {
    Drawing drawing;
    // Phrases across the meeting of two pieces of each line, found by
    // search as the page's text reads them.
    std::vector<std::string> phrases;
  };
  const PiecedCase cases[] = {
      {Drawing::kWordsFromTheRight, {"שלום עולם", "العدد 42 من", "סעיף 15 לחוק"}},
      // Each half a show of several strings: the left half steps back by
      // the whole show, and the space drawn back at its start parts no
      // words (the gap between the halves does).
      {Drawing::kHalvesFromTheRight, {"מה שלום", "42 من", "סעיף 15"}},
  };
  const std::vector<std::string> typed(std::begin(kPiecedLines), std::end(kPiecedLines));
  for (const PiecedCase& c : cases) {
    const std::string path = WriteLinesFixture(typed, c.drawing);
    const pdftest::ProbeResult ours = pdftest::RunProbe("text '" + path + "' 1");
    ASSERT_EQ(ours.status, 0);
    EXPECT_EQ(TextLines(ours.out), typed) << ours.out;
    for (const std::string& phrase : c.phrases) {
      const pdftest::ProbeResult found = pdftest::RunProbe("find '" + path + "' '" + phrase + "'");
      EXPECT_NE(found.out.find("matches: 1\n"), std::string::npos) << phrase << "\n" << found.out;
    }
    std::remove(path.c_str());
  }
}

TEST(RightToLeftTextTest, PiecesSetBackComeAsDrawnInContentOrder) {
  const std::vector<std::string> typed(std::begin(kPiecedLines), std::end(kPiecedLines));
  const std::string path = WriteLinesFixture(typed, Drawing::kWordsFromTheRight);
  // Each line's words as drawn, the right one first.
  std::vector<std::string> drawn;
  for (const std::string& line : typed) {
    std::vector<std::string> words = SplitWords(VisualText(line));
    std::string text;
    for (auto word = words.rbegin(); word != words.rend(); ++word) text += (text.empty() ? "" : " ") + *word;
    drawn.push_back(text);
  }
  EXPECT_EQ(TextLines(pdftest::RunProbe("text '" + path + "' 1 --content-order").out), drawn);
  std::remove(path.c_str());
}

// The words of page 1 of `path` reflowed into a column wide enough for
// each line of the page, in the order the column shows them.
std::vector<std::string> ReflowedWords(const std::string& path) {
  const pdftest::ProbeResult reflowed = pdftest::RunProbe("reflow '" + path + "' 1 --width 2000");
  EXPECT_EQ(reflowed.status, 0) << reflowed.out;
  return SplitWords(reflowed.out);
}

TEST(RightToLeftTextTest, ReflowShowsLinesDrawnInPiecesAsThePageTextReadsThem) {
  // The reflow lays text out left to right as drawn: a line drawn whole
  // and one drawn in pieces from its right end both come in the order of
  // the page text's line laid out by the bidirectional algorithm, the
  // page's lines joined one after another.
  const std::vector<std::string> typed(std::begin(kPiecedLines), std::end(kPiecedLines));
  for (const Drawing drawing : {Drawing::kWhole, Drawing::kWordsFromTheRight, Drawing::kHalvesFromTheRight}) {
    const std::string path = WriteLinesFixture(typed, drawing);
    const pdftest::ProbeResult text = pdftest::RunProbe("text '" + path + "' 1");
    ASSERT_EQ(text.status, 0);
    const std::vector<std::string> lines = TextLines(text.out);
    EXPECT_EQ(lines, typed) << text.out;
    std::vector<std::string> expected;
    for (const std::string& line : lines) {
      for (const std::string& word : SplitWords(VisualText(line))) expected.push_back(word);
    }
    EXPECT_EQ(ReflowedWords(path), expected) << "drawing " << static_cast<int>(drawing);
    std::remove(path.c_str());
  }
}

TEST(RightToLeftTextTest, LatinDrawnAWordAtATimeFromTheRightKeepsAWordALine) {
  // Left-to-right text that goes back is no right-to-left piece: each word
  // drawn left of the one before starts a line of its own, and the reflow
  // joins those lines in the order drawn.
  const std::string path = WriteLinesFixture({"one two three"}, Drawing::kWordsFromTheRight);
  const pdftest::ProbeResult ours = pdftest::RunProbe("text '" + path + "' 1");
  ASSERT_EQ(ours.status, 0);
  EXPECT_EQ(TextLines(ours.out), (std::vector<std::string>{"one", "two", "three"})) << ours.out;
  EXPECT_EQ(ReflowedWords(path), (std::vector<std::string>{"three", "two", "one"}));
  std::remove(path.c_str());
}

}  // namespace
