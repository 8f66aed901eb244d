// The CMap model and parser: code splitting, the space test, ranges, the
// limits on hostile text, and the built-in tables against the poppler-data
// files they were packed from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fonts/BuiltinCMapTextStream.h"
#include "fonts/CMap.h"
#include "content/CMapCache.h"
#include "content/CMapParser.h"
#include "fonts/PredefinedCMaps.h"
#include "platform/Heap.h"
#include "runtime/memory/LibraryContext.h"
#include "streams/MemoryDataSource.h"
#include "streams/SubRangeStream.h"
#include "tests/support/CaughtError.h"

namespace {

using fonts::CMap;
using fonts::CMapDestination;
using fonts::CMapRef;

// Each test owns one LibraryContext, and every parse and cache in that test allocates through it.
class CMapTest : public ::testing::Test {
 protected:
  // Wraps the text in a memory source and a sub-range stream starting at offset 0, then parses it
  // with the given destination kind (CID by default).
  CMapRef ParseText(const std::string& text, CMapDestination kind = CMapDestination::kCid) {
    auto source = streams::MakeRef<streams::MemoryDataSource>(
        &context_, reinterpret_cast<const uint8_t*>(text.data()),
        static_cast<uint32_t>(text.size()));
    auto stream = streams::MakeRef<streams::SubRangeStream>(&context_, source, 0);
    return content::CMapParser::Parse(&context_, *stream, kind);
  }

  // The codes of `bytes` as "value/consumed[s]" items (s: the space flag).
  static std::string Decode(const CMap& map, const std::string& bytes) {
    // Each Lookup advances `cursor` past the code it matched, so the consumed length is the
    // cursor's movement. The loop relies on every lookup moving at least one byte, and the cases
    // below show an unmatched byte consuming exactly one.
    std::string out;
    const auto* cursor = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* end = cursor + bytes.size();
    while (cursor < end) {
      const uint8_t* start = cursor;
      bool space = false;
      fonts::CodeMapping mapping = map.Lookup(&cursor, end, &space);
      if (!out.empty()) out += ' ';
      out += std::to_string(mapping.value) + "/" + std::to_string(cursor - start);
      if (space) out += 's';
    }
    return out;
  }

  // Shared by ParseText and the caches built in each test.
  runtime::LibraryContext context_;
};

// Three code spaces: one byte 00–80, and two-byte codes led by 81–9F or E0–FC. CID ranges are
// blocks over each byte, so <20>..<7d> from 231 maps 'A' (0x41) to 231 + 0x21 = 264.
constexpr const char* kJapaneseLike =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def"
    " /Supplement 2 def end def\n"
    "/CMapName /Test-H def /WMode 0 def\n"
    "3 begincodespacerange <00> <80> <8140> <9FFC> <E040> <FCFC> endcodespacerange\n"
    "1 beginnotdefrange <00> <1f> 231 endnotdefrange\n"
    "3 begincidrange <20> <7d> 231 <8140> <817e> 633 <e040> <e141> 7000 endcidrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// Expected strings follow Decode's "value/consumed[s]" form. The space flag appears only for the
// single byte 0x20, not for a 0x20 inside a two-byte code.
TEST_F(CMapTest, CodesSplitAndMap) {
  CMapRef map = ParseText(kJapaneseLike);
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"single space raises the flag", " ", "231/1s"},
      {"single byte", "A", "264/1"},
      {"notdef range", std::string("\x05", 1), "231/1"},
      {"two-byte code", "\x81\x40", "633/2"},
      {"0x20 inside a two-byte code is no space", "\x81\x60", "665/2"},
      {"unmapped code in range: CID 0 over its length", "\x90\x40", "0/2"},
      {"byte outside every range: one byte", "\xA0" "A", "0/1 264/1"},
      {"string ends inside a two-byte code", "\x81", "0/1"},
      {"block numbered row by row", "\xE0\x40\xE0\x41\xE1\x40\xE1\x41", "7000/2 7001/2 7002/2 7003/2"},
      {"block skips the bytes outside its columns", "\xE0\x42", "0/2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(*map, c.bytes), c.expected) << c.name;
  }
  EXPECT_EQ(map->GetWMode(), 0);

