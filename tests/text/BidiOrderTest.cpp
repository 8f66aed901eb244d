// Right-to-left text put back into reading order, against GNU FriBidi: the
// classes of the generated table against its own, and lines laid out by
// its bidirectional algorithm (reordered without mirroring or shaping, as
// a page draws them) put back into the order they were typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "text/BidiOrder.h"
#include "tests/text/BidiReference.h"

namespace {

using bidireference::CodePoints;
using bidireference::Visual;
using text::BidiOrder;

// A Unicode version as one number: "10.0.0" gives 1000.
int VersionNumber(const std::string& version) {
  int major = 0;
  int minor = 0;
  std::sscanf(version.c_str(), "%d.%d", &major, &minor);
  return major * 100 + minor;
}

// The code points assigned after FriBidi's Unicode version, by the age
// file of the Unicode data the table is made from; FriBidi gives them the
// default class of their block.
std::set<uint32_t> NewerThanFriBidi() {
  const int theirs = VersionNumber(FRIBIDI_UNICODE_VERSION);
  std::set<uint32_t> newer;
  std::ifstream ages("/usr/share/unicode/DerivedAge.txt");
  std::string line;
  while (std::getline(ages, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned first = 0;
    unsigned last = 0;
    char age[16] = {};
    if (std::sscanf(line.c_str(), "%x..%x ; %15s", &first, &last, age) != 3) {
      if (std::sscanf(line.c_str(), "%x ; %15s", &first, age) != 2) continue;
      last = first;
    }
    if (VersionNumber(age) <= theirs) continue;
    for (unsigned code = first; code <= last; ++code) newer.insert(code);
  }
  return newer;
}

// FriBidi's name of a class.
std::string NameOf(text::BidiClass ours) {
  static const FriBidiCharType kTypes[] = {
      FRIBIDI_TYPE_LTR, FRIBIDI_TYPE_RTL, FRIBIDI_TYPE_AL,  FRIBIDI_TYPE_EN,  FRIBIDI_TYPE_ES,  FRIBIDI_TYPE_ET,
      FRIBIDI_TYPE_AN,  FRIBIDI_TYPE_CS,  FRIBIDI_TYPE_NSM, FRIBIDI_TYPE_BN,  FRIBIDI_TYPE_BS,  FRIBIDI_TYPE_SS,
      FRIBIDI_TYPE_WS,  FRIBIDI_TYPE_ON,  FRIBIDI_TYPE_LRE, FRIBIDI_TYPE_LRO, FRIBIDI_TYPE_RLE, FRIBIDI_TYPE_RLO,
      FRIBIDI_TYPE_PDF, FRIBIDI_TYPE_LRI, FRIBIDI_TYPE_RLI, FRIBIDI_TYPE_FSI, FRIBIDI_TYPE_PDI};
  return fribidi_get_bidi_type_name(kTypes[static_cast<int>(ours)]);
}

TEST(BidiOrderTest, ClassesAgreeWithFriBidi) {
  // Blocks of the scripts read right to left and of the characters met
  // beside them (Latin, punctuation, forms), every code point FriBidi
  // also gives a class of its own. (Elsewhere a few marks changed class
  // after FriBidi's Unicode version.)
  const uint32_t blocks[][2] = {{0x0000, 0x08FF}, {0x2000, 0x206F}, {0xFB00, 0xFDFF}, {0xFE70, 0xFEFF},
                                {0xFF00, 0xFF20}, {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF}};
  const std::set<uint32_t> newer = NewerThanFriBidi();
  ASSERT_FALSE(newer.empty());
  int compared = 0;
  for (const auto& block : blocks) {
    for (uint32_t code = block[0]; code <= block[1]; ++code) {
      if (newer.count(code) != 0) continue;
      const std::string theirs = fribidi_get_bidi_type_name(fribidi_get_bidi_type(code));
      const std::string ours = NameOf(BidiOrder::ClassOf(code));
      // Unassigned code points of the right-to-left blocks have a class
      // by default in FriBidi; the table gives them none.
      if (ours == "LTR" && theirs != "LTR") continue;
      EXPECT_EQ(ours, theirs) << "U+" << std::hex << code;
      ++compared;
    }
  }
  EXPECT_GT(compared, 3000);
}

TEST(BidiOrderTest, LinesLaidOutByFriBidiReadAsTyped) {
  const char* const lines[] = {
      "plain text 12.5% stays",          // no right-to-left letter
      "שלום",                            // a Hebrew word
      "שלום עולם מה שלום כולם?",         // a Hebrew sentence, its mark at the end
      "אני יורד מן החוטים, אני ילד.",  // punctuation inside the run
      "العدد 42",                        // an Arabic word beside a number
      "السعر 1,250.50 دينار",            // a number with separators inside the run
      "نسبة 50% من ٤٢ طالبا",            // a terminator and Arabic-Indic digits
      "See שלום עולם in the text",       // a mixed line read left to right
      "שלום Hello world עולם",           // a mixed line read right to left
      "שלום (עולם) וגם [עוד]",           // brackets
      "הסעיף 15 לחוק",                   // a number between words
      "abcdef 123 שלום",                 // a number after the left-to-right text
      "נסה 50% מהם",                     // a terminator beside a number in Hebrew
      "ﺍﻟﻌﺮﺑﻴﺔ ﺍﳋﻄﻮﻁ",                   // presentation forms
  };
  for (const char* line : lines) {
    const std::vector<uint32_t> logical = CodePoints(line);
    std::vector<uint32_t> items = Visual(logical);
    BidiOrder::ToLogical(nullptr, items.data(), static_cast<uint32_t>(items.size()), [](uint32_t c) { return c; });
    EXPECT_EQ(items, logical) << line;
  }
}

TEST(BidiOrderTest, ItemsTravelWithTheirCharacters) {
  // A parallel payload (a position on the page) follows each character.
  struct Item {
    uint32_t code;
    int drawn;
  };
  const std::vector<uint32_t> logical = CodePoints("שלום 42");
  const std::vector<uint32_t> visual = Visual(logical);
  std::vector<Item> items;
  for (size_t i = 0; i < visual.size(); ++i) items.push_back(Item{visual[i], static_cast<int>(i)});
  BidiOrder::ToLogical(nullptr, items.data(), static_cast<uint32_t>(items.size()),
                       [](const Item& item) { return item.code; });
  for (const Item& item : items) EXPECT_EQ(visual[static_cast<size_t>(item.drawn)], item.code);
  EXPECT_EQ(items.front().code, logical.front());
}

}  // namespace
