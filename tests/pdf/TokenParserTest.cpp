// The object parser over literal PDF text: every token kind, the number
// clamping rules and the syntax errors.
#include "pdf/TokenParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pdf/ObjectPrinter.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "streams/MemoryDataSource.h"
#include "streams/SubRangeStream.h"
#include "tests/support/CaughtError.h"

namespace {

using runtime::ObjectTag;
using runtime::ObjectValue;

// Each test parses from a fresh stream over its own text, sharing one context and one store.
class TokenParserTest : public ::testing::Test {
 protected:
  // The first object of `text` in PDF syntax, or "error N" with the runtime
  // code it raised.
  std::string Parse(const std::string& text, ObjectTag* tag = nullptr) {
    // Stays empty when parsing raises, since ToString is never reached.
    std::string printed;
    // CaughtError runs the lambda and hands back any runtime error it raised, so a syntax error
    // becomes "error N" instead of ending the test.
    auto error = testsupport::CaughtError(&context_, [&] {
      ObjectValue value = ParseValue(text);
      // The tag is set only on success; on error the caller's initial value stays.
      if (tag != nullptr) *tag = value.tag;
      printed = pdf::ObjectPrinter::ToString(value);
    });
    if (error) return "error " + std::to_string(error->code);
    return printed;
  }

  // Parses the first object from offset 0 of `text`; `endPosition`, if given, receives where the
  // stream stopped.
  ObjectValue ParseValue(const std::string& text, uint64_t* endPosition = nullptr) {
    auto source = streams::MakeRef<streams::MemoryDataSource>(
        &context_, reinterpret_cast<const uint8_t*>(text.data()),
        static_cast<uint32_t>(text.size()));
    auto stream = streams::MakeRef<streams::SubRangeStream>(&context_, source, 0);
    // Empty settings means no decryptor.
    ObjectValue value = pdf::TokenParser::Parse(&context_, *stream, *store_, {});
    // Read after Parse so it reflects how far the parser consumed.
    if (endPosition != nullptr) *endPosition = stream->Position();
    return value;
  }

