/*
 * Tests the Huffman side of JBIG2 decoding: the fifteen standard tables are compared line by line
 * with the test's own Annex B listing and decoded at both ends of every line, a user table is
 * built from a tables segment, and a code that matches no line must raise a malformed error.
 * DecodeAll drives each check by decoding one value after another from a single cursor.
 */
#include "streams/jbig2/Jbig2Huffman.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/errors/ErrorTrap.h"
#include "tests/streams/AnnexBTables.h"
#include "tests/streams/BitStrings.h"
#include "tests/support/CaughtError.h"
#include "runtime/memory/Jbig2Heap.h"
#include "runtime/memory/LibraryContext.h"
#include "streams/jbig2/Jbig2Segment.h"

namespace streams {
namespace {

using streams_test::Bits;

// One Decode result: the number returned and whether the code was the out-of-band one.
struct Value {
  int32_t value;
  bool oob;
};

// Decodes `count` values of `table` from the bits.
std::vector<Value> DecodeAll(const HuffmanTable* table, const std::vector<uint8_t>& bytes,
                             int count) {
  // Reading starts at the first byte and nothing realigns between values, so codes follow each
  // other bit for bit across byte boundaries.
  Jbig2Cursor cursor;
  cursor.Reset(bytes.data(), bytes.size());
  cursor.AlignToByte();
  std::vector<Value> values;
  for (int i = 0; i < count; ++i) {
    Value v{};
    v.value = table->Decode(&cursor, &v.oob);
    values.push_back(v);
  }
  return values;
}

TEST(Jbig2HuffmanTest, StandardTablesDecodeTheirRanges) {
  struct Case {
    const char* name;
    int table;
    const char* bits;
    int32_t value;
    bool oob;
  };
  // Worked example for B.1's second line: prefix "10" selects low 16 with 8 range bits, and
  // 00000001 gives 16 + 1 = 17; the lower-range B.3 case reads offset 3 and counts down from -257
  // to -260.
  const Case cases[] = {
      {"B.1 first line", 1, "0 1010", 10, false},
      {"B.1 second line", 1, "10 00000001", 17, false},
      {"B.1 upper range", 1, "111 00000000000000000000000000000010", 65810, false},
      {"B.2 out-of-band", 2, "111111", 0, true},
      {"B.3 lower range", 3, "11111111 00000000000000000000000000000011", -260, false},
      {"B.10 out-of-band", 10, "10", 0, true},
      {"B.10 first long line", 10, "1111101 00000000000", 2118, false},
      {"B.10 end of the 10-bit line", 10, "111100 1111111111", 2117, false},
      {"B.10 lower range", 10, "11111110 00000000000000000000000000000001", -23, false},
      {"B.10 upper range", 10, "11111111 00000000000000000000000000000000", 4166, false},
      {"B.14 zero", 14, "0", 0, false},
      {"B.15 minus one", 15, "100", -1, false},
  };
  for (const Case& c : cases) {
    const auto values = DecodeAll(Jbig2StandardTables::Get(c.table), Bits(c.bits), 1);
    EXPECT_EQ(values[0].value, c.value) << c.name;
    EXPECT_EQ(values[0].oob, c.oob) << c.name;
  }
}

TEST(Jbig2HuffmanTest, StandardTablesAreAnnexBLineByLine) {
  for (int number = 1; number <= 15; ++number) {
    SCOPED_TRACE("table B." + std::to_string(number));
    const HuffmanTable* table = Jbig2StandardTables::Get(number);
    const auto annex = streams_test::AnnexTable(number);
    // Asserted rather than expected, so the loop below never indexes past the end of the annex
    // listing.
    ASSERT_EQ(table->lineCount, annex.size());
    for (uint32_t i = 0; i < table->lineCount; ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      const HuffmanLine& line = table->lines[i];
      const streams_test::AnnexLine& expected = annex[i];
      EXPECT_EQ(line.prefixLength, expected.prefixLength);
      EXPECT_EQ(line.isOob != 0, expected.IsOutOfBand());
      EXPECT_EQ(line.isLowerRange != 0, expected.IsLowerRange());
      if (expected.IsOutOfBand()) continue;
      EXPECT_EQ(line.rangeLength, static_cast<uint32_t>(expected.rangeLength));
      // The lower-range line counts down from the top of its range.
      EXPECT_EQ(line.rangeLow, expected.IsLowerRange() ? expected.high : expected.low);
    }
  }
}

// Every code of a table goes into one bit string, decoded in a single pass, so each line's range
// width must be right for the codes after it to line up.
TEST(Jbig2HuffmanTest, StandardTablesDecodeBothEndsOfEveryLineAsAnnexBCodesThem) {
  for (int number = 1; number <= 15; ++number) {
    SCOPED_TRACE("table B." + std::to_string(number));
    std::vector<Value> expected;
    std::string bits;
    for (const streams_test::AnnexLine& line : streams_test::AnnexTable(number)) {
      if (line.IsOutOfBand()) {
        ASSERT_TRUE(streams_test::AppendAnnexCode(number, 0, true, &bits));
        expected.push_back({0, true});
        continue;
      }
      // The open ends of the range lines stand in by a value 1000 inside.
      const int64_t low = line.IsLowerRange() ? line.high - 1000 : line.low;
      const int64_t high = line.IsUpperRange() ? line.low + 1000 : line.high;
      // When a line's range holds one value, low equals high and that value is coded twice.
      for (int64_t value : {low, high}) {
        ASSERT_TRUE(streams_test::AppendAnnexCode(number, value, false, &bits)) << value;
        expected.push_back({static_cast<int32_t>(value), false});
      }
    }
    // Decodes exactly as many values as were appended, so values and expected have the same
    // length.
    const auto values = DecodeAll(Jbig2StandardTables::Get(number), Bits(bits),
                                  static_cast<int>(expected.size()));
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(values[i].oob, expected[i].oob) << "value " << i;
      EXPECT_EQ(values[i].value, expected[i].value) << "value " << i;
    }
  }
}

TEST(Jbig2HuffmanTest, TablesSegmentBuildsAUserTable) {
  runtime::LibraryContext context;
  runtime::ErrorTrap trap(&context);
  ASSERT_TRUE(trap.Run([&] {
    runtime::Jbig2Heap heap(&context);
    // HTOOB 1, HTPS 2 bits, HTRS 2 bits; HTLOW 0, HTHIGH 4; one line of
    // prefix 1 and range 2 bits (0 to 3); lower range, upper range and
    // out-of-band prefixes 2, 3 and 3.
    std::vector<uint8_t> data = {0x01 | (1 << 1) | (1 << 4), 0, 0, 0, 0, 0, 0, 0, 4};
    // Each line takes HTPS then HTRS bits: "01" is prefix length 1 and "10" range length 2; after
    // that come the lower-range, upper-range and out-of-band prefix lengths "10", "11" and "11",
    // which are 2, 3 and 3.
    for (uint8_t b : Bits("01 10  10  11  11")) data.push_back(b);
    Jbig2Segment segment;
    Jbig2Cursor cursor;
    cursor.Reset(data.data(), data.size());
    segment.cursor = &cursor;
    // The segment reads through this local cursor, so the table must be built while the cursor is
    // still in scope.
    ASSERT_EQ(Jbig2TablesSegment(&segment), kJbig2Ok);
    ASSERT_NE(segment.table, nullptr);
    // Codes: line 0 "0", lower "10", upper "110", out-of-band "111".
    const auto values =
        DecodeAll(segment.table, Bits("0 11  10 00000000000000000000000000000101  110 "
                                      "00000000000000000000000000000001  111"),
                  4);
    EXPECT_EQ(values[0].value, 3);
    EXPECT_EQ(values[1].value, -1 - 5);  // HTLOW - 1 - offset
    EXPECT_EQ(values[2].value, 4 + 1);   // HTHIGH + offset
    EXPECT_TRUE(values[3].oob);
    // Freed inside the trap's run while the heap object is still alive.
    HuffmanTable::Free(segment.table);
  }));
}

TEST(Jbig2HuffmanTest, ACodeOutsideTheTableIsMalformed) {
  runtime::LibraryContext context;
  const std::optional<runtime::ErrorRecord> error = testsupport::CaughtError(&context, [&] {
    // One line of prefix 2 ("00"): the code 11 belongs to nothing.
    runtime::Jbig2Heap heap(&context);
    // Only the prefix length is set, giving the table a single code "00".
    HuffmanLine line;
    line.prefixLength = 2;
    HuffmanTable* table = HuffmanTable::Build(&line, 1);
    // The first two bits "11" match no prefix, so Decode raises the error that CaughtError
    // records.
    DecodeAll(table, Bits("11"), 1);
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->IsRuntime(runtime::kMalformed));
}

}  // namespace
}  // namespace streams
