#include "runtime/memory/MemoryContext.h"

#include <algorithm>
#include <cstring>

#include "platform/Heap.h"
#include "runtime/caches/CachePurger.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/errors/ScopeGuards.h"
#include "runtime/memory/LibraryContext.h"

namespace runtime {
namespace {

// Each block starts with a small header that remembers whether it was
// counted, so that a change of `largestCountedBlock` while blocks exist can
// never make the account subtract what it never added.
struct alignas(16) BlockHeader {
  uint8_t counted;
};
constexpr size_t kHeaderSize = sizeof(BlockHeader);
static_assert(kHeaderSize == 16);
// The most the heap adds to a request when it rounds it up.
constexpr size_t kHeapRounding = 32;

constexpr int kPurgeRetries = 8;
// Bookkeeping every cache entry costs, added to a purge request.
constexpr uint64_t kBytesPerCacheEntry = 8;

BlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(block) - kHeaderSize);
}

void* UserPointer(void* raw) { return static_cast<uint8_t*>(raw) + kHeaderSize; }

}  // namespace

bool MemoryContext::IsCounted(size_t heapSize) const {
  return largestCountedBlock == kNoLimit || heapSize <= largestCountedBlock;
}

size_t MemoryContext::BlockSize(const void* block) {
  if (block == nullptr) return 0;
  const void* raw = static_cast<const uint8_t*>(block) - kHeaderSize;
  return platform::HeapSize(platform::GetProcessHeap(), 0, raw);
}

bool MemoryContext::PurgeCaches(uint64_t amount, bool reorder) {
  if (purgeBusy) return false;
  // The purge flag is put back however the purge ends.
  RestoreGuard<uint8_t> guard(owner, &purgeBusy);
  purgeBusy = 1;
  if (owner != nullptr && owner->caches != nullptr) {
    owner->caches->FreeBytes(std::max(minimumPurge, amount), reorder);
  }
  return true;
}

uint64_t MemoryContext::EntryBytes() const {
  const uint64_t entries = owner != nullptr && owner->caches != nullptr ? owner->caches->EntryCount() : 0;
  return kBytesPerCacheEntry * entries;
}

bool MemoryContext::NeedsPurge(size_t bytes) {
  if (owner == nullptr || !IsCounted(bytes)) return false;
  uint64_t need = static_cast<uint64_t>(bytes) + EntryBytes();
  // The freed band buffers the heap holds for the next page are the
  // process's memory outside the account: where they would carry it past
  // the budget they are given back, save one this very request takes again.
  const uint64_t held = platform::HeldBlockBytes();
  if (held != 0 && hardLimit != kNoLimit && bytesInUse + need + held > hardLimit) {
    platform::ReleaseHeldBlocks(bytes + kHeaderSize);
  }
  if (bytesInUse + need <= softLimit) return false;
  // A page at the budget passes the soft limit at nearly every allocation
  // while most of what is cached is in use. A purge that cannot bring the
  // count back under the soft limit is not run there: it took the few
  // entries free to go (a page of the file just read, a glyph just drawn),
  // which were built again at once, and re-scored the held entries each
  // time; a page did that some 16,000 times and ran at two and a half
  // times its cost. Past the hard limit, where the allocation would be
  // refused, anything the caches can give back is taken.
  //
  // The caches are asked for what passes the soft limit, not for the whole
  // allocation: a band of several megabytes that passed it by some tens of
  // kilobytes emptied them of the fonts and glyphs the next pages drew.
  const uint64_t excess = bytesInUse + need - softLimit;
  if (owner->caches != nullptr) {
    const bool passesHardLimit = hardLimit != kNoLimit && bytesInUse + need + kHeaderSize + kHeapRounding > hardLimit;
    const uint64_t wanted = passesHardLimit ? 1 : excess;
    if (owner->caches->EvictableBytes(wanted) < wanted) return false;
  }
  return PurgeCaches(excess, true);
}

uint64_t MemoryContext::BytesBeforePurge() const {
  const uint64_t used = bytesInUse + EntryBytes();
  return used < softLimit ? softLimit - used : 0;
}

void* MemoryContext::RetryAfterPurges(size_t bytes, bool lastPurgeRan, void* oldBlock) {
  const size_t total = bytes + kHeaderSize;
  uint64_t amount = bytes;
  for (int attempt = 0; attempt < kPurgeRetries; ++attempt) {
    uint64_t doubled = amount * 2;
    // The request sizes are 32-bit on the device: stop once doubling leaves
    // that range.
    if (doubled > 0xFFFFFFFFu || doubled < amount) break;
    amount = doubled;
    lastPurgeRan = PurgeCaches(amount, !lastPurgeRan);
    void* raw = oldBlock != nullptr
                    ? platform::HeapReAlloc(platform::GetProcessHeap(), 0, oldBlock, total)
                    : platform::HeapAlloc(platform::GetProcessHeap(), 0, total);
    if (raw != nullptr) return raw;
  }
  return nullptr;
}

