// Number tokens: a number read in place from the buffered bytes gives the
// same value, kind and end position as the same spelling read byte by byte
// (the stream then hands over one byte per block), for plain and odd
// spellings alike.
#include "streams/Lexer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/memory/LibraryContext.h"
#include "streams/ChainedStream.h"
#include "tests/streams/StreamTestSupport.h"

namespace streams {
namespace {

using runtime::ObjectTag;
using runtime::ObjectValue;

struct Read {
  ObjectValue value;
  uint64_t end = 0;
};

// The number at the start of `text`, from a stream handing over `chunk`
// bytes per block.
Read ReadNumber(LibraryContext* context, const std::string& text, size_t chunk) {
  auto stream = MakeRef<ChainedStream>(context, testing::Chunks(context, text, chunk));
  Read read;
  read.value = Lexer::ParseNumberToken(*stream);
  read.end = stream->Position();
  return read;
}

std::string Describe(const ObjectValue& value) {
  switch (value.tag) {
    case ObjectTag::kInteger: return "integer " + std::to_string(value.payload.integer);
    case ObjectTag::kReal: {
      // The double to the bit, as a hexadecimal float.
      char precise[40];
      std::snprintf(precise, sizeof precise, "%a", value.payload.real);
      return "real " + std::to_string(value.fixedReal) + " " + precise;
    }
    case ObjectTag::kOverflowedNumber: return "overflowed " + std::to_string(*value.payload.overflowed);
    default: return "tag " + std::to_string(static_cast<int>(value.tag));
  }
}

TEST(LexerTest, NumbersReadInPlaceEqualByteByByte) {
  const char* const spellings[] = {
      "0", "7", "-0", "+0", "-7", "+.5", "-.25", ".", "-", "+", "--5", "+-5", "1.", "-1.", "0.5",
      "0.000001", "0.00001", "1.000001", "12.34567", "32767.99999", "32768.0", "-32768.0", "-40000.5",
      "007", "000", "0.0", "00.10", "2147483647", "2147483648", "-2147483648", "-2147483649",
      "00000000002147483647", "123456789012345678901234567890", "1234567890.5", "3.14159265358979323846264",
      "1.5.5", "12abc", "1e5", "5-3", "0.1234567890123456789012",
  };
  // What follows the number: white space, a delimiter, regular bytes, or
  // nothing (the data's end).
  const char* const followers[] = {" ", "\n", "]", "/N", "(s)", "", "x "};
  LibraryContext context;
  for (const char* spelling : spellings) {
    for (const char* follower : followers) {
      const std::string text = std::string(spelling) + follower;
      const Read whole = ReadNumber(&context, text, 4096);
      const Read byBytes = ReadNumber(&context, text, 1);
      EXPECT_EQ(Describe(whole.value), Describe(byBytes.value)) << '"' << text << '"';
      EXPECT_EQ(whole.end, byBytes.end) << '"' << text << '"';
    }
  }
}

// The values of odd and long spellings, to the bit, as the byte-by-byte
// reading gave them before numbers were read in place: a lone sign or
// period is zero, a second sign ends the number, fraction digits past 16.16
// are dropped from the fixed value and past 17 from the double, an integer
// past 32 bits is clamped.
TEST(LexerTest, ValuesOfOddAndLongSpellings) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"+.5 ", "real 32767 0x1p-1"},
      {"-0 ", "integer 0"},
      {"1. ", "real 65536 0x1p+0"},
      {"--5 ", "integer 0"},
      {"0.000001 ", "real 0 0x1.0c6f7a0b5ed8dp-20"},
      {"-. ", "real 0 -0x0p+0"},
      {"007 ", "integer 7"},
      {"-2147483648 ", "overflowed -2147483648"},
      {"99999999999 ", "overflowed 2147483647"},
      {"-32768.0 ", "real -2147483647 -0x1p+15"},
      {".66 ", "real 43253 0x1.51eb851eb851fp-1"},
      {"-13.92 ", "real -912261 -0x1.bd70a3d70a3d7p+3"},
      {"0.1 ", "real 6553 0x1.999999999999ap-4"},
      {"32767.99999 ", "real 2147483646 0x1.fffffffd60e95p+14"},
      {"3.14159265358979323846264 ", "real 205887 0x1.921fb54442d18p+1"},
      {"-0.1234567890123456789012 ", "real -8090 -0x1.f9add3746f65fp-4"},
      {"1234.000000000000000001 ", "real 80871424 0x1.348p+10"},
  };
  LibraryContext context;
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(ReadNumber(&context, c.text, 4096).value), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace streams