  // Declared before store_ so it is built first; store_ is created with it.
  runtime::LibraryContext context_;
  runtime::StoreRef store_ =
      runtime::StoreRef::Adopt(&context_, runtime::ValueStore::New(&context_));
};

// One row of the token table: label, input, printed result or "error N", and the tag expected on
// success.
struct TokenCase {
  const char* name;
  const char* text;
  const char* expected;
  ObjectTag tag;
};

// Integers clamp to the 32-bit range and are tagged kOverflowedNumber when they do; the integer
// part of a real clamps to 32767 with the fraction kept just below one.
TEST_F(TokenParserTest, TokensAndNumbers) {
  const TokenCase cases[] = {
      {"largest integer", "2147483647", "2147483647", ObjectTag::kInteger},
      {"one above overflows", "2147483648", "2147483647", ObjectTag::kOverflowedNumber},
      {"below smallest overflows", "-2147483649", "-2147483648", ObjectTag::kOverflowedNumber},
      {"leading zeros do not count", "00000000002147483647", "2147483647", ObjectTag::kInteger},
      {"many digits", "123456789012345678901234567890", "2147483647",
       ObjectTag::kOverflowedNumber},
      {"half truncates", "0.5", "0.49998", ObjectTag::kReal},
      {"tiny fraction vanishes", "1.000001", "1", ObjectTag::kReal},
      {"trailing period is real", "5.", "5", ObjectTag::kReal},
      {"real integer part clamps", "32768.0", "32767.99998", ObjectTag::kReal},
      {"negative real clamps", "-40000.5", "-32767.99998", ObjectTag::kReal},
      {"leading period", "-.25", "-0.24998", ObjectTag::kReal},
      {"letters after a number skipped", "12abc", "12", ObjectTag::kInteger},
      {"signs alone", "+7", "7", ObjectTag::kInteger},
      {"balanced parentheses", "(a(b)c)", "(a\\(b\\)c)", ObjectTag::kString},
      {"escaped close", "(a\\)b)", "(a\\)b)", ObjectTag::kString},
      {"octal escape", "(\\101\\0611)", "(A11)", ObjectTag::kString},
      {"line continuation", "(ab\\\ncd)", "(abcd)", ObjectTag::kString},
      {"CR LF becomes LF", "(a\r\nb\rc)", "(a\\nb\\nc)", ObjectTag::kString},
      {"escapes", "(\\n\\t\\q)", "(\\n\\tq)", ObjectTag::kString},
      {"hex odd digit", "<41 42 4>", "(AB@)", ObjectTag::kString},
      {"hex empty", "<>", "()", ObjectTag::kString},
      {"name hex escape", "/A#20B", "/A#20B", ObjectTag::kName},
      {"name ends in one digit", "/AB#4", "/AB#04", ObjectTag::kName},
      {"name # without digit", "/A#", "/A#00", ObjectTag::kName},
      {"true then name", "[true/Name]", "[true /Name]", ObjectTag::kArray},
      {"keyword glued to letters", "truex", "error 2", ObjectTag::kNull},
      {"nullx", "nullx", "error 2", ObjectTag::kNull},
      {"null", "null", "null", ObjectTag::kNull},
      {"false", " false ", "false", ObjectTag::kBoolean},
      {"reference", "1 0 R", "1 0 R", ObjectTag::kReference},
      {"references in array", "[1 0 R 2 5 R 7]", "[1 0 R 2 5 R 7]", ObjectTag::kArray},
      {"integer then value", "7 /Name", "7", ObjectTag::kInteger},
      {"header skipped", "4 0 obj\n<</A 1>>\nendobj", "<< /A 1 >>", ObjectTag::kDictionary},
      {"comment", "% note\n[1 %x\n 2]", "[1 2]", ObjectTag::kArray},
      {"nested", "<</K [<</L (x)>> 3]>>", "<< /K [<< /L (x) >> 3] >>", ObjectTag::kDictionary},
      {"unterminated string", "(abc", "error 2", ObjectTag::kNull},
      {"unterminated array", "[1 2", "error 2", ObjectTag::kNull},
      {"stray close paren", ")", "error 2", ObjectTag::kNull},
      {"brace", "{", "error 2", ObjectTag::kNull},
      {"stray array end", "]", "error 2", ObjectTag::kNull},
      {"ID outside content", "ID", "error 2", ObjectTag::kNull},
      {"less-than junk", "<x>", "error 2", ObjectTag::kNull},
      {"single > in dictionary", "<</A 1>", "error 2", ObjectTag::kNull},
      {"R without integers", "[/A /B R]", "error 2", ObjectTag::kNull},
      {"nothing", "   ", "error 2", ObjectTag::kNull},
      {"unknown byte", "@", "error 2", ObjectTag::kNull},
  };
  // kNull is the default, so a missed tag write shows up as a mismatch.
  for (const TokenCase& c : cases) {
    ObjectTag tag = ObjectTag::kNull;
    EXPECT_EQ(Parse(c.text, &tag), c.expected) << c.name;
    // rfind at position 0 tests whether the expectation starts with "error"; error rows have no
    // tag to check.
    if (std::string(c.expected).rfind("error", 0) != 0) {
      EXPECT_EQ(tag, c.tag) << c.name;
    }
  }
}

// Values are 16.16 fixed point, 0x10000 being 1; fractions truncate, so 0.1 times 65536, about
// 6553.6, gives 0x1999, and 0.5 gives 0x7FFF, one below 0x8000.
TEST_F(TokenParserTest, RealsAreExactFixedValues) {
  const struct {
    const char* text;
    runtime::Fixed expected;
  } cases[] = {
      {"0.5", 0x7FFF},       {"1.000001", 0x10000},      {"5.", 0x50000},
      {"32768.0", 0x7FFFFFFF}, {"-32768.0", static_cast<runtime::Fixed>(0x80000001u)},
      {"-1.5", -0x17FFF},    {"0.1", 0x1999},           {"32767.99999", 0x7FFFFFFE},
  };
  for (const auto& c : cases) {
    runtime::Fixed value = 0;
    // AsNumber reads the 16.16 value.
    auto error = testsupport::CaughtError(&context_, [&] { value = ParseValue(c.text).AsNumber(); });
    EXPECT_FALSE(error) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
}

// Beside its 16.16 value a real keeps the value it spells, as the C
// library reads it, for matrices and widths 16.16 cannot carry; integers
// read the same way without the 16.16 clamp.
TEST_F(TokenParserTest, NumbersKeepTheirWrittenValueBesideTheFixedOne) {
  // The fixed values truncate toward zero: 0.0001 times 65536 is about 6.55, giving 6; 0.00001
  // gives about 0.66 and so 0; 100000 clamps to 32767 as 0x7FFF0000.
  const struct {
    const char* text;
    runtime::Fixed fixed;
  } cases[] = {
      {"0.0001", 0x6},          {"0.00003", 0x1},         {"0.00001", 0},
      {"-0.00003", -0x1},       {"40000.25", 0x7FFFFFFF}, {"-40000.25", static_cast<runtime::Fixed>(0x80000001u)},
      {"1.2345678901234567", 0x13C0B}, {"5.", 0x50000}, {"-.5", -0x7FFF},
      {"100000", 0x7FFF0000},   {"-7", -0x70000},
  };
  for (const auto& c : cases) {
    runtime::Fixed fixed = 0;
    double precise = 0;
    auto error = testsupport::CaughtError(&context_, [&] {
      const runtime::ObjectValue value = ParseValue(c.text);
      fixed = value.AsNumber();
      // AsReal reads the double kept beside the fixed value.
      precise = value.AsReal();
    });
    EXPECT_FALSE(error) << c.text;
    EXPECT_EQ(fixed, c.fixed) << c.text;
    // The double must equal what strtod gives for the same text, with no clamp or truncation.
    EXPECT_DOUBLE_EQ(precise, std::strtod(c.text, nullptr)) << c.text;
  }
}

// The position is the offset just past the end-of-line after "stream": in "<</Length
// 3>>stream\nabc" the dictionary is 13 bytes and the keyword 6 more, so the LF ends at 20.
TEST_F(TokenParserTest, StreamKeywordRecordsDataPosition) {
  const struct {
    const char* name;
    std::string text;
    // Spaces before the LF are skipped, so 13 + 6 + 2 spaces + LF is 22; a CR LF counts both
    // bytes.
    long dataPosition;  // -1: error
  } cases[] = {
      {"LF", "<</Length 3>>stream\nabc", 20},
      {"CR LF", "<</Length 3>> stream\r\nabc", 22},
      {"lone CR", "<</Length 3>>\nstream\rabc", 21},
      {"spaces before LF", "<</Length 3>>stream  \nabc", 22},
      {"no stream", "<</Length 3>> endobj", 0},
      {"other byte after keyword", "<</Length 3>>stream abc", -1},
  };
  for (const auto& c : cases) {
    long position = -2;
    auto error = testsupport::CaughtError(&context_, [&] {
      ObjectValue value = ParseValue(c.text);
      // streamPosition stays 0 when no stream keyword follows the dictionary.
      position = static_cast<long>(value.AsDictionary().Record()->streamPosition);
    });
    // An error maps to -1 so both outcomes share one comparison.
    EXPECT_EQ(error ? -1 : position, c.dataPosition) << c.name;
  }
}

// kMaxNesting levels of arrays parse, one more is refused with code 2.
TEST_F(TokenParserTest, DeepNestingIsRefused) {
  std::string deep(pdf::TokenParser::kMaxNesting + 1, '[');
  deep += std::string(pdf::TokenParser::kMaxNesting + 1, ']');
  EXPECT_EQ(Parse(deep), "error 2");
  std::string allowed(pdf::TokenParser::kMaxNesting, '[');
  allowed += std::string(pdf::TokenParser::kMaxNesting, ']');
  EXPECT_NE(Parse(allowed), "error 2");
}

// Adds one to each byte it is given and counts its calls, so the test can see which values passed
// through it.
class Rot1 final : public pdf::StringDecryptor {
 public:
  void DecryptString(std::span<uint8_t> bytes) override {
    ++calls;
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(byte + 1);
  }
  int calls = 0;
};

// The literal and the hex string are each passed in one call, becoming (bc) and (BC); the name /ab
// is left alone, so there are two calls.
TEST_F(TokenParserTest, StringsGoThroughTheDecryptorOneByOne) {
  const std::string text = "[(ab) <4142> /ab]";
  auto source = streams::MakeRef<streams::MemoryDataSource>(
      &context_, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  auto stream = streams::MakeRef<streams::SubRangeStream>(&context_, source, 0);
  Rot1 rot;
  pdf::ParseSettings settings;
  settings.decryptor = &rot;
  // The decryptor is reached through the settings' pointer; `rot` must outlive the parse.
  ObjectValue value = pdf::TokenParser::Parse(&context_, *stream, *store_, settings);
  EXPECT_EQ(pdf::ObjectPrinter::ToString(value), "[(bc) (BC) /ab]");
  EXPECT_EQ(rot.calls, 2);
}

// Parses dictionary entries up to the ID keyword and leaves the stream just past "ID": in "/W 1 /F
// /AHx ID 00>" that is offset 15, before the space.
TEST_F(TokenParserTest, InlineImageParametersEndAtID) {
  struct Case {
    const char* name;
    std::string text;
    const char* printed;  // or "error N"
    uint64_t end;         // read position afterwards
  };
  // On error `end` is never compared, so those rows hold 0.
  const Case cases[] = {
      {"white space after ID", "/W 1 /F /AHx ID 00>", "<< /W 1 /F /AHx >>", 15},
      // ASCII data may run straight into the keyword.
      {"data run into ID", "/W 1 /F /AHx ID00FF>", "<< /W 1 /F /AHx >>", 15},
      {"ID ending the text", "/W 2 ID", "<< /W 2 >>", 7},
      {"a keyword that only starts with I", "/W 1 IX 0", "error 2", 0},
      {"no ID at all", "/W 1 /H 2", "error 2", 0},
  };
  for (const Case& c : cases) {
    auto source = streams::MakeRef<streams::MemoryDataSource>(
        &context_, reinterpret_cast<const uint8_t*>(c.text.data()),
        static_cast<uint32_t>(c.text.size()));
    auto stream = streams::MakeRef<streams::SubRangeStream>(&context_, source, 0);
    std::string printed;
    auto error = testsupport::CaughtError(&context_, [&] {
      // A parser instance is used because ParseInlineImageParameters is a member, not a static
      // entry point.
      pdf::TokenParser parser(&context_, *stream, *store_, {});
      printed = pdf::ObjectPrinter::ToString(parser.ParseInlineImageParameters());
    });
    // On error the position is undefined for the test, so only the code is compared.
    if (error) {
      EXPECT_EQ("error " + std::to_string(error->code), c.printed) << c.name;
      continue;
    }
    EXPECT_EQ(printed, c.printed) << c.name;
    EXPECT_EQ(stream->Position(), c.end) << c.name;
  }
}

}  // namespace