void* MemoryContext::Allocate(size_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes > SIZE_MAX - kHeaderSize) return nullptr;
  bool purged = NeedsPurge(bytes);
  if (IsCounted(bytes) && hardLimit != kNoLimit && bytesInUse + bytes > hardLimit) {
    return nullptr;
  }
  const size_t total = bytes + kHeaderSize;
  void* raw = platform::HeapAlloc(platform::GetProcessHeap(), 0, total);
  if (raw == nullptr) raw = RetryAfterPurges(bytes, purged, nullptr);
  if (raw == nullptr) return nullptr;

  size_t size = platform::HeapSize(platform::GetProcessHeap(), 0, raw);
  auto* header = static_cast<BlockHeader*>(raw);
  header->counted = IsCounted(size) ? 1 : 0;
  if (header->counted) {
    // What is counted is what the heap handed out, header and rounding
    // included: a block that carries the count past the hard limit is
    // refused as one asked for past it is, or the budget is passed by a
    // few bytes at a time.
    if (hardLimit != kNoLimit && bytesInUse + size > hardLimit) {
      platform::HeapFree(platform::GetProcessHeap(), 0, raw);
      return nullptr;
    }
    bytesInUse += size;
    peakBytes = std::max(peakBytes, bytesInUse);
  }
  return UserPointer(raw);
}

void* MemoryContext::Reallocate(void* block, size_t bytes) {
  if (block == nullptr) return Allocate(bytes);
  if (bytes > SIZE_MAX - kHeaderSize) return nullptr;
  BlockHeader* oldHeader = HeaderOf(block);
  const size_t oldSize = platform::HeapSize(platform::GetProcessHeap(), 0, oldHeader);
  const bool oldCounted = oldHeader->counted != 0;
  bool purged = NeedsPurge(bytes);
  const size_t total = bytes + kHeaderSize;
  // Growth is held to the hard limit before the heap is asked: once the
  // heap has moved the block it cannot be refused without losing the
  // caller's copy. The heap's rounding is not known until then, so room is
  // left for it.
  if (hardLimit != kNoLimit && IsCounted(total) && total > oldSize) {
    const uint64_t others = bytesInUse - (oldCounted ? std::min<uint64_t>(bytesInUse, oldSize) : 0);
    if (others + total + kHeapRounding > hardLimit) return nullptr;
  }
  void* raw = platform::HeapReAlloc(platform::GetProcessHeap(), 0, oldHeader, total);
  if (raw == nullptr) raw = RetryAfterPurges(bytes, purged, oldHeader);
  if (raw == nullptr) return nullptr;

  size_t newSize = platform::HeapSize(platform::GetProcessHeap(), 0, raw);
  auto* header = static_cast<BlockHeader*>(raw);
  if (oldCounted) bytesInUse -= std::min<uint64_t>(bytesInUse, oldSize);
  header->counted = IsCounted(newSize) ? 1 : 0;
  if (header->counted) bytesInUse += newSize;
  peakBytes = std::max(peakBytes, bytesInUse);
  return UserPointer(raw);
}

void MemoryContext::Free(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = HeaderOf(block);
  if (header->counted) {
    size_t size = platform::HeapSize(platform::GetProcessHeap(), 0, header);
    bytesInUse -= std::min<uint64_t>(bytesInUse, size);
  }
  platform::HeapFree(platform::GetProcessHeap(), 0, header);
}

void MemoryContext::SetBudget(uint32_t budget) {
  if (budget == 0 || budget == 0xFFFFFFFFu) {
    softLimit = 9000000;
    hardLimit = kNoLimit;
    largestCountedBlock = 500000;
    minimumPurge = 2000000;
    return;
  }
  softLimit = static_cast<uint64_t>(budget) * 9 / 10;
  hardLimit = budget;
  largestCountedBlock = kNoLimit;
  minimumPurge = budget / 5;
}

void* AllocOrThrow(LibraryContext* context, size_t bytes) {
  // A zero-byte request still wants a distinct block here.
  void* block = RequireContext(context)->memory.Allocate(bytes == 0 ? 1 : bytes);
  if (block == nullptr) ThrowError(context, ErrorRecord{kRuntimeDomain, kOutOfMemory, 0});
  return block;
}

}  // namespace runtime
