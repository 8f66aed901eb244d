#include "platform/Heap.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

// Whether the kernel gives huge pages to memory advised for them.
bool HugePagesOffered() {
  std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string setting;
  std::getline(file, setting);
  return !setting.empty() && setting.find("[never]") == std::string::npos;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Writes fresh large blocks whole, as a band buffer is cleared, and exits
// with the most page faults one of them took.
[[noreturn]] void WriteFreshLargeBlocks() {
  // A page's band at 96 dpi, a block inside one huge page, one over two.
  const size_t sizes[] = {size_t{816} * 1028 * 4, (size_t{3} << 19) + 40, (size_t{5} << 20) + 12345};
  long worst = 0;
  for (const size_t bytes : sizes) {
    const long before = MinorFaults();
    auto* block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (block == nullptr) std::_Exit(255);
    std::memset(block, 0xff, bytes);
    const long faults = MinorFaults() - before;
    std::fprintf(stderr, "%zu bytes: %ld faults\n", bytes, faults);
    worst = std::max(worst, faults);
  }
  std::_Exit(static_cast<int>(std::min(worst, 254L)));
}

// A page's band is written whole right after it is taken; 4 KiB at a time
// the kernel's faults cost more than drawing the page. Run in a fresh
// process, so that the blocks are new memory and not pages an earlier test
// freed. The heap's own words past a block share its last huge page, which
// must not leave that page to be faulted in small pieces.
TEST(HeapTest, FreshLargeBlocksAreFaultedInAsAFewHugePages) {
  if (!HugePagesOffered()) GTEST_SKIP() << "the kernel offers no huge pages";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteFreshLargeBlocks(), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) < 16; },
              "");
}

}  // namespace
}  // namespace platform
