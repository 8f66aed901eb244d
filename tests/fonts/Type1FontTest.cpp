// Type 1 programs written by the test: clear text, charstrings unencrypted
// (lenIV -1) unless a case says otherwise.
#include "fonts/Type1Font.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "fonts/PsTokenizer.h"
#include "tests/fonts/CffBuilder.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/fonts/Type1Builder.h"

namespace {

using fonttest::Bytes;
using fonttest::Charstring;
using fonttest::N;
using fonttest::Op;
using fonttest::Type1Program;

Bytes Number255(int32_t v) {
  return Bytes{255, static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
               static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

constexpr int kHsbw = 13;

// Runs glyph `index` at 1 unit per pixel: the runtime code or -1.
long RunType1(const Bytes& program, uint32_t index, std::vector<runtime::FixedPoint>* points = nullptr) {
  runtime::LibraryContext context;
  fonttest::OpenedFont font(&context, program);
  if (!font) return font.Error() ? static_cast<long>(font.Error()->code) + 100 : -2;
  runtime::ArenaAllocator arena(&context, 16384, 4096);
  runtime::ArenaVector<runtime::FixedPoint> out(arena, 16);
  font->SetHinting(false);
  const long code = testsupport::RuntimeCodeOf(&context, [&] {
    fonts::Matrix orientation;
    font->GlyphByIndex(index, fonts::Matrix{}, out, arena, orientation);
  });
  if (points != nullptr) points->assign(out.begin(), out.end());
  return code;
}

Type1Program BasicProgram() {
  Type1Program p;
  p.glyphs.push_back({".notdef", Charstring({N(0), N(500), Op(kHsbw), Op(fonttest::kEndchar)})});
  return p;
}

TEST(Type1Font, LargeNumbersAreFixedSmallOnesIntegers) {
  Type1Program p = BasicProgram();
  p.glyphs.push_back({"a", Join({Charstring({N(0), N(500), Op(kHsbw)}), Number255(40000), Charstring({N(0), Op(fonttest::kRlineto), Op(fonttest::kEndchar)})})});
  p.glyphs.push_back({"b", Join({Charstring({N(0), N(500), Op(kHsbw)}), Number255(32000), Charstring({N(0), Op(fonttest::kRlineto), Op(fonttest::kEndchar)})})});
  std::vector<runtime::FixedPoint> points;
  ASSERT_EQ(RunType1(p.Build(), 1, &points), -1);
  ASSERT_GE(points.size(), 2u);
  EXPECT_EQ(points[1].x & ~1, 40000 & ~1);  // 0.61 units
  ASSERT_EQ(RunType1(p.Build(), 2, &points), -1);
  EXPECT_EQ(points[1].x & ~1, 32000 * 65536);
}

TEST(Type1Font, RefusedCharstrings) {
  Type1Program p = BasicProgram();
  p.subrs.push_back(Charstring({Op(fonttest::kReturn)}));
  p.glyphs.push_back({"gsubr", Charstring({N(0), N(500), Op(kHsbw), N(0), Op(fonttest::kCallgsubr), Op(fonttest::kEndchar)})});
  p.glyphs.push_back({"subr1", Charstring({N(0), N(500), Op(kHsbw), N(1), Op(fonttest::kCallsubr), Op(fonttest::kEndchar)})});
  p.glyphs.push_back({"seacbad", Charstring({N(0), N(0), N(0), N(-1), N(97), Op(12, 6)})});
  p.glyphs.push_back({"seacseac", Charstring({N(0), N(0), N(0), N(65), N(65), Op(12, 6)})});
  p.glyphs.push_back({"A", Charstring({N(0), N(0), N(0), N(65), N(65), Op(12, 6)})});
  const Bytes program = p.Build();
  EXPECT_EQ(RunType1(program, 1), 2);  // callgsubr in a Type 1 font
  EXPECT_EQ(RunType1(program, 2), 2);  // Subrs index equal to the count
  EXPECT_EQ(RunType1(program, 3), 2);  // a seac code outside 0..255
  EXPECT_EQ(RunType1(program, 4), 2);  // seac whose component is a seac
}

TEST(Type1Font, SeacPlacesTheAccentAtAdxMinusAsb) {
  Type1Program p = BasicProgram();
  p.glyphs.push_back({"A", Charstring({N(20), N(600), Op(kHsbw), N(0), N(0), Op(fonttest::kRmoveto), N(100), N(0), Op(fonttest::kRlineto), Op(9), Op(fonttest::kEndchar)})});
  p.glyphs.push_back({"acute", Charstring({N(30), N(300), Op(kHsbw), N(0), N(0), Op(fonttest::kRmoveto), N(0), N(50), Op(fonttest::kRlineto), Op(9), Op(fonttest::kEndchar)})});
  // asb 20, adx 200, ady 400, bchar 'A', achar 'acute' (194).
  p.glyphs.push_back({"Aacute", Charstring({N(20), N(600), Op(kHsbw), N(20), N(200), N(400), N(65), N(194), Op(12, 6)})});
  std::vector<runtime::FixedPoint> points;
  ASSERT_EQ(RunType1(p.Build(), 3, &points), -1);
  bool accentAt = false;
  for (const auto& pt : points) {
    // The accent's own side bearing 30 adds to adx − asb = 180.
    if (fonts::GlyphOutline::KindOf(pt) == fonts::PointKind::kLine && (pt.x & ~1) == 210 * 65536 &&
        (pt.y & ~1) == 450 * 65536) {
      accentAt = true;
    }
  }
  EXPECT_TRUE(accentAt);
}

TEST(Type1Font, ProgramStructure) {
  runtime::LibraryContext context;
  {
    // A charstring ending in seac keeps the font supported; StandardEncoding
    // gives the standard names.
    Type1Program p = BasicProgram();
    p.glyphs.push_back({"A", Charstring({N(0), N(0), N(0), N(65), N(65), Op(12, 6)})});
    fonttest::OpenedFont font(&context, p.Build());
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->IsSupported());
    EXPECT_EQ(font->GlyphCount(), 2u);
    EXPECT_STREQ(font->BuiltinEncoding()[65], "A");
    EXPECT_STREQ(font->GlyphNames()[1], "A");
  }
  {
    Type1Program p = BasicProgram();
    p.encoding = "256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /Alpha put readonly";
    p.glyphs.push_back({"odd", Charstring({N(0), N(0), Op(kHsbw)})});  // no endchar
    fonttest::OpenedFont font(&context, p.Build());
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->IsSupported());
    EXPECT_STREQ(font->BuiltinEncoding()[65], "Alpha");
  }
  {
    Type1Program p = BasicProgram();
    p.extraPrivate = "/hires true def\n";
    fonttest::OpenedFont font(&context, p.Build());
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->IsSupported());
  }
  const struct {
    std::string lenIV;
    std::vector<Bytes> subrs;
    std::string extra;
  } refused[] = {
      {"8", {}, ""},                       // lenIV above the charstring's length
      {"-2", {}, ""},                      // lenIV below -1
      {"-1", {}, "/BlueValues (0 1) def\n"},  // BlueValues not an array
  };
  for (const auto& c : refused) {
    Type1Program p = BasicProgram();
    p.lenIV = c.lenIV;
    p.extraPrivate = c.extra;
    fonttest::OpenedFont font(&context, p.Build());
    EXPECT_FALSE(font) << c.lenIV << c.extra;
    ASSERT_TRUE(font.Error().has_value());
    EXPECT_TRUE(font.Error()->IsRuntime(2));
  }
  // A Subrs entry whose index equals the count.
  Type1Program p = BasicProgram();
  Bytes program = p.Build();
  std::string s(program.begin(), program.end());
  const size_t at = s.find("/Subrs 0 array");
  s.replace(at, 14, "/Subrs 1 array\ndup 1 1 RD \x0b NP");
  fonttest::OpenedFont font(&context, Bytes(s.begin(), s.end()));
  EXPECT_FALSE(font);
}