  // A UTF-8 code space (one- to four-byte codes, as in issue18117 and
  // issue20232) spans 32,768 four-byte prefixes: it must parse within the
  // node limit and split codes by their lead byte.
  CMapRef utf8 = ParseText(
      "4 begincodespacerange <00> <7F> <C080> <DFBF> <E08080> <EFBFBF> <F0808080> <F7BFBFBF>"
      " endcodespacerange\n"
      "3 begincidchar <41> 5 <E4B8AD> 7 <F09F9880> 9 endcidchar\n"
      "1 begincidrange <C3A0> <C3A9> 20 endcidrange\n");
  ASSERT_TRUE(utf8);
  // NodeCount must stay below kMaxNodes, or the parse would be refused.
  EXPECT_LT(utf8->NodeCount(), fonts::CMap::kMaxNodes);
  // <C3A2> is two past <C3A0>, so it maps to 20 + 2 = 22. <F1808080> lies in the four-byte space
  // but is unmapped, so it consumes 4 bytes to CID 0.
  const Case utf8Cases[] = {
      {"one byte", "A", "5/1"},
      {"two bytes, in a range", "\xC3\xA2", "22/2"},
      {"three bytes", "\xE4\xB8\xAD", "7/3"},
      {"four bytes", "\xF0\x9F\x98\x80", "9/4"},
      {"four bytes in the space, unmapped", "\xF1\x80\x80\x80" "A", "0/4 5/1"},
      {"three bytes in the space, unmapped", "\xE1\x80\x80", "0/3"},
      {"string ends inside a four-byte code", "\xF0\x9F", "0/2"},
  };
  for (const Case& c : utf8Cases) {
    EXPECT_EQ(Decode(*utf8, c.bytes), c.expected) << "UTF-8: " << c.name;
  }
}

// Only /WMode 1 gives vertical mode; 2, 0 and an absent entry all read as 0.
TEST_F(CMapTest, WritingModeAndUnicodeDestinations) {
  struct Case {
    const char* text;
    uint8_t mode;
  } modes[] = {{"/WMode 1 def", 1}, {"/WMode 2 def", 0}, {"/WMode 0 def", 0}, {"", 0}};
  for (const Case& c : modes) {
    EXPECT_EQ(ParseText(c.text)->GetWMode(), c.mode) << c.text;
  }

  // A bfrange with a hex start adds the offset to the last unit, so <12> gives 0x61 + 2 = 0x63. An
  // array form takes the nth element instead. Code 0x22 is in the code space but unmapped.
  CMapRef unicode = ParseText(
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "3 beginbfchar <01> <0041> <02> <D835DC00> <03> <00660066> endbfchar\n"
      "2 beginbfrange <10> <12> <0061> <20> <21> [<0030> <00410042> <0032>] endbfrange\n",
      CMapDestination::kUnicode);
  // Returns the units when the mapping has a run; otherwise it returns the plain value as a single
  // element, so an unmapped code reads as {0}.
  auto units = [&](uint8_t code) {
    const uint8_t* cursor = &code;
    fonts::CodeMapping mapping = unicode->Lookup(&cursor, cursor + 1);
    std::vector<int> out;
    if (!mapping.HasUnits()) out.push_back(mapping.value);
    for (const char16_t* u = mapping.unitsBegin; u != mapping.unitsEnd; ++u) out.push_back(*u);
    return out;
  };
  EXPECT_EQ(units(0x01), std::vector<int>{0x41});
  EXPECT_EQ(units(0x02), (std::vector<int>{0xD835, 0xDC00}));
  EXPECT_EQ(units(0x03), (std::vector<int>{0x66, 0x66}));
  EXPECT_EQ(units(0x12), std::vector<int>{0x63});
  EXPECT_EQ(units(0x20), std::vector<int>{0x30});
  EXPECT_EQ(units(0x21), (std::vector<int>{0x41, 0x42}));
  EXPECT_EQ(units(0x22), std::vector<int>{0});

  // In a CID map a bf destination of one unit is the CID; a longer one
  // stays a run, which CID decoders refuse.
  CMapRef cid = ParseText("1 begincodespacerange <00> <FF> endcodespacerange "
                          "2 beginbfchar <01> <0041> <02> <00410042> endbfchar");
  // Code 1 (one unit, 0x0041) comes back as value 0x41 with no units; code 2 keeps its two-unit
  // run and has value 0.
  for (const uint8_t code : {uint8_t{1}, uint8_t{2}}) {
    const uint8_t* cursor = &code;
    const auto mapping = cid->Lookup(&cursor, cursor + 1);
    EXPECT_EQ(mapping.HasUnits(), code == 2);
    EXPECT_EQ(mapping.value, code == 1 ? 0x41 : 0);
  }
}

