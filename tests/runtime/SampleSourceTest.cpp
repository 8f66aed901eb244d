/*
 * Checks that TripleSample draws three samples and builds one triple from them, and that SpanRange
 * widens its bounds and sets changed only when a bound actually moves.
 */
#include "runtime/pixels/SampleSource.h"

#include <gtest/gtest.h>

#include "runtime/geometry/SpanRange.h"

namespace runtime {
namespace {

// Sample n answers {10n, 10n + 1, 10n + 2}.
struct CountingSource : SampleSource {
  SampleTriple Sample() override {
    ++calls;
    return {{10 * calls, 10 * calls + 1, 10 * calls + 2}};
  }
  int32_t calls = 0;
};

// Samples 1, 2 and 3 answer {10,11,12}, {20,21,22} and {30,31,32}, so the expected 10, 31 and 22
// show that word 0 comes from the first sample, word 1 from the third and word 2 from the second.
TEST(SampleSourceTest, TripleSampleTakesOneWordFromEachSampleInItsOwnOrder) {
  CountingSource source;
  const SampleTriple triple = TripleSample(&source);
  EXPECT_EQ(source.calls, 3);
  EXPECT_EQ(triple.words[0], 10);  // first sample, word 0
  EXPECT_EQ(triple.words[1], 31);  // third sample, word 1
  EXPECT_EQ(triple.words[2], 22);  // second sample, word 2
}

TEST(SampleSourceTest, SpanRangeGrowsAndSaysSo) {
  SpanRange range;
  EXPECT_TRUE(range.IsEmpty());
  struct Step {
    int32_t low, high;
    int32_t min, max;
    bool changed;
  } steps[] = {
      {5, 9, 5, 9, true},  {6, 8, 5, 9, false}, {5, 9, 5, 9, false},
      {4, 9, 4, 9, true},  {7, 12, 4, 12, true},
  };
  for (const Step& step : steps) {
    // Clearing the flag before each step makes each expectation test only that step's Include.
    range.changed = false;
    range.Include(step.low, step.high);
    EXPECT_EQ(range.min, step.min);
    EXPECT_EQ(range.max, step.max);
    EXPECT_EQ(range.changed, step.changed) << step.low << ".." << step.high;
  }
}

}  // namespace
}  // namespace runtime
