// Folding and character classes of text extraction.
#include <gtest/gtest.h>

#include <vector>

#include "text/CharClass.h"

namespace {

using text::CharClass;

// Runs one code point through KanaFold and keeps only the first count entries of its buffer. A
// character that folds to nothing, such as the soft hyphen, gives an empty vector, and a ligature
// gives one entry per letter.
std::vector<uint32_t> Fold(uint32_t code, bool caseFold, bool quoteFold, bool kanaFold) {
  text::FoldedChars out;
  text::KanaFold(out, code, caseFold, quoteFold, kanaFold);
  return {out.chars, out.chars + out.count};
}

// Each flag is set on its own, so every row shows what one fold does or leaves alone. U+00D7 and
// U+00DE keep their code under case folding, while U+00C4 lowers to U+00E4.
TEST(CharClassTest, FoldingRemovesDifferencesAReaderDoesNotSee) {
  struct Case {
    uint32_t code;
    bool caseFold, quoteFold, kanaFold;
    std::vector<uint32_t> folded;
  };
  // The ligatures U+FB03 and U+FB06 split with all three flags off, so their splitting does not
  // wait on any flag. U+0132 splits into capitals even with caseFold set.
  const Case cases[] = {
      {0x41, true, false, false, {0x61}},
      {0x41, false, false, false, {0x41}},
      {0xC4, true, false, false, {0xE4}},
      {0xD7, true, false, false, {0xD7}},  // the multiplication sign
      {0xDE, true, false, false, {0xDE}},
      {0x2019, false, true, false, {0x27}},
      {0x2019, false, false, false, {0x2019}},
      {0x201C, false, true, false, {0x22}},
      {0xFB03, false, false, false, {'f', 'f', 'i'}},
      {0xFB06, false, false, false, {'s', 't'}},
      {0x0133, true, false, false, {'i', 'j'}},
      {0x0132, true, false, false, {'I', 'J'}},  // the digraph keeps its case
      {0x00AD, false, false, false, {}},
      {0xFF76, false, false, true, {0x30AB}},
      {0xFF66, false, false, true, {0x30F2}},
      {0xFF9D, false, false, true, {0x30F3}},
      {0xFF76, false, false, false, {0xFF76}},
      {0xFF9E, false, false, true, {0xFF9E}},  // sound marks stay
      {0xFF70, false, false, true, {0xFF70}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE prints the integer code point in decimal, not as U+ hex.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Fold(c.code, c.caseFold, c.quoteFold, c.kanaFold), c.folded);
  }
}

TEST(CharClassTest, ClassesOfCodePoints) {
  struct Case {
    uint32_t code;
    bool nonWord, dash, nonBlank;
  };
  // Each row checks three predicates together. U+20, U+A0, U+3000 and U+85 are non-word and blank.
  // U+AD is non-word but not a dash. U+1F600 lies past the table and comes out non-word, not a
  // dash and non-blank.
  const Case cases[] = {
      {0x27, false, false, true},    // the apostrophe belongs to words
      {0x2D, true, true, true},      // hyphen-minus
      {0x2014, true, true, true},    // em dash
      {0xAD, true, false, true},     // the soft hyphen is no dash
      {0x4E00, true, false, true},   // ideographs are not word characters
      {0x3042, true, false, true},   // nor is hiragana
      {0x30A2, false, false, true},  // katakana is
      {0xAC00, false, false, true},  // Hangul syllables are
      {0x20, true, false, false},
      {0xA0, true, false, false},
      {0x3000, true, false, false},
      {0x21, true, false, true},
      {0x85, true, false, false},
      {'a', false, false, true},
      {0xE9, false, false, true},
      {0x0301, false, false, true},  // a combining mark
      {0x0663, false, false, true},  // an Arabic-Indic digit
      {0x2163, false, false, true},  // a Roman numeral
      {0xFF0D, true, true, true},
      {0x1F600, true, false, true},  // beyond the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CharClass::IsNonWordChar(c.code), c.nonWord);
    EXPECT_EQ(CharClass::IsDash(c.code), c.dash);
    EXPECT_EQ(CharClass::IsNonBlank(c.code), c.nonBlank);
  }
}

TEST(CharClassTest, RangeTablesFindTheirEdgesOnly) {
  static const uint32_t kTable[][2] = {{10, 20}, {30, 30}, {40, 0x10FFFF}};
  // Contains takes the table as a pointer to its first row and one past its last, so begin + 3
  // covers all three inclusive rows. Each case probes a row edge or the value just outside it.
  const uint32_t (*begin)[2] = kTable;
  struct Case {
    uint32_t code;
    bool found;
  };
  const Case cases[] = {{9, false}, {10, true}, {20, true}, {21, false}, {29, false},
                        {30, true}, {31, false}, {40, true}, {0x10FFFF, true}, {0x110000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(text::RangeTable::Contains(begin, begin + 3, c.code), c.found);
  }
  // An empty range, begin to begin, contains nothing, even 15, which lies inside the first row.
  EXPECT_FALSE(text::RangeTable::Contains(begin, begin, 15));
  // The named tables are probed at their edges: U+2A6DF is CJK and U+2A6E0 is not, and U+25E6 is a
  // bullet and U+25E7 is not.
  EXPECT_TRUE(CharClass::IsCjk(0x4E00));
  EXPECT_TRUE(CharClass::IsCjk(0x2A6DF));
  EXPECT_FALSE(CharClass::IsCjk(0x2A6E0));
  EXPECT_TRUE(CharClass::IsBullet(0x2022));
  EXPECT_TRUE(CharClass::IsBullet(0x25E6));
  EXPECT_FALSE(CharClass::IsBullet(0x25E7));
}

}  // namespace
