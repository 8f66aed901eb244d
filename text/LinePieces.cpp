#include "text/LinePieces.h"

#include <algorithm>

namespace text {

void LinePieces::Begin(uint32_t start, bool left) {
  const uint32_t index = pieces_.Size();
  Piece piece{start, start, kNone, kNone};
  if (index == 0) {
    leftmost_ = groupStart_ = 0;
    pieces_.PushBack(piece);
    return;
  }
  if (left) {
    // Linked in before the group it steps back over, and starts a group.
    const uint32_t beside = groupStart_;
    anyLeft_ = true;
    groupStart_ = index;
    piece.left = pieces_[beside].left;
    piece.right = beside;
  } else {
    // Linked in after the piece drawn last.
    const uint32_t beside = index - 1;
    piece.left = beside;
    piece.right = pieces_[beside].right;
  }
  pieces_.PushBack(piece);
  if (piece.left != kNone) {
    pieces_[piece.left].right = index;
  } else {
    leftmost_ = index;
  }
  if (piece.right != kNone) pieces_[piece.right].left = index;
}

void LinePieces::Clear() {
  pieces_.Clear();
  leftmost_ = kNone;
  groupStart_ = kNone;
  anyLeft_ = false;
}

void LinePieces::SetRanges(uint32_t first, uint32_t size) {
  // From the last piece drawn back: each ends where the one after it
  // starts, so the ranges part the items without overlapping.
  uint32_t limit = size;
  for (uint32_t i = pieces_.Size(); i-- > 0;) {
    Piece& piece = pieces_[i];
    piece.end = limit;
    piece.start = i == 0 ? first : std::clamp(piece.start, first, limit);
    limit = piece.start;
  }
}

}  // namespace text
