#pragma once
// Cuts a stored path into pieces at its vertices, each a path of its own
// that starts where the last one ended. With round caps and round joins a
// path cut at a vertex strokes to the same union of points (the caps of
// the two pieces there are the join's disc), so a path whose outline
// would outgrow the budget can be stroked a piece at a time, each piece's
// outline given back before the next.
//
//   PathPieces pieces(points);
//   while (!pieces.Done()) {
//     StoredPath piece(arena, kPiecePoints + 4);
//     pieces.Next(piece, kPiecePoints);
//     ... stroke piece.Points() ...
//   }
#include <cstdint>
#include <span>

#include "raster/PathEdges.h"

namespace raster {

class PathPieces {
 public:
  explicit PathPieces(std::span<const FixedPoint> points) : points_(points) {}

  bool Done() const { return at_ >= points_.size(); }
  // Puts the next piece into `piece` (empty): at most `maxPoints` points
  // after its first, ending at a vertex or at the end of a sub-path. A
  // closing becomes a line back to the sub-path's start, which strokes the
  // same with round joins.
  void Next(StoredPath& piece, uint32_t maxPoints);

 private:
  std::span<const FixedPoint> points_;
  size_t at_ = 0;
  FixedPoint start_{};    // the current sub-path's first point
  FixedPoint current_{};  // where the last piece ended
  bool open_ = false;     // a sub-path runs on into the next piece
};

}  // namespace raster
