// Reflowed lines keep the page's words whole, compared word by word with
// pdftotext's words of the same page: text whose words are parted by
// position (array offsets and moves, as TeX sets it) and text parted by
// space glyphs. A word gap is a place to break a line and a space in it;
// a line end of the page inside a paragraph is a space, not a forced
// break. The probe reflows the page, as the view does.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/text/ProbeTextSupport.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/WordSequences.h"

namespace {

// Words of a corpus page read alike by the reflow and pdftotext at least
// (2 × common subsequence over both counts).
constexpr double kCorpusSimilarity = 0.93;

// A paragraph's lines, each a list of words; the words of a line are
// shown either by one array whose offsets part them (kerning inside
// words too) or by one string with space glyphs.
const std::vector<std::vector<std::string>> kParagraph = {
    {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "and"},
    {"then", "runs", "away", "into", "the", "forest", "again", "where", "nobody"},
    {"can", "find", "it", "any", "more", "because", "the", "trees", "stand", "close"},
    {"together", "and", "every", "path", "turns", "back", "on", "itself", "twice"},
    {"before", "it", "reaches", "the", "river", "at", "the", "bottom", "of", "the"},
    {"valley", "where", "the", "old", "mill", "still", "stands", "today."},
};

// One word of a line as array elements: a kerning step between its first
// two letters, as TeX pulls letter pairs together.
std::string KernedWord(const std::string& word) {
  if (word.size() < 3) return "(" + word + ")";
  return "(" + word.substr(0, 2) + ")28(" + word.substr(2) + ")";
}

// The page's content: the paragraph twice, once a line per array with the
// words parted by offsets of a third of an em, once a line per string
// with spaces.
std::string ParagraphContent(bool spaceGlyphs) {
  std::string content = "BT /F1 10 Tf 72 700 Td";
  for (size_t line = 0; line < kParagraph.size(); ++line) {
    if (line > 0) content += " 0 -12 Td";
    std::string shown;
    for (size_t i = 0; i < kParagraph[line].size(); ++i) {
      if (spaceGlyphs) {
        shown += (i > 0 ? " " : "") + kParagraph[line][i];
      } else {
        shown += (i > 0 ? "-333" : "") + KernedWord(kParagraph[line][i]);
      }
    }
    content += spaceGlyphs ? " (" + shown + ") Tj" : " [" + shown + "] TJ";
  }
  return content + " ET";
}

std::string WriteParagraphPage(bool spaceGlyphs) {
  const std::string content = ParagraphContent(spaceGlyphs);
  return texttest::WriteTempPdf(
      spaceGlyphs ? "reflow_spaces" : "reflow_offsets",
      texttest::OneFontPage(content,
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"));
}

bool HavePdftotext() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

std::vector<std::vector<std::string>> LinesOfWords(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> list;
    for (std::string word; words >> word;) list.push_back(word);
    if (!list.empty()) lines.push_back(list);
  }
  return lines;
}

std::string PdftotextPage(const std::string& path, int page) {
  const std::string number = std::to_string(page);
  return pdftest::RunCommand("pdftotext -f " + number + " -l " + number + " '" + path + "' - 2>/dev/null").out;
}

std::string Reflowed(const std::string& path, int page, int width) {
  return pdftest::RunProbe("reflow '" + path + "' " + std::to_string(page) + " --width " + std::to_string(width))
      .out;
}

// Reflowed line ends that fall inside one of the reference's words: the
// last word of a line and the first of the next make a word of the
// reference while one of the two pieces is none, with a letter or digit
// on both sides (a line may break after punctuation, a dash or a slash).
// A line of one word (a word longer than the column) must be cut and is
// not counted.
std::vector<std::string> WordsCutAtLineEnds(const std::string& reflowed, const std::string& reference) {
  std::set<std::string> words;
  std::istringstream in(reference);
  for (std::string word; in >> word;) words.insert(word);
  const std::vector<std::vector<std::string>> lines = LinesOfWords(reflowed);
  std::vector<std::string> cuts;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].size() < 2) continue;
    const std::string& before = lines[i].back();
    const std::string& after = lines[i + 1].front();
    if (!std::isalnum(static_cast<unsigned char>(before.back())) ||
        !std::isalnum(static_cast<unsigned char>(after.front()))) {
      continue;
    }
    if (words.count(before + after) != 0 && (words.count(before) == 0 || words.count(after) == 0)) {
      cuts.push_back(before + "|" + after);
    }
  }
  return cuts;
}

TEST(ReflowWordsTest, WordsPartedByPositionOrBySpacesStayWhole) {
  if (!HavePdftotext()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftotext is missing";
    GTEST_SKIP() << "no pdftotext";
  }
  for (const bool spaceGlyphs : {false, true}) {
    const std::string path = WriteParagraphPage(spaceGlyphs);
    const std::string reference = PdftotextPage(path, 1);
    const size_t pageLines = LinesOfWords(reference).size();
    ASSERT_EQ(pageLines, kParagraph.size()) << "pdftotext read the page otherwise";
    for (const int width : {160, 240, 320, 480}) {
      const std::string reflowed = Reflowed(path, 1, width);
      const std::string label = std::string(spaceGlyphs ? "space glyphs" : "offsets") + " at " +
                                std::to_string(width) + " pixels:\n" + reflowed;
      // The same words in the same order, none cut and none run together.
      EXPECT_EQ(texttest::JoinedWords(reflowed), texttest::JoinedWords(reference)) << label;
      EXPECT_TRUE(WordsCutAtLineEnds(reflowed, reference).empty()) << label;
      // At 480 pixels the column is wider than any line of the page:
      // lines fill it across the page's line ends instead of ending where
      // the page's lines end.
      if (width == 480) {
        EXPECT_LT(LinesOfWords(reflowed).size(), pageLines) << label;
      }
    }
    std::remove(path.c_str());
  }
}

// Pages of the corpus: a TeX paper's first page, its words parted by
// position, and a page of HTML converted text, parted by space glyphs. At
// a handheld's 240 pixels no reflowed line ends inside a word, and the
// page's words read as pdftotext reads them (hyphens at the ends of lines
// joined on both sides; the few words that differ are the superscripted
// affiliation marks pdftotext parts from the names).
TEST(ReflowWordsTest, CorpusPagesKeepPdftotextsWords) {
  struct Page {
    const char* file;
    int page;
  };
  const Page pages[] = {{"pdf/tracemonkey_with_editable_annotations.pdf", 1}, {"pdf/TAMReview.pdf", 1}};
  if (!HavePdftotext()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftotext is missing";
    GTEST_SKIP() << "no pdftotext";
  }
  for (const Page& page : pages) {
    const std::string path = pdftest::CorpusDir() + "/" + page.file;
    if (!std::ifstream(path).good()) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << path << " is missing";
      GTEST_SKIP() << path << " is missing";
    }
    const std::string reference = PdftotextPage(path, page.page);
    const std::string reflowed = Reflowed(path, page.page, 240);
    ASSERT_FALSE(reflowed.empty()) << page.file;
    const std::vector<std::string> cuts = WordsCutAtLineEnds(reflowed, reference);
    std::string list;
    for (const std::string& cut : cuts) list += " " + cut;
    EXPECT_TRUE(cuts.empty()) << page.file << " has words cut at line ends:" << list;
    EXPECT_GE(testsupport::WordSimilarity(testsupport::WordsJoinedAtHyphens(reflowed),
                                          testsupport::WordsJoinedAtHyphens(reference)),
              kCorpusSimilarity)
        << page.file << ":\n"
        << reflowed;
  }
}

}  // namespace
