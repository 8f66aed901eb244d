#include "runtime/caches/CacheManager.h"

#include <algorithm>
#include <cmath>

#include "runtime/caches/CostCache.h"
#include "runtime/containers/QuickSort.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/errors/ScopedCleanup.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/MemoryContext.h"

namespace runtime {
namespace {

struct ScoredEntry {
  CacheEntry* entry;
  float score;
  // Where the entry stood in the list of use, the least recently used 0.
  uint64_t place;
};

// Cheapest first; equal scores by age, then by use (entries used again
// share the sequence number they were used at), so that the order is
// total and the sort's instability cannot show.
int CompareScores(const void* a, const void* b, void*) {
  const auto& x = *static_cast<const ScoredEntry*>(a);
  const auto& y = *static_cast<const ScoredEntry*>(b);
  if (x.score != y.score) return x.score < y.score ? -1 : 1;
  if (x.entry->sequenceNo != y.entry->sequenceNo) return x.entry->sequenceNo < y.entry->sequenceNo ? -1 : 1;
  if (x.place != y.place) return x.place < y.place ? -1 : 1;
  return 0;
}

// The score array of a re-scoring, freed however the re-scoring ends.
struct ScoreArray {
  LibraryContext* context;
  ScoredEntry* items;
  ~ScoreArray() { context->memory.Free(items); }
};

void Unlink(CacheListLink* link) {
  link->newer->older = link->older;
  link->older->newer = link->newer;
  link->newer = link->older = nullptr;
}

}  // namespace

CacheManager::CacheManager(LibraryContext* owner) : context(owner) {
  newest_.older = &oldest_;
  oldest_.newer = &newest_;
}

void CacheManager::MoveToNewest(CacheListLink* entry) {
  if (entry->newer != nullptr) Unlink(entry);
  entry->older = newest_.older;
  entry->newer = &newest_;
  newest_.older->newer = entry;
  newest_.older = entry;
}

void CacheManager::Register(CacheEntry* entry) {
  MoveToNewest(entry);
  entry->sequenceNo = ++sequence;
  entry->paintsUsed = 0;
  NoteUseInPaint(entry);
  ++entryCount;
  ++addedEntries;
  cachedBytes += entry->byteSize;
  peakCachedBytes = std::max(peakCachedBytes, cachedBytes);
}

void CacheManager::Unregister(CacheEntry* entry) {
  Unlink(entry);
  --entryCount;
  cachedBytes -= std::min<uint64_t>(cachedBytes, entry->byteSize);
}

void CacheManager::LinkCache(CostCache* cache) {
  cache->previousCache = nullptr;
  cache->nextCache = caches;
  if (caches != nullptr) caches->previousCache = cache;
  caches = cache;
}

void CacheManager::UnlinkCache(CostCache* cache) {
  if (cache->previousCache != nullptr) {
    cache->previousCache->nextCache = cache->nextCache;
  } else if (caches == cache) {
    caches = cache->nextCache;
  }
  if (cache->nextCache != nullptr) cache->nextCache->previousCache = cache->previousCache;
  cache->nextCache = cache->previousCache = nullptr;
}

uint64_t CacheManager::EvictableBytes(uint64_t enough) const {
  uint64_t sum = 0;
  for (CacheEntry* entry = Oldest(); entry != nullptr && sum < enough; entry = Newer(entry)) {
    if (entry->cache->CanEvictEntry(*entry)) sum += entry->byteSize;
  }
  return sum;
}

void CacheManager::FreeBytes(uint64_t bytes, bool reorder) {
  const uint64_t target = cachedBytes > bytes ? cachedBytes - bytes : 0;
  uint64_t before = cachedBytes;
  PurgeTo(target, reorder);
  // Evicting one item can leave others held only by their cache: go round
  // again while rounds still free something.
  while (cachedBytes > target && cachedBytes < before) {
    before = cachedBytes;
    PurgeTo(target, false);
  }
}

uint64_t CacheManager::PurgeTo(uint64_t target, bool rescore) {
  if (purgeBusy) return cachedBytes;
  // Cleared however the purge ends, so that an error in an item's release
  // cannot leave the caches unpurgeable for good.
  purgeBusy = 1;
  ScopedCleanup busy(context, [this] { purgeBusy = 0; });
  if (rescore) Rescore();
  const uint64_t evictedBefore = evictedEntries;
  EvictDownTo(target);
  if (evictedEntries != evictedBefore) ++purgeCount;
  return cachedBytes;
}

void CacheManager::Rescore() {
  uint64_t count = 0;
  for (CostCache* cache = caches; cache != nullptr; cache = cache->nextCache) {
    count += cache->Count();
  }
  if (count == 0 || count > resortLimit) return;
  // Re-scoring is an optimisation: if it cannot get its array, the purge
  // goes on in order of use. Only cancellation passes, and what is drawn
  // loses nothing, so no part is noted as left out: the array is wanted
  // exactly when memory runs short, and a page whose purges could not sort
  // was reported incomplete though every part of it was drawn.
  TryCatch(context, [&] {
    ScoreArray scores{context, nullptr};
    scores.items = static_cast<ScoredEntry*>(AllocOrThrow(context, sizeof(ScoredEntry) * count));
    uint64_t filled = 0;
    for (CacheEntry* entry = Oldest(); entry != nullptr && filled < count;
         entry = Newer(entry)) {
      float score = entry->cache->Score(*entry, sequence - entry->sequenceNo) *
                    static_cast<float>(1 + PaintsUsing(*entry));
      // A NaN would break the sort's ordering; count it as worthless.
      if (std::isnan(score)) score = 0.0f;
      scores.items[filled] = {entry, score, filled};
      ++filled;
    }
    QuickSortRange(scores.items, filled, sizeof(ScoredEntry), nullptr, &CompareScores);
    // Cheapest first to the newest end: it ends up next to the oldest end,
    // where eviction starts.
    for (uint64_t i = 0; i < filled; ++i) MoveToNewest(scores.items[i].entry);
  }, TakeAllButCancel);
}

void CacheManager::EvictDownTo(uint64_t target) {
  // An entry that waits for entries of its own to go first (a font and its
  // glyphs) may have been passed before they went: a walk that freed
  // something and is still above the target is followed by another.
  uint64_t before = 0;
  do {
    before = cachedBytes;
    EvictOneWalk(target);
  } while (cachedBytes > target && cachedBytes < before);
}

void CacheManager::EvictOneWalk(uint64_t target) {
  CacheEntry* entry = Oldest();
  while (cachedBytes > target && entry != nullptr) {
    if (!entry->cache->CanEvictEntry(*entry)) {
      entry = Newer(entry);
      continue;
    }
    CacheEntry* const next = Newer(entry);
    const uint64_t countBefore = entryCount;
    ++evictedEntries;
    evictedBytes += entry->byteSize;
    entry->cache->Evict(entry);
    // The walk goes on from where it stood: starting again from the oldest
    // end would step over every held entry there once per eviction. Only
    // when the release took other entries with it (an item can own a
    // cache) may `next` be gone, and the walk starts again.
    entry = entryCount + 1 == countBefore ? next : Oldest();
  }
}

}  // namespace runtime
