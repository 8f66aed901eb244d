#include "platform/Heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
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

// Heap memory the kernel has not given pages to yet costs one fault per 4 KiB
// page on first touch: a page-sized band buffer took over 800 of
// them, more time than drawing the page. A large block is therefore placed on
// a huge-page boundary and offered to the kernel's huge pages, so that it is
// faulted in a few large pieces. Its size is the size asked for (the
// library's budget counts what the heap reports), and the advice is only a
// hint: where the kernel takes no huge pages, the block is a plain one.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeBlockMinimum = size_t{1} << 20;
// Blocks from this size are mapped on their own by the C library.
constexpr size_t kMappedBlockMinimum = size_t{32} << 20;
// The address sanitizer's allocator moves every block it reallocates, so a
// block cut back would lose its place on a huge page (and its huge pages
// mean nothing there).
#if defined(FOLVANE_HEAP_UNDER_ASAN)
constexpr bool kCarveWhole = false;
#else
constexpr bool kCarveWhole = true;
#endif

// Older kernels' headers lack it; a kernel that does not know it refuses
// the advice, and the block is then faulted in as before.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// The heap's own words lie in the huge pages a large block starts and ends
// in (the block's neighbours), and it may have written others inside the
// block while carving it out: a huge page with one small page present is no
// longer faulted in as a huge page, and the rest of it would be taken 4 KiB
// at a time. Within a long run that is most of the heap: a block of a new
// size lands where an earlier, smaller one was and whose pages are present,
// and the small blocks carved later from the rest of the huge page a large
// block ended in fault one by one (a hundred pages of a photograph book took
// about 700 such faults, most of them while copying its images). Each fault
// is a trap into the kernel, costly under a hypervisor; supplying the pages
// in one call is not. So the block and the rest of the huge page it ends in are
// supplied at once: untouched huge pages come as huge pages, the rest as
// small ones.
// A huge page is not gathered into a huge one on the spot (MADV_COLLAPSE): the
// kernel then drains work on every processor and waits for it, which on a
// loaded machine stalled a render for several times its processor time and
// gained nothing measurable.
void PrepareLarge(uintptr_t start, uintptr_t end) {
  const uintptr_t tailStart = end & ~uintptr_t{kHugePage - 1};
  if (tailStart > start) {
    // Only the block's whole huge pages are advised: the advice splits the
    // heap's mapping where it ends, and a huge page cannot span two
    // mappings, so ending it inside the last one would keep that one small.
    (void)madvise(reinterpret_cast<void*>(start), tailStart - start, MADV_HUGEPAGE);
  }
  // Past the block the memory is the heap's, free or its top: supplying a
  // page leaves what is in it as it is. The heap grows by a huge page beyond
  // most requests, but a block aligned to a huge page is carved from a
  // larger piece and the heap's top may then end inside the last huge page;
  // the kernel supplies the pages up to the top and refuses the rest
  // (ENOMEM), which is faulted in as before if the heap grows there.
  const uintptr_t stretchEnd = end == tailStart ? end : tailStart + kHugePage;
  (void)madvise(reinterpret_cast<void*>(start), stretchEnd - start, MADV_POPULATE_WRITE);
}

// A page's band buffer is freed when the page is done and asked for again,
// at the same size, when the next page starts. Handed back to the C
// library, its stretch is split by the small blocks the next page's
// set-up takes first; the buffer, placed on a huge-page boundary, then no
// longer fits there and goes to fresh memory that the kernel faults in
// and clears again: a text page at 96 dpi took 7-17 ms of processor time
// instead of 2.5. The last large block freed is therefore held and handed
// out again to the next request of the same size. A page drawn in bands
// asks for its last band a few rows shorter than the others: the short
// band is held beside the band before it, or the next page's first band
// would find only the short one. Only such near twins are held together;
// a block of another size takes the place of what is held, so that the
// buffers of a page's images, each of its own size, do not keep memory
// that the next ones could take. The large blocks in use are listed with
// their sizes so that a freed one is known as such.
struct LargeBlock {
  void* block = nullptr;
  size_t bytes = 0;
};
constexpr int kListedLarge = 16;
std::mutex g_largeMutex;
LargeBlock g_largeInUse[kListedLarge];
constexpr int kHeldLarge = 2;
// The most recently freed first.
LargeBlock g_largeHeld[kHeldLarge];

// Takes the block off the list of large blocks in use; false if it is not
// on it.
bool UnlistLarge(void* block, size_t& bytes) {
  for (LargeBlock& entry : g_largeInUse) {
    if (entry.block != block) continue;
    bytes = entry.bytes;
    entry = {};
    return true;
  }
  return false;
}

