// The Unicode maps of fonts: ToUnicode streams, named encodings and
// Differences, the program's own encoding, composite fonts through their
// collection's "-UCS2" map, and the fallback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/FontUnicode.h"
#include "fonts/GlyphList.h"
#include "fonts/SimpleCodeMap.h"
#include "pdf/Document.h"
#include "tests/fonts/FontDocument.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/CaughtError.h"
#include "tests/support/SmallPdfFile.h"

namespace fonts {
namespace {

using testsupport::StreamBody;

// A document whose object 1 is the font dictionary under test.
class UnicodeFontDocument {
 public:
  // The members are initialised in declaration order: `context` first, then `bytes_`, `document_`
  // and `maps_`. So the document and the cache get the address of a context that already exists,
  // and the document opens a string that is already filled. The vector's first entry becomes
  // object 1.
  explicit UnicodeFontDocument(const std::vector<std::string>& objects)
      : bytes_(testsupport::SmallPdfFile(objects)), document_(&context, bytes_), maps_(&context) {}
  // Each call asks the cache for the map of object 1, generation 0. Repeated calls on one document
  // return the same map, as the cache test below checks.
  UnicodeMapRef Map() { return maps_.Get(*document_, document_->GetObject(1, 0)); }
  // Runs the lookup inside RuntimeCodeOf and gives back only the code, dropping the map. The tests
  // expect -1 where a map is then used, and 2 for the malformed dictionaries.
  long CodeOf() {
    return testsupport::RuntimeCodeOf(&context, [&] { UnicodeMapRef map = Map(); });
  }
  // Lets a test read the cache's entry count after several lookups.
  content::UnicodeMapCache& Maps() { return maps_; }
  // Kept public so a test can hand it to RuntimeCodeOf when it needs both the code and the map.
  runtime::LibraryContext context;

