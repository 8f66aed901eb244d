#pragma once
// A scan-conversion edge: a path segment stored top end first, with its
// direction, its slope and the x span it covers in the current pixel row.
#include <algorithm>
#include <cstdint>

#include "runtime/geometry/Fixed.h"

namespace runtime {

struct EdgeRecord {
  // Direction bytes: a segment drawn towards larger y is -1.
  static constexpr uint8_t kDownward = 255;
  static constexpr uint8_t kUpward = 1;
  static constexpr uint8_t kFlat = 0;  // both ends in one pixel row

  EdgeRecord* next = nullptr;   // next edge in the same row bucket
  EdgeRecord* chain = nullptr;  // next edge of the same path chain
  Fixed x0 = 0, y0 = 0;         // top end
  Fixed x1 = 0, y1 = 0;         // bottom end
  Fixed left = 0, right = 0;    // span within the current row
  uint8_t pending = 0;          // 1 until a flat edge's span is delivered
  uint8_t tag = 0;              // the caller's byte
  uint8_t startsInRow = 0;
  uint8_t direction = kFlat;
  Fixed slope = 0;              // dx/dy; 0 for vertical and flat edges

  // Sets the edge up from p to q. A flat edge keeps the bounding box of its
  // two ends.
  void Init(FixedPoint p, FixedPoint q, uint8_t callerTag);
  // The edge Init makes for ends in different sub-rows, the top one first,
  // going the way `way` (kDownward or kUpward) says, unlinked. Made whole
  // at once: every field is written once.
  static EdgeRecord Sloped(FixedPoint top, FixedPoint bottom, uint8_t way, uint8_t callerTag);
  // The span of the edge within the row that starts at y; returns the
  // edge's x at y (0 for an edge without slope). Inline: the scan converter
  // calls it for every active edge in every sub-row.
  Fixed ScanlineSpan(Fixed y);
  // Negative when a sorts before b in a row bucket, 0 when equal: by the
  // span's left end, then its right end; an edge that closes its path
  // after one that does not; then by direction byte.
  static int Compare(const EdgeRecord& a, const EdgeRecord& b);

 private:
  // dx / dy for ends whose differences may not fit in 32 bits.
  static Fixed WideSlope(int64_t dx, int64_t dy);
};

// Inline: the path consumers set up an edge for every chord of every curve.
[[gnu::always_inline]] inline EdgeRecord EdgeRecord::Sloped(FixedPoint top, FixedPoint bottom, uint8_t way,
                                                           uint8_t callerTag) {
  const int64_t dx = int64_t{top.x} - bottom.x, dy = int64_t{top.y} - bottom.y;
  const bool fits = dx >= kFixedLowest && dx <= kFixedMax && dy >= kFixedLowest && dy <= kFixedMax;
  const Fixed slope = fits ? FixedDivOrZero(static_cast<Fixed>(dx), static_cast<Fixed>(dy)) : WideSlope(dx, dy);
  return {.next = nullptr,
          .chain = nullptr,
          .x0 = top.x,
          .y0 = top.y,
          .x1 = slope == 0 ? top.x : bottom.x,
          .y1 = bottom.y,
          .left = 0,
          .right = 0,
          .pending = 1,
          .tag = callerTag,
          .startsInRow = 0,
          .direction = way,
          .slope = slope};
}

[[gnu::always_inline]] inline void EdgeRecord::Init(FixedPoint p, FixedPoint q, uint8_t callerTag) {
  if ((p.y >> 16) != (q.y >> 16)) {
    const bool pIsTop = p.y < q.y;
    *this = Sloped(pIsTop ? p : q, pIsTop ? q : p, pIsTop ? kDownward : kUpward, callerTag);
  } else {
    chain = nullptr;
    pending = 1;
    tag = callerTag;
    startsInRow = 0;
    x0 = std::min(p.x, q.x);
    x1 = std::max(p.x, q.x);
    y0 = std::min(p.y, q.y);
    y1 = std::max(p.y, q.y);
    direction = kFlat;
    slope = 0;
  }
}

inline Fixed EdgeRecord::ScanlineSpan(Fixed y) {
  if (slope == 0) {
    if (pending != 0) {
      left = x0;
      right = x1;
      pending = 0;
    }
    return 0;
  }
  // Coordinates are device positions; the sums wrap like the 32-bit
  // arithmetic they model rather than trap.
  const Fixed xa = WrapAdd(x0, FixedMul(slope, WrapSub(y, y0)));
  const Fixed start = y < y0 ? x0 : xa;
  const Fixed other = int64_t{y} + kFixedOne < y1 ? WrapAdd(xa, slope) : x1;
  left = std::min(start, other);
  right = std::max(start, other);
  return xa;
}

}  // namespace runtime
