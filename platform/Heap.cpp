#include "platform/Heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

HeapTestHooks g_hooks;
int g_processHeap;

// The device's heap is a fixed arena that never hands pages back to a
// kernel. The C library instead maps large blocks on their own and trims
// freed memory at the heap's top, so every band buffer, group layer and
// tile a render takes anew is faulted in and cleared by the kernel again.
// Kept in the process (large blocks up to 32 MiB from the heap, up to
// 64 MiB of free top kept), freed memory is reused as on the device; the
// library's budget bounds what is held.
bool TuneHeap() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  return true;
}

// Heap memory the kernel has not given pages to yet costs one fault per 4 KiB
// page on first touch: a page-sized band buffer took over 600 of
// them, more time than drawing the page. A large block is therefore placed on
// a huge-page boundary and offered to the kernel's huge pages, so that it is
// faulted in a few large pieces. Its size is the size asked for (the
// library's budget counts what the heap reports), and the advice is only a
// hint: where the kernel takes no huge pages, the block is a plain one.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeBlockMinimum = size_t{1} << 20;

void* AllocateLarge(size_t bytes) {
  void* block = nullptr;
  if (posix_memalign(&block, kHugePage, bytes) != 0) return nullptr;
  // Only the block's own bytes: the memory past its end is not the block's.
  (void)madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

bool ShouldFail() {
  ++g_hooks.requestCount;
  if (g_hooks.failAlways) return true;
  if (g_hooks.failNext > 0) {
    --g_hooks.failNext;
    return true;
  }
  return false;
}

}  // namespace

HeapTestHooks& GetHeapTestHooks() { return g_hooks; }

HANDLE GetProcessHeap() { return &g_processHeap; }

void* HeapAlloc(HANDLE, uint32_t, size_t bytes) {
  static const bool tuned = TuneHeap();
  (void)tuned;
  if (ShouldFail()) return nullptr;
  if (bytes >= kHugeBlockMinimum && bytes <= SIZE_MAX - kHugePage) return AllocateLarge(bytes);
  // A zero-byte request still gives a distinct block, as on the device.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* HeapReAlloc(HANDLE, uint32_t, void* block, size_t bytes) {
  if (ShouldFail()) return nullptr;
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

size_t HeapSize(HANDLE, uint32_t, const void* block) {
  if (block == nullptr) return static_cast<size_t>(-1);
  return malloc_usable_size(const_cast<void*>(block));
}

bool HeapFree(HANDLE, uint32_t, void* block) {
  std::free(block);
  return true;
}

}  // namespace platform
