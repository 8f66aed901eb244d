#include "platform/Heap.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A page's band buffer is freed at the end of the page and asked for at
// the same size, or a few rows shorter, when the next one starts, after that
// page's set-up has taken small blocks: it must come back where it was, in
// memory the kernel has already given, not in fresh pages. A request of
// another size, or a block reallocated in between, must not be handed a
// block it does not fit; a request the test hooks fail still fails.
TEST(HeapTest, ALargeBlockFreedComesBackForTheNextRequestOfItsSize) {
  constexpr size_t kBand = size_t{816} * 1056 * 4;
  struct Case {
    const char* name;
    size_t again;        // the size asked for after the band is freed
    bool reallocated;    // the band is reallocated to half its size first
    bool failed;         // the hooks fail that request
    // Where the answer lies: where the band was, elsewhere (the band is
    // held), or either (the band went back to the kernel, and a new block
    // may be mapped where it was).
    enum { kSamePlace, kElsewhere, kEither } place;
  } cases[] = {
      {"the same size", kBand, false, false, Case::kSamePlace},
      {"a larger size", kBand + 4096, false, false, Case::kElsewhere},
      {"a few rows smaller", kBand - 4096, false, false, Case::kSamePlace},
      {"half the size", kBand / 2, false, false, Case::kElsewhere},
      {"the band's size after it was reallocated smaller", kBand, true, false, Case::kEither},
      {"the same size, failed by the hooks", kBand, false, true, Case::kEither},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* band = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, kBand));
    ASSERT_NE(band, nullptr);
    std::memset(band, 0x33, kBand);
    if (c.reallocated) {
      band = static_cast<uint8_t*>(HeapReAlloc(GetProcessHeap(), 0, band, kBand / 2));
      ASSERT_NE(band, nullptr);
    }
    uint8_t* const was = band;
    HeapFree(GetProcessHeap(), 0, band);
    // The next page's set-up.
    void* small[400];
    for (void*& block : small) block = HeapAlloc(GetProcessHeap(), 0, 3000);
    if (c.failed) GetHeapTestHooks().failNext = 1;
    auto* next = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, c.again));
    GetHeapTestHooks().failNext = 0;
    for (void* block : small) HeapFree(GetProcessHeap(), 0, block);
    if (c.failed) {
      EXPECT_EQ(next, nullptr);
      continue;
    }
    ASSERT_NE(next, nullptr);
    if (c.place != Case::kEither) {
      EXPECT_EQ(next == was, c.place == Case::kSamePlace);
    }
    const size_t usable = HeapSize(GetProcessHeap(), 0, next);
    ASSERT_GE(usable, c.again);
    EXPECT_LT(usable, c.again + 64);
    std::memset(next, 0x44, c.again);
    HeapFree(GetProcessHeap(), 0, next);
  }
}

// A page drawn in bands asks for its last band a few rows shorter than the
// others: page after page, the bands of both sizes come back where they
// were, after each page's set-up has taken small blocks, not in fresh
// pages that the kernel faults in and clears again.
TEST(HeapTest, APageInBandsOfTwoSizesGetsItsBandsBackPageAfterPage) {
  constexpr size_t kRow = size_t{1241} * 5;
  const size_t bands[] = {kRow * 585, kRow * 585, kRow * 584};
  std::vector<uint8_t*> first;
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE(page);
    // The page's set-up.
    void* small[400];
    for (void*& block : small) block = HeapAlloc(GetProcessHeap(), 0, 3000);
    for (size_t k = 0; k < std::size(bands); ++k) {
      auto* band = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, bands[k]));
      ASSERT_NE(band, nullptr);
      std::memset(band, 0x55, bands[k]);
      if (page == 0) {
        first.push_back(band);
      } else {
        EXPECT_EQ(band, first[k]) << "band " << k;
      }
      HeapFree(GetProcessHeap(), 0, band);
    }
    for (void* block : small) HeapFree(GetProcessHeap(), 0, block);
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_TEST_UNDER_ASAN 1
#endif
#endif
#ifdef HEAP_TEST_UNDER_ASAN
// The held band buffer is still the process's memory, but freed to its
// owner: under the address sanitizer a read of it after its page ended
// (the fault class an out-of-memory retry once had) must still be reported.
TEST(HeapDeathTest, AHeldBlockReadAfterItWasFreedIsReported) {
  constexpr size_t kBand = size_t{816} * 1056 * 4;
  EXPECT_DEATH(
      {
        auto* band = static_cast<volatile uint8_t*>(HeapAlloc(GetProcessHeap(), 0, kBand));
        band[kBand / 2] = 1;
        HeapFree(GetProcessHeap(), 0, const_cast<uint8_t*>(band));
        std::fprintf(stderr, "%d\n", band[kBand / 2]);
      },
      "use-after-poison");
}
#endif

