/*
 * Each table is a constexpr array of AnnexLine rows. AnnexTable picks a table by its number.
 * AppendAnnexCode turns a value into a '0'/'1' string: it takes the first row whose range holds
 * the value, or the out-of-band row when asked, and appends that row's prefix and then rangeLength
 * offset bits. The three sentinels are stored in the low and high fields, so a row's kind is
 * recognised by comparing those fields alone.
 */
#pragma once
// Test support: the fifteen standard Huffman tables of JBIG2 (ITU-T T.88
// Annex B, tables B.1 to B.15) typed line by line as the standard prints
// them: value range, prefix length, range length and the prefix itself.
// Tests check the decoder's tables against these and write coded data with
// them, so nothing here is derived from the decoder's own tables.
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace streams_test {

// The open ends of the lower-range and upper-range lines, and the value
// range of the out-of-band line.
constexpr int64_t kMinusInfinity = std::numeric_limits<int64_t>::min();
constexpr int64_t kPlusInfinity = std::numeric_limits<int64_t>::max();
// One above kMinusInfinity, so an out-of-band row never tests as a lower-range row; no finite
// bound in these tables comes near any sentinel.
constexpr int64_t kOutOfBand = std::numeric_limits<int64_t>::min() + 1;

// A value v in [low, high] is coded as prefix followed by rangeLength bits of an offset. On the
// finite rows high - low + 1 is 2 to the power rangeLength; for example, 16..271 is 256 values in
// 8 bits.
struct AnnexLine {
  int64_t low;   // kMinusInfinity on the lower-range line
  int64_t high;  // kPlusInfinity on the upper-range line
  int prefixLength;
  // 0 on rows holding a single value and on out-of-band rows, 32 on the open-ended rows.
  int rangeLength;
  // Most significant bit first; AppendAnnexCode appends it as it stands.
  const char* prefix;

  // Tested on low only; out-of-band rows hold kOutOfBand in both fields.
  bool IsOutOfBand() const { return low == kOutOfBand; }
  bool IsLowerRange() const { return low == kMinusInfinity; }
  bool IsUpperRange() const { return high == kPlusInfinity; }
};

// B.1 has no lower-range or out-of-band row, so negative values and out-of-band requests find no
// line here.
constexpr AnnexLine kTableB1[] = {
    {0, 15, 1, 4, "0"},
    {16, 271, 2, 8, "10"},
    {272, 65807, 3, 16, "110"},
    {65808, kPlusInfinity, 3, 32, "111"},
};
// The out-of-band row has a zero range length, so its code is the prefix alone.
constexpr AnnexLine kTableB2[] = {
    {0, 0, 1, 0, "0"},
    {1, 1, 2, 0, "10"},
    {2, 2, 3, 0, "110"},
    {3, 10, 4, 3, "1110"},
    {11, 74, 5, 6, "11110"},
    {75, kPlusInfinity, 6, 32, "111110"},
    {kOutOfBand, kOutOfBand, 6, 0, "111111"},
};
// Values -256 to -1 take eight offset bits after 11111110: -256 is offset 0 and -1 is offset 255.
// The lower-range row below counts down from -257.
constexpr AnnexLine kTableB3[] = {
    {-256, -1, 8, 8, "11111110"},
    {0, 0, 1, 0, "0"},
    {1, 1, 2, 0, "10"},
    {2, 2, 3, 0, "110"},
    {3, 10, 4, 3, "1110"},
    {11, 74, 5, 6, "11110"},
    {kMinusInfinity, -257, 8, 32, "11111111"},
    {75, kPlusInfinity, 7, 32, "1111110"},
    {kOutOfBand, kOutOfBand, 6, 0, "111110"},
};
constexpr AnnexLine kTableB4[] = {
    {1, 1, 1, 0, "0"},
    {2, 2, 2, 0, "10"},
    {3, 3, 3, 0, "110"},
    {4, 11, 4, 3, "1110"},
    {12, 75, 5, 6, "11110"},
    {76, kPlusInfinity, 5, 32, "11111"},
};
// For example, -300 falls on the lower-range row, giving offset -256 - (-300) = 44, written as 32
// bits after 1111111.
constexpr AnnexLine kTableB5[] = {
    {-255, 0, 7, 8, "1111110"},
    {1, 1, 1, 0, "0"},
    {2, 2, 2, 0, "10"},
    {3, 3, 3, 0, "110"},
    {4, 11, 4, 3, "1110"},
    {12, 75, 5, 6, "11110"},
    {kMinusInfinity, -256, 7, 32, "1111111"},
    {76, kPlusInfinity, 6, 32, "111110"},
};
constexpr AnnexLine kTableB6[] = {
    {-2048, -1025, 5, 10, "11100"},
    {-1024, -513, 4, 9, "1000"},
    {-512, -257, 4, 8, "1001"},
    {-256, -129, 4, 7, "1010"},
    {-128, -65, 5, 6, "11101"},
    {-64, -33, 5, 5, "11110"},
    {-32, -1, 4, 5, "1011"},
    {0, 127, 2, 7, "00"},
    {128, 255, 3, 7, "010"},
    {256, 511, 3, 8, "011"},
    {512, 1023, 4, 9, "1100"},
    {1024, 2047, 4, 10, "1101"},
    {kMinusInfinity, -2049, 6, 32, "111110"},
    {2048, kPlusInfinity, 6, 32, "111111"},
};
constexpr AnnexLine kTableB7[] = {
    {-1024, -513, 4, 9, "1000"},
    {-512, -257, 3, 8, "000"},
    {-256, -129, 4, 7, "1001"},
    {-128, -65, 5, 6, "11010"},
    {-64, -33, 5, 5, "11011"},
    {-32, -1, 4, 5, "1010"},
    {0, 31, 4, 5, "1011"},
    {32, 63, 5, 5, "11100"},
    {64, 127, 5, 6, "11101"},
    {128, 255, 4, 7, "1100"},
    {256, 511, 3, 8, "001"},
    {512, 1023, 3, 9, "010"},
    {1024, 2047, 3, 10, "011"},
    {kMinusInfinity, -1025, 5, 32, "11110"},
    {2048, kPlusInfinity, 5, 32, "11111"},
};
// Here the out-of-band code is two bits long, while both open ends take nine.
constexpr AnnexLine kTableB8[] = {
    {-15, -8, 8, 3, "11111100"},
    {-7, -6, 9, 1, "111111100"},
    {-5, -4, 8, 1, "11111101"},
    {-3, -3, 9, 0, "111111101"},
    {-2, -2, 7, 0, "1111100"},
    {-1, -1, 4, 0, "1010"},
    {0, 1, 2, 1, "00"},
    {2, 2, 5, 0, "11010"},
    {3, 3, 6, 0, "111010"},
    {4, 19, 3, 4, "100"},
    {20, 21, 6, 1, "111011"},
    {22, 37, 4, 4, "1011"},
    {38, 69, 4, 5, "1100"},
    {70, 133, 5, 6, "11011"},
    {134, 261, 5, 7, "11100"},
    {262, 389, 6, 7, "111100"},
    {390, 645, 7, 8, "1111101"},
    {646, 1669, 6, 10, "111101"},
    {kMinusInfinity, -16, 9, 32, "111111110"},
    {1670, kPlusInfinity, 9, 32, "111111111"},
    {kOutOfBand, kOutOfBand, 2, 0, "01"},
};
constexpr AnnexLine kTableB9[] = {
    {-31, -16, 8, 4, "11111100"},
    {-15, -12, 9, 2, "111111100"},
    {-11, -8, 8, 2, "11111101"},
    {-7, -6, 9, 1, "111111101"},
    {-5, -4, 7, 1, "1111100"},
    {-3, -2, 4, 1, "1010"},
    {-1, 0, 3, 1, "010"},
    {1, 2, 3, 1, "011"},
    {3, 4, 5, 1, "11010"},
    {5, 6, 6, 1, "111010"},
    {7, 38, 3, 5, "100"},
    {39, 42, 6, 2, "111011"},
    {43, 74, 4, 5, "1011"},
    {75, 138, 4, 6, "1100"},
    {139, 266, 5, 7, "11011"},
    {267, 522, 5, 8, "11100"},
    {523, 778, 6, 8, "111100"},
    {779, 1290, 7, 9, "1111101"},
    {1291, 3338, 6, 11, "111101"},
    {kMinusInfinity, -32, 9, 32, "111111110"},
    {3339, kPlusInfinity, 9, 32, "111111111"},
    {kOutOfBand, kOutOfBand, 2, 0, "00"},
};
constexpr AnnexLine kTableB10[] = {
    {-21, -6, 7, 4, "1111010"},
    {-5, -5, 8, 0, "11111100"},
    {-4, -4, 7, 0, "1111011"},
    {-3, -3, 5, 0, "11000"},
    {-2, 1, 2, 2, "00"},
    {2, 2, 5, 0, "11001"},
    {3, 3, 6, 0, "110110"},
    {4, 4, 7, 0, "1111100"},
    {5, 5, 8, 0, "11111101"},
    {6, 69, 2, 6, "01"},
    {70, 101, 5, 5, "11010"},
    {102, 133, 6, 5, "110111"},
    {134, 197, 6, 6, "111000"},
    {198, 325, 6, 7, "111001"},
    {326, 581, 6, 8, "111010"},
    {582, 1093, 6, 9, "111011"},
    {1094, 2117, 6, 10, "111100"},
    {2118, 4165, 7, 11, "1111101"},
    {kMinusInfinity, -22, 8, 32, "11111110"},
    {4166, kPlusInfinity, 8, 32, "11111111"},
    {kOutOfBand, kOutOfBand, 2, 0, "10"},
};
constexpr AnnexLine kTableB11[] = {
    {1, 1, 1, 0, "0"},
    {2, 3, 2, 1, "10"},
    {4, 4, 4, 0, "1100"},
    {5, 6, 4, 1, "1101"},
    {7, 8, 5, 1, "11100"},
    {9, 12, 5, 2, "11101"},
    {13, 16, 6, 2, "111100"},
    {17, 20, 7, 2, "1111010"},
    {21, 28, 7, 3, "1111011"},
    {29, 44, 7, 4, "1111100"},
    {45, 76, 7, 5, "1111101"},
    {77, 140, 7, 6, "1111110"},
    {141, kPlusInfinity, 7, 32, "1111111"},
};
constexpr AnnexLine kTableB12[] = {
    {1, 1, 1, 0, "0"},
    {2, 2, 2, 0, "10"},
    {3, 4, 3, 1, "110"},
    {5, 5, 5, 0, "11100"},
    {6, 7, 5, 1, "11101"},
    {8, 9, 6, 1, "111100"},
    {10, 10, 7, 0, "1111010"},
    {11, 12, 7, 1, "1111011"},
    {13, 16, 7, 2, "1111100"},
    {17, 24, 7, 3, "1111101"},
    {25, 40, 7, 4, "1111110"},
    {41, 72, 8, 5, "11111110"},
    {73, kPlusInfinity, 8, 32, "11111111"},
};
constexpr AnnexLine kTableB13[] = {
    {1, 1, 1, 0, "0"},
    {2, 2, 3, 0, "100"},
    {3, 3, 4, 0, "1100"},
    {4, 4, 5, 0, "11100"},
    {5, 6, 4, 1, "1101"},
    {7, 14, 3, 3, "101"},
    {15, 16, 6, 1, "111010"},
    {17, 20, 6, 2, "111011"},
    {21, 28, 6, 3, "111100"},
    {29, 44, 6, 4, "111101"},
    {45, 76, 6, 5, "111110"},
    {77, 140, 7, 6, "1111110"},
    {141, kPlusInfinity, 7, 32, "1111111"},
};
// Only the five values -2 to 2 are covered, with no open-ended or out-of-band row, so
// AppendAnnexCode returns false for anything else.
constexpr AnnexLine kTableB14[] = {
    {-2, -2, 3, 0, "100"},
    {-1, -1, 3, 0, "101"},
    {0, 0, 1, 0, "0"},
    {1, 1, 3, 0, "110"},
    {2, 2, 3, 0, "111"},
};
constexpr AnnexLine kTableB15[] = {
    {-24, -9, 7, 4, "1111100"},
    {-8, -5, 6, 2, "111100"},
    {-4, -3, 5, 1, "11100"},
    {-2, -2, 4, 0, "1100"},
    {-1, -1, 3, 0, "100"},
    {0, 0, 1, 0, "0"},
    {1, 1, 3, 0, "101"},
    {2, 2, 4, 0, "1101"},
    {3, 4, 5, 1, "11101"},
    {5, 8, 6, 2, "111101"},
    {9, 24, 7, 4, "1111101"},
    {kMinusInfinity, -25, 7, 32, "1111110"},
    {25, kPlusInfinity, 7, 32, "1111111"},
};

// Table B.n for n from 1 to 15.
inline std::span<const AnnexLine> AnnexTable(int n) {
  // Each span takes its length from its array's type, so the row counts come with the tables and
  // need no separate sizes.
  static const std::span<const AnnexLine> kTables[] = {
      kTableB1, kTableB2,  kTableB3,  kTableB4,  kTableB5,  kTableB6,  kTableB7, kTableB8,
      kTableB9, kTableB10, kTableB11, kTableB12, kTableB13, kTableB14, kTableB15,
  };
  // n must be 1 to 15; n - 1 is used as an index without a check.
  return kTables[n - 1];
}

// Appends the code of `value` (or of the out-of-band line) in table B.n to
// `bits` as '0' and '1'; false when no line of the table holds it.
inline bool AppendAnnexCode(int n, int64_t value, bool oob, std::string* bits) {
  // Rows are tried in table order, and the first one that matches wins.
  for (const AnnexLine& line : AnnexTable(n)) {
    // An out-of-band request skips every ranged row, and a value request skips the out-of-band
    // row, so a value can never match through kOutOfBand's numbers.
    if (line.IsOutOfBand() != oob) continue;
    // Both ends are inclusive; open rows hold the sentinels, so the same comparison covers them.
    if (!oob && (value < line.low || value > line.high)) continue;
    *bits += line.prefix;
    // Out-of-band rows carry no range bits, and value is ignored.
    if (oob) return true;
    // The offset counts down from the top of the lower-range line and up
    // from the low end of every other line.
    const uint64_t offset = line.IsLowerRange() ? static_cast<uint64_t>(line.high - value)
                                                : static_cast<uint64_t>(value - line.low);
    // Writes the low rangeLength bits of offset, highest first. For example, 20 in B.1 lands on
    // 16..271 with offset 4, so the full code is 10 followed by 00000100.
    for (int b = line.rangeLength - 1; b >= 0; --b) bits->push_back('0' + ((offset >> b) & 1));
    return true;
  }
  // Reached for an out-of-band request in a table without such a row, and for values outside a
  // table's covered span.
  return false;
}

}  // namespace streams_test