void* AllocateLarge(size_t bytes) {
  const std::lock_guard<std::mutex> lock(g_largeMutex);
  void* block = nullptr;
  for (LargeBlock& held : g_largeHeld) {
    if (held.block == nullptr || held.bytes != bytes) continue;
    block = held.block;
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    held = {};
    break;
  }
  if (block == nullptr) {
    // Carved first to a whole number of huge pages, so that the heap's word
    // past the block lies beyond the huge page the block ends in; that one
    // is then supplied whole too, and the block is cut back in place to its
    // size. (Carved at its size, the heap would write that word into the
    // last huge page before it was supplied, and its 512 small pages would
    // each be cleared and mapped on their own.) What is cut off is free
    // heap memory for the small blocks to come, already supplied.
    const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    const size_t whole = kCarveWhole && rounded + kHugePage < kMappedBlockMinimum ? rounded : bytes;
    if (posix_memalign(&block, kHugePage, whole) != 0) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    PrepareLarge(start, start + whole);
    // Shrinking a block of the heap (blocks mapped on their own are not
    // carved so) keeps it where it is. Should it move all the same, it is
    // an ordinary block.
    if (whole != bytes) {
      void* const cut = std::realloc(block, bytes);
      if (cut != nullptr) block = cut;
      if ((reinterpret_cast<uintptr_t>(block) & (kHugePage - 1)) != 0) return block;
    }
  }
  // A block beyond the list is an ordinary one: freed, it goes back to the
  // C library.
  for (LargeBlock& entry : g_largeInUse) {
    if (entry.block != nullptr) continue;
    entry = {block, bytes};
    break;
  }
  return block;
}

// Sizes of bands of one page: the shorter within a sixty-fourth of the
// longer.
bool NearTwins(size_t a, size_t b) {
  const size_t larger = a > b ? a : b;
  const size_t smaller = a > b ? b : a;
  return larger - smaller <= larger / 64;
}

// Holds a freed large block, first; what is held stays beside it if it is
// a near twin and there is room, and is handed back to the C library
// otherwise. False if the block is not a large one.
bool HoldLarge(void* block) {
  LargeBlock released[kHeldLarge];
  {
    const std::lock_guard<std::mutex> lock(g_largeMutex);
    size_t bytes = 0;
    if (!UnlistLarge(block, bytes)) return false;
    LargeBlock kept[kHeldLarge] = {{block, bytes}};
    int keptCount = 1;
    int releasedCount = 0;
    for (const LargeBlock& held : g_largeHeld) {
      if (held.block == nullptr) continue;
      if (keptCount < kHeldLarge && NearTwins(held.bytes, bytes)) {
        kept[keptCount++] = held;
      } else {
        released[releasedCount++] = held;
      }
    }
    for (int k = 0; k < releasedCount; ++k) ASAN_UNPOISON_MEMORY_REGION(released[k].block, released[k].bytes);
    ASAN_POISON_MEMORY_REGION(block, bytes);
    for (int k = 0; k < kHeldLarge; ++k) g_largeHeld[k] = kept[k];
  }
  for (const LargeBlock& gone : released) std::free(gone.block);
  return true;
}

// Large blocks start on a huge page; other blocks are not looked up.
bool MayBeLarge(const void* block) {
  return block != nullptr && (reinterpret_cast<uintptr_t>(block) & (kHugePage - 1)) == 0;
}

// A large block reallocated becomes an ordinary one.
void UnlistReallocated(void* block) {
  if (!MayBeLarge(block)) return;
  const std::lock_guard<std::mutex> lock(g_largeMutex);
  size_t bytes = 0;
  (void)UnlistLarge(block, bytes);
}

// Small blocks stay on small pages. Offering the heap's top to huge pages
// would spare a document's opening its first few hundred small faults (under
// a millisecond), but every 2 MiB the small blocks reach into would then take
// a huge page, cleared whole however little of it they use. Under a
// hypervisor the memory behind a fresh huge page is often not yet backed by
// the host, and clearing it cost 20-30 ms of kernel time in about one process
// in three: the first page of a document took four times as long as the same
// page otherwise.

// The device's heap is a fixed arena that never hands pages back to a
// kernel. The C library instead maps large blocks on their own and trims
// freed memory at the heap's top, so every band buffer, group layer and
// tile a render takes anew is faulted in and cleared by the kernel again.
// Kept in the process (large blocks up to 32 MiB from the heap, up to
// 64 MiB of free top kept), freed memory is reused as on the device; the
// library's budget bounds what is held.
// The heap also grows by at least a huge page beyond each request, so that
// the huge page a large block ends in lies wholly inside the heap.
bool TuneHeap() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockMinimum));
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 2 << 20);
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
  if (bytes >= kHugeBlockMinimum && bytes <= SIZE_MAX - kHugePage) return AllocateLarge(bytes);
  // A zero-byte request still gives a distinct block, as on the device.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* HeapReAlloc(HANDLE, uint32_t, void* block, size_t bytes) {
  if (ShouldFail()) return nullptr;
  // Before the call: once moved, its address may be given to a new block.
  UnlistReallocated(block);
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

size_t HeapSize(HANDLE, uint32_t, const void* block) {
  if (block == nullptr) return static_cast<size_t>(-1);
  return malloc_usable_size(const_cast<void*>(block));
}

bool HeapFree(HANDLE, uint32_t, void* block) {
  if (!MayBeLarge(block) || !HoldLarge(block)) std::free(block);
  return true;
}

}  // namespace platform
