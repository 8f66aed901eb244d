/*
 * Checks RangeSet, a set of half-open integer ranges stored as sorted, disjoint runs. The checks
 * use hand-written tables and a per-point bitmap model. Make builds each starting set by calling
 * Add once per range in order, so every expected result also depends on Add merging as it goes.
 * The tests cover merging on Add, Difference into a separate set or into the first operand itself,
 * Union, Contains, copying, and a removal callback that reports each node a merge drops.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/memory/LibraryContext.h"
#include "runtime/containers/RangeSet.h"

namespace runtime {
namespace {

using Ranges = std::vector<Range>;

RangeSet Make(LibraryContext* context, const Ranges& ranges) {
  RangeSet set(context);
  for (const Range& range : ranges) set.Add(range.start, range.end);
  return set;
}

// Ranges are half-open [start, end), so {0,5} and {5,10} touch and fuse into one range. An added
// range with end <= start, such as {7,7} or {9,7}, leaves the set untouched.
TEST(RangeSetTest, AddMergesOverlappingAndTouchingRanges) {
  LibraryContext context;
  struct Case {
    const char* name;
    Ranges before;
    Range added;
    Ranges after;
  } cases[] = {
      {"fills the gap between touching ranges", {{0, 5}, {10, 12}}, {5, 10}, {{0, 12}}},
      {"inside a range changes nothing", {{0, 5}}, {2, 3}, {{0, 5}}},
      {"empty range", {{0, 5}}, {7, 7}, {{0, 5}}},
      {"reversed range", {{0, 5}}, {9, 7}, {{0, 5}}},
      {"apart from the others", {{0, 5}, {20, 30}}, {8, 12}, {{0, 5}, {8, 12}, {20, 30}}},
      {"swallows several", {{0, 2}, {4, 6}, {8, 10}, {15, 16}}, {1, 9}, {{0, 10}, {15, 16}}},
      {"extends an end", {{0, 5}}, {3, 9}, {{0, 9}}},
      {"touches the next start", {{10, 20}}, {5, 10}, {{5, 20}}},
      {"negative and extreme", {{-5, 0}}, {INT32_MIN, -5}, {{INT32_MIN, 0}}},
  };
  // Each case starts from a fresh set built on the shared context, so no case inherits ranges from
  // the one before.
  for (const Case& c : cases) {
    RangeSet set = Make(&context, c.before);
    set.Add(c.added.start, c.added.end);
    EXPECT_EQ(set.Ranges(), c.after) << c.name;
  }
}

// Difference removes from a every point that b holds, splitting a range when a cut lands strictly
// inside it. A cut that only touches an end, like {10,20} in a against {0,10} in b, removes
// nothing.
TEST(RangeSetTest, DifferenceKeepsOnlyWhatTheFirstSetHolds) {
  LibraryContext context;
  struct Case {
    const char* name;
    Ranges a, b, result;
  } cases[] = {
      {"cut entirely before", {{10, 20}}, {{0, 5}}, {{10, 20}}},
      {"cut before and inside", {{10, 20}}, {{0, 5}, {12, 15}}, {{10, 12}, {15, 20}}},
      {"nothing to cut", {{1, 4}, {6, 9}}, {}, {{1, 4}, {6, 9}}},
      {"cut covers all", {{1, 4}, {6, 9}}, {{0, 10}}, {}},
      {"cut spans two ranges", {{0, 10}, {20, 30}}, {{5, 25}}, {{0, 5}, {25, 30}}},
      {"cut after", {{0, 10}}, {{10, 20}}, {{0, 10}}},
      {"several cuts in one range",
       {{0, 20}},
       {{2, 4}, {6, 8}, {18, 25}},
       {{0, 2}, {4, 6}, {8, 18}}},
      {"cut at the start", {{0, 10}, {12, 14}}, {{0, 3}, {12, 13}}, {{3, 10}, {13, 14}}},
      {"empty first set", {}, {{0, 5}}, {}},
  };
  for (const Case& c : cases) {
    RangeSet a = Make(&context, c.a), b = Make(&context, c.b);
    RangeSet result(&context);
    result.Difference(a, b);
    EXPECT_EQ(result.Ranges(), c.result) << c.name;
    // The same table is checked again with the output aliasing the first operand, and it must give
    // the same ranges as writing into a separate set.
    a.Difference(a, b);  // in place
    EXPECT_EQ(a.Ranges(), c.result) << c.name;
  }
}

// The random trials compare a, a minus b, and a union b against per-point bool vectors over [0,
// kSpan). The fixed seed makes every run repeat the same operations.
TEST(RangeSetTest, MatchesABitmapOverRandomOperations) {
  LibraryContext context;
  std::mt19937 random(11);
  constexpr int kSpan = 200;
  for (int trial = 0; trial < 20; ++trial) {
    RangeSet a(&context), b(&context);
    std::vector<bool> inA(kSpan), inB(kSpan);
    for (int i = 0; i < 15; ++i) {
      for (auto [set, bits] : {std::pair{&a, &inA}, std::pair{&b, &inB}}) {
        const int start = static_cast<int>(random() % kSpan);
        // end is capped at kSpan and may equal start, so empty adds are exercised too. For
        // example, start 195 with an offset of 12 gives min(200, 207) = 200.
        const int end = std::min(kSpan, start + static_cast<int>(random() % 20));
        set->Add(start, end);
        for (int x = start; x < end; ++x) (*bits)[x] = true;
      }
    }
    RangeSet difference(&context), both(&context);
    difference.Difference(a, b);
    both.Union(a, b);
    // x runs from -1 to kSpan so that the two points just outside the bitmap must report false
    // from every set.
    for (int x = -1; x <= kSpan; ++x) {
      const bool inside = x >= 0 && x < kSpan;
      ASSERT_EQ(a.Contains(x), inside && inA[x]) << trial << " " << x;
      ASSERT_EQ(difference.Contains(x), inside && inA[x] && !inB[x]) << trial << " " << x;
      ASSERT_EQ(both.Contains(x), inside && (inA[x] || inB[x])) << trial << " " << x;
    }
    // Stored ranges stay disjoint and never touch.
    Ranges ranges = both.Ranges();
    // ASSERT_LT rather than ASSERT_LE, because a gap of zero would mean two touching ranges that
    // Add should have fused.
    for (size_t i = 1; i < ranges.size(); ++i) ASSERT_LT(ranges[i - 1].end, ranges[i].start);
  }
}

// Copy construction and copy assignment yield independent sets: growing the copy to {3,9} leaves
// the source at {3,8} until it is assigned.
TEST(RangeSetTest, CopiesAndRemovalCallback) {
  LibraryContext context;
  RangeSet single(&context, 3, 8);
  EXPECT_EQ(single.Ranges(), (Ranges{{3, 8}}));
  RangeSet copy(single);
  copy.Add(8, 9);
  EXPECT_EQ(single.Ranges(), (Ranges{{3, 8}}));
  EXPECT_EQ(copy.Ranges(), (Ranges{{3, 9}}));
  single = copy;
  EXPECT_EQ(single.Ranges(), (Ranges{{3, 9}}));

  Ranges removed;
  RangeSet set = Make(&context, {{0, 2}, {4, 6}, {10, 12}});
  // The callback receives the opaque target pointer passed as the second argument, here the vector
  // collecting each removed node's bounds.
  set.SetRemovalCallback(
      [](void* target, const RangeNode* node) {
        static_cast<Ranges*>(target)->push_back({node->start, node->end});
      },
      &removed);
  // Adding {1,5} bridges {0,2} and {4,6}, so both old nodes are reported in start order and the
  // set keeps one node {0,6}. {10,12} is not touched and not reported.
  set.Add(1, 5);
  EXPECT_EQ(removed, (Ranges{{0, 2}, {4, 6}}));
  EXPECT_EQ(set.Ranges(), (Ranges{{0, 6}, {10, 12}}));
}

}  // namespace
}  // namespace runtime