// The short codes a map is walked for are exactly those a lookup of each
// of the 65,792 one- and two-byte codes maps, whole, to something, and
// each comes with what that lookup gives: the substitute face's widths are
// read from them alone.
TEST_F(CMapTest, ShortCodesVisitedAreTheMappedOnes) {
  // Each text is parsed with Unicode destinations and checked against a brute-force lookup of
  // every one- and two-byte code.
  const struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"one-byte codes", "1 begincodespacerange <00> <FF> endcodespacerange "
                         "2 beginbfchar <20> <0020> <41> <0041> endbfchar 1 beginbfrange <61> <63> <0061> endbfrange"},
      {"two-byte codes over several leading bytes",
       "1 begincodespacerange <0000> <FFFF> endcodespacerange "
       "2 beginbfchar <0003> <0020> <01FF> <0104> endbfchar 1 beginbfrange <00FE> <0102> <00E0> endbfrange"},
      {"a CID range maps every code of the space",
       "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange"},
      {"mixed lengths, a code space unused",
       "3 begincodespacerange <00> <7F> <8140> <9FFC> <E040> <FCFC> endcodespacerange "
       "2 beginbfchar <41> <0041> <8141> <3042> endbfchar"},
      {"a zero destination and runs of units",
       "1 begincodespacerange <0000> <FFFF> endcodespacerange "
       "3 beginbfchar <0001> <0000> <0002> <00660069> <0003> <D835DC00> endbfchar"},
      {"three-byte codes are never visited",
       "2 begincodespacerange <00> <7F> <E08080> <EFBFBF> endcodespacerange "
       "2 beginbfchar <41> <0041> <E4B8AD> <4E2D> endbfchar"},
      {"an empty map", "1 begincodespacerange <0000> <FFFF> endcodespacerange"},
  };
  // A code, its length and the units (or the value) it maps to.
  using Visit = std::tuple<uint32_t, uint32_t, std::u16string>;
  // A plain value is prefixed with "=" so it never compares equal to a one-unit run holding the
  // same number.
  const auto described = [](const fonts::CodeMapping& mapping) {
    return mapping.HasUnits() ? std::u16string(mapping.unitsBegin, mapping.unitsEnd)
                              : u"=" + std::u16string(1, static_cast<char16_t>(mapping.value));
  };
  for (const Case& c : cases) {
    CMapRef map = ParseText(c.text, CMapDestination::kUnicode);
    std::vector<Visit> expected;
    // 256 one-byte codes plus 65,536 two-byte codes give the 65,792 lookups.
    for (uint32_t length = 1; length <= 2; ++length) {
      for (uint32_t code = 0; code < (1u << (8 * length)); ++code) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(length == 1 ? code : code >> 8), static_cast<uint8_t>(code)};
        const uint8_t* cursor = bytes;
        const fonts::CodeMapping mapping = map->Lookup(&cursor, bytes + length);
        // A code counts only if the lookup consumed exactly its length and produced units or a
        // nonzero value, so prefixes of longer codes and unmapped codes are excluded.
        if (cursor == bytes + length && (mapping.HasUnits() || mapping.value != 0)) {
          expected.emplace_back(code, length, described(mapping));
        }
      }
    }
    // The callback captures nothing; the collected visits and the describer reach it through the
    // void* state.
    struct Seen {
      std::vector<Visit> visits;
      decltype(described) describe;
    } seen{{}, described};
    map->VisitShortCodes(
        [](void* state, uint32_t code, uint32_t length, const fonts::CodeMapping& mapping) {
          auto& s = *static_cast<Seen*>(state);
          s.visits.emplace_back(code, length, s.describe(mapping));
        },
        &seen);
    // The vectors must match in order as well as content, so VisitShortCodes must go by length,
    // then by ascending code, as the expected list was built.
    EXPECT_EQ(seen.visits, expected) << c.name;
    // Guards against a vacuous pass: only the empty map may visit nothing.
    EXPECT_EQ(seen.visits.empty(), std::string(c.name) == "an empty map") << c.name;
  }
}