// "/Subrs N array" repeated a thousand times (19 KB of program): each
// definition replaces the last in place, and N is held to what the rest
// of the program could define, so the font loads in a few kilobytes of
// the 10 MiB budget instead of taking a table per repetition.
// The hinting values of the private dictionary reach the font, whichever
// order they come in and whether the program is encrypted: the key was
// once told apart after the value had replaced its text, so BlueScale and
// BlueShift were dropped and StdHW went into StdVW.
TEST(Type1Font, PrivateHintValuesAreKeptUnderTheirOwnKeys) {
  const struct {
    const char* name;
    const char* keys;
    bool encrypted;
  } cases[] = {
      {"clear, StdHW first", "/BlueScale 0.05 def\n/BlueShift 9 def\n/BlueFuzz 2 def\n/StdHW [31] def\n/StdVW [72] def\n",
       false},
      {"clear, StdVW first", "/StdVW [72] def\n/StdHW [31] def\n/BlueFuzz 2 def\n/BlueShift 9 def\n/BlueScale 0.05 def\n",
       false},
      {"encrypted", "/BlueScale 0.05 def\n/BlueShift 9 def\n/BlueFuzz 2 def\n/StdHW [31] def\n/StdVW [72] def\n", true},
  };
  for (const auto& c : cases) {
    Type1Program p = BasicProgram();
    p.extraPrivate = c.keys;
    runtime::LibraryContext context;
    fonttest::OpenedFont font(&context, c.encrypted ? p.BuildEncrypted() : p.Build());
    ASSERT_TRUE(font) << c.name;
    const fonts::PrivateRecord& record = font->Record(0);
    EXPECT_EQ(record.blueScale, runtime::FixedFromFloat(0.05)) << c.name;
    EXPECT_EQ(record.blueShift, 9 * 65536) << c.name;
    EXPECT_EQ(record.blueFuzz, 2 * 65536) << c.name;
    EXPECT_EQ(record.stdHW, 31 * 65536) << c.name;
    EXPECT_EQ(record.stdVW, 72 * 65536) << c.name;
  }
}

