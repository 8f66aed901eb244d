#pragma once
// The pixel box that path flattening clips against.
#include <algorithm>

#include "runtime/geometry/Fixed.h"
#include "runtime/geometry/Rect.h"

namespace runtime {

struct ClipBox {
  enum Classification { kInside = 1, kOutside = 2, kPartly = 3 };

  IntRect box;
  bool clippingOff = false;

  // Classifies the whole-pixel bounds of four points (a curve's control
  // polygon) against the box: inside (or clipping off), outside or partly.
  Classification ClassifyPoints(FixedPoint p0, FixedPoint p1, FixedPoint p2,
                                FixedPoint p3) const;
  // True when ClassifyPoints would find the points' whole-pixel bounds
  // within the box (clipping on): the common answer, found inline. False
  // says nothing.
  bool HoldsPoints(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3) const {
    const Fixed x0 = std::min(std::min(p0.x, p1.x), std::min(p2.x, p3.x));
    const Fixed y0 = std::min(std::min(p0.y, p1.y), std::min(p2.y, p3.y));
    const Fixed x1 = std::max(std::max(p0.x, p1.x), std::max(p2.x, p3.x));
    const Fixed y1 = std::max(std::max(p0.y, p1.y), std::max(p2.y, p3.y));
    auto ceiling = [](Fixed v) { return v > 0x7fff0000 ? 32767 : FixedToIntCeil(v); };
    return FixedToIntFloor(x0) >= box.x0 && FixedToIntFloor(y0) >= box.y0 && ceiling(x1) <= box.x1 &&
           ceiling(y1) <= box.y1;
  }
};

}  // namespace runtime