// RuntimeCodeOf gives the error code the parse raised, or −1 when it raised none, as the last two
// cases expect.
TEST_F(CMapTest, MalformedTextRaisesCodeTwo) {
  const struct Case {
    const char* name;
    const char* text;
    long code;
  } cases[] = {
      {"empty code string", "1 begincidchar <> 5 endcidchar", 2},
      {"five-byte code", "1 begincidchar <0102030405> 5 endcidchar", 2},
      {"empty bf destination", "1 beginbfchar <01> <> endbfchar", 2},
      {"odd operand count", "begincodespacerange <00> endcodespacerange", 2},
      {"low above high", "1 begincodespacerange <20> <10> endcodespacerange", 2},
      {"negative CID", "1 begincidrange <00> <10> -5 endcidrange", 2},
      {"range over many leading bytes",
       "1 begincodespacerange <000000> <FFFFFF> endcodespacerange "
       "1 begincidrange <000000> <FFFFFF> 0 endcidrange", 2},
      {"usecmap of no name", "(H) usecmap", 2},
      {"pop on an empty stack", "dict", 2},
      {"unknown words and stray delimiters are harmless",
       "foo } ] > ID R obj-x endobjx 1 begincodespacerange <00> <FF> endcodespacerange", -1},
      {"unknown usecmap merges nothing", "/NoSuchMap usecmap", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testsupport::RuntimeCodeOf(&context_, [&] { ParseText(c.text); }), c.code)
        << c.name;
  }
}