TEST(Type1Font, RepeatedSubrsDefinitionsTakeOneTable) {
  runtime::LibraryContext context;
  context.memory.SetBudget(10u << 20);
  Type1Program p = BasicProgram();
  p.subrs.push_back(Charstring({Op(fonttest::kReturn)}));
  Bytes program = p.Build();
  std::string s(program.begin(), program.end());
  std::string repeated;
  for (int i = 0; i < 1000; ++i) repeated += "/Subrs 15000 array\n";
  s.insert(s.find("/Subrs 1 array"), repeated);
  const uint64_t before = context.memory.peakBytes;
  fonttest::OpenedFont font(&context, Bytes(s.begin(), s.end()));
  ASSERT_TRUE(font) << (font.Error() ? font.Error()->code : 99);
  EXPECT_LT(context.memory.peakBytes - before, uint64_t{1} << 20);
  EXPECT_EQ(font->LocalSubrCount(fonts::PrivateRecord{}), 1u);
}

// An encrypted program cut inside a charstring, wherever the cut falls
// among the bytes decrypted ahead of the reader, is refused as malformed:
// the charstring's length is held to the bytes that are there.
TEST(Type1Font, ProgramsCutInsideAnEncryptedCharstringAreMalformed) {
  Type1Program p = BasicProgram();
  for (int i = 0; i < 80; ++i) {
    p.glyphs.push_back({"g" + std::to_string(i), Charstring({N(0), N(500 + i), Op(kHsbw), N(i), N(300), Op(fonttest::kRlineto),
                                                             Op(fonttest::kEndchar)})});
  }
  const Bytes whole = p.BuildEncrypted();
  const std::string text(whole.begin(), whole.end());
  const size_t cipherStart = text.find("eexec\n") + 6;
  // The plain text, one byte for each cipher byte after the four lead bytes.
  std::string plain;
  uint16_t r = 55665;
  for (size_t i = cipherStart; i < whole.size(); ++i) {
    const uint8_t c = whole[i];
    plain += static_cast<char>(c ^ (r >> 8));
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  }
  plain.erase(0, 4);
  runtime::LibraryContext context;
  {
    fonttest::OpenedFont font(&context, whole);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GlyphCount(), 81u);
  }
  int cuts = 0;
  for (size_t at = plain.find(" RD "); at != std::string::npos; at = plain.find(" RD ", at + 1)) {
    // Cut after the first two bytes of the charstring's data.
    const size_t cut = cipherStart + 4 + at + 4 + 2;
    fonttest::OpenedFont font(&context, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_FALSE(font) << "cut at " << cut;
    ASSERT_TRUE(font.Error().has_value()) << "cut at " << cut;
    EXPECT_TRUE(font.Error()->IsRuntime(2)) << "cut at " << cut;
    ++cuts;
  }
  EXPECT_EQ(cuts, 81);
}

