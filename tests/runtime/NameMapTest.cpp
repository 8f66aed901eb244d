/*
 * Tests NameMap, an arena-backed map from names to numbers that can still take inserts after
 * lookups have run.
 */
#include "runtime/containers/NameMap.h"

#include <gtest/gtest.h>

#include "runtime/memory/LibraryContext.h"

namespace runtime {
namespace {

TEST(NameMapTest, FindsByNameKeepsTheFirstOfATwiceAddedNameAndSkipsEmptyOnes) {
  LibraryContext context;
  ArenaAllocator arena(&context, 1024, 1024);
  NameMap map(arena, 2);
  const char* names[] = {".notdef", "B", "A", "", "A", "space", nullptr};
  // Each name gets its index as its value. The empty string at 3 and the null at 6 are skipped.
  // The second "A" at 4 loses to the first at 2, which leaves 5 entries.
  for (uint32_t i = 0; i < 7; ++i) map.Insert(names[i], i);
  EXPECT_EQ(map.Count(), 5u);
  ASSERT_NE(map.Find("A"), nullptr);
  EXPECT_EQ(*map.Find("A"), 2u);
  EXPECT_EQ(*map.Find("space"), 5u);
  EXPECT_EQ(*map.Find(".notdef"), 0u);
  EXPECT_EQ(map.Find(""), nullptr);
  EXPECT_EQ(map.Find("C"), nullptr);
  EXPECT_EQ(map.Find(nullptr), nullptr);
  map.Insert("C", 9);  // inserting after a lookup sorts again
  EXPECT_EQ(*map.Find("C"), 9u);
}

}  // namespace
}  // namespace runtime
