/*
 * Tests that each group on the stack holds its own reference to the font, and that the reference
 * is dropped when the group is popped, when the stack is destroyed or goes out of scope, and when
 * an error passes through the code that owns the stack. The tests read the stub font's reference
 * count before and after each of these cases.
 */
#include "raster/GlyphRecordStack.h"

#include <gtest/gtest.h>

#include "runtime/memory/LibraryContext.h"
#include "tests/raster/StubFont.h"
#include "tests/support/CaughtError.h"

namespace {

using Stack = raster::GlyphRecordStack<uint32_t>;

// Each call gives the font one more reference, so with the stub's own reference the test expects
// the count to be 1 + groups.
Stack::FontRef Counted(runtime::LibraryContext* context, rastertest::StubFont& font) {
  return Stack::FontRef::Share(context, &font);
}

TEST(GlyphRecordStackTest, PopsAcrossChunksAndReleasesEachGroup) {
  struct Case {
    const char* name;
    uint32_t groupsPerChunk, recordsPerChunk, groups, pops;
  } cases[] = {
      {"one chunk", 8, 8, 3, 1},
      {"pop back into the previous chunk", 2, 2, 5, 3},
      {"chunk lengths of zero count as one", 0, 0, 4, 4},
      {"empty stack", 4, 4, 0, 0},
  };
  // In the chunked case, five groups in chunks of two lie as [0,1] [2,3] [4]. Popping three of
  // them empties the last chunk and part of the middle one, which leaves group 1 on top with the
  // records 100 and 101.
  for (const Case& c : cases) {
    runtime::LibraryContext context;
    rastertest::StubFont font;
    {
      Stack stack(&context, c.groupsPerChunk, c.recordsPerChunk);
      for (uint32_t g = 0; g < c.groups; ++g) {
        Stack::Group& group = stack.PushBack(Counted(&context, font));
        // Group g gets g + 1 records with the values g × 100 + r, so the count and the top value
        // of the new top group show which group it is.
        for (uint32_t r = 0; r <= g; ++r) group.subRecords.Push(g * 100 + r);
      }
      EXPECT_EQ(font.refCount.Value(), 1 + c.groups) << c.name;
      for (uint32_t p = 0; p < c.pops; ++p) stack.PopBack();
      EXPECT_EQ(stack.Count(), c.groups - c.pops) << c.name;
      EXPECT_EQ(font.refCount.Value(), 1 + c.groups - c.pops) << c.name;
      if (stack.Count() != 0) {
        // The new top is the group pushed just before the popped ones.
        const uint32_t top = c.groups - c.pops - 1;
        EXPECT_EQ(stack.Back().subRecords.Count(), top + 1) << c.name;
        EXPECT_EQ(stack.Back().subRecords.Top(), top * 100 + top) << c.name;
      } else {
        // Popping an empty stack raises kMalformed through the context. It does not read outside
        // the stack.
        EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { stack.PopBack(); }),
                  runtime::kMalformed)
            << c.name;
      }
    }
    EXPECT_EQ(font.refCount.Value(), 1u) << c.name;  // the rest went with the stack
  }
}

TEST(GlyphRecordStackTest, AnErrorPassingTheStackReleasesEveryGroup) {
  runtime::LibraryContext context;
  rastertest::StubFont font;
  // The stack is destroyed while the error unwinds, and the count that follows shows that all five
  // references were dropped.
  const auto error = testsupport::CaughtError(&context, [&] {
    Stack stack(&context, 2, 2);
    for (int g = 0; g < 5; ++g) stack.PushBack(Counted(&context, font)).subRecords.Push(1);
    runtime::ThrowError(&context,
                        runtime::ErrorRecord{runtime::kRuntimeDomain, runtime::kMalformed, 0});
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(font.refCount.Value(), 1u);

  Stack stack(&context, 2, 2);
  stack.PushBack(Counted(&context, font));
  // Destroy drops the group's reference and leaves Count at 0, and a second call drops nothing
  // more.
  stack.Destroy();
  stack.Destroy();  // harmless when repeated
  EXPECT_EQ(stack.Count(), 0u);
  EXPECT_EQ(font.refCount.Value(), 1u);
}

}  // namespace
