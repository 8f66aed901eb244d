#pragma once
// Measures one piece of set-up work done for a cached item after the item
// was entered (a font instance made ready for a size): the counter ticks it
// took and the bytes its arena grew by, charged to the item's cache entry.
//
//   runtime::ArenaCostTimer timer(arena);
//   timer.Start();
//   ... set-up that allocates from `arena` ...
//   timer.Stop(cache, &key);
#include <cstdint>

#include "runtime/caches/CostCache.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/threads/Stopwatch.h"

namespace runtime {

class ArenaCostTimer {
 public:
  explicit ArenaCostTimer(const ArenaAllocator& arena) : arena_(arena) {}

  void Start() {
    timer_ = Stopwatch{};
    Stopwatch::StartOnce(timer_);
    bytesBefore_ = arena_.totalBytes;
  }
  // Ticks and arena growth since Start, kept for the caller to read.
  void Measure() {
    ticks_ = static_cast<uint64_t>(timer_.ElapsedTicks());
    grown_ = arena_.totalBytes > bytesBefore_ ? arena_.totalBytes - bytesBefore_ : 0;
  }
  // Measures and charges the entry of `key` in `cache`; false when no entry
  // holds the key (the work is then charged nowhere).
  bool Stop(CostCache& cache, const void* key) {
    Measure();
    return cache.UpdateEntryCost(key, ticks_, grown_);
  }
  uint64_t Ticks() const { return ticks_; }

 private:
  const ArenaAllocator& arena_;
  Stopwatch timer_;
  uint32_t bytesBefore_ = 0;
  uint64_t ticks_ = 0;
  uint32_t grown_ = 0;
};

}  // namespace runtime