TEST(PsTokenizer, Tokens) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 4096, 1024);
  const std::string text = "(a\\)b) <a<b>c> [1 [2] 3] {x} /Name -| 12 -3.5 % comment\n<<";
  fonts::PsTokenizer tokens({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, arena);
  const struct {
    fonts::PsTokenKind kind;
    const char* text;
  } expected[] = {
      {fonts::PsTokenKind::kString, "(a\\)b)"},     {fonts::PsTokenKind::kHexString, "<a<b>c>"},
      {fonts::PsTokenKind::kArray, "[1 [2] 3]"},    {fonts::PsTokenKind::kProcedure, "{x}"},
      {fonts::PsTokenKind::kLiteralName, "Name"},   {fonts::PsTokenKind::kExecutableName, "-|"},
      {fonts::PsTokenKind::kInteger, "12"},         {fonts::PsTokenKind::kReal, "-3.5"},
      {fonts::PsTokenKind::kDictStart, "<<"},       {fonts::PsTokenKind::kEnd, ""},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(tokens.NextToken(), e.kind) << e.text;
    EXPECT_STREQ(tokens.Text(), e.text);
  }
}

TEST(PsTokenizer, SkipsByClassAndStopsAtTheEnd) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 4096, 1024);
  const std::string text = std::string(" \t\0", 3) + "%a(b\r/x% last";
  fonts::PsTokenizer tokens({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, arena);
  // NUL counts as white space; the stop byte is left for the next read.
  EXPECT_EQ(tokens.SkipWhileClass(fonts::PsTokenizer::kWhiteSpace), '%');
  EXPECT_EQ(tokens.NextByte(), '%');
  // A delimiter is not a line end.
  EXPECT_EQ(tokens.SkipUntilClass(fonts::PsTokenizer::kLineEnd), '\r');
  EXPECT_EQ(tokens.SkipWhileClass(fonts::PsTokenizer::kWhiteSpace), '/');
  EXPECT_EQ(tokens.NextToken(), fonts::PsTokenKind::kLiteralName);
  // A comment running to the end of the data ends the tokens.
  EXPECT_EQ(tokens.NextToken(), fonts::PsTokenKind::kEnd);
  EXPECT_EQ(tokens.SkipUntilClass(fonts::PsTokenizer::kLineEnd), -1);
  EXPECT_EQ(tokens.SkipWhileClass(fonts::PsTokenizer::kWhiteSpace), -1);
  EXPECT_TRUE(tokens.AtEnd());
}

