#pragma once
// The cache manager of a library context: every entry of every cache of the
// context on one list from the most to the least recently used, the bytes
// they hold, and the purge that gives memory back by evicting the entries
// cheapest to rebuild. The memory context reaches it through CachePurger
// when an allocation would pass its soft limit.
#include <bit>
#include <cstdint>

#include "runtime/caches/CacheEntry.h"
#include "runtime/caches/CachePurger.h"

namespace runtime {

class CostCache;
class LibraryContext;

class CacheManager final : public CachePurger {
 public:
  explicit CacheManager(LibraryContext* context);
  CacheManager(const CacheManager&) = delete;
  CacheManager& operator=(const CacheManager&) = delete;

  uint64_t EntryCount() const override { return entryCount; }
  // Frees `bytes` (or everything that can go), re-scoring first when
  // `reorder` is set; repeats while rounds still free something.
  void FreeBytes(uint64_t bytes, bool reorder) override;

  // Evicts from the least recently used end, skipping items held outside
  // their cache, until at most `target` bytes stay cached. With `rescore`
  // the entries are first put in order of their cost instead of their use.
  // A purge asked for while one runs does nothing. Returns the bytes still
  // cached.
  uint64_t PurgeTo(uint64_t target, bool rescore);

  // Entry bookkeeping for the caches.
  void Register(CacheEntry* entry);
  void Unregister(CacheEntry* entry);
  void MoveToNewest(CacheListLink* entry);
  // An entry used again: the most recently used, and of age 0 again. An
  // item in use on every page must not age as if it were left over from
  // the first: a font and its glyphs, made early and shown on every page,
  // were weighed as old and purged before the images of pages long gone.
  void MarkUsed(CacheEntry* entry) {
    MoveToNewest(entry);
    entry->sequenceNo = sequence;
    NoteUseInPaint(entry);
  }
  // A page (or part of one) begins to be painted. A purge weighs an entry
  // by the number of the last 32 paints that used it, so that what every
  // page uses (a document's fonts, their glyphs, shared images) outlives
  // what one page used once: a map page's tiles and file blocks, added by
  // the hundred, had aged the fonts of the text around them out of the
  // cache, and the next page of text built them all again.
  void BeginPaint() { ++paintSerial_; }
  // How many of the last 32 paints used the entry, the current one included.
  uint32_t PaintsUsing(const CacheEntry& entry) const {
    return static_cast<uint32_t>(std::popcount(ShiftedUses(entry)));
  }
  void LinkCache(CostCache* cache);
  void UnlinkCache(CostCache* cache);

  // Sums the entries that could be evicted now (their items held by their
  // caches alone), from the least recently used, until `enough`.
  uint64_t EvictableBytes(uint64_t enough) const override;
  // The least recently used entry, or null; then towards the newest.
  CacheEntry* Oldest() const { return AsEntry(oldest_.newer); }
  CacheEntry* Newer(const CacheEntry* entry) const { return AsEntry(entry->newer); }

  LibraryContext* context;
  // The last sequence number handed to an entry.
  uint32_t sequence = 0;
  uint64_t cachedBytes = 0;
  uint64_t entryCount = 0;
  // Re-scoring is skipped when more entries than this are cached: its
  // array and sort would cost more than they save.
  uint32_t resortLimit = kDefaultResortLimit;
  uint8_t purgeBusy = 0;
  CostCache* caches = nullptr;
  uint64_t peakCachedBytes = 0;
  // Running totals for statistics: entries added (items built), purges
  // that evicted something, and the entries and bytes they evicted.
  uint64_t addedEntries = 0;
  uint64_t purgeCount = 0;
  uint64_t evictedEntries = 0;
  uint64_t evictedBytes = 0;

  static constexpr uint32_t kDefaultResortLimit = 4096;

 private:
  CacheEntry* AsEntry(CacheListLink* link) const {
    return link == &newest_ || link == &oldest_ ? nullptr : static_cast<CacheEntry*>(link);
  }
  void Rescore();
  // The entry's paints of use, bit 0 standing for the current paint.
  uint32_t ShiftedUses(const CacheEntry& entry) const {
    const uint32_t since = paintSerial_ - entry.usePaint;
    return since >= 32 ? 0 : entry.paintsUsed << since;
  }
  void NoteUseInPaint(CacheEntry* entry) {
    entry->paintsUsed = ShiftedUses(*entry) | 1u;
    entry->usePaint = paintSerial_;
  }
  void EvictDownTo(uint64_t target);
  // One walk from the least recently used end.
  void EvictOneWalk(uint64_t target);

  // Sentinels of the list: the most and the least recently used ends.
  CacheListLink newest_;
  CacheListLink oldest_;
  uint32_t paintSerial_ = 0;
};

}  // namespace runtime
