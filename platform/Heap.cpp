#include "platform/Heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define FOLVANE_HEAP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define FOLVANE_HEAP_UNDER_ASAN 1
#endif
#endif
// A held block is freed memory to its owner: the address sanitizer is told
// so, or a read of a band buffer after its page ended would go unreported.
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, bytes) ((void)(address), (void)(bytes))
#define ASAN_UNPOISON_MEMORY_REGION(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace platform {
namespace {

HeapTestHooks g_hooks;
int g_processHeap;

// The device's heap was a fixed arena within the memory budget; here the
// process must stay within that budget plus its code, libraries and fonts
// and a stated overhead (kHeapOverheadBytes). So a block is given what it
// asked for and no more, and what is freed goes back to the kernel, save a
// bounded hold of band buffers (below).
//
// A large block is mapped on its own: freed, its pages go back at once,
// where in the C library's heap they stayed behind the small blocks carved
// after it (a long stroke's arena blocks, each a new size, took fresh heap
// memory one after the other, and the process grew to ten times the
// budget). Its mapping starts on a huge-page boundary and its whole huge
// pages are offered to the kernel's huge pages, so that a band buffer is
// faulted in a few large pieces (a page-sized buffer faulted 4 KiB at a
// time took over 800 faults, more time than drawing the page); its last,
// partial huge page stays small pages, since a huge page there would be
// cleared and held whole for the few kilobytes the block uses of it. Its
// pages are supplied in one call when it is mapped (each fault is a trap
// into the kernel, costly under a hypervisor): the block's own pages only.
constexpr size_t kHugePage = size_t{2} << 20;
// From this size a block is mapped: a content stream's buffer, an image's
// rows or an arena block of a few hundred kilobytes left in the heap kept
// megabytes of it from going back.
constexpr size_t kLargeBlockMinimum = size_t{256} << 10;
// Blocks the C library takes from the kernel on its own (those beyond the
// list of mapped blocks), and the free memory it keeps at its heap's top
// before giving it back. Set, the thresholds also stay where they are: left
// alone, the C library raises them to the size of each mapped block freed,
// up to 32 MiB, and keeps such blocks' memory from then on.
constexpr int kLibraryMappedMinimum = static_cast<int>(kLargeBlockMinimum);
constexpr int kLibraryTrimThreshold = 1 << 20;
// The C library's free memory between small blocks from which it is told
// to give it back (below).
constexpr size_t kTrimmedFreeMinimum = size_t{1} << 20;

// Older kernels' headers lack it; a kernel that does not know it refuses
// the advice, and the block is then faulted in as it is written.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

#if defined(FOLVANE_HEAP_UNDER_ASAN)
// The address sanitizer's allocator stands in for the mapping, so that it
// still sees every byte past a large block's end and every use after it was
// freed; its alignment keeps large blocks known by their address.
size_t MappedLength(size_t bytes) { return bytes; }
void* MapLarge(size_t length) {
  void* block = nullptr;
  return posix_memalign(&block, kHugePage, length) == 0 ? block : nullptr;
}
void UnmapLarge(void* block, size_t) { std::free(block); }
#else
constexpr size_t kSmallPage = size_t{4} << 10;

size_t MappedLength(size_t bytes) { return (bytes + kSmallPage - 1) & ~(kSmallPage - 1); }

void* MapLarge(size_t length) {
  // Reserved a huge page longer, to be cut to a huge-page boundary; only
  // the block's own pages stay mapped.
  const size_t reservedLength = length + kHugePage;
  void* const reserved =
      mmap(nullptr, reservedLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(reserved);
  const uintptr_t start = (first + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  const uintptr_t end = start + length;
  if (start > first) (void)munmap(reserved, start - first);
  if (first + reservedLength > end) (void)munmap(reinterpret_cast<void*>(end), first + reservedLength - end);
  void* const block = reinterpret_cast<void*>(start);
  const size_t huge = length & ~(kHugePage - 1);
  if (huge > 0) (void)madvise(block, huge, MADV_HUGEPAGE);
  (void)madvise(block, length, MADV_POPULATE_WRITE);
  return block;
}
void UnmapLarge(void* block, size_t length) { (void)munmap(block, length); }
#endif

// A page's band buffer is freed when the page is done and asked for again
// when the next page starts. Mapped afresh, the kernel faults it in and
// clears it again: a text page at 96 dpi took 7-17 ms of processor time
// instead of 2.5, and a page at 150 dpi a tenth more than with its bands
// kept. The large blocks freed last are therefore held and handed out again
// to the next requests they fit: a page drawn in bands asks for its last
// band a few rows shorter or longer than the others, and between two
// pages' bands come their images' buffers and path arenas, each freed after
// the band. What is held is bounded, at one band's worth, and given back
// when it and the library's memory together would pass the library's
// budget, save the block the library is asking for (ReleaseHeldBlocks).
struct LargeBlock {
  void* block = nullptr;
  // The size asked for (what HeapSize reports) and the length mapped for
  // it, which a block taken again for a slightly smaller request keeps.
  size_t bytes = 0;
  size_t length = 0;
};
// The large blocks in use: a freed block must be known as a mapped one.
// (The budget holds forty of the smallest; a request beyond the list goes
// to the C library.)
constexpr int kListedLarge = 64;
constexpr int kHeldLarge = 4;
std::mutex g_largeMutex;
LargeBlock g_largeInUse[kListedLarge];
// The most recently freed first, the rest empty.
LargeBlock g_largeHeld[kHeldLarge];
// The bytes mapped for the blocks held, read without the lock by every
// allocation of the library.
std::atomic<size_t> g_heldBytes{0};

// Sets the held blocks; the caller holds the lock.
void SetHeld(const LargeBlock (&blocks)[kHeldLarge]) {
  size_t bytes = 0;
  for (int k = 0; k < kHeldLarge; ++k) {
    g_largeHeld[k] = blocks[k];
    bytes += blocks[k].length;
  }
  g_heldBytes.store(bytes, std::memory_order_relaxed);
}

// Large blocks start on a huge page; other blocks are not looked up.
bool MayBeLarge(const void* block) {
  return block != nullptr && (reinterpret_cast<uintptr_t>(block) & (kHugePage - 1)) == 0;
}

LargeBlock* FindLarge(const void* block) {
  for (LargeBlock& entry : g_largeInUse) {
    if (entry.block == block) return &entry;
  }
  return nullptr;
}

bool IsLargeRequest(size_t bytes) { return bytes >= kLargeBlockMinimum && bytes <= SIZE_MAX - kHugePage; }

// Whether a held mapping of `length` serves a request of `bytes`: it holds
// them and wastes no more than a sixty-fourth of itself (the bands of one
// page differ by a few rows).
bool Fits(size_t length, size_t bytes) { return length >= bytes && length - MappedLength(bytes) <= length / 64; }

// Takes the most recent held block the request fits, or maps a new one;
// null if the list of blocks in use is full or the kernel refuses.
void* AllocateLarge(size_t bytes) {
  const std::lock_guard<std::mutex> lock(g_largeMutex);
  LargeBlock* const entry = FindLarge(nullptr);
  if (entry == nullptr) return nullptr;
  LargeBlock* const held = std::find_if(std::begin(g_largeHeld), std::end(g_largeHeld), [bytes](const LargeBlock& one) {
    return one.block != nullptr && Fits(one.length, bytes);
  });
  if (held != std::end(g_largeHeld)) {
    *entry = {held->block, bytes, held->length};
    ASAN_UNPOISON_MEMORY_REGION(entry->block, bytes);
    // The rest keep their order.
    LargeBlock rest[kHeldLarge];
    std::remove_copy_if(std::begin(g_largeHeld), std::end(g_largeHeld), std::begin(rest),
                        [taken = entry->block](const LargeBlock& one) { return one.block == taken; });
    SetHeld(rest);
    return entry->block;
  }
  // The C library's free memory between the small blocks in use stays with
  // the process until it is told to give it back, and where the process is
  // about to take fresh memory is where that pays: a page's set-up, its
  // path arenas and decoded streams freed, left several megabytes so.
  if (mallinfo2().fordblks >= kTrimmedFreeMinimum) malloc_trim(0);
  const size_t length = MappedLength(bytes);
  void* const block = MapLarge(length);
  if (block != nullptr) *entry = {block, bytes, length};
  return block;
}

// The size a mapped block asked for; 0 for any other block.
size_t MappedSize(const void* block) {
  if (!MayBeLarge(block)) return 0;
  const std::lock_guard<std::mutex> lock(g_largeMutex);
  const LargeBlock* const entry = FindLarge(block);
  return entry != nullptr ? entry->bytes : 0;
}

// Holds a freed mapped block, first; the oldest held blocks beyond the
// count or the bytes held at most are unmapped. False if the block is not
// a mapped one.
bool FreeLarge(void* block) {
  const std::lock_guard<std::mutex> lock(g_largeMutex);
  LargeBlock* const entry = FindLarge(block);
  if (entry == nullptr) return false;
  LargeBlock candidates[kHeldLarge + 1] = {*entry};
  *entry = {};
  std::copy(std::begin(g_largeHeld), std::end(g_largeHeld), candidates + 1);
  LargeBlock kept[kHeldLarge];
  int keptCount = 0;
  size_t keptBytes = 0;
  for (const LargeBlock& candidate : candidates) {
    if (candidate.block == nullptr) continue;
    ASAN_UNPOISON_MEMORY_REGION(candidate.block, candidate.length);
    if (keptCount < kHeldLarge && keptBytes + candidate.length <= kHeldLargeBytes) {
      ASAN_POISON_MEMORY_REGION(candidate.block, candidate.length);
      kept[keptCount++] = candidate;
      keptBytes += candidate.length;
    } else {
      UnmapLarge(candidate.block, candidate.length);
    }
  }
  SetHeld(kept);
  return true;
}

// The device's heap is a fixed arena; the C library's would keep freed
// memory at its top and raise its thresholds to keep large blocks too.
// Held to fixed, small thresholds, it gives freed memory back.
bool TuneHeap() {
  mallopt(M_MMAP_THRESHOLD, kLibraryMappedMinimum);
  mallopt(M_TRIM_THRESHOLD, kLibraryTrimThreshold);
  return true;
}

bool ShouldFail() {
  ++g_hooks.requestCount;
  if (g_hooks.failAlways) return true;
  if (g_hooks.failNext > 0 && g_hooks.requestCount > g_hooks.failAfter) {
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
  if (IsLargeRequest(bytes)) {
    if (void* block = AllocateLarge(bytes)) return block;
  }
  // A zero-byte request still gives a distinct block, as on the device.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* HeapReAlloc(HANDLE, uint32_t, void* block, size_t bytes) {
  if (ShouldFail()) return nullptr;
  const size_t mappedBytes = MappedSize(block);
  const bool large = IsLargeRequest(bytes);
  if (mappedBytes == 0 && !large) return std::realloc(block, bytes == 0 ? 1 : bytes);
  // A block that is or becomes a mapped one moves to a block of the new
  // size (the C library would map a grown block itself, to whole pages,
  // and report their size); the old block stays valid if there is none.
  void* moved = large ? AllocateLarge(bytes) : nullptr;
  if (moved == nullptr) moved = std::malloc(bytes == 0 ? 1 : bytes);
  if (moved == nullptr) return nullptr;
  if (block != nullptr) {
    const size_t oldBytes = mappedBytes != 0 ? mappedBytes : malloc_usable_size(block);
    std::memcpy(moved, block, std::min(oldBytes, bytes));
    if (mappedBytes == 0 || !FreeLarge(block)) std::free(block);
  }
  return moved;
}

size_t HeapSize(HANDLE, uint32_t, const void* block) {
  if (block == nullptr) return static_cast<size_t>(-1);
  const size_t mappedBytes = MappedSize(block);
  return mappedBytes != 0 ? mappedBytes : malloc_usable_size(const_cast<void*>(block));
}

bool HeapFree(HANDLE, uint32_t, void* block) {
  if (!MayBeLarge(block) || !FreeLarge(block)) std::free(block);
  return true;
}

size_t HeldBlockBytes() { return g_heldBytes.load(std::memory_order_relaxed); }

void ReleaseHeldBlocks(size_t spared) {
  const std::lock_guard<std::mutex> lock(g_largeMutex);
  LargeBlock kept[kHeldLarge];
  for (const LargeBlock& held : g_largeHeld) {
    if (held.block == nullptr) continue;
    if (kept[0].block == nullptr && spared != 0 && Fits(held.length, spared)) {
      kept[0] = held;
      continue;
    }
    ASAN_UNPOISON_MEMORY_REGION(held.block, held.length);
    UnmapLarge(held.block, held.length);
  }
  SetHeld(kept);
}

}  // namespace platform