// Whether the kernel supplies pages ahead on request (Linux 5.14 on).
bool KernelSuppliesPagesAhead() {
#ifndef MADV_POPULATE_WRITE
  return false;
#else
  void* mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
  const bool supplied = madvise(mapped, 4096, MADV_POPULATE_WRITE) == 0;
  munmap(mapped, 4096);
  return supplied;
#endif
}

// The first page in [from, to) that is not present, or to if all are.
uintptr_t FirstAbsentPage(uintptr_t from, uintptr_t to) {
  constexpr uintptr_t kPage = 4096;
  from &= ~(kPage - 1);
  std::vector<unsigned char> present((to - from + kPage - 1) / kPage);
  if (mincore(reinterpret_cast<void*>(from), to - from, present.data()) != 0) return from;
  for (size_t k = 0; k < present.size(); ++k) {
    if ((present[k] & 1) == 0) return from + k * kPage;
  }
  return to;
}

// A figure of the process's mappings ("Anonymous:"), in KiB, summed over
// them (the kernel's rolled-up figures lagged behind the mappings here);
// -1 where they cannot be read.
long MappingsSumKib(const std::string& field) {
  std::ifstream file("/proc/self/smaps");
  if (!file) return -1;
  std::string line;
  long sum = 0;
  while (std::getline(file, line)) {
    if (line.rfind(field, 0) == 0) sum += std::strtol(line.c_str() + field.size(), nullptr, 10);
  }
  return sum;
}

// The process's anonymous memory in KiB.
long AnonymousKib() { return MappingsSumKib("Anonymous:"); }

// Each fault is a trap into the kernel, so a large block comes with its
// pages present, whatever was at its addresses before; but the process
// holds what the budget allows and no more, so it comes with its own pages
// only: not rounded to huge pages, nor with the rest of the huge page it
// ends in. The requests are those of a run over pages of images and bands
// of several sizes, with each page's small blocks between them.
TEST(HeapTest, ALargeBlockComesWithItsOwnPagesPresentAndNoMore) {
#ifdef HEAP_TEST_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer's allocator stands in for the heap's mappings";
#endif
  if (!KernelSuppliesPagesAhead()) GTEST_SKIP() << "the kernel does not supply pages ahead";
  if (AnonymousKib() < 0) GTEST_SKIP() << "no /proc/self/smaps";
  constexpr uintptr_t kPage = 4096;
  // What the process may take besides the block between the two readings
  // (the reading's own buffers).
  constexpr long kSlackKib = 64;
  // A request asks for a block of `bytes`, or, with none, frees the block
  // of request `frees`.
  struct Request {
    size_t bytes;
    size_t frees;
  };
  const Request requests[] = {
      {2359312, 0}, {1303712, 0}, {1154720, 0}, {0, 1},       {2286160, 0}, {0, 2},       {2250016, 0},
      {1286912, 0}, {0, 0},       {1139840, 0}, {0, 7},       {1213376, 0}, {0, 9},       {0, 11},
      {1213376, 0}, {0, 14},      {1740872, 0}, {1740872, 0}, {0, 6},       {1740872, 0}, {0, 4},
      {0, 19},      {1843272, 0}, {1843272, 0}, {1843272, 0}, {0, 16},      {0, 17},      {0, 24},
  };
  std::vector<uint8_t*> blocks(std::size(requests), nullptr);
  std::vector<void*> kept;
  for (size_t r = 0; r < std::size(requests); ++r) {
    SCOPED_TRACE(r);
    void* small[200];
    for (void*& block : small) block = HeapAlloc(GetProcessHeap(), 0, 2000);
    const Request& request = requests[r];
    if (request.bytes == 0) {
      ASSERT_LT(request.frees, r);
      ASSERT_NE(blocks[request.frees], nullptr);
      HeapFree(GetProcessHeap(), 0, blocks[request.frees]);
      blocks[request.frees] = nullptr;
    } else {
      const long before = AnonymousKib();
      auto* block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, request.bytes));
      const long grown = AnonymousKib() - before;
      ASSERT_NE(block, nullptr);
      const uintptr_t start = reinterpret_cast<uintptr_t>(block);
      const uintptr_t end = (start + request.bytes + kPage - 1) & ~(kPage - 1);
      const uintptr_t absent = FirstAbsentPage(start, end);
      EXPECT_EQ(absent, end) << std::hex << "block " << start << "-" << end << ": page " << absent
                             << " is not present";
      const long own = static_cast<long>((end - (start & ~(kPage - 1))) / 1024);
      EXPECT_LE(grown, own + kSlackKib) << "KiB the process took for a block of " << own << " KiB";
      blocks[r] = block;
    }
    // Half the page's small blocks outlive it, as its cached objects do.
    for (size_t k = 0; k < std::size(small); ++k) {
      if (k % 2 == 0) {
        HeapFree(GetProcessHeap(), 0, small[k]);
      } else {
        kept.push_back(small[k]);
      }
    }
  }
  for (uint8_t* block : blocks) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
  }
  for (void* block : kept) HeapFree(GetProcessHeap(), 0, block);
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

