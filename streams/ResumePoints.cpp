/*
 * Keeps up to kMaxPoints decoder states in a fixed array, in the order they were added, each
 * paired with its decoded position. Every lookup scans all of them, and Drop removes a state so
 * that Before cannot offer it again.
 */
#include "streams/ResumePoints.h"

#include <algorithm>

namespace streams {

const ResumePoints::Point* ResumePoints::Before(uint64_t at, uint64_t after) const {
  const Point* best = nullptr;
  for (uint32_t i = 0; i < count_; ++i) {
    const Point& point = points_[i];
    // A point equal to `after` is left out and one equal to `at` is kept: with points at 0, 100
    // and 200, Before(150, 0) gives 100.
    if (point.position <= after || point.position > at) continue;
    if (best == nullptr || point.position > best->position) best = &point;
  }
  return best;
}

bool ResumePoints::HasNear(uint64_t position) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (points_[i].position <= position && position - points_[i].position < kSaveDistance) return true;
  }
  return false;
}

bool ResumePoints::HasRoom(uint64_t bytes) const {
  if (count_ == kMaxPoints) return false;
  const runtime::MemoryContext& memory = Context()->memory;
  // The margin keeps the allocations that follow from asking the caches
  // for memory on the state's account.
  return memory.hardLimit == runtime::kNoLimit || memory.bytesInUse + bytes + kMargin <= memory.softLimit;
}

void ResumePoints::Add(uint64_t position, DecoderStateRef state) {
  if (!state || count_ == kMaxPoints) return;
  points_[count_++] = {position, std::move(state)};
}

void ResumePoints::Drop(const Point* point) {
  const auto index = static_cast<uint32_t>(point - points_);
  if (index >= count_) return;
  // Shifts the later points down one slot so the used ones stay contiguous, then clears the last
  // slot to release its state.
  std::move(points_ + index + 1, points_ + count_, points_ + index);
  points_[--count_] = {};
}

}  // namespace streams
