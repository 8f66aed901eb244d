// The tokens of content streams as the operator loop reads them: numbers of
// every spelling, operands the object parser reads, keywords of every
// length, stray delimiters and comments. Each text is read whole from one
// block (tokens read in place from the buffered bytes) and again handed
// over a few bytes per block (tokens astride blocks, read byte by byte);
// both must give the values worked out by hand below.
#include "content/ContentToken.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "content/ContentKeyword.h"
#include "pdf/TokenParser.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/objects/ValueStore.h"
#include "streams/ChainedStream.h"
#include "tests/streams/StreamTestSupport.h"

namespace content {
namespace {

using runtime::ObjectTag;
using runtime::ObjectValue;

// A token as the test expects it. Reals give their 16.16 value exactly and
// the value as written to within a double's precision.
struct Expected {
  enum Kind { kInteger, kReal, kOverflowed, kName, kString, kArray, kKeyword, kDelimiter };
  Kind kind;
  int64_t integer = 0;  // integer, 16.16 value, clamped value, or array length
  double precise = 0;   // a real as written
  std::string text = {};  // name, string or keyword
};

Expected Integer(int64_t value) { return {Expected::kInteger, value}; }
Expected Real(int64_t fixed, double precise) { return {Expected::kReal, fixed, precise}; }
Expected Overflowed(int64_t clamped) { return {Expected::kOverflowed, clamped}; }
Expected Name(std::string text) { return {Expected::kName, 0, 0, std::move(text)}; }
Expected String(std::string text) { return {Expected::kString, 0, 0, std::move(text)}; }
Expected Array(int64_t length) { return {Expected::kArray, length}; }
Expected Keyword(std::string text) { return {Expected::kKeyword, 0, 0, std::move(text)}; }
Expected Delimiter() { return {Expected::kDelimiter}; }

std::string Bytes(const runtime::ByteString& bytes) { return std::string(bytes.View()); }

// Empty when `value` is the token `want`, else what differs.
std::string Mismatch(ContentToken::Kind kind, const ContentToken& token, const Expected& want) {
  if (want.kind == Expected::kKeyword || want.kind == Expected::kDelimiter) {
    const ContentToken::Kind wantKind =
        want.kind == Expected::kKeyword ? ContentToken::kKeyword : ContentToken::kDelimiter;
    if (kind != wantKind) return "kind " + std::to_string(kind);
    if (kind == ContentToken::kKeyword && token.keyword != want.text) {
      return "keyword '" + std::string(token.keyword) + "'";
    }
    return "";
  }
  if (kind != ContentToken::kOperand) return "kind " + std::to_string(kind);
  const ObjectValue& value = token.operand;
  switch (want.kind) {
    case Expected::kInteger:
      if (!value.Is(ObjectTag::kInteger) || value.payload.integer != want.integer) {
        return "tag " + std::to_string(static_cast<int>(value.tag)) + " value " + std::to_string(value.payload.integer);
      }
      return "";
    case Expected::kReal:
      if (!value.Is(ObjectTag::kReal) || value.fixedReal != want.integer ||
          std::abs(value.payload.real - want.precise) > std::abs(want.precise) * 1e-15) {
        return "tag " + std::to_string(static_cast<int>(value.tag)) + " fixed " + std::to_string(value.fixedReal) +
               " precise " + std::to_string(value.payload.real);
      }
      return "";
    case Expected::kOverflowed:
      if (!value.Is(ObjectTag::kOverflowedNumber) || *value.payload.overflowed != want.integer) {
        return "tag " + std::to_string(static_cast<int>(value.tag));
      }
      return "";
    case Expected::kName:
      return value.Is(ObjectTag::kName) && Bytes(value.AsName()) == want.text ? "" : "not the name";
    case Expected::kString:
      return value.Is(ObjectTag::kString) && Bytes(value.AsString()) == want.text ? "" : "not the string";
    case Expected::kArray:
      return value.Is(ObjectTag::kArray) && value.AsArray().count == want.integer ? "" : "not the array";
    default:
      return "unexpected";
  }
}

// Reads `text` to its end from blocks of `chunk` bytes and checks every
// token against `want`, in order.
void CheckTokens(const std::string& text, size_t chunk, const std::vector<Expected>& want) {
  SCOPED_TRACE("\"" + text + "\" in blocks of " + std::to_string(chunk));
  runtime::LibraryContext context;
  auto stream = streams::MakeRef<streams::ChainedStream>(&context, streams::testing::Chunks(&context, text, chunk));
  runtime::StoreRef store = runtime::StoreRef::Adopt(&context, runtime::ValueStore::New(&context));
  pdf::TokenParser parser(&context, *stream, *store, ContentToken::ParserSettings());
  ContentToken token;
  for (size_t i = 0; i < want.size(); ++i) {
    const ContentToken::Kind kind = ContentToken::Read(*stream, parser, token);
    const std::string mismatch = Mismatch(kind, token, want[i]);
    EXPECT_EQ(mismatch, "") << "token " << i;
    if (!mismatch.empty()) return;
  }
  EXPECT_EQ(ContentToken::Read(*stream, parser, token), ContentToken::kEnd) << "more tokens than expected";
  EXPECT_EQ(stream->Position(), text.size());
}

TEST(ContentTokenTest, TokensOfEverySpelling) {
  const std::string longKeyword(ContentToken::kMaxKeywordLength, 'k');
  const struct {
    std::string text;
    std::vector<Expected> tokens;
  } cases[] = {
      // Integers: signs, leading zeros, the 32-bit edges and past them.
      {"0 +7 -7 007 -0 000", {Integer(0), Integer(7), Integer(-7), Integer(7), Integer(0), Integer(0)}},
      {"2147483647 -2147483647", {Integer(2147483647), Integer(-2147483647)}},
      {"2147483648 -2147483648 -2147483649",
       {Overflowed(2147483647), Overflowed(-2147483648LL), Overflowed(-2147483648LL)}},
      {"123456789012345678901234567890 00000000002147483647",
       {Overflowed(2147483647), Integer(2147483647)}},
      // Reals: the 16.16 value takes five fraction digits, each run of k
      // digits d as d * floor(2^32 / 10^k) >> 16 (so 0.5 is 32767).
      {"1.5 -1.5 .5 -.25 +.5 5. -5.", {Real(98303, 1.5), Real(-98303, -1.5), Real(32767, 0.5), Real(-16383, -0.25),
                                      Real(32767, 0.5), Real(327680, 5), Real(-327680, -5)}},
      {"0.000001 0.1234567890123456789 32767.99999",
       {Real(0, 1e-6), Real(8090, 0.1234567890123456789), Real(2147483646, 32767.99999)}},
      // Past the 16.16 range the value clamps; the value as written stays.
      {"32768.5 -40000.25", {Real(0x7FFFFFFF, 32768.5), Real(-0x7FFFFFFF, -40000.25)}},
      // A lone sign or period is zero; what follows a number up to the next
      // white space or delimiter belongs to it and is dropped.
      {". - +", {Real(0, 0), Integer(0), Integer(0)}},
      {"1.2.3 --5 12abc 1e5 5-3", {Real(78643, 1.2), Integer(0), Integer(12), Integer(1), Integer(5)}},
      // Numbers ended by delimiters rather than white space.
      {"1/A 2(s)3[4]5<41>6", {Integer(1), Name("A"), Integer(2), String("s"), Integer(3), Array(1), Integer(5),
                             String("A"), Integer(6)}},
      // Operands the object parser reads.
      {"/Name /A#42 (a (b) c) <4142 43> [1 [2] /N] []",
       {Name("Name"), Name("AB"), String("a (b) c"), String("ABC"), Array(3), Array(0)}},
      // Keywords of every length, known and unknown.
      {"q cm BDC null false endobj trailer", {Keyword("q"), Keyword("cm"), Keyword("BDC"), Keyword("null"),
                                              Keyword("false"), Keyword("endobj"), Keyword("trailer")}},
      {"\" ' T* W* d0 d1 xyz Tj(s)TJ", {Keyword("\""), Keyword("'"), Keyword("T*"), Keyword("W*"), Keyword("d0"),
                                        Keyword("d1"), Keyword("xyz"), Keyword("Tj"), String("s"), Keyword("TJ")}},
      // The longest keyword kept, and one longer, which is no operator.
      {longKeyword + " " + longKeyword + "k Q", {Keyword(longKeyword), Keyword(""), Keyword("Q")}},
      // Stray delimiters are tokens of their own.
      {") ] { } >", {Delimiter(), Delimiter(), Delimiter(), Delimiter(), Delimiter()}},
      // Comments and every kind of white space.
      {std::string("%c\n1%c\r2\t\f\0003 % 4\n", 17), {Integer(1), Integer(2), Integer(3)}},
      {"", {}},
      {" \n\r\t", {}},
      {"% only a comment", {}},
      // Tokens that end with the data.
      {"5", {Integer(5)}},
      {"-1.25", {Real(-81919, -1.25)}},
      {"Tj", {Keyword("Tj")}},
  };
  for (const auto& c : cases) {
    for (const size_t chunk : {size_t{4096}, size_t{1}, size_t{3}}) CheckTokens(c.text, chunk, c.tokens);
  }
}

TEST(ContentTokenTest, KeywordsOfEveryLengthAndNearMisses) {
  using enum ContentKeyword;
  const struct {
    const char* keyword;
    std::optional<ContentKeyword> op;
  } cases[] = {
      {"\"", kShowSpaced}, {"'", kShowNextLine}, {"B", kFillStroke}, {"F", kFill}, {"f", kFill}, {"y", kCurveY},
      {"R", kIgnored}, {"B*", kFillStrokeEvenOdd}, {"b*", kCloseFillStrokeEvenOdd}, {"BT", kBeginText},
      {"ET", kEndText}, {"Tc", kCharSpacing}, {"TJ", kShowArray}, {"Tj", kShow}, {"TD", kMoveTextLeading},
      {"Td", kMoveText}, {"d0", kGlyphWidth}, {"d1", kGlyphWidthBox}, {"cm", kConcat}, {"cs", kFillSpace},
      {"CS", kStrokeSpace}, {"re", kRectangle}, {"rg", kFillRgb}, {"ri", kIntent}, {"BDC", kBeginMarkedProperties},
      {"BMC", kBeginMarked}, {"EMC", kEndMarked}, {"SCN", kStrokeColorN}, {"scn", kFillColorN}, {"obj", kObj},
      {"null", kNull}, {"true", kTrue}, {"false", kFalse}, {"endobj", kIgnored}, {"trailer", kIgnored},
      // Near misses: a letter's case, one character more or less, a
      // keyword of the object syntax that content lacks.
      {"", std::nullopt}, {"t", std::nullopt}, {"bt", std::nullopt}, {"Et", std::nullopt}, {"T", std::nullopt},
      {"Tx", std::nullopt}, {"d2", std::nullopt}, {"BD", std::nullopt}, {"BDCX", std::nullopt},
      {"scnn", std::nullopt}, {"sc ", std::nullopt}, {"ob", std::nullopt}, {"nul", std::nullopt},
      {"endobjx", std::nullopt}, {"stream", std::nullopt}, {"trailers", std::nullopt}, {"xref", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindContentKeyword(c.keyword), c.op) << '"' << c.keyword << '"';
  }
  // A byte string with a NUL is no keyword, whatever precedes it.
  EXPECT_EQ(FindContentKeyword(std::string_view("q\0", 2)), std::nullopt);
}

}  // namespace
}  // namespace content
