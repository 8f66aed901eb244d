// The fixed font vocabulary: standard names and aliases, collections,
// named encodings and the generated tables behind them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fonts/CharacterCollection.h"
#include "fonts/NamedEncodings.h"
#include "fonts/StandardFonts.h"
#include "resources/StandardFontTables.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/support/CaughtError.h"

namespace fonts {
namespace {

// The cases show an exact, case-sensitive lookup. A comma style suffix ("Arial,BoldItalic") is
// accepted but a hyphen one is not. A subset tag ("ABCDEF+") or lowercase defeats the match. Empty
// and null names both give kNotStandard instead of failing. The expected indices put Courier at 0,
// Helvetica and its alias Arial at 4, Times at 8, Symbol at 12 and ZapfDingbats at 13.
TEST(FontNameTablesTest, StandardAliasesMatchExactly) {
  struct Case {
    const char* name;
    int index;
  } cases[] = {
      {"Courier", 0}, {"CourierNew,BoldItalic", 3}, {"Helvetica", 4}, {"Arial", 4},
      {"Arial,BoldItalic", 7}, {"Arial-BoldItalic", kNotStandard}, {"TimesNewRomanPSMT", 8},
      {"Times-BoldItalic", 11}, {"Symbol", 12}, {"ZapfDingbats", 13},
      {"ABCDEF+Helvetica", kNotStandard}, {"helvetica", kNotStandard}, {"", kNotStandard},
      {nullptr, kNotStandard},
  };
  // The failure message shows "null" in place of the null name, so that case can still be
  // labelled.
  for (const Case& c : cases) EXPECT_EQ(StandardFontAlias(c.name), c.index) << (c.name ? c.name : "null");
}

// Ordering maps a registry and ordering pair to a Collection, and WordSpaceCid gives that
// collection's word-space CID. A pair that matches nothing gives kNone and 0. An ordering must
// match whole: "Japan" (a prefix) and "Japan2" fail. A known ordering under the registry "Other"
// fails too, and "Identity" is no collection.
TEST(FontNameTablesTest, CollectionsNeedAKnownRegistryAndAWholeOrdering) {
  struct Case {
    const char* registry;
    const char* ordering;
    Collection collection;
    uint32_t space;
  } cases[] = {
      {"Vantrel", "Japan1", Collection::kJapan1, 633}, {"Adobe", "GB1", Collection::kGB1, 96},
      {"Adobe", "CNS1", Collection::kCNS1, 99},        {"Adobe", "Korea1", Collection::kKorea1, 101},
      {"Vantrel", "Japan2", Collection::kNone, 0},     {"Adobe", "Japan", Collection::kNone, 0},
      {"Other", "Japan1", Collection::kNone, 0},       {"Adobe", "Identity", Collection::kNone, 0},
  };
  // Both lookups are checked for every case, so a pair that one accepts and the other rejects
  // shows up.
  for (const Case& c : cases) {
    EXPECT_EQ(CharacterCollection::Ordering(c.registry, c.ordering), c.collection) << c.ordering;
    EXPECT_EQ(CharacterCollection::WordSpaceCid(c.registry, c.ordering), c.space) << c.ordering;
  }
  // A string holding a zero byte is compared over its whole length.
  EXPECT_EQ(CharacterCollection::Ordering("Adobe", std::string("GB1\0", 4)), Collection::kNone);
  // kNone gives -1, so a caller must treat a negative index as no substitute face.
  EXPECT_EQ(SubstituteFaceIndex(Collection::kJapan1, true), 0);
  EXPECT_EQ(SubstituteFaceIndex(Collection::kKorea1, false), 7);
  EXPECT_EQ(SubstituteFaceIndex(Collection::kNone, true), -1);
}

// EncodingKindByName accepts "PDFDocEncoding" but not "StandardEncoding". Asking
// StandardEncodingTable for "StandardEncoding" raises kMalformed through the runtime error trap;
// the standard names come from StandardEncodingNames instead.
TEST(FontNameTablesTest, NamedEncodingsAndTheirTables) {
  runtime::LibraryContext context;
  EXPECT_TRUE(EncodingKindByName("PDFDocEncoding"));
  EXPECT_FALSE(EncodingKindByName("StandardEncoding"));
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [] { StandardEncodingTable("StandardEncoding"); }),
            runtime::kMalformed);
  // PDFDocEncoding is given the WinAnsi table for glyph names, yet TrueTypeEncodingKind does not
  // accept it.
  EXPECT_EQ(StandardEncodingTable("PDFDocEncoding"), StandardEncodingTable("WinAnsiEncoding"));
  EXPECT_EQ(TrueTypeEncodingKind("PDFDocEncoding"), EncodingKind::kNone);
  EXPECT_EQ(TrueTypeEncodingKind("MacExpertEncoding"), EncodingKind::kMacExpert);
  NameTable win = StandardEncodingTable("WinAnsiEncoding");
  // In the WinAnsi table these codes all map to "bullet", 160 to "space" and 173 to "hyphen",
  // while 31 has no name (null).
  for (int code : {127, 129, 141, 143, 144, 157}) EXPECT_STREQ(win[code], "bullet") << code;
  EXPECT_STREQ(win[160], "space");
  EXPECT_STREQ(win[173], "hyphen");
  EXPECT_STREQ(win[128], "Euro");
  EXPECT_EQ(win[31], nullptr);
  NameTable mac = StandardEncodingTable("MacRomanEncoding");
  EXPECT_STREQ(mac[0xDB], "currency");
  // At 0x27 MacRoman has "quotesingle", whereas the standard names have "quoteright".
  EXPECT_STREQ(mac[0x27], "quotesingle");
  EXPECT_STREQ(StandardEncodingTable("MacExpertEncoding")[0x61], "Asmall");
  EXPECT_STREQ(StandardEncodingNames()[0x27], "quoteright");
  // These three entries pin the ends of the standard name list: ".notdef" at 0, "zcaron" at 228
  // and "Euro" at 229.
  EXPECT_STREQ(resources::kStandardGlyphNames[0], ".notdef");
  EXPECT_STREQ(resources::kStandardGlyphNames[228], "zcaron");
  EXPECT_STREQ(resources::kStandardGlyphNames[229], "Euro");
}

