// Search over the corpus against pdftotext: in each file's first pages,
// the most frequent word of six letters or more on its text pages (ten
// words or more) must be found by the viewer's search on every page where
// pdftotext has it, unless the page is a known difference listed with its
// reason. One probe process searches a file. Normal build only.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/FormFeedPages.h"

namespace {

constexpr int kSearchPages = 10;
constexpr size_t kSearchMinWords = 10;
constexpr size_t kSearchMinLetters = 6;

// Pages where the search misses a word pdftotext shows, with the reason.
const std::map<std::string, std::string>& KnownSearchMisses() {
  static const char* const kNoText = "our extraction finds no text with Unicode on the page";
  static const char* const kAes = "the file is encrypted with AES, which is refused: it does not open";
  static const std::map<std::string, std::string> known = {
      {"ccitt/bug1815476.pdf:1", kAes},
      {"pdf/ThuluthFeatures.pdf:1",
       "composite fonts with Identity encoding and no ToUnicode map: pdftotext's word (\"ldfulwlfv\") is their "
       "character codes printed as text"},
      {"pdf/issue16316.pdf:1",
       "the crop box shows a small part of the page: the search reads what the page shows, pdftotext the whole "
       "media box"},
      {"pdf/issue17069.pdf:1", kAes},
      {"pdf/issue18117.pdf:1", "a CMap's code space ranges grow its tree past the node limit: the font is refused"},
      {"pdf/issue19802.pdf:1", kNoText},
      {"pdf/issue9972-3.pdf:1", kAes},
  };
  return known;
}

// White space normalised to single spaces, letters lowered.
std::string Normalised(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (!out.empty()) out += ' ';
    for (char c : word) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

size_t WordCount(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  size_t n = 0;
  while (in >> word) ++n;
  return n;
}

// The most frequent run of ASCII letters of kSearchMinLetters or more on
// the text pages, lowered; the first in order on a tie. Empty when none.
std::string ChooseWord(const std::vector<std::string>& pages) {
  std::map<std::string, int> counts;
  std::vector<std::string> order;
  for (const std::string& page : pages) {
    if (WordCount(page) < kSearchMinWords) continue;
    std::string run;
    for (size_t i = 0; i <= page.size(); ++i) {
      const unsigned char c = i < page.size() ? static_cast<unsigned char>(page[i]) : 0;
      if (std::isalpha(c) && c < 128) {
        run += static_cast<char>(std::tolower(c));
        continue;
      }
      if (run.size() >= kSearchMinLetters && counts[run]++ == 0) order.push_back(run);
      run.clear();
    }
  }
  std::string best;
  for (const std::string& word : order) {
    if (best.empty() || counts[word] > counts[best]) best = word;
  }
  return best;
}

class SearchCorpusTest : public ::testing::TestWithParam<int> {};

TEST_P(SearchCorpusTest, TheSearchFindsThePagesPdftotextShowsTheWordOn) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftotext is missing";
    GTEST_SKIP() << "no pdftotext";
  }
  size_t expectedPages = 0, foundPages = 0;
  for (const std::string& file : pdftest::CorpusGroup(GetParam())) {
    const std::string path = pdftest::CorpusDir() + "/" + file;
    const std::vector<std::string> pages = testsupport::FormFeedPages(
        pdftest::RunCommand("timeout 60 pdftotext -q -l " + std::to_string(kSearchPages) + " '" + path + "' - 2>/dev/null")
            .out);
    const std::string word = ChooseWord(pages);
    if (word.empty()) continue;
    const std::string found = pdftest::RunProbe("find '" + path + "' " + word + " " + std::to_string(kSearchPages)).out;
    std::set<int> matched;
    std::istringstream lines(found);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("match ", 0) == 0) matched.insert(std::atoi(line.c_str() + 6));
    }
    for (size_t i = 0; i < pages.size(); ++i) {
      if (WordCount(pages[i]) < kSearchMinWords || Normalised(pages[i]).find(word) == std::string::npos) continue;
      ++expectedPages;
      const int page = static_cast<int>(i) + 1;
      if (matched.count(page) != 0) {
        ++foundPages;
        continue;
      }
      const std::string key = file + ":" + std::to_string(page);
      EXPECT_EQ(KnownSearchMisses().count(key), 1u) << key << ": \"" << word << "\" not found";
    }
  }
  std::printf("search-pages found %zu of %zu\n", foundPages, expectedPages);
}

INSTANTIATE_TEST_SUITE_P(Corpus, SearchCorpusTest, ::testing::ValuesIn(pdftest::ReferenceCorpusGroups()),
                         pdftest::CorpusGroupName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SearchCorpusTest);

}  // namespace
