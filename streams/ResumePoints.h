#pragma once
// Decoder states saved at positions of one stream's decoded data, kept
// across the streams opened over that data in turn: a reader that goes
// back, or far ahead, resumes decoding at the nearest state before its
// position instead of decoding everything before it again.
#include <cstdint>

#include "streams/DecoderState.h"

namespace streams {

class ResumePoints final : public CountedObject {
 public:
  // States kept at most; later ones are not kept.
  static constexpr uint32_t kMaxPoints = 8;
  // A stream saves a state where it read through at least this much to
  // get to a position.
  static constexpr uint64_t kSaveDistance = 64 * 1024;
  // Memory left short of the purge threshold after a state is kept.
  static constexpr uint64_t kMargin = 512 * 1024;

  explicit ResumePoints(LibraryContext* context) : CountedObject(context) {}

  struct Point {
    uint64_t position = 0;
    DecoderStateRef state;
  };
  // The point of the greatest position in (after, at]; null when none.
  const Point* Before(uint64_t at, uint64_t after) const;
  // Whether a point stands within kSaveDistance before `position` (or at
  // it), where another would save little.
  bool HasNear(uint64_t position) const;
  // Whether another state of `bytes` may be kept: a free slot, and memory
  // that stays well short of the point where the caches are asked to give
  // memory back (a saved state is worth less than what they hold).
  bool HasRoom(uint64_t bytes) const;
  // Keeps `state` for `position` when there is room for it.
  void Add(uint64_t position, DecoderStateRef state);
  // A dropped state that failed to resume is not offered again.
  void Drop(const Point* point);
  uint32_t Count() const { return count_; }

 private:
  Point points_[kMaxPoints];
  uint32_t count_ = 0;
};

using ResumePointsRef = Ref<ResumePoints>;

}  // namespace streams
