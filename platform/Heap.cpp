#include "platform/Heap.h"

#include <malloc.h>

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