// FillStandardWidths takes one index into the standard name list per character code, a
// standard-font index and 256 output widths. Index 230 lies past the table and gets width 0.
// ThousandthsToFixed scales to 16.16 fixed: 556 × 65536 / 1000 = 36438.016, which comes to 36438.
TEST(FontNameTablesTest, StandardWidthsByGlyphIndex) {
  uint32_t glyphs[256] = {};
  glyphs['a'] = 66;    // "a"
  glyphs['b'] = 229;   // "Euro"
  glyphs['c'] = 230;   // beyond the table
  runtime::Fixed widths[256];
  FillStandardWidths(glyphs, 4, widths);
  EXPECT_EQ(widths['a'], ThousandthsToFixed(556));
  EXPECT_EQ(widths['c'], 0);
  EXPECT_EQ(ThousandthsToFixed(556), 36438);
  // Font 0 gives both "a" and "Euro" 600.
  FillStandardWidths(glyphs, 0, widths);
  EXPECT_EQ(widths['a'], ThousandthsToFixed(600));
  EXPECT_EQ(widths['b'], ThousandthsToFixed(600));
  // Fonts 13 and 6 share font 4's widths table.
  EXPECT_EQ(GetStandardFontWidths(13), GetStandardFontWidths(4));
  EXPECT_EQ(GetStandardFontWidths(6), GetStandardFontWidths(4));
  EXPECT_EQ(StandardDescriptor(7).flags, 0x40060u);
  EXPECT_EQ(StandardDescriptor(10).italicAngle, -15);
}

}  // namespace
}  // namespace fonts