TEST_F(CMapTest, PredefinedTablesAndCache) {
  // The first argument picks among selectors: 0 and 1 share the "H" table, 2, 5 and −1 find none,
  // and Identity maps are not packed tables.
  EXPECT_TRUE(fonts::LookupPredefinedCMap(0, "90ms-RKSJ-H"));
  EXPECT_EQ(fonts::LookupPredefinedCMap(0, "H").data, fonts::LookupPredefinedCMap(1, "H").data);
  EXPECT_FALSE(fonts::LookupPredefinedCMap(2, "H"));
  EXPECT_FALSE(fonts::LookupPredefinedCMap(5, "H"));
  EXPECT_FALSE(fonts::LookupPredefinedCMap(-1, "H"));
  EXPECT_FALSE(fonts::LookupPredefinedCMap(0, "Identity-H"));
  // The Vantrel- and Adobe- names resolve to the same packed data.
  EXPECT_EQ(fonts::LookupPredefinedCMap(4, "Adobe-Korea1-UCS2").data,
            fonts::LookupPredefinedCMap(4, "Vantrel-Korea1-UCS2").data);
  EXPECT_TRUE(fonts::LookupPredefinedCMap(3, "Adobe-CNS1-UCS2"));
  const struct {
    const char* encoding;
    const char* second;
    int selector;
    bool available;
  } pairs[] = {{"Identity-H", "Adobe-Japan1-UCS2", 1, true},
               {"90ms-RKSJ-H", "Adobe-Japan1-UCS2", 1, true},
               {"90ms-RKSJ-H", "Adobe-GB1-UCS2", 2, false},
               {"Identity-V", "Adobe-Identity-UCS2", 1, false},
               {"NoSuch-H", "Adobe-Japan1-UCS2", 1, false}};
  // A pair is available only when both names resolve for the given selector; an unknown encoding
  // or a mismatched second map makes it unavailable.
  for (const auto& c : pairs) {
    EXPECT_EQ(fonts::CMapPairAvailable(c.encoding, c.second, c.selector), c.available)
        << c.encoding << " " << c.second;
  }

  // The cache hands back the same object for selectors 0 and 1 and holds a single entry. Selector
  // 2 gives no map.
  content::CMapCache cache(&context_);
  CMapRef rksj = cache.Get(0, "90ms-RKSJ-H", CMapDestination::kCid);
  ASSERT_TRUE(rksj);
  EXPECT_EQ(Decode(*rksj, "\x81\x40"), "633/2");
  EXPECT_EQ(Decode(*rksj, " "), "231/1s");
  CMapRef again = cache.Get(1, "90ms-RKSJ-H", CMapDestination::kCid);
  EXPECT_EQ(again.Get(), rksj.Get());
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_FALSE(cache.Get(2, "90ms-RKSJ-H", CMapDestination::kCid));

  // A vertical map takes its horizontal base through usecmap.
  CMapRef vertical = cache.Get(1, "90ms-RKSJ-V", CMapDestination::kCid);
  EXPECT_EQ(vertical->GetWMode(), 1);
  EXPECT_EQ(Decode(*vertical, "\x81\x40"), "633/2");

  // Identity maps read two-byte codes as their own value, 0x1234 = 4660. The lone trailing 0x00 is
  // a short code and consumes one byte to 0.
  CMapRef identity = cache.Get(0, "Identity-V", CMapDestination::kCid);
  EXPECT_EQ(identity->GetWMode(), 1);
  EXPECT_EQ(Decode(*identity, std::string("\x12\x34\x00", 3)), "4660/2 0/1");
  // The base Identity-H mappings come in through usecmap and the cidchar overrides only <0001>, so
  // <0002> keeps its identity value 2.
  CMapRef useIdentity = ParseText("/Identity-H usecmap 1 begincidchar <0001> 77 endcidchar");
  EXPECT_EQ(Decode(*useIdentity, std::string("\x00\x01\x00\x02", 4)), "77/2 2/2");
}

TEST_F(CMapTest, ExpanderRecordsAndWidths) {
  // A table (hex destinations) of two records: the first sets code bytes
  // to 1, a destination string of 5 bytes and widths; the second holds
  // the code width of 20 and grows it by 16 (held at 32).
  std::vector<int> bits;
  // Appends `count` bits of `value`, most significant first.
  auto put = [&](uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
  };
  put(3, 2);  // table
  put(1, 1);  // hex
  put(0, 1);  // no range end
  put(2, 8);  // two records
  put(1, 1);
  put(1, 2), put(1, 3), put(0, 2);              // code bytes 1
  put(2, 2), put(1, 3), put(3, 2), put(5, 5);   // destination bytes 5
  put(1, 2), put(7, 3), put(1, 2), put(5, 3);   // code width 16 + 4 = 20
  put(0, 2);
  put(0x41, 20);                                // code 0x41
  for (int byte : {0x00, 0x66, 0x00, 0x66, 0x69}) put(byte, 8);
  put(1, 1);
  put(1, 2), put(7, 3), put(0, 2);              // code width 36, held at 32
  put(1, 32);                                   // code 0x41 + 1 + 1
  for (int byte : {1, 2, 3, 4, 5}) put(byte, 8);
  put(0, 2);
  // Rounds up to whole bytes, packs bits most significant first within each byte, and leaves the
  // last byte zero-padded.
  std::vector<uint8_t> packed((bits.size() + 7) / 8);
  for (size_t i = 0; i < bits.size(); ++i) packed[i / 8] |= bits[i] << (7 - i % 8);

  streams::DataStreamRef stream = fonts::BuiltinCMapTextStream::Open(
      &context_, packed.data(), static_cast<uint32_t>(packed.size()));
  // Reads at most 4096 bytes, then trims the string to the count actually read.
  std::string text(4096, '\0');
  text.resize(stream->Read({reinterpret_cast<uint8_t*>(text.data()), text.size()}));
  EXPECT_EQ(text, "<41><0066006669>\n<43><0102030405>\n");
}