// Tokens of a program whose encrypted part ends ("currentfile closefile")
// before its data does, read as the font reader reads them: the clear text
// after it must come through unencrypted, wherever the end falls among the
// bytes the tokenizer decrypts ahead, and a second "eexec" inside the
// encrypted part starts a new encrypted part where it stands.
TEST(PsTokenizer, EncryptedPartsEndWhereTheirCloseFileIs) {
  const struct {
    const char* name;
    bool hex;
    int filler;      // "x " pairs before the end, to put it at any offset
    bool nested;     // a second encrypted part follows "currentfile eexec"
  } cases[] = {
      {"binary, end in the first bytes", false, 0, false},
      {"binary, end past two windows", false, 700, false},
      {"binary, end at an odd offset", false, 333, false},
      {"hex, end in the first bytes", true, 0, false},
      {"hex, end past two windows", true, 700, false},
      {"binary, second part", false, 300, true},
      {"hex, second part", true, 300, true},
  };
  auto encrypted = [](const std::string& plain, bool hex) {
    const Bytes text(plain.begin(), plain.end());
    Bytes cipher;
    for (uint8_t lead = 0;; ++lead) {
      cipher = Type1Program::Encrypt(Bytes{lead, lead, lead, lead}, text, 55665);
      if (hex || (!std::isxdigit(cipher[0]) && !std::isspace(cipher[0]))) break;
    }
    if (!hex) return std::string(cipher.begin(), cipher.end());
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < cipher.size(); ++i) {
      out += kHex[cipher[i] >> 4];
      out += kHex[cipher[i] & 15];
      if (i % 32 == 31) out += "\r\n";
    }
    return out;
  };
  for (const auto& c : cases) {
    std::string filler;
    for (int i = 0; i < c.filler; ++i) filler += "x ";
    std::string program = "/Before 1 currentfile eexec\n";
    std::string expected = "Before 1 currentfile eexec Inside 2 ";
    if (c.nested) {
      program += encrypted("/Inside 2 " + filler + "currentfile eexec\n", c.hex);
      program += encrypted("/Again 4 currentfile closefile\n", c.hex);
      expected += "currentfile eexec Again 4 ";
    } else {
      program += encrypted("/Inside 2 " + filler + "currentfile closefile\n", c.hex);
    }
    program += "\n/After 3 cleartomark";
    expected += "currentfile closefile After 3 cleartomark ";
    runtime::LibraryContext context;
    runtime::ArenaAllocator arena(&context, 4096, 1024);
    fonts::PsTokenizer tokens({reinterpret_cast<const uint8_t*>(program.data()), program.size()}, arena);
    std::string seen;
    int fillers = 0;
    for (fonts::PsTokenKind k = tokens.NextToken(); k != fonts::PsTokenKind::kEnd; k = tokens.NextToken()) {
      if (tokens.TextIs("x")) {
        ++fillers;
        continue;
      }
      seen += std::string(tokens.Text()) + " ";
      if (!tokens.TextIs("currentfile") || tokens.NextToken() != fonts::PsTokenKind::kExecutableName) continue;
      seen += std::string(tokens.Text()) + " ";
      if (tokens.TextIs("eexec")) tokens.StartEexec();
      if (tokens.TextIs("closefile")) tokens.StopEexec();
    }
    EXPECT_EQ(seen, expected) << c.name;
    EXPECT_EQ(fillers, c.filler) << c.name;
    EXPECT_TRUE(tokens.AtEnd()) << c.name;
  }
}

}  // namespace

namespace {

// Descender zones (OtherBlues) align the bottom of a descender stem on a
// whole pixel, as BlueValues align the baseline; StdHW, StdVW and the
// StemSnap arrays are read without disturbing the rest.
TEST(Type1Font, OtherBluesAlignDescenders) {
  auto bottoms = [](const std::string& extraPrivate) {
    Type1Program p = BasicProgram();
    p.extraPrivate = "/BlueValues [-10 0 500 510] def\n" + extraPrivate;
    // A stem from -205 to -155 and a box from -205 up to 500.
    p.glyphs.push_back({"p", Charstring({N(50), N(600), Op(kHsbw), N(-205), N(50), Op(fonttest::kHstem), N(0),
                                         N(-205), Op(fonttest::kRmoveto), N(300), N(0), Op(fonttest::kRlineto), N(0),
                                         N(705), Op(fonttest::kRlineto), N(-300), N(0), Op(fonttest::kRlineto),
                                         Op(9), Op(fonttest::kEndchar)})});
    const Bytes bytes = p.Build();
    runtime::LibraryContext context;
    fonttest::OpenedFont font(&context, bytes);
    std::vector<double> out;
    if (!font) return out;
    font->SetHinting(true);
    for (const double px : {10.0, 13.0, 17.0, 23.0}) {
      fonttest::Contours contours;
      if (!fonttest::OurContours(&context, *font.get(), 1, px, contours) || contours.empty()) return out;
      double bottom = 1e9;
      for (const auto& pt : contours[0]) bottom = std::min(bottom, pt.y);
      out.push_back(bottom);
    }
    return out;
  };
  const std::vector<double> with = bottoms("/OtherBlues [-215 -205] def\n/StdHW [50] def\n/StdVW [60] def\n"
                                           "/StemSnapH [50 60] def\n/StemSnapV [60 70] def\n");
  const std::vector<double> written = bottoms("/OtherBlues [-215 -205] def\n/StdHW 50 def\n");
  ASSERT_EQ(with.size(), 4u);
  EXPECT_EQ(written, with);
  const double sizes[] = {10, 13, 17, 23};
  for (size_t i = 0; i < with.size(); ++i) {
    EXPECT_EQ(with[i], std::round(with[i])) << sizes[i] << " px";
    EXPECT_LE(std::abs(with[i] + 2.05 * sizes[i] / 10), 1.0) << sizes[i] << " px";
  }
}

}  // namespace
