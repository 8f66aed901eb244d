#pragma once
// The pieces of a line of text in the order they were drawn, one a string,
// each set beside the piece drawn before it: to its right, as text is
// drawn, or to its left, as a writer of right-to-left text draws a line
// from its right end. A line's items are gathered in the order drawn;
// Arrange puts them where they stand on the line, left to right, which is
// the order the bidirectional step reads them in.
#include <cstdint>

#include "runtime/memory/ArenaAllocator.h"
#include "runtime/containers/ArenaVector.h"

namespace text {

class LinePieces {
 public:
  explicit LinePieces(runtime::ArenaAllocator& arena) : pieces_(arena, 0) {}

  // A piece starts at item `start`, set right of the piece begun before
  // it, or when `left` left of the pieces set one after another since the
  // last piece set left (or the line's start). The items before the first piece's
  // start belong to it; a piece ends where the next one drawn starts (a
  // later start that lies before an earlier one cuts the earlier short).
  void Begin(uint32_t start, bool left);
  // Whether some piece was set left of the one before it: without one the
  // items stand as drawn.
  bool SetsAnyLeft() const { return anyLeft_; }
  void Clear();

  // Puts `items[first, items.Size())` in the order the pieces stand,
  // through `scratch` (cleared).
  template <class Item>
  void Arrange(runtime::ArenaVector<Item>& items, uint32_t first, runtime::ArenaVector<Item>& scratch);

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Piece {
    uint32_t start;
    uint32_t end;  // set by Arrange
    uint32_t left;
    uint32_t right;
  };

  // Gives each piece its range of the items from `first` to `size`.
  void SetRanges(uint32_t first, uint32_t size);

  runtime::ArenaVector<Piece> pieces_;
  uint32_t leftmost_ = kNone;
  // The leftmost of the pieces set right of one another since the last
  // one set left: the next piece set left goes before it.
  uint32_t groupStart_ = kNone;
  bool anyLeft_ = false;
};

template <class Item>
void LinePieces::Arrange(runtime::ArenaVector<Item>& items, uint32_t first, runtime::ArenaVector<Item>& scratch) {
  if (!anyLeft_ || first >= items.Size()) return;
  SetRanges(first, items.Size());
  scratch.Clear();
  for (uint32_t at = leftmost_; at != kNone; at = pieces_[at].right) {
    for (uint32_t i = pieces_[at].start; i < pieces_[at].end; ++i) scratch.PushBack(items[i]);
  }
  for (uint32_t i = 0; i < scratch.Size(); ++i) items[first + i] = scratch[i];
}

}  // namespace text
