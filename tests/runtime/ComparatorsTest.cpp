/*
 * Table tests pin down the ordering helpers used by the runtime's containers. Text positions
 * compare field by field, C strings compare with null ordered first, and words, 16-bit values and
 * mixed-width integers each have their own comparison. FeatureMask maps a kind and variant to a
 * code, and ChangeStamp together with PendingChange count changes.
 */
#include "runtime/containers/Comparators.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/caches/ChangeStamp.h"
#include "runtime/containers/FeatureMask.h"
#include "runtime/containers/NameMap.h"
#include "runtime/objects/TextPosition.h"

namespace runtime {
namespace {

// Reduces any comparator result to -1, 0 or 1, so cases check only direction; e.g. Sign(-42) is 0
// - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(ComparatorsTest, TextPositionsOrderFieldByFieldWithTheAfterFlagLast) {
  // Each case changes base in one field; "character beats flag" shows the fifth field (3 against
  // 2) decides before the last one.
  const TextPosition base{2, 5, 1, 7, 3, 0};
  struct Case {
    const char* name;
    TextPosition other;
    // Where a field would compare signed, 0x80000000 reads as negative, so "operation is unsigned"
    // expects base to be smaller.
    int order;  // of base against other
  } cases[] = {
      {"equal", base, 0},
      {"after flag only", {2, 5, 1, 7, 3, 1}, -1},
      {"character beats flag", {2, 5, 1, 7, 2, 1}, 1},
      {"glyph", {2, 5, 1, 8, 0, 0}, -1},
      {"string", {2, 5, 0, 9, 9, 1}, 1},
      {"operation is unsigned", {2, 0x80000000u, 0, 0, 0, 0}, -1},
      {"page is signed", {-1, 9, 9, 9, 9, 1}, 1},
  };
  for (const Case& c : cases) {
    // Compare may return any magnitude, so only its sign is checked; Less, Greater and Equals must
    // agree with it.
    EXPECT_EQ(Sign(TextPosition::Compare(base, c.other)), c.order) << c.name;
    EXPECT_EQ(TextPosition::Less(base, c.other), c.order < 0) << c.name;
    EXPECT_EQ(TextPosition::Greater(base, c.other), c.order > 0) << c.name;
    EXPECT_EQ(TextPosition::Equals(base, c.other), c.order == 0) << c.name;
  }
  TextRange range{base, {3, 1, 1, 1, 1, 1}};
  // Clear must reset both ends to a default TextPosition.
  range.Clear();
  EXPECT_TRUE(TextPosition::Equals(range.start, TextPosition{}));
  EXPECT_TRUE(TextPosition::Equals(range.end, TextPosition{}));
}

TEST(ComparatorsTest, StringWordAndShortOrders) {
  struct Case {
    const char* key;
    const char* entry;
    int order;
  } strings[] = {
      {"A", "B", -1}, {"B", "A", 1}, {"A", "A", 0}, {"", "A", -1}, {"Ab", "A", 1},
      {nullptr, "", -1}, {"", nullptr, 1}, {nullptr, nullptr, 0},
      // strcmp compares bytes as unsigned.
      {"\xC0", "z", 1},
  };
  for (const Case& c : strings) {
    // CompareCStrings must return exactly -1, 0 or 1 and put null below every string, even the
    // empty one.
    EXPECT_EQ(CompareCStrings(c.key, c.entry), c.order) << c.order;
    EXPECT_EQ(NameMap::Compare(c.key, c.entry), c.order);
    if (c.key != nullptr && c.entry != nullptr) {
      // This comparator takes the addresses of the char pointers, and the check runs only when
      // both are non-null.
      EXPECT_EQ(Sign(CompareStringPointers(&c.key, &c.entry)), c.order) << c.key << " " << c.entry;
    }
  }

  struct Record {
    uint32_t first, second, third;
  };
  // Only the second field decides: {0,2,0} and {9,2,5} compare equal.
  EXPECT_EQ(CompareSecondWord(Record{9, 1, 0}, Record{0, 2, 0}), -1);
  EXPECT_EQ(CompareSecondWord(Record{0, 2, 0}, Record{9, 2, 5}), 0);
  // The second word is unsigned: its difference would overflow.
  EXPECT_EQ(CompareSecondWord(Record{0, 0x80000000u, 0}, Record{0, 1, 0}), 1);

  // The result is the plain difference of the two values, so it spans -65535 to 65535.
  EXPECT_EQ(CompareUInt16(0, 65535), -65535);
  EXPECT_EQ(CompareUInt16(65535, 0), 65535);
  EXPECT_EQ(CompareUInt16(42, 42), 0);
}

TEST(ComparatorsTest, MixedWidthComparisons) {
  struct Case {
    uint32_t a;
    int64_t b;
    bool greater;
  } cases[] = {
      {5, -1, true},
      {5, int64_t{1} << 32, false},
      {0xFFFFFFFFu, 0xFFFFFFFE, true},
      {0xFFFFFFFFu, 0xFFFFFFFF, false},
      {0, INT64_MIN, true},
      {0, 0, false},
  };
  // For example, 5 against -1 is greater, while 5 against 2^32 is not.
  for (const Case& c : cases) EXPECT_EQ(U32GreaterThanI64(c.a, c.b), c.greater) << c.a << " " << c.b;
}

TEST(ComparatorsTest, FeatureCodesSetTheirBits) {
  // Row kind-1 and column variant give the expected code for kinds 1 to 4 and variants 0 to 3.
  const uint32_t table[4][4] = {{7, 9, 10, 8}, {0, 1, 2, 0}, {3, 4, 5, 6}, {11, 12, 13, 14}};
  for (uint32_t kind = 1; kind <= 4; ++kind) {
    for (uint32_t variant = 0; variant < 4; ++variant) {
      EXPECT_EQ(FeatureMask::CodeFor(0, kind, variant), table[kind - 1][variant]);
    }
  }
  struct Off {
    uint32_t flag, kind, variant;
  } outside[] = {{1, 1, 0}, {0, 0, 0}, {0, 5, 0}, {0, 1, 4}, {0, 0xFFFFFFFF, 0}};
  // A nonzero flag, a kind outside 1 to 4 or a variant above 3 must each give code 0.
  for (const Off& o : outside) EXPECT_EQ(FeatureMask::CodeFor(o.flag, o.kind, o.variant), 0u);

  FeatureMask mask;
  EXPECT_EQ(mask.Note(0, 4, 3), 14u);
  EXPECT_EQ(mask.Note(0, 3, 0), 3u);
  // Note returns the code and sets that bit in seen: codes 14 and 3 set bits 14 and 3.
  EXPECT_EQ(mask.seen, (1u << 14) | (1u << 3));
}

TEST(ComparatorsTest, ChangeStampsCountEveryChangeAndPendingOnesOnce) {
  ChangeStamp stamp;
  // Both calls advance stamp and count, whatever they return.
  EXPECT_TRUE(stamp.Bump());
  EXPECT_FALSE(stamp.Bump(false));
  EXPECT_EQ(stamp.stamp, 2u);
  EXPECT_EQ(stamp.count, 2u);
  PendingChange pending{&stamp};
  // Commit with nothing marked must leave the stamp at 2; after Mark the first Commit makes it 3
  // and the second adds nothing.
  pending.Commit();  // nothing marked
  pending.Mark();
  pending.Commit();
  pending.Commit();
  EXPECT_EQ(stamp.stamp, 3u);
  EXPECT_FALSE(pending.pending);
}


TEST(ComparatorsTest, CStringLessPutsNullFirst) {
  EXPECT_TRUE(CStringLess(nullptr, ""));
  EXPECT_FALSE(CStringLess("", nullptr));
  EXPECT_FALSE(CStringLess(nullptr, nullptr));
  EXPECT_TRUE(CStringLess("A", "B"));
  // The order is by byte and case-sensitive, so "b" sorts after "B"; a prefix sorts before its
  // longer string.
  EXPECT_FALSE(CStringLess("b", "B"));
  EXPECT_TRUE(CStringLess("Ab", "Abc"));
}

}  // namespace
}  // namespace runtime
