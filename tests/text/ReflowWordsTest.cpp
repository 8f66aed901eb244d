// Reflowed lines keep the page's words whole, compared word by word with
// pdftotext's words of the same page: text whose words are parted by
// position (array offsets and moves, as TeX sets it) and text parted by
// space glyphs. A word gap is a place to break a line and a space in it;
// a line end of the page inside a paragraph is a space, not a forced
// break. The probe reflows the page, as the view does.
#include <gtest/gtest.h>

#include <algorithm>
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

// Text set as TeX sets an abstract: a small size condensed by the text
// matrix, word gaps of a fifth of an em given by array offsets (below the
// same-word test's share of the line's average advance), the LaTeX logo
// with its small raised A and lowered E each in a matrix of its own, and
// ".tex" in another matrix right after an opening quote. Every word gap
// is a space, the logo and the quoted name stay whole, and "exter-" at
// the line's end joins "nal".
std::string TightlySetContent() {
  return "BT /F1 8.2491 Tf 0.98 0 0 1 150 530 Tm "
         "[(Th)1(is)-199(s)1(mall)-199(pac)1(kag)1(e)-199(buil)-1(ds)-198(on)-198(t)1(he)-198(st)1(anda)1(r)20(d)]TJ "
         // L, then A pulled back into it by 0.36 em and raised, T, E
         // lowered, X: Times' advances at the size and matrix of each.
         "0.98 0 0 1 150 519 Tm (L)Tj /F1 6.9659 Tf 1 0 0 1 151.970 519.908 Tm (A)Tj "
         "/F1 8.2491 Tf 0.98 0 0 1 155.762 519 Tm (T)Tj 1 0 0 1 159.326 517.027 Tm (E)Tj "
         "0.98 0 0 1 163.335 519 Tm [(X)-198(pac)1(kage)-199(and)-199(al)-1(lo)31(ws)-199(exter-)]TJ "
         // "nal for the ‘" is 39.82 wide, ".tex" 12.14.
         "1.02 0 0 1 150 508 Tm [(n)1(al)-264(for)-264(th)1(e)-265(\\221)]TJ 1 0 0 1 189.824 508 Tm (.tex)Tj "
         "1.02 0 0 1 201.966 508 Tm [(\\222)-265(ext)1(ension.)]TJ ET";
}

TEST(ReflowWordsTest, TightlySetSmallTextKeepsItsWordGapsAndItsLogoWhole) {
  if (!HavePdftotext()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftotext is missing";
    GTEST_SKIP() << "no pdftotext";
  }
  const std::string path = texttest::WriteTempPdf(
      "reflow_tight",
      texttest::OneFontPage(TightlySetContent(),
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"));
  const std::string reference = PdftotextPage(path, 1);
  const std::vector<std::string> expected = testsupport::WordsJoinedAtHyphens(reference);
  ASSERT_NE(std::find(expected.begin(), expected.end(), "LATEX"), expected.end()) << reference;
  for (const int width : {120, 240, 480}) {
    const std::string reflowed = Reflowed(path, 1, width);
    EXPECT_EQ(testsupport::WordsJoinedAtHyphens(reflowed), expected) << "at " << width << " pixels:\n" << reflowed;
    EXPECT_TRUE(WordsCutAtLineEnds(reflowed, reference).empty()) << "at " << width << " pixels:\n" << reflowed;
  }
  std::remove(path.c_str());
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

// Ligatures read as their letters: pdftotext writes U+FB00 to U+FB04,
// the reflow the letters.
std::string LigaturesAsLetters(std::string text) {
  const char* const kLigatures[][2] = {
      {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"}, {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"}};
  for (const auto& ligature : kLigatures) {
    for (size_t at = text.find(ligature[0]); at != std::string::npos; at = text.find(ligature[0], at)) {
      text.replace(at, 3, ligature[1]);
    }
  }
  return text;
}

// The share of the reflowed words that are words of the reference; the
// two pieces of a word broken at a line end where a break is allowed (a
// URL after a slash) count as the word.
double ShareOfReferenceWords(const std::string& reflowed, const std::string& reference, std::string& strangers) {
  std::set<std::string> words;
  std::istringstream in(reference);
  for (std::string word; in >> word;) words.insert(word);
  std::vector<std::string> list;
  for (std::vector<std::string> line : LinesOfWords(reflowed)) {
    if (!list.empty() && words.count(list.back() + line.front()) != 0 &&
        (words.count(list.back()) == 0 || words.count(line.front()) == 0)) {
      list.back() += line.front();
      line.erase(line.begin());
    }
    list.insert(list.end(), line.begin(), line.end());
  }
  size_t known = 0;
  for (const std::string& word : list) {
    if (words.count(word) != 0) {
      ++known;
    } else {
      strangers += " " + word;
    }
  }
  return list.empty() ? 0.0 : static_cast<double>(known) / static_cast<double>(list.size());
}

// First pages of Debian's TeX manuals at a handheld's 240 pixels: tight
// and condensed abstracts, the LaTeX logo, typewriter names inside
// sentences. The reflowed words are pdftotext's words, and no line end
// cuts a word.
TEST(ReflowWordsTest, DebianManualsFirstPagesKeepPdftotextsWords) {
  struct Manual {
    const char* path;
    // The share of the reflowed words found in pdftotext's text.
    double share;
  };
  const Manual manuals[] = {
      {"/usr/share/doc/texlive-doc/latex/gincltex/gincltex.pdf", 0.97},
      // Words justified by character spacing that the array's offsets
      // pull back inside them.
      {"/usr/share/doc/texlive-doc/support/makeindex/makeindex.pdf", 0.97},
      // Still short of 0.97: the letters drawn on the hats pictured in
      // the text ("E II R" on the crown) read as words of their own,
      // where pdftotext joins them.
      {"/usr/share/doc/texlive-doc/latex/realhats/realhats.pdf", 0.95},
  };
  if (!HavePdftotext()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftotext is missing";
    GTEST_SKIP() << "no pdftotext";
  }
  for (const Manual& manual : manuals) {
    if (!std::ifstream(manual.path).good()) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << manual.path << " is missing";
      GTEST_SKIP() << manual.path << " is missing (texlive-doc is not installed)";
    }
    const std::string reference = LigaturesAsLetters(PdftotextPage(manual.path, 1));
    const std::string reflowed = LigaturesAsLetters(Reflowed(manual.path, 1, 240));
    ASSERT_FALSE(reflowed.empty()) << manual.path;
    std::string strangers;
    EXPECT_GE(ShareOfReferenceWords(reflowed, reference, strangers), manual.share)
        << manual.path << ": words pdftotext does not show:" << strangers << "\n"
        << reflowed;
    const std::vector<std::string> cuts = WordsCutAtLineEnds(reflowed, reference);
    std::string list;
    for (const std::string& cut : cuts) list += " " + cut;
    EXPECT_TRUE(cuts.empty()) << manual.path << " has words cut at line ends:" << list;
  }
}

}  // namespace