 private:
  std::string bytes_;
  pdftest::OpenDocument document_;
  content::UnicodeMapCache maps_;
};

// The code points of `bytes` through `map`, as "U+XXXX" items ("-" for
// none, "[...]" for a run of units).
std::string Text(UnicodeMap& map, const std::string& bytes) {
  // Built item by item, with one space between items, so an expected string lists exactly one
  // entry per code that the map consumed.
  std::string out;
  // Read as unsigned bytes so that codes such as 0x80 or 0xDB reach the map as values above 127,
  // not as negative chars.
  const auto* cursor = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* end = cursor + bytes.size();
  // Each NextChar call consumes one whole code and returns the cursor after it. A simple font
  // takes one byte per code, while an Identity-H font takes two, so "\x00\x01\x00\x02" gives two
  // items.
  while (cursor < end) {
    runtime::DecodedChar decoded;
    cursor = map.NextChar(&decoded, cursor, end);
    if (!out.empty()) out += ' ';
    // Sixteen bytes hold the widest item written here: "U+" plus up to six hex digits, or a unit
    // with its leading space.
    char item[16];
    // A result of several UTF-16 units, such as bfchar <0003> <00660069>, prints as "[0066 0069]".
    // A surrogate pair such as <D83DDE00> comes back as the single code point U+1F600 instead.
    if (decoded.HasUnits()) {
      out += '[';
      for (const char16_t* u = decoded.unitsBegin; u != decoded.unitsEnd; ++u) {
        // Only the first unit goes without a leading space.
        std::snprintf(item, sizeof(item), u == decoded.unitsBegin ? "%04X" : " %04X", unsigned{*u});
        out += item;
      }
      out += ']';
    } else if (decoded.codePoint == 0) {
      out += '-';
    } else {
      // %04X pads to at least four digits and allows more, so 0x41 prints as U+0041 and 0x1F600 as
      // U+1F600.
      std::snprintf(item, sizeof(item), "U+%04X", decoded.codePoint);
      out += item;
    }
  }
  return out;
}

// Reads the URW sans Type 1 program from the test font directory, so fonts can embed a real
// program whose own encoding the map must consult.
std::string SansType1() {
  const std::vector<uint8_t> bytes =
      fonttest::ReadBytes(std::string(fonttest::kUrwType1Dir) + "/NimbusSans-Regular.t1");
  // Gives an empty string when the read returns no bytes. The callers assert it is non-empty
  // before they build documents around it.
  return std::string(bytes.begin(), bytes.end());
}

// Each case fills a three-object document: the font, a descriptor with Flags 32 (Nonsymbolic), and
// the program stream. Only fonts that end with `embedded` refer to objects 2 and 3.
TEST(UnicodeMapTest, SimpleFontEncodings) {
  const std::string type1 = SansType1();
  ASSERT_FALSE(type1.empty());
  // This tail closes the font dictionary, so the cases that use it leave their own dictionary
  // open.
  const std::string embedded =
      " /FontDescriptor 2 0 R /FirstChar 32 /LastChar 32 /Widths [278] >>";
  const std::string descriptor = "<< /Flags 32 /FontFile 3 0 R >>";
  // Length1 to Length3 are written as 0 while the body carries the whole program.
  const std::string program = StreamBody("/Length1 0 /Length2 0 /Length3 0", type1);
  const struct Case {
    const char* name;
    std::string font;
    std::string bytes;
    const char* expected;
    bool real;
  } cases[] = {
      {"named encoding", "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /MacRomanEncoding >>",
       "A\x8A\xDB", "U+0041 U+00E4 U+00A4", true},
      {"WinAnsi: unused codes are bullets, 0xA0 a space",
       "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
       "\x81\xA0\xAD\x80", "U+2022 U+0020 U+002D U+20AC", true},
      {"MacExpert values lie in the private use area",
       "<< /Subtype /Type1 /BaseFont /X /Encoding /MacExpertEncoding >>", "\x81", "U+F6E9", true},
      {"Differences over no base are WinAnsi",
       "<< /Subtype /Type1 /BaseFont /X /Encoding << /Differences [65 /B /C] >> >>",
       "ABC'\x80", "U+0042 U+0043 U+0043 U+0027 U+20AC", true},
      {"unknown names store nothing and move on; codes past 255 and below 0 take none",
       "<< /Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding /MacRomanEncoding"
       " /Differences [65 /nosuchglyph /uni263A 300 /a -1 /b 67 /u1F600 /Adieresis] >> >>",
       "ABCDa", "- U+263A U+1F600 U+00C4 U+0061", true},
      {"names outside the list read by the glyph-naming conventions",
       "<< /Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding"
       " /Differences [1 /f_i /f_f_i /uni0066006C /T_h /a.sc /uni00410042 /c_t.alt /f_nosuch /u1F600] >> >>",
       "\x01\x02\x03\x04\x05\x06\x07\x08\x09",
       "U+FB01 U+FB03 U+FB02 [0054 0068] U+0061 [0041 0042] [0063 0074] U+0066 U+1F600", true},
      {"PDFDocEncoding takes the program's own encoding",
       "<< /Subtype /Type1 /BaseFont /ABCDEF+Sans /Encoding /PDFDocEncoding" + embedded,
       "A'`", "U+0041 U+2019 U+2018", true},
      {"no Encoding: the program's own encoding",
       "<< /Subtype /Type1 /BaseFont /ABCDEF+Sans" + embedded, "a\xE1", "U+0061 U+00C6", true},
      {"a standard font without a program: its standard encoding",
       "<< /Subtype /Type1 /BaseFont /Helvetica >>", "'", "U+2019", true},
      {"a Type3 font without Encoding: the fallback",
       "<< /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /CharProcs << >> >>", "A", "U+0041", false},
      {"a Type3 font's procedure names keep the base value; known names and .notdef still apply",
       "<< /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /CharProcs << >>"
       " /Encoding << /Differences [97 /square /a98 /C /.notdef 16 /g16] >> >>",
       "abcd\x10", "U+0061 U+0062 U+0043 - -", true},
      {"the same names in a Type1 font store nothing",
       "<< /Subtype /Type1 /BaseFont /X /Encoding << /Differences [97 /square /a98] >> >>", "abc",
       "- - U+0063", true},
  };
  // As a worked case, for Differences [65 /B /C] over no base, code 65 gives B and 66 gives C.
  // Code 67 keeps WinAnsi's C and 0x80 keeps WinAnsi's euro, so "ABC'\x80" reads "U+0042 U+0043
  // U+0043 U+0027 U+20AC".
  for (const Case& c : cases) {
    UnicodeFontDocument doc({c.font, descriptor, program});
    UnicodeMapRef map;
    // This is an ASSERT, not an EXPECT, so a lookup that fails stops the test before `map` is
    // dereferenced.
    ASSERT_EQ(testsupport::RuntimeCodeOf(&doc.context, [&] { map = doc.Map(); }), -1) << c.name;
    EXPECT_EQ(Text(*map, c.bytes), c.expected) << c.name;
    // Only the Type3 font without an Encoding gives a map that is not real, which is the fallback
    // that still reads "A" as U+0041.
    EXPECT_EQ(map->IsReal(), c.real) << c.name;
    // HasUnicode with an empty range agrees with IsReal in every case here.
    EXPECT_EQ(map->HasUnicode(nullptr, nullptr, runtime::kDefaultTestChar), c.real) << c.name;
  }
}

TEST(UnicodeMapTest, DifferencesOverNoBaseTakeCodesWinAnsiLeavesEmptyFromTheProgram) {
  // A program whose own encoding puts ligatures below 32, as TeX fonts do.
  std::string type1 = SansType1();
  // The program declares StandardEncoding in this exact text, and it is swapped out below for an
  // encoding of the program's own.
  const std::string standard = "/Encoding StandardEncoding def";
  const size_t at = type1.find(standard);
  // Guards the replace, which would otherwise take npos as its position.
  ASSERT_NE(at, std::string::npos);
  // The PostScript fills all 256 slots with .notdef and then puts fi at 12, ffi at 14 and
  // quoteright at 39.
  type1.replace(at, standard.size(),
                "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for "
                "dup 12 /fi put dup 14 /ffi put dup 39 /quoteright put readonly def");
  UnicodeFontDocument doc({"<< /Subtype /Type1 /BaseFont /ABCDEF+Sans /Encoding << /Differences [65 /B] >>"
                           " /FontDescriptor 2 0 R /FirstChar 32 /LastChar 32 /Widths [278] >>",
                           "<< /Flags 32 /FontFile 3 0 R >>",
                           StreamBody("/Length1 0 /Length2 0 /Length3 0", type1)});
  UnicodeMapRef map;
  // Traced through the codes: 0x0C and 0x0E take fi and ffi from the program because WinAnsi
  // leaves them empty. Code 39 keeps WinAnsi's apostrophe over the program's quoteright. 'A' takes
  // the Differences' B, and 0x01, which neither names, stays "-".
  ASSERT_EQ(testsupport::RuntimeCodeOf(&doc.context, [&] { map = doc.Map(); }), -1);
  // The ligatures come from the program; codes WinAnsi maps keep its value
  // (the apostrophe), the Differences still apply, and a code neither
  // names stays empty.
  EXPECT_EQ(Text(*map, "\x0C\x0E'A\x01"), "U+FB01 U+FB03 U+0027 U+0042 -");
}

TEST(UnicodeMapTest, ToUnicodeStreams) {
  // The codespace is two bytes wide. bfchar maps 1 to A, 2 to a surrogate pair and 3 to "fi".
  // bfrange maps 0x10 through 0x12 onto a, b and c.
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "3 beginbfchar <0001> <0041> <0002> <D83DDE00> <0003> <00660069> endbfchar\n"
      "1 beginbfrange <0010> <0012> <0061> endbfrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  {
    // DescendantFonts is left empty, so only the ToUnicode stream can supply text.
    UnicodeFontDocument doc({"<< /Subtype /Type0 /BaseFont /X /Encoding /Identity-H"
                             " /DescendantFonts [] /ToUnicode 2 0 R >>",
                             StreamBody("", cmap)});
    UnicodeMapRef map = doc.Map();
    // Code 0x0011 is one past the range start 0x0010, so it gives 0x61 + 1, which is b. Code
    // 0x0005 is in no entry and prints "-".
    EXPECT_EQ(Text(*map, std::string("\x00\x01\x00\x02\x00\x03\x00\x11\x00\x05", 10)),
              "U+0041 U+1F600 [0066 0069] U+0062 -");
    EXPECT_TRUE(map->HasUnicode(nullptr, nullptr, runtime::kDefaultTestChar));
    // A string has Unicode when some of its codes map: a code the map
    // leaves out (a space glyph, say) does not take the text of the rest.
    const uint8_t mapped[] = {0, 1, 0, 0x12};
    // Code 0x13 is just past the bfrange end of 0x12, so the first code of `partly` and both codes
    // of `unmapped` have no Unicode.
    const uint8_t partly[] = {0, 0x13, 0, 1};
    const uint8_t unmapped[] = {0, 0x13, 0, 0x14};
    EXPECT_TRUE(map->HasUnicode(mapped, mapped + 4, runtime::kDefaultTestChar));
    EXPECT_TRUE(map->HasUnicode(partly, partly + 4, runtime::kDefaultTestChar));
    EXPECT_FALSE(map->HasUnicode(unmapped, unmapped + 4, runtime::kDefaultTestChar));
  }
  // A simple font reads one byte per code, also through a map written with
  // two-byte codes.
  {
    UnicodeFontDocument doc({"<< /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 2 0 R >>",
                             StreamBody("", cmap)});
    UnicodeMapRef map = doc.Map();
    // The three bytes read as three one-byte codes, 0x01, 0x11 and 0x05, and each is looked up as
    // if written with two bytes.
    EXPECT_EQ(Text(*map, std::string("\x01\x11\x05", 3)), "U+0041 U+0062 -");
  }
  // Codes the ToUnicode map leaves out take the encoding's Unicode.
  {
    // The ToUnicode map covers only 0x41, so every other code must come from WinAnsi.
    UnicodeFontDocument doc({"<< /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding"
                             " /ToUnicode 2 0 R >>",
                             StreamBody("", "1 begincodespacerange <00> <FF> endcodespacerange "
                                            "1 beginbfchar <41> <0062> endbfchar")});
    // 'A' takes the ToUnicode b, 'B' keeps WinAnsi's B, and 0x80 keeps WinAnsi's euro.
    EXPECT_EQ(Text(*doc.Map(), "AB\x80"), "U+0062 U+0042 U+20AC");
  }
  {
    // The descendant names Adobe-Japan1, so codes left out of ToUnicode go through that
    // collection.
    UnicodeFontDocument doc(
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [3 0 R] /ToUnicode 2 0 R >>",
         StreamBody("", "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                        "1 beginbfchar <0001> <0041> endbfchar"),
         "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>"});
    // Code 0x0279 is CID 633. ToUnicode lacks it, and the collection gives U+3000.
    EXPECT_EQ(Text(*doc.Map(), std::string("\x00\x01\x02\x79", 4)), "U+0041 U+3000");
  }
  // A broken ToUnicode stream gives way to the encoding.
  {
    // The bfchar entry has a source code but no destination.
    UnicodeFontDocument doc({"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding"
                             " /ToUnicode 2 0 R >>",
                             StreamBody("", "1 beginbfchar <01> endbfchar")});
    UnicodeMapRef map = doc.Map();
    // The whole stream is set aside, not just its bad entry: 'A' still reads through WinAnsi.
    EXPECT_EQ(Text(*map, "A"), "U+0041");
  }
}

TEST(UnicodeMapTest, CompositeFontsThroughTheirCollection) {
  const std::string japan1 =
      "[2 0 R]", cidFont = "<< /Subtype /CIDFontType0 /BaseFont /X"
                          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> >>";
  // `real` is the expected IsReal, which is false only for the unknown registry.
  const struct Case {
    const char* name;
    std::string font;
    std::string descendant;
    std::string bytes;
    const char* expected;
    bool real;
  } cases[] = {
      {"Identity-H: the code is the CID", "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [2 0 R] >>",
       cidFont, std::string("\x02\x79\x00\x22\x07", 5), "U+3000 U+0041 U+FFFD", true},
      {"a built-in encoding of the collection",
       "<< /Subtype /Type0 /Encoding /90ms-RKSJ-H /DescendantFonts [2 0 R] >>", cidFont,
       "\x81\x40" "A", "U+3000 U+0041", true},
      {"an unknown registry: codes split, no Unicode",
       "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [2 0 R] >>",
       "<< /CIDSystemInfo << /Registry (Other) /Ordering (Japan1) >> >>",
       std::string("\x02\x79\x00\x22", 4), "- -", false},
      {"an embedded encoding CMap",
       "<< /Subtype /Type0 /Encoding 3 0 R /DescendantFonts [2 0 R] >>", cidFont, "\x01\x02",
       "U+3000 U+0041", true},
  };
  // A one-byte codespace with CID 633 at 0x01 and CID 34 at 0x02. Only the case whose Encoding is
  // 3 0 R reads it; the other cases leave object 3 unused.
  const std::string embedded = StreamBody(
      "", "1 begincodespacerange <00> <FF> endcodespacerange "
          "2 begincidchar <01> 633 <02> 34 endcidchar");
  // As an example, under Identity-H the bytes 02 79 give CID 633, which is U+3000, and 00 22 give
  // CID 34, which is A. The lone trailing 07 gives U+FFFD.
  for (const Case& c : cases) {
    UnicodeFontDocument doc({c.font, c.descendant, embedded});
    UnicodeMapRef map;
    ASSERT_EQ(testsupport::RuntimeCodeOf(&doc.context, [&] { map = doc.Map(); }), -1) << c.name;
    EXPECT_EQ(Text(*map, c.bytes), c.expected) << c.name;
    EXPECT_EQ(map->IsReal(), c.real) << c.name;
  }
}

TEST(UnicodeMapTest, MalformedDictionariesAndTheCache) {
  // `code` is the RuntimeCodeOf result for the lookup.
  const struct {
    const char* font;
    long code;
  } cases[] = {
      {"<< /BaseFont /Helvetica >>", 2},
      {"<< /Subtype /Type0 /DescendantFonts [] >>", 2},
      {"<< /Subtype /Type0 /Encoding 5 /DescendantFonts [] >>", 2},
      {"<< /Subtype /Type1 /Encoding << /Differences [32 (x)] >> >>", 2},
      {"<< /Subtype /Type0 /Encoding /NoSuchCMap /DescendantFonts [] >>", -1},
  };
  // Each font stands alone as object 1. A missing Subtype, a Type0 font without Encoding, an
  // Encoding that is a number, or a string in Differences gives 2. An unknown CMap name still
  // gives -1.
  for (const auto& c : cases) {
    UnicodeFontDocument doc({c.font});
    EXPECT_EQ(doc.CodeOf(), c.code) << c.font;
  }
  UnicodeFontDocument doc({"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
  // The second lookup of the same object must come from the cache and not build a new map.
  UnicodeMapRef first = doc.Map();
  UnicodeMapRef second = doc.Map();
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(doc.Maps().Count(), 1u);
  // A WinAnsi font with no ToUnicode is held as a SimpleCodeMap, and the cache reports that type's
  // fixed size.
  EXPECT_EQ(first->ByteSize(), SimpleCodeMap::kByteSize);
}

TEST(UnicodeMapTest, GlyphNames) {
  const struct {
    const char* name;
    // A single UTF-16 unit, so names beyond the BMP (u1F600), lone surrogates (uniD800) and names
    // that need several characters (T_h, uni00410042) all give 0.
    uint16_t value;
  } cases[] = {{"A", 0x41},        {"AE", 0xC6},          {"zeta", 0x3B6},
               {"zerosuperior", 0x2070}, {"Asmall", 0xF761}, {"uni20AC", 0x20AC},
               {"u1F600", 0},      {"uniD800", 0},        {"uni20A", 0},
               {"nosuch", 0},      {"", 0},               {"u00e9", 0xE9},
               {"one.os", 0x31},   {"a.sc.alt", 0x61},    {".notdef", 0},
               // Ligatures of Latin letters give their presentation forms.
               {"f_i", 0xFB01},    {"f_f_i", 0xFB03},     {"uni00660066006C", 0xFB04},
               {"f_i.alt", 0xFB01}, {"s_t", 0xFB06},      {"T_h", 0},
               {"uni0041_uni0042", 0}, {"uni00410042", 0}, {"uni0041004", 0}};
  // The suffix after a period is dropped (one.os, a.sc.alt), lowercase digits are read after "u"
  // (u00e9), and Latin ligatures map to presentation forms such as f_i to U+FB01.
  for (const auto& c : cases) EXPECT_EQ(GlyphNameUnicode(c.name), c.value) << c.name;
}

// The whole text of names outside the list, by the glyph-naming
// conventions: "uni" with groups of four digits, "u" with four to six, a
// ligature's components joined by "_", a suffix after a period dropped.
TEST(UnicodeMapTest, GlyphNameTexts) {
  const struct {
    const char* name;
    std::u16string text;
  } cases[] = {{"A", u"A"},
               {"uni00410042", u"AB"},
               {"uni0041_uni0042", u"AB"},
               {"T_h", u"Th"},
               {"T_h.swash", u"Th"},
               {"f_f_i", u"ffi"},
               {"u1F600", u"\U0001F600"},
               {"u10FFFF", u"\U0010FFFF"},
               {"u110000", u""},
               {"uD83D", u""},
               {"uni0041D800", u""},
               {"uni004", u""},
               {"a_nosuch_b", u"ab"},
               {"a_b_c_d_e_f_g_h_i_j", u"abcdefgh"},
               {"A_u1F600_u1F600_u1F600_u1F600", u"A\U0001F600\U0001F600\U0001F600"},
               {"_", u""},
               {"nosuch", u""}};
  for (const auto& c : cases) {
    // The buffer holds kGlyphNameUnits units, and GlyphNameText fills at most that many.
    char16_t units[fonts::kGlyphNameUnits];
    // The expected texts stop at whole components. Ten letters keep eight, and a fourth emoji's
    // surrogate pair is dropped, not split.
    const uint32_t count = GlyphNameText(c.name, units);
    EXPECT_EQ(std::u16string(units, count), c.text) << c.name;
  }
}


// Differences names outside the glyph list: a number counts as the code
// when every numbered name equals the code it sits at and the font says it
// holds the standard Latin set; glyph numbers of another order, and symbol
// fonts, give nothing.
TEST(UnicodeMapTest, NamesThatNumberTheirCodes) {
  // `flags` is the descriptor's Flags value: 32 is Nonsymbolic, 4 is Symbolic, and 36 sets both.
  const struct Case {
    const char* name;
    const char* flags;
    const char* encoding;
    const char* bytes;
    const char* expected;
  } cases[] = {
      {"decimal numbers equal to the codes", "32", "<< /Differences [65 /c065 /c066 /a67] >>", "ABC",
       "U+0041 U+0042 U+0043"},
      {"hexadecimal numbers equal to the codes", "32", "<< /Differences [65 /G41 /G42 /G43] >>", "ABC",
       "U+0041 U+0042 U+0043"},
      {"over a named base encoding", "32",
       "<< /BaseEncoding /MacRomanEncoding /Differences [138 /cid138 /cid139] >>", "\x8A\x8B", "U+00E4 U+00E3"},
      {"one number equal to its code may be chance", "32", "<< /Differences [65 /c065 /B] >>", "AB", "- U+0042"},
      {"a symbolic font's glyph at a code may be anything", "4", "<< /Differences [65 /c065 /c066 /c067] >>", "ABC",
       "- - -"},
      {"Symbolic beside Nonsymbolic", "36", "<< /Differences [65 /c065 /c066 /c067] >>", "ABC", "- - -"},
      {"glyph numbers in another order", "32", "<< /Differences [65 /g18 /g152 /g135] >>", "ABC", "- - -"},
      {"one number that is not its code spoils the rest", "32", "<< /Differences [65 /c065 /c066 /c099] >>", "ABC",
       "- - -"},
      {"known names still apply; others stay empty", "32", "<< /Differences [65 /c065 /B /square /c068] >>", "ABCD",
       "U+0041 U+0042 - U+0044"},
  };
  // SCOPED_TRACE labels every failure in the iteration with the case name, including the ASSERT.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The descriptor has no font program, so only the names in Differences and the flags decide
    // the text.
    UnicodeFontDocument doc({std::string("<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 2 0 R"
                                         " /Encoding ") + c.encoding + " >>",
                             std::string("<< /Type /FontDescriptor /Flags ") + c.flags + " >>"});
    UnicodeMapRef map;
    ASSERT_EQ(testsupport::RuntimeCodeOf(&doc.context, [&] { map = doc.Map(); }), -1);
    // /c065 at 65, /c066 at 66 and /a67 at 67 each equal their code, so "ABC" reads A B C. /G41
    // counts too, as hexadecimal 0x41 = 65. Under a MacRoman base, the numbered codes 138 and 139
    // take that base's values.
    EXPECT_EQ(Text(*map, c.bytes), c.expected);
  }
}

// A TrueType program that names its glyphs (in "post") by numbers the
// glyph list does not know: the glyph each code shows is read back through
// the program's Unicode "cmap", as a composite font's are.
TEST(UnicodeMapTest, UnlistedNamesOfATrueTypeProgramReadItsCmapBackwards) {
  // A and a show glyph 1, B glyph 2; glyph 3 has only a private-use value.
  fonttest::TestFontSpec spec;
  // Glyph 0 is empty, standing for .notdef.
  spec.glyphs.push_back({});
  // Glyphs 1 to 3 are triangles of side 100, 200 and 300.
  for (int16_t size : {100, 200, 300}) spec.glyphs.push_back(fonttest::SimpleGlyph({{0, 0}, {size, 0}, {size, size}}));
  // Each segment is (start, end, delta) with 16-bit wraparound. 0x41 + 0xFFC0 = 0x10001 gives
  // glyph 1, and 0x42 gives glyph 2. 0x61 + 0xFFA0 also gives glyph 1, and 0xE003 plus its delta
  // gives glyph 3.
  spec.cmap = fonttest::Format4Cmap(
      {{0x41, 0x42, 0xFFC0}, {0x61, 0x61, 0xFFA0}, {0xE003, 0xE003, static_cast<uint16_t>(3 - 0xE003)}});
  // post names glyphs 1 to 3 as g1, g2 and g3. The glyph list knows none of these names.
  spec.post = fonttest::Version2Post({{0, ""}, {0, "g1"}, {0, "g2"}, {0, "g3"}});
  const std::vector<uint8_t> bytes = fonttest::BuildTestFont(spec);
  // Codes 1 to 4 name g2, g1, g3 and g9. The descriptor's Flags 4 marks the font Symbolic.
  UnicodeFontDocument doc({"<< /Type /Font /Subtype /TrueType /BaseFont /Squares /FirstChar 1 /LastChar 4"
                           " /Widths [500 500 500 500] /FontDescriptor 2 0 R"
                           " /Encoding << /Differences [1 /g2 /g1 /g3 /g9] >> >>",
                           "<< /Type /FontDescriptor /Flags 4 /FontFile2 3 0 R >>",
                           StreamBody("", std::string(bytes.begin(), bytes.end()))});
  UnicodeMapRef map;
  ASSERT_EQ(testsupport::RuntimeCodeOf(&doc.context, [&] { map = doc.Map(); }), -1);
  // g2 is B; g1 is A (the lowest of A and a); g3 has only a private-use
  // value; g9 is no glyph of the program.
  EXPECT_EQ(Text(*map, "\x01\x02\x03\x04"), "U+0042 U+0041 - -");
}

// A composite font whose collection gives no Unicode (an Identity
// ordering) reads each CID's glyph back through its TrueType program's
// Unicode "cmap": the lowest code point of the glyph, private-use values
// left out.
TEST(UnicodeMapTest, IdentityCompositeFontsReadTheirProgramsCmapBackwards) {
  // A and a show glyph 1, B glyph 2; glyph 3 has only a private-use value.
  const std::vector<uint8_t> cmap = fonttest::Format4Cmap(
      {{0x41, 0x42, 0xFFC0}, {0x61, 0x61, 0xFFA0}, {0xE003, 0xE003, static_cast<uint16_t>(3 - 0xE003)}});
  // CIDs 1 to 4, each as two bytes for Identity-H.
  const std::string cidsOneToFour("\x00\x01\x00\x02\x00\x03\x00\x04", 8);
  // Maps only CID 3, to the digit 3, to show ToUnicode taking precedence over the cmap wherever it
  // has an entry.
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "1 beginbfchar <0003> <0033> endbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  // The two Extra strings add references to objects 5 and 6 only in the cases that need them.
  const struct Case {
    const char* name;
    std::string fontExtra;
    std::string descendantExtra;
    std::string program;
    const char* expected;
    bool real;
  } cases[] = {
      {"CIDs are glyphs", "", "", SquaresTrueType(cmap), "U+0041 U+0042 - -", true},
      {"through the CIDToGIDMap", "", "/CIDToGIDMap 5 0 R", SquaresTrueType(cmap), "U+0042 U+0041 - -", true},
      {"codes a ToUnicode stream leaves out", "/ToUnicode 6 0 R", "", SquaresTrueType(cmap),
       "U+0041 U+0042 U+0033 -", true},
      {"a program without a Unicode map", "", "", SquaresTrueType(fonttest::Format4Cmap({{0x41, 0x42, 0xFFC0}}, 1, 0)),
       "- - - -", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Objects in order: the Type0 font, the CIDFontType2 with an Identity ordering, the
    // descriptor, the program, a CIDToGIDMap, and the ToUnicode stream.
    UnicodeFontDocument doc({"<< /Type /Font /Subtype /Type0 /BaseFont /Squares /Encoding /Identity-H"
                             " /DescendantFonts [2 0 R] " + c.fontExtra + " >>",
                             "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Squares /CIDSystemInfo"
                             " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 3 0 R " +
                                 c.descendantExtra + " >>",
                             "<< /Type /FontDescriptor /Flags 4 /FontFile2 4 0 R >>", StreamBody("", c.program),
                             StreamBody("", std::string("\x00\x00\x00\x02\x00\x01", 6)),
                             StreamBody("", toUnicode)});
    UnicodeMapRef map;
    ASSERT_EQ(testsupport::RuntimeCodeOf(&doc.context, [&] { map = doc.Map(); }), -1);
    // The CIDToGIDMap bytes send CID 1 to glyph 2 and CID 2 to glyph 1, which is why that case
    // reads B before A. CID 3 is glyph 3 with only a private-use value, and CID 4 has no glyph.
    EXPECT_EQ(Text(*map, cidsOneToFour), c.expected);
    // The map counts as real only when the program has a Unicode cmap to read back.
    EXPECT_EQ(map->IsReal(), c.real);
  }
}

}  // namespace
}  // namespace fonts
