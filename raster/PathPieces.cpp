#include "raster/PathPieces.h"

namespace raster {

void PathPieces::Next(StoredPath& piece, uint32_t maxPoints) {
  if (open_) piece.MoveTo(current_);
  uint32_t taken = 0;
  while (at_ < points_.size()) {
    const int kind = StoredPath::KindOf(points_[at_]);
    const FixedPoint p = StoredPath::Coordinates(points_[at_]);
    if (kind == 0) {
      // A new sub-path starts a new piece unless this one is still empty.
      if (taken > 0) break;
      piece.Clear();
      piece.MoveTo(p);
      start_ = current_ = p;
      open_ = true;
      ++at_;
      continue;
    }
    const uint32_t count = kind == 2 ? 3 : 1;
    if (taken > 0 && taken + count > maxPoints) break;
    if (kind == 1) {
      piece.LineTo(p);
      current_ = p;
    } else if (kind == 2) {
      // A curve cut short ends the path, as the scan converters read it.
      if (at_ + 2 >= points_.size()) {
        at_ = points_.size();
        break;
      }
      current_ = StoredPath::Coordinates(points_[at_ + 2]);
      piece.CurveTo(p, StoredPath::Coordinates(points_[at_ + 1]), current_);
    } else {
      piece.LineTo(start_);
      current_ = start_;
    }
    at_ += count;
    taken += count;
  }
  if (Done()) open_ = false;
}

}  // namespace raster