// ---- the built-in tables against their poppler-data sources

const char* kPopplerCMapDir = "/usr/share/poppler/cMap";

// `value` holds a CID or notdef result; `units` holds a bf destination as 16-bit units.
struct ExpectedValue {
  int value = 0;
  std::vector<int> units;
};
using ExpectedMap = std::map<std::string, ExpectedValue>;  // code bytes

// Keeps only hex digits, so "<8140>" gives bytes 0x81 0x40. An odd digit count is padded with a
// trailing 0, so "<1>" gives 0x10.
std::string HexBytes(const std::string& token) {
  std::string digits;
  for (char c : token) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  if (digits.size() % 2) digits += '0';
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Pairs bytes into big-endian 16-bit units, so 00 66 00 69 gives {0x66, 0x69}. A trailing odd byte
// becomes a unit of its own.
std::vector<int> UnitsOf(const std::string& bytes) {
  std::vector<int> units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back((static_cast<uint8_t>(bytes[i]) << 8) | static_cast<uint8_t>(bytes[i + 1]));
  }
  if (bytes.size() % 2) units.push_back(static_cast<uint8_t>(bytes.back()));
  return units;
}

// Vantrel- names are read from the Adobe- file of the same suffix, searched under each of the four
// ordering folders. An empty path means no file was found.
std::string SourcePath(const std::string& name) {
  std::string file = name;
  if (file.rfind("Vantrel-", 0) == 0) file = "Adobe-" + file.substr(8);
  for (const char* ordering : {"Japan1", "GB1", "CNS1", "Korea1"}) {
    std::string path = std::string(kPopplerCMapDir) + "/Adobe-" + ordering + "/" + file;
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

// The tokens of CMap source text: hex strings, brackets, names and
// words, without comments.
std::vector<std::string> SourceTokens(const std::string& text) {
  // A '/' starts a name token and also ends a word, so "/CMapName/Test-H" yields two tokens. A hex
  // token runs to the next '>'.
  std::vector<std::string> tokens;
  size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (i < text.size()) {
    const char c = text[i];
    if (isSpace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '<') {
      const size_t close = text.find('>', i);
      tokens.push_back(text.substr(i, close + 1 - i));
      i = close + 1;
    } else if (c == '[' || c == ']') {
      tokens.emplace_back(1, c);
      ++i;
    } else {
      size_t j = i + 1;
      while (j < text.size() && !isSpace(text[j]) && text[j] != '<' && text[j] != '[' &&
             text[j] != ']' && text[j] != '/' && text[j] != '%') {
        ++j;
      }
      tokens.push_back(text.substr(i, j - i));
      i = j;
    }
  }
  return tokens;
}

// Every mapping line of a source file (after those of the map it uses),
// later lines replacing earlier ones, as the reader of the format does.
void ReadSource(const std::string& name, ExpectedMap& expected) {
  std::ifstream in(SourcePath(name));
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<std::string> tokens = SourceTokens(text.str());
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    // The used map is read first (the name token before "usecmap", with its '/' stripped), so this
    // file's later lines overwrite its entries.
    if (token == "usecmap") ReadSource(tokens[i - 1].substr(1), expected);
    const bool range = token == "begincidrange" || token == "beginbfrange" ||
                       token == "beginnotdefrange";
    const bool single = token == "begincidchar" || token == "beginbfchar";
    if (!range && !single) continue;
    // For example, "begincidrange" becomes "endcidrange".
    const std::string end = "end" + token.substr(5);
    size_t j = i + 1;
    while (tokens[j] != end) {
      const std::string low = HexBytes(tokens[j]);
      // A char line has a single code, so high equals low.
      const std::string high = range ? HexBytes(tokens[j + 1]) : low;
      size_t k = j + (range ? 2 : 1);
      std::vector<std::string> list;
      if (tokens[k] == "[") {
        while (tokens[++k] != "]") list.push_back(HexBytes(tokens[k]));
      }
      const std::string destination = tokens[k];
      j = k + 1;
      // Walk the block row by row.
      std::vector<std::string> codes{""};
      for (size_t b = 0; b < low.size(); ++b) {
        std::vector<std::string> next;
        for (const std::string& prefix : codes) {
          for (int v = static_cast<uint8_t>(low[b]); v <= static_cast<uint8_t>(high[b]); ++v) {
            next.push_back(prefix + static_cast<char>(v));
          }
        }
        codes.swap(next);
      }
      for (size_t n = 0; n < codes.size(); ++n) {
        ExpectedValue value;
        // Every code in a notdef range gets the same CID.
        if (token == "beginnotdefrange") {
          value.value = std::stoi(destination);
        } else if (destination[0] != '<' && list.empty()) {
          // CID ranges count up from the start value in block order.
          value.value = std::stoi(destination) + static_cast<int>(n);
        } else if (!list.empty()) {
          // An array shorter than the block leaves the remaining codes unmapped.
          if (n >= list.size()) break;
          value.units = UnitsOf(list[n]);
        } else {
          value.units = UnitsOf(HexBytes(destination));
          // A hex start adds the offset to its last unit, wrapping at 16 bits: <0061> at n = 2
          // gives 0x63.
          value.units.back() = (value.units.back() + static_cast<int>(n)) & 0xFFFF;
        }
        expected[codes[n]] = value;
      }
    }
    // Resumes after the block's end token.
    i = j;
  }
}

// The test asserts there are 77 names, so adding or dropping a name needs that count changed too.
std::vector<std::string> BuiltinNames() {
  std::vector<std::string> names;
  for (const char* name :
       {"83pv-RKSJ-H", "90ms-RKSJ-H", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V",
        "90pv-RKSJ-H", "Add-RKSJ-H", "Add-RKSJ-V", "Vantrel-Japan1-UCS2", "EUC-H", "EUC-V",
        "Ext-RKSJ-H", "Ext-RKSJ-V", "H", "UniJIS-UCS2-H", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V",
        "UniJIS-UCS2-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V", "V", "Vantrel-Korea1-UCS2",
        "KSC-EUC-H", "KSC-EUC-V", "KSCms-UHC-HW-H", "KSCms-UHC-HW-V", "KSCms-UHC-V",
        "KSCms-UHC-H", "KSCpc-EUC-H", "UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UTF16-H",
        "UniKS-UTF16-V", "Vantrel-CNS1-UCS2", "B5pc-H", "B5pc-V", "CNS-EUC-H", "CNS-EUC-V",
        "ETHK-B5-H", "ETHK-B5-V", "ETen-B5-H", "ETen-B5-V", "ETenms-B5-H", "ETenms-B5-V",
        "HKdla-B5-H", "HKdla-B5-V", "HKdlb-B5-H", "HKdlb-B5-V", "HKgccs-B5-H", "HKgccs-B5-V",
        "HKm314-B5-H", "HKm314-B5-V", "HKm471-B5-H", "HKm471-B5-V", "HKscs-B5-H", "HKscs-B5-V",
        "UniCNS-UCS2-H", "UniCNS-UCS2-V", "UniCNS-UTF16-H", "UniCNS-UTF16-V",
        "Vantrel-GB1-UCS2", "GB-EUC-H", "GB-EUC-V", "GBK-EUC-H", "GBK-EUC-V", "GBK2K-H",
        "GBK2K-V", "GBKp-EUC-H", "GBKp-EUC-V", "GBT-EUC-H", "GBT-EUC-V", "GBpc-EUC-H",
        "GBpc-EUC-V", "UniGB-UCS2-H", "UniGB-UCS2-V", "UniGB-UTF16-H", "UniGB-UTF16-V"}) {
    names.push_back(name);
  }
  return names;
}

TEST_F(CMapTest, EveryBuiltinMapMatchesItsSource) {
  // A missing poppler-data folder fails under CI (CI=true) and skips elsewhere.
  if (!std::filesystem::is_directory(kPopplerCMapDir)) {
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") {
      FAIL() << "poppler-data is missing";
    }
    GTEST_SKIP() << "poppler-data is not installed";
  }
  const std::vector<std::string> names = BuiltinNames();
  ASSERT_EQ(names.size(), 77u);
  content::CMapCache cache(&context_);
  size_t checked = 0;
  uint32_t largestNodes = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fonts::LookupPredefinedCMap(0, name));
    ExpectedMap expected;
    ReadSource(name, expected);
    ASSERT_FALSE(expected.empty());
    // Only -UCS2 maps not starting with "Uni" have Unicode destinations. For example,
    // Vantrel-Japan1-UCS2 does, while UniJIS-UCS2-H maps to CIDs.
    const bool unicode = name.find("-UCS2") != std::string::npos &&
                         name.rfind("Uni", 0) != 0;
    CMapRef map;
    // A built-in map must parse without raising any error (−1).
    ASSERT_EQ(testsupport::RuntimeCodeOf(&context_, [&] {
                map = cache.Get(0, name, unicode ? CMapDestination::kUnicode
                                                 : CMapDestination::kCid);
              }),
              -1);
    ASSERT_TRUE(map);
    largestNodes = std::max(largestNodes, map->NodeCount());
    size_t wrong = 0;
    for (const auto& [code, value] : expected) {
      const auto* cursor = reinterpret_cast<const uint8_t*>(code.data());
      const uint8_t* end = cursor + code.size();
      fonts::CodeMapping mapping = map->Lookup(&cursor, end);
      std::vector<int> units(mapping.unitsBegin, mapping.unitsEnd);
      // The whole code must be consumed. A CID compares by value; in a Unicode map a one-unit
      // destination is held as a plain value, and longer destinations compare as unit runs.
      const bool same = cursor == end &&
                        (value.units.empty() ? !mapping.HasUnits() && mapping.value == value.value
                         : unicode && value.units.size() == 1
                             ? !mapping.HasUnits() && mapping.value == value.units[0]
                             : units == value.units);
      // Only the first three differences per map are reported; the total is still checked below.
      if (!same && ++wrong <= 3) ADD_FAILURE() << "code of " << code.size() << " bytes differs";
    }
    EXPECT_EQ(wrong, 0u);
    checked += expected.size();
  }
  // Records the totals in the test report alongside the printed line.
  RecordProperty("codes", static_cast<int>(checked));
  RecordProperty("largest_node_count", static_cast<int>(largestNodes));
  std::printf("checked %zu codes of 77 maps; largest map has %u nodes\n", checked, largestNodes);
}

