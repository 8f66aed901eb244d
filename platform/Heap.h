#pragma once
// The device's process heap: HeapAlloc, HeapReAlloc, HeapSize and HeapFree
// on the C library's allocator, with the true usable size of each block.
#include <cstddef>
#include <cstdint>

namespace platform {

using HANDLE = void*;

HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE heap, uint32_t flags, size_t bytes);
void* HeapReAlloc(HANDLE heap, uint32_t flags, void* block, size_t bytes);
// Usable size of a block; (size_t)-1 for a null block, as the device reports.
size_t HeapSize(HANDLE heap, uint32_t flags, const void* block);
bool HeapFree(HANDLE heap, uint32_t flags, void* block);
// The freed blocks the heap holds for reuse (a page's band buffers): the
// bytes they take, and giving them back to the kernel, save one that a
// request of `spared` bytes, about to be made, would take again.
size_t HeldBlockBytes();
void ReleaseHeldBlocks(size_t spared = 0);

// The most the heap holds of freed blocks for reuse: one band buffer with
// its slack.
constexpr size_t kHeldLargeBytes = (size_t{9} << 20) / 2;
// What the process holds beyond the library's budget, at most: the C
// library heap's free memory between small blocks and its own bookkeeping.
// (The blocks the heap holds are given back before they and the library's
// memory would pass the budget.) The process of the library and the viewer
// thus peaks at the budget, plus this, plus what it holds without a
// document: its code, libraries, fonts, screen and windows.
constexpr size_t kHeapOverheadBytes = size_t{3} << 20;

// Test hooks: make heap requests fail, and count them.
struct HeapTestHooks {
  // The next this-many HeapAlloc / HeapReAlloc calls fail.
  uint32_t failNext = 0;
  // failNext counts only the calls after the first this-many (as
  // requestCount counts them): the call numbered failAfter + 1 is the
  // first to fail.
  uint64_t failAfter = 0;
  // Every HeapAlloc / HeapReAlloc call fails while set.
  bool failAlways = false;
  // Number of HeapAlloc and HeapReAlloc calls made (failed ones included).
  uint64_t requestCount = 0;
};
// Test seam: tests fail chosen heap requests and count them here, to drive every out-of-memory
// path.
HeapTestHooks& GetHeapTestHooks();

}  // namespace platform
