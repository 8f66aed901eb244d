#include "platform/Heap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

// The library's memory budget charges the size the heap reports for each
// block, so a large block placed for huge pages must report about what was
// asked for, not the huge pages it may span; and it must stay an ordinary
// block for reallocation and freeing.
TEST(HeapTest, BlocksOfEverySizeReportTheirOwnSizeAndKeepTheirContent) {
  const size_t sizes[] = {0, 1, 100, (size_t{1} << 20) - 1, size_t{1} << 20, (size_t{5} << 19) + 3,
                          size_t{9} << 20};
  for (const size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    ASSERT_NE(block, nullptr);
    const size_t usable = HeapSize(GetProcessHeap(), 0, block);
    EXPECT_GE(usable, bytes);
    EXPECT_LT(usable, bytes + 64);
    std::memset(block, 0x5a, bytes);
    // Grown, then shrunk, the first bytes survive.
    const size_t grown = bytes + 4096;
    auto* moved = static_cast<uint8_t*>(HeapReAlloc(GetProcessHeap(), 0, block, grown));
    ASSERT_NE(moved, nullptr);
    EXPECT_GE(HeapSize(GetProcessHeap(), 0, moved), grown);
    for (size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(moved[i], 0x5a) << i;
    if (bytes > 0) {
      EXPECT_EQ(moved[bytes - 1], 0x5a);
    }
    auto* shrunk = static_cast<uint8_t*>(HeapReAlloc(GetProcessHeap(), 0, moved, bytes / 2));
    ASSERT_NE(shrunk, nullptr);
    if (bytes >= 2) {
      EXPECT_EQ(shrunk[bytes / 2 - 1], 0x5a);
    }
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, shrunk));
  }
}

}  // namespace
}  // namespace platform