// A built-in map is the first thing a CJK page without an embedded font
// builds, tens of thousands of records into hundreds or thousands of 1 KiB
// nodes: the nodes come from the heap a run at a time, so that building and
// freeing a large map costs a few dozen heap requests, not one per node.
TEST_F(CMapTest, BuiltinMapsTakeTheHeapARunOfNodesAtATime) {
  struct Case {
    int collection;
    const char* name;
    CMapDestination kind;
  };
  const Case cases[] = {
      {2, "UniGB-UTF16-H", CMapDestination::kCid},
      {1, "UniJIS-UTF16-H", CMapDestination::kCid},
      {1, "Adobe-Japan1-UCS2", CMapDestination::kUnicode},
      {2, "GBKp-EUC-H", CMapDestination::kCid},
      {1, "90ms-RKSJ-H", CMapDestination::kCid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fonts::PredefinedCMap table = fonts::LookupPredefinedCMap(c.collection, c.name);
    ASSERT_TRUE(table);
    // Counts heap requests made during the parse alone, taken from the heap's test hooks.
    const uint64_t before = platform::GetHeapTestHooks().requestCount;
    CMapRef map = content::CMapParser::ParseBuiltin(&context_, table.data, table.length, c.kind);
    const uint64_t requests = platform::GetHeapTestHooks().requestCount - before;
    // With more than 40 nodes the bound is below one request per node: 41 nodes allow 41 / 8 + 24
    // = 29.
    ASSERT_GT(map->NodeCount(), 40u);
    // For example, 800 nodes may take at most 800 / 8 + 24 = 124 heap requests.
    EXPECT_LE(requests, map->NodeCount() / 8 + 24) << map->NodeCount() << " nodes";
  }
}

}  // namespace