// Whether the kernel hands out a huge page right now: a fragmented machine
// may have none free even where they are enabled, and then no heap can
// avoid the small faults.
bool KernelGivesAHugePageNow() {
  constexpr size_t kHuge = size_t{2} << 20;
  void* mapped = mmap(nullptr, 2 * kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
  auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mapped) + kHuge - 1) & ~(kHuge - 1));
  madvise(aligned, kHuge, MADV_HUGEPAGE);
  aligned[0] = 1;
  const long before = MinorFaults();
  for (size_t offset = 4096; offset < kHuge; offset += 4096) aligned[offset] = 1;
  const bool huge = MinorFaults() - before == 0;
  munmap(mapped, 2 * kHuge);
  return huge;
}

// The process's anonymous memory in huge pages, in KiB.
long AnonHugeKib() { return MappingsSumKib("AnonHugePages:"); }

// Large blocks of a page: its band at 96 dpi, one over a huge page and a
// half, one over two and a part.
constexpr size_t kFreshBlocks[] = {size_t{816} * 1028 * 4, (size_t{5} << 19) + 40, (size_t{5} << 20) + 12345};

// Writes a fresh large block whole, as a band buffer is cleared, and exits
// with the number of huge pages it lacked: each whole huge page it covers
// must be a huge page (the part of one it ends in stays small pages, or the
// process would hold the whole huge page for it). Each block is the first
// of its process.
[[noreturn]] void WriteFreshBlock(size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const long before = AnonHugeKib();
  if (before < 0) std::_Exit(0);
  auto* block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (block == nullptr) std::_Exit(255);
  std::memset(block, 0xff, bytes);
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t last = (start + bytes) & ~(kHuge - 1);
  const long whole = last > first ? static_cast<long>((last - first) / kHuge) : 0;
  const long gained = (AnonHugeKib() - before) / static_cast<long>(kHuge >> 10);
  if (gained < whole && !KernelGivesAHugePageNow()) {
    std::fprintf(stderr, "the kernel has no huge page free now; nothing to measure\n");
    std::_Exit(0);
  }
  std::_Exit(static_cast<int>(std::clamp(whole - gained, 0L, 254L)));
}

// Each 4 KiB the kernel gives on first touch costs a fault, and a band's
// faults cost more than drawing its page: fresh large blocks must come in
// huge pages. (Small blocks stay on small pages: a huge page would be
// cleared whole for the few kilobytes they take of it.) Run in a fresh
// process, so that the blocks are new memory and not pages an earlier test
// freed.
TEST(HeapTest, FreshLargeBlocksComeInHugePages) {
  if (!HugePagesOffered()) GTEST_SKIP() << "the kernel offers no huge pages";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's heap";
#endif
  // The child starts the test program afresh rather than forking this one.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Whether the kernel has a huge page to give changes from moment to moment
  // on a busy machine (other processes take them; compaction is put off for
  // a while after it fails), so the run is made up to three times and its
  // best counts: a heap that does not ask for huge pages lacks them every time.
  for (const size_t bytes : kFreshBlocks) {
    int best = 255;
    for (int attempt = 0; attempt < 3 && best > 0; ++attempt) {
      EXPECT_EXIT(
          WriteFreshBlock(bytes),
          [&best](int status) {
            if (WIFEXITED(status)) best = std::min(best, WEXITSTATUS(status));
            return true;
          },
          "");
    }
    EXPECT_EQ(best, 0) << bytes << " bytes: the huge pages the block lacked, in the best of three runs";
  }
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace platform
