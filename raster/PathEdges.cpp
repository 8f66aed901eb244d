#include "raster/PathEdges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "runtime/threads/Scheduler.h"

namespace raster {

using runtime::FixedSubSat;
using runtime::kFixedOne;

namespace {

// Units of work budget one line (or curve) costs.
constexpr int32_t kLineWork = 500;
// Curves are halved at most this deep: 65536 chords.
constexpr int kMaxCurveDepth = 16;
// Mapped coordinates are kept within ±32767.0 so that rows, extents and
// slopes never wrap.
constexpr int64_t kMappedLimit = 0x7fff0000;

}  // namespace

namespace Outcode {

int Common(int a, int b) {
  if (a == b) return a;
  return a & b & (1 | 4 | 32 | 8);
}

}  // namespace Outcode

namespace {

int ColumnOf(int zone) { return zone & 7; }
int RowOf(int zone) { return zone & 56; }

// The walk of SplitSegment: a start s in zone z and the working line s → b.
class SegmentSplitter {
 public:
  SegmentSplitter(const FixedClipBox& box, SegmentSink& sink, FixedPoint a, int zoneA, FixedPoint b,
                  int zoneB)
      : box_(box), sink_(sink), line_(a, b), s_(a), z_(zoneA), b_(b), zb_(zoneB) {}

  void Run() {
    if (z_ == zb_) {
      sink_.Segment(s_, b_, z_);
      return;
    }
    const int c = ColumnOf(z_);
    if (c != 2) {
      if (ColumnOf(zb_) == c) {
        FinishInColumn(c + 16);
        return;
      }
      LeaveSideColumn(c);
    }
    if (z_ == zb_) {
      sink_.Segment(s_, b_, z_);
      return;
    }
    if (ColumnOf(zb_) == 2) {
      FinishInColumn(18);
      return;
    }
    CrossMiddleColumn(ColumnOf(zb_));
    if (z_ == zb_) {
      sink_.Segment(s_, b_, z_);
    } else {
      FinishInColumn(ColumnOf(zb_) + 16);
    }
  }

 private:
  FixedPoint AtYmax() { return {line_.XAtY(box_.ymax), box_.ymax}; }
  FixedPoint AtYmin() { return {line_.XAtY(box_.ymin), box_.ymin}; }
  void Piece(FixedPoint to, int zone) {
    sink_.Segment(s_, to, zone);
    s_ = to;
  }
  void Continue(FixedPoint p, int zone) {
    s_ = p;
    z_ = zone;
  }

  // From s to b within one column: only horizontal box lines lie between.
  void FinishInColumn(int middleZone) {
    const int row = RowOf(z_), rowB = RowOf(zb_);
    if (row == 8) {
      Piece(AtYmax(), z_);
      if (rowB == 32) Piece(AtYmin(), middleZone);
    } else if (row == 32) {
      Piece(AtYmin(), z_);
      if (rowB == 8) Piece(AtYmax(), middleZone);
    } else {
      Piece(rowB == 8 ? AtYmax() : AtYmin(), z_);
    }
    sink_.Segment(s_, b_, zb_);
  }

  // From a side column c (1 or 4) into the middle column.
  void LeaveSideColumn(int c) {
    const Fixed x = c == 1 ? box_.xmin : box_.xmax;
    Fixed yv = line_.YAtX(x);
    const int row = RowOf(z_);
    if (row == 8) {
      if (yv > box_.ymax) {
        Piece({x, yv}, z_);
        Continue({x, yv}, 10);
        return;
      }
      Piece(AtYmax(), z_);
      yv = line_.YAtX(x);
      if (yv < box_.ymin) {
        Piece(AtYmin(), c + 16);
        Piece({x, yv}, c + 32);
        Continue({x, yv}, 34);
      } else {
        Piece({x, yv}, c + 16);
        Continue({x, yv}, 18);
      }
    } else if (row == 32) {
      if (yv < box_.ymin) {
        Piece({x, yv}, z_);
        Continue({x, yv}, 34);
        return;
      }
      Piece(AtYmin(), z_);
      yv = line_.YAtX(x);
      if (yv > box_.ymax) {
        Piece(AtYmax(), c + 16);
        Piece({x, yv}, c + 8);
        Continue({x, yv}, 10);
      } else {
        Piece({x, yv}, c + 16);
        Continue({x, yv}, 18);
      }
    } else if (yv < box_.ymin) {
      Piece(AtYmin(), z_);
      Piece({x, yv}, c + 32);
      Continue({x, yv}, 34);
    } else if (yv > box_.ymax) {
      Piece(AtYmax(), z_);
      Piece({x, yv}, c + 8);
      Continue({x, yv}, 10);
    } else {
      Piece({x, yv}, z_);
      Continue({x, yv}, 18);
    }
  }

  // From the middle column into side column c (1 or 4); the cuts of this
  // step all come from one line.
  void CrossMiddleColumn(int c) {
    const Fixed x = c == 1 ? box_.xmin : box_.xmax;
    const Fixed yv = line_.YAtX(x);
    if (z_ == 10) {
      if (yv < box_.ymax) {
        Piece(AtYmax(), 10);
        if (yv < box_.ymin) {
          Piece(AtYmin(), 18);
          Piece({x, yv}, 34);
          Continue({x, yv}, c + 32);
        } else {
          Piece({x, yv}, 18);
          Continue({x, yv}, c + 16);
        }
      } else {
        Piece({x, yv}, 10);
        Continue({x, yv}, c + 8);
      }
    } else if (z_ == 34) {
      if (yv > box_.ymin) {
        Piece(AtYmin(), 34);
        if (yv > box_.ymax) {
          Piece(AtYmax(), 18);
          Piece({x, yv}, 10);
          Continue({x, yv}, c + 8);
        } else {
          Piece({x, yv}, 18);
          Continue({x, yv}, c + 16);
        }
      } else {
        Piece({x, yv}, 34);
        Continue({x, yv}, c + 32);
      }
    } else if (yv > box_.ymax) {
      Piece(AtYmax(), 18);
      Piece({x, yv}, 10);
      Continue({x, yv}, c + 8);
    } else if (yv < box_.ymin) {
      Piece(AtYmin(), 18);
      Piece({x, yv}, 34);
      Continue({x, yv}, c + 32);
    } else {
      Piece({x, yv}, 18);
      Continue({x, yv}, c + 16);
    }
  }

  const FixedClipBox& box_;
  SegmentSink& sink_;
  LineSlope line_;
  FixedPoint s_;
  int z_;
  FixedPoint b_;
  int zb_;
};

Fixed ClampMapped(int64_t v) {
  return static_cast<Fixed>(std::clamp(v, -kMappedLimit, kMappedLimit));
}

}  // namespace

EdgeRecord* FirstEdgeReaching(EdgeRecord* edge, Fixed y) {
  bool passed = false;
  while (edge != nullptr) {
    const bool above = IsFlatEdge(edge) ? edge->y1 < y || (passed && edge->y0 == y && edge->y1 == y)
                                        : edge->y1 <= y;
    if (!above) break;
    edge = edge->chain;
    passed = true;
  }
  return edge;
}

void SplitSegment(const FixedClipBox& box, SegmentSink& sink, FixedPoint a, int zoneA,
                  FixedPoint b, int zoneB) {
  SegmentSplitter(box, sink, a, zoneA, b, zoneB).Run();
}

// Turns clipped pieces into edges by the clipping mode's rules.
class PathEdges::ClipSink final : public SegmentSink {
 public:
  explicit ClipSink(PathEdges& owner) : owner_(owner) {}
  void Segment(FixedPoint a, FixedPoint b, int zone) override {
    const FixedClipBox& box = owner_.clip_;
    const int mode = owner_.mode_;
    const bool sides = mode <= 4;     // modes 0-4 keep left and right pieces
    const bool aboveBelow = mode == 0 || mode >= 5;
    switch (zone) {
      case 18:
        owner_.AddEdge(a, b);
        break;
      case 17:
        if (sides) owner_.AddEdge({box.xmin, a.y}, {box.xmin, b.y});
        break;
      case 20:
        if (sides) owner_.AddEdge({box.xmax, a.y}, {box.xmax, b.y});
        break;
      case 10:
        if (aboveBelow) owner_.AddEdge({a.x, box.ymax}, {b.x, box.ymax});
        break;
      case 34:
        if (aboveBelow) owner_.AddEdge({a.x, box.ymin}, {b.x, box.ymin});
        break;
      default:
        break;  // corner pieces: no row or column of the box sees them
    }
  }

 private:
  PathEdges& owner_;
};

PathEdges::PathEdges(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                     runtime::EdgeScanner& edges)
    : context_(context), arena_(arena), edges_(edges), chains_(arena, 16) {
  clip_.clippingOff = true;
  pixelClip_.clippingOff = true;
}

void PathEdges::SetClip(const runtime::IntRect& box, int mode) {
  mode_ = mode;
  pixelClip_.box = box;
  pixelClip_.clippingOff = false;
  clip_ = {runtime::FixedFromIntSat(box.x0), runtime::FixedFromIntSat(box.y0),
           runtime::FixedFromIntSat(box.x1), runtime::FixedFromIntSat(box.y1), false};
  UpdateInsideUnclamped();
}

void PathEdges::SetMapping(FixedPoint origin, const runtime::Matrix& matrix, Fixed flatness) {
  origin_ = origin;
  matrix_ = matrix;
  flatness_ = std::max<Fixed>(flatness, 16);
  flatnessQuarter_ = flatness_ / 4;
  mappedValid_ = false;
  // The scan converters map by a power of two (up to 16) and nothing else.
  scaleShift_ = -1;
  if (matrix.b == 0 && matrix.c == 0 && matrix.e == 0 && matrix.f == 0 && matrix.a == matrix.d &&
      matrix.a >= kFixedOne && matrix.a <= (kFixedOne << 4) && std::has_single_bit(static_cast<uint32_t>(matrix.a))) {
    scaleShift_ = std::countr_zero(static_cast<uint32_t>(matrix.a)) - 16;
  }
  UpdateInsideUnclamped();
}

// Inline for the scan converters' power of two: every chord's end is mapped.
inline FixedPoint PathEdges::Map(FixedPoint p) const {
  const int64_t x = int64_t{p.x} - origin_.x;
  const int64_t y = int64_t{p.y} - origin_.y;
  // Exact: the products by 2^(16 + shift) lose nothing to the shift down.
  if (scaleShift_ >= 0) {
    const int64_t scale = int64_t{1} << scaleShift_;
    return {ClampMapped(x * scale), ClampMapped(y * scale)};
  }
  return MapByMatrix(x, y);
}

FixedPoint PathEdges::MapByMatrix(int64_t x, int64_t y) const {
  return {ClampMapped(((matrix_.a * x + matrix_.c * y) >> 16) + matrix_.e),
          ClampMapped(((matrix_.b * x + matrix_.d * y) >> 16) + matrix_.f)};
}

void PathEdges::MoveTo(FixedPoint p) {
  closing_ = 1;
  ClosePath();
  closing_ = 0;
  CloseChains();
  open_ = true;
  start_ = current_ = p;
}

// A line within the clip box, the usual case, goes straight to its edge
// without a call: short paths are made of a few lines, and the calls would
// cost more than the lines.
[[gnu::always_inline]] inline void PathEdges::ClipLine(FixedPoint a, FixedPoint b) {
  if (a == b || mode_ < 0 || mode_ > 8) return;
  const int c0 = Outcode::Of(clip_, a);
  const int c1 = Outcode::Of(clip_, b);
  if (c0 == Outcode::kInside && c1 == Outcode::kInside) {
    MapAndEmit(a, b);
    return;
  }
  ClipCrossing(a, c0, b, c1);
}

void PathEdges::ClipCrossing(FixedPoint a, int c0, FixedPoint b, int c1) {
  const int common = Outcode::Common(c0, c1);
  ClipSink sink(*this);
  if (mode_ == 0) {
    SplitSegment(clip_, sink, a, c0, b, c1);
  } else if (mode_ >= 1 && mode_ <= 4) {
    if ((common & (32 | 8)) != 0) return;
    if ((common & (1 | 4)) != 0) {
      const Fixed x = (common & 1) != 0 ? clip_.xmin : clip_.xmax;
      auto clampY = [&](FixedPoint p, int code) {
        return (code & 8) != 0 ? clip_.ymax : ((code & 32) != 0 ? clip_.ymin : p.y);
      };
      AddEdge({x, clampY(a, c0)}, {x, clampY(b, c1)});
      return;
    }
    SplitSegment(clip_, sink, a, c0, b, c1);
  } else if (mode_ >= 5 && mode_ <= 8) {
    if ((common & (1 | 4)) != 0) return;
    if ((common & (32 | 8)) != 0) {
      const Fixed y = (common & 8) != 0 ? clip_.ymax : clip_.ymin;
      auto clampX = [&](FixedPoint p, int code) {
        return (code & 4) != 0 ? clip_.xmax : ((code & 1) != 0 ? clip_.xmin : p.x);
      };
      AddEdge({clampX(a, c0), y}, {clampX(b, c1), y});
      return;
    }
    SplitSegment(clip_, sink, a, c0, b, c1);
  }
}


// Edges are taken from the arena a block at a time; `spare` and `count`
// are the block's unused slots (the members, or a caller's copies of them).
[[gnu::always_inline]] inline void* PathEdges::SpareSlot(EdgeRecord*& spare, uint32_t& count) {
  if (count == 0) {
    spare = static_cast<EdgeRecord*>(arena_.Alloc(sizeof(EdgeRecord) * kEdgeBlock));
    count = kEdgeBlock;
  }
  --count;
  return spare++;
}

inline EdgeRecord* PathEdges::NewEdge() { return new (SpareSlot(spare_, spareEdges_)) EdgeRecord; }

// A segment usually starts where the one before it ended, which the bounds
// already hold.
inline void PathEdges::IncludeInBounds(FixedPoint a, FixedPoint b) {
  auto include = [this](FixedPoint p) {
    bounds_.x0 = std::min(bounds_.x0, p.x);
    bounds_.x1 = std::max(bounds_.x1, p.x);
    bounds_.y0 = std::min(bounds_.y0, p.y);
    bounds_.y1 = std::max(bounds_.y1, p.y);
  };
  if (!boundsHoldEnd_ || a != boundsEnd_) include(a);
  include(b);
  boundsEnd_ = b;
  boundsHoldEnd_ = true;
}

// Puts an edge that runs the chain's way at its end: for a chain running
// down the previous edge links to it, for one running up it links to the
// previous edge and becomes the head.
inline void PathEdges::ExtendChain(EdgeRecord* edge) {
  if (direction_ > 0) {
    edge->chain = last_;
  } else {
    last_->chain = edge;
  }
  last_ = edge;
}

// A segment that leaves its sub-row: always an edge of its own. Inline
// where chords are made.
[[gnu::always_inline]] inline void PathEdges::EmitSloped(FixedPoint a, FixedPoint b) {
  IncludeInBounds(a, b);
  EdgeRecord* edge = NewEdge();
  edge->Init(a, b, closing_);
  edges_.edgeCount += 1;
  edges_.weightedEdgeCount += 1;
  // Most edges go on the way the chain runs: a flattened curve's chords
  // extend one chain after another.
  if (last_ != nullptr && EdgeDirection(edge) == direction_) {
    ExtendChain(edge);
    return;
  }
  LinkEdge(edge);
}

void PathEdges::EmitSegment(FixedPoint a, FixedPoint b) {
  if (a == b) return;
  const int32_t row = a.y >> 16;
  if ((b.y >> 16) != row) {
    EmitSloped(a, b);
    return;
  }
  if (last_ != nullptr && (last_->y0 >> 16) == row && (last_->y1 >> 16) == row) {
    // Segments within one sub-row widen the previous flat edge instead of
    // making edges of their own: flattened curves stay short in edges.
    last_->x0 = std::min({last_->x0, a.x, b.x});
    last_->x1 = std::max({last_->x1, a.x, b.x});
    last_->y0 = std::min({last_->y0, a.y, b.y});
    last_->y1 = std::max({last_->y1, a.y, b.y});
    IncludeInBounds(a, b);
    return;
  }
  IncludeInBounds(a, b);
  EdgeRecord* edge = NewEdge();
  edge->Init(a, b, closing_);
  edges_.edgeCount += 1;
  edges_.weightedEdgeCount += 2;
  LinkEdge(edge);
}

[[gnu::always_inline]] inline void PathEdges::MapAndEmit(FixedPoint a, FixedPoint b) {
  if (a == b) return;
  // Consecutive chords share their ends: the start is usually the end just
  // mapped.
  const FixedPoint mappedA = mappedValid_ && a == mappedFrom_ ? mappedTo_ : Map(a);
  mappedFrom_ = b;
  mappedTo_ = Map(b);
  mappedValid_ = true;
  if ((mappedA.y >> 16) != (mappedTo_.y >> 16)) {
    EmitSloped(mappedA, mappedTo_);
  } else {
    EmitSegment(mappedA, mappedTo_);
  }
}

void PathEdges::AddEdge(FixedPoint a, FixedPoint b) { MapAndEmit(a, b); }

[[gnu::always_inline]] inline void PathEdges::DrawLine(FixedPoint p) {
  runtime::ChargeWorkInline(context_, kLineWork);
  if (!open_) return;
  const FixedPoint from = current_;
  current_ = p;
  ClipLine(from, p);
}

void PathEdges::LineTo(FixedPoint p) { DrawLine(p); }

namespace {

void SetDirection(EdgeRecord* edge, int direction) {
  edge->direction = direction > 0 ? EdgeRecord::kUpward
                                  : (direction < 0 ? EdgeRecord::kDownward : EdgeRecord::kFlat);
}

// Reverses the links of a chain [start .. end] built top first, so that it
// reads newest first.
void ReverseChain(EdgeRecord* start, EdgeRecord* end) {
  EdgeRecord* previous = nullptr;
  EdgeRecord* edge = start;
  while (edge != nullptr) {
    EdgeRecord* next = edge == end ? nullptr : edge->chain;
    edge->chain = previous;
    previous = edge;
    edge = next;
  }
}

// At the foot of a shape a flat edge joins the down chain and the up chain,
// and carries the direction of the one it belongs to through its sub-row.
// Sub-rows are half-open, so when the other chain's edge ends exactly on the
// top boundary of that sub-row, that chain never reaches it, and the flat
// edge's winding would run on unanswered to the right of the row. The other
// chain may end in a flat edge of its own lying on that boundary (where the
// sub-path starts at the foot), which does not reach the sub-row either.
bool MissesFlatSubRow(const EdgeRecord* flat, const EdgeRecord* other) {
  const int64_t top = int64_t{flat->y0 >> 16} * kFixedOne;
  return IsFlatEdge(flat) && other->y1 == top && flat->y1 > top;
}

}  // namespace

EdgeRecord* PathEdges::FlatFoot(const EdgeRecord* flat, int direction) {
  EdgeRecord* foot = NewEdge();
  *foot = *flat;
  foot->next = nullptr;
  foot->chain = nullptr;
  SetDirection(foot, direction);
  edges_.edgeCount += 1;
  edges_.weightedEdgeCount += 2;
  return foot;
}

void PathEdges::LinkEdge(EdgeRecord* edge) {
  int direction = EdgeDirection(edge);
  if (first_ == nullptr) {
    first_ = chainStart_ = last_ = edge;
    direction_ = firstDirection_ = direction;
    severalChains_ = false;
    return;
  }
  if (direction == 0) {
    // A flat edge joins the chain it meets and takes its direction: where a
    // chain ends in a flat edge, that edge carries the chain's winding
    // through its last sub-row.
    direction = direction_;
    SetDirection(edge, direction);
  }
  if (direction_ == 0 && direction != 0) {
    // A chain of flat edges takes the direction of the first edge with one;
    // links were made top first, an upward chain reads newest first.
    for (EdgeRecord* flat = chainStart_;; flat = flat->chain) {
      SetDirection(flat, direction);
      if (flat == last_ || flat->chain == nullptr) break;
    }
    if (direction > 0) ReverseChain(chainStart_, last_);
    direction_ = direction;
    if (!severalChains_) firstDirection_ = direction;
  }
  if (direction == direction_) {
    ExtendChain(edge);
    return;
  }
  if (direction_ > 0) {
    // The finished upward chain's head and the new downward chain's head.
    chains_.PushBack(last_);
    chains_.PushBack(edge);
  }
  // Turning up at the foot of the shape, the new chain may need the flat
  // edge there as well, as its bottom.
  EdgeRecord* foot = direction_ < 0 && MissesFlatSubRow(last_, edge) ? FlatFoot(last_, direction) : nullptr;
  severalChains_ = true;
  direction_ = direction;
  chainStart_ = last_ = edge;
  if (foot != nullptr) {
    edge->chain = foot;
    chainStart_ = foot;
  }
}

void PathEdges::CloseChains() {
  if (first_ == nullptr) return;
  if (!severalChains_) {
    // One chain only (a single edge, or a sub-path whose other edges were
    // clipped away): its head, never a loop.
    chains_.PushBack(direction_ > 0 ? last_ : first_);
  } else if (direction_ > 0 && firstDirection_ <= 0) {
    chains_.PushBack(last_);
    chains_.PushBack(first_);
  } else if (direction_ == firstDirection_) {
    if (direction_ > 0) {
      first_->chain = last_;
    } else {
      last_->chain = first_;
    }
  } else if (direction_ < 0 && firstDirection_ > 0) {
    // The sub-path starts at the foot of the shape: the last chain runs down
    // into it and the first runs up from it; each ends at the bottom of
    // its chain, so a flat edge at the foot may be given to the other.
    if (MissesFlatSubRow(last_, first_)) {
      first_->chain = FlatFoot(last_, firstDirection_);
    } else if (MissesFlatSubRow(first_, last_)) {
      last_->chain = FlatFoot(first_, direction_);
    }
  }
  first_ = chainStart_ = last_ = nullptr;
  direction_ = firstDirection_ = 0;
  severalChains_ = false;
}

void PathEdges::ClosePath() {
  if (!open_) return;
  LineTo(start_);
  open_ = false;
}

void PathEdges::Finish() {
  closing_ = 1;
  ClosePath();
  closing_ = 0;
  CloseChains();
}

void PathEdges::CurveTo(FixedPoint p1, FixedPoint p2, FixedPoint p3) {
  runtime::ChargeWorkInline(context_, kLineWork);
  if (!open_) return;
  const FixedPoint p0 = current_;
  current_ = p3;
  const bool inside = !pixelClip_.clippingOff && pixelClip_.HoldsPoints(p0, p1, p2, p3);
  switch (inside ? runtime::ClipBox::kInside : pixelClip_.ClassifyPoints(p0, p1, p2, p3)) {
    case runtime::ClipBox::kInside:
      FlattenInto<false>(p0, p1, p2, p3, 0);
      break;
    case runtime::ClipBox::kOutside:
      ClipLine(p0, p3);
      break;
    case runtime::ClipBox::kPartly:
      // A curve straddling the box is flattened with every chord clipped:
      // its points may lie far outside the mapped range.
      if (FlattenCurve(p0, p1, p2, p3, 0) == 0) Flatten(p0, p1, p2, p3, 0, true);
      break;
  }
}

int PathEdges::FlattenCurve(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3,
                            int depth) {
  if (depth >= kMaxCurveDepth) return 0;
  const FixedPoint q1 = FixedVec::Midpoint(p0, p1), q = FixedVec::Midpoint(p1, p2),
                   q2 = FixedVec::Midpoint(p2, p3);
  const FixedPoint r1 = FixedVec::Midpoint(q1, q), r2 = FixedVec::Midpoint(q, q2);
  const FixedPoint s = FixedVec::Midpoint(r1, r2);
  const auto left = pixelClip_.ClassifyPoints(p0, q1, r1, s);
  const auto right = pixelClip_.ClassifyPoints(s, r2, q2, p3);
  if (left != runtime::ClipBox::kOutside && right != runtime::ClipBox::kOutside) return 0;
  auto half = [&](FixedPoint a, FixedPoint b, FixedPoint c, FixedPoint d, runtime::ClipBox::Classification k) {
    if (k == runtime::ClipBox::kOutside) {
      ClipLine(a, d);
    } else if (k == runtime::ClipBox::kInside) {
      Flatten(a, b, c, d, depth + 1, false);
    } else if (FlattenCurve(a, b, c, d, depth + 1) == 0) {
      Flatten(a, b, c, d, depth + 1, true);
    }
  };
  half(p0, q1, r1, s, left);
  half(s, r2, q2, p3, right);
  return 1;
}

void PathEdges::Flatten(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, int depth,
                        bool clip) {
  if (clip) {
    FlattenInto<true>(p0, p1, p2, p3, depth);
  } else {
    FlattenInto<false>(p0, p1, p2, p3, depth);
  }
}

namespace {

// Whether the curve p0..p3 is flat within `t`: its inner points lie within
// t of the chord (cross product against |chord|·t, max norm, no square
// root) and within the chord's box widened by t. `quarter` is t / 4: a
// chord that short needs no distance.
inline bool IsFlat(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, Fixed t, Fixed quarter) {
  // Differences and products in 64 bits (they may pass 32), comparisons of
  // coordinates in 32.
  const int64_t dx = int64_t{p3.x} - p0.x, dy = int64_t{p3.y} - p0.y;
  const int64_t m = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  // The products are exact in 64 bits, where 32-bit ones would overflow.
  // The distance test comes first: it is the test that halves a curve, and
  // the box test below adds nothing to its answer when it fails.
  if (m > quarter) {
    const int64_t limit = (m * t) >> 16;
    const int64_t nx = -dx;
    // |cross| <= limit as one unsigned comparison (limit is not negative).
    auto within = [limit](int64_t cross) {
      return static_cast<uint64_t>(cross + limit) <= static_cast<uint64_t>(2 * limit);
    };
    if (!within(((dy * (int64_t{p1.x} - p0.x)) >> 16) + ((nx * (int64_t{p1.y} - p0.y)) >> 16))) return false;
    if (!within(((dy * (int64_t{p2.x} - p0.x)) >> 16) + ((nx * (int64_t{p2.y} - p0.y)) >> 16))) return false;
  }
  const int64_t minX = std::min(p0.x, p3.x), maxX = std::max(p0.x, p3.x);
  const int64_t minY = std::min(p0.y, p3.y), maxY = std::max(p0.y, p3.y);
  return std::min(p1.x, p2.x) > minX - t && std::max(p1.x, p2.x) < maxX + t &&
         std::min(p1.y, p2.y) > minY - t && std::max(p1.y, p2.y) < maxY + t;
}

// Halves p0..p3 until each piece is flat within `t` or `depth` reaches the
// limit, and hands the chords to `chord` (start, end) in order along the
// curve.
template <typename ChordSink>
inline void HalveCurve(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, int depth, Fixed t,
                       Fixed quarter, ChordSink&& chord) {
  // Halving depth first, left half before right: the right halves wait on
  // a stack (one per level) instead of in a recursion. Its entries are
  // plain coordinates, so that the stack costs nothing to set up: most
  // curves use a few of its levels. A right half starts where the chord
  // before it ended, so its first point is not kept.
  struct Pending {
    Fixed x1, y1, x2, y2, x3, y3;
    int depth;
  };
  Pending stack[kMaxCurveDepth + 1];
  int waiting = 0;
  for (;;) {
    if (depth < kMaxCurveDepth && !IsFlat(p0, p1, p2, p3, t, quarter)) {
      const FixedPoint q1 = FixedVec::Midpoint(p0, p1), q = FixedVec::Midpoint(p1, p2),
                       q2 = FixedVec::Midpoint(p2, p3);
      const FixedPoint r1 = FixedVec::Midpoint(q1, q), r2 = FixedVec::Midpoint(q, q2);
      const FixedPoint s = FixedVec::Midpoint(r1, r2);
      ++depth;
      stack[waiting++] = {r2.x, r2.y, q2.x, q2.y, p3.x, p3.y, depth};
      p1 = q1;
      p2 = r1;
      p3 = s;
      continue;
    }
    chord(p0, p3);
    if (waiting == 0) return;
    const Pending& next = stack[--waiting];
    p0 = p3;
    p1 = {next.x1, next.y1};
    p2 = {next.x2, next.y2};
    p3 = {next.x3, next.y3};
    depth = next.depth;
  }
}

}  // namespace

void PathEdges::UpdateInsideUnclamped() {
  insideUnclamped_ = false;
  if (scaleShift_ < 0 || pixelClip_.clippingOff) return;
  // Points within the box lie within its whole pixels, and short of a
  // pixel beyond them where whole-pixel bounds saturate.
  const int64_t limit = kMappedLimit >> scaleShift_;
  const runtime::IntRect& box = pixelClip_.box;
  auto near = [&](int64_t pixel, Fixed origin) {
    const int64_t v = pixel * kFixedOne - origin;
    return v >= -limit && v <= limit;
  };
  insideUnclamped_ = near(int64_t{box.x0} - 1, origin_.x) && near(int64_t{box.x1} + 1, origin_.x) &&
                     near(int64_t{box.y0} - 1, origin_.y) && near(int64_t{box.y1} + 1, origin_.y);
}

// A curve's chords mostly extend the chain one after another: runs of such
// chords are made into edges in one loop with the builder's state held in
// locals, which stores to the edges cannot be taken to change. Anything
// else (a chord within one sub-row, a turn of direction) goes the general
// way.
void PathEdges::EmitChords(FixedPoint start, const Fixed* endX, const Fixed* endY, uint32_t count) {
  // The points lie where the mapping needs no clamping.
  const int64_t originX = origin_.x, originY = origin_.y;
  const int64_t scale = int64_t{1} << scaleShift_;
  auto map = [&](Fixed x, Fixed y) {
    return FixedPoint{static_cast<Fixed>((int64_t{x} - originX) * scale), static_cast<Fixed>((int64_t{y} - originY) * scale)};
  };
  FixedPoint from = map(start.x, start.y);
  uint32_t i = 0;
  while (i < count) {
    FixedPoint to = map(endX[i], endY[i]);
    const int direction = direction_;
    if (last_ != nullptr && direction != 0 && (from.y >> 16) != (to.y >> 16) &&
        (from.y < to.y ? -1 : 1) == direction) {
      const uint8_t way = direction > 0 ? EdgeRecord::kUpward : EdgeRecord::kDownward;
      const uint8_t closing = closing_;
      EdgeRecord* last = last_;
      EdgeRecord* spare = spare_;
      uint32_t spareEdges = spareEdges_;
      // The run is monotone in y: its ends bound it there. Its start is in
      // the bounds already or belongs in them.
      const Fixed runStartY = from.y;
      Fixed xMin = std::min(bounds_.x0, from.x), xMax = std::max(bounds_.x1, from.x);
      const uint32_t first = i;
      for (;;) {
        xMin = std::min(xMin, to.x);
        xMax = std::max(xMax, to.x);
        void* const slot = SpareSlot(spare, spareEdges);
        EdgeRecord* edge;
        if (direction > 0) {
          edge = new (slot) EdgeRecord(EdgeRecord::Sloped(to, from, way, closing));
          edge->chain = last;
        } else {
          edge = new (slot) EdgeRecord(EdgeRecord::Sloped(from, to, way, closing));
          last->chain = edge;
        }
        last = edge;
        from = to;
        if (++i == count) break;
        to = map(endX[i], endY[i]);
        if ((from.y >> 16) == (to.y >> 16) || (from.y < to.y ? -1 : 1) != direction) break;
      }
      last_ = last;
      spare_ = spare;
      spareEdges_ = spareEdges;
      bounds_ = {xMin, std::min({bounds_.y0, runStartY, from.y}), xMax, std::max({bounds_.y1, runStartY, from.y})};
      boundsEnd_ = from;
      boundsHoldEnd_ = true;
      edges_.edgeCount += i - first;
      edges_.weightedEdgeCount += i - first;
      if (i == count) break;
    }
    if ((from.y >> 16) != (to.y >> 16)) {
      EmitSloped(from, to);
    } else {
      EmitSegment(from, to);
    }
    from = to;
    ++i;
  }
}

template <bool kClip>
void PathEdges::FlattenInto(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, int depth) {
  if constexpr (kClip) {
    HalveCurve(p0, p1, p2, p3, depth, flatness_, flatnessQuarter_,
               [this](FixedPoint a, FixedPoint b) { ClipLine(a, b); });
  } else if (insideUnclamped_) {
    // Unclipped chords are what most curves become. Their ends are gathered
    // first and made into edges together: the halving and the edge building
    // each keep their own values in registers. Curves flattened without
    // clipping lie in the clip box, where nothing needs clamping: every
    // point the halving makes lies within the box of the curve's points.
    constexpr uint32_t kBatch = 32;
    Fixed endX[kBatch], endY[kBatch];  // written before they are read
    uint32_t count = 0;
    FixedPoint start = p0;
    HalveCurve(p0, p1, p2, p3, depth, flatness_, flatnessQuarter_, [&](FixedPoint a, FixedPoint b) {
      if (a == b) return;
      endX[count] = b.x;
      endY[count] = b.y;
      if (++count == kBatch) {
        EmitChords(start, endX, endY, count);
        start = b;
        count = 0;
      }
    });
    EmitChords(start, endX, endY, count);
    mappedValid_ = false;
  } else {
    HalveCurve(p0, p1, p2, p3, depth, flatness_, flatnessQuarter_,
               [this](FixedPoint a, FixedPoint b) { MapAndEmit(a, b); });
  }
}

namespace {

// Device coordinates up to ±16384 pixels are fed as they are; beyond, lines
// are cut and projected in double precision.
constexpr int64_t kNearLimit = 0x40000000;

bool IsNear(int64_t x, int64_t y) {
  // Each range test is one unsigned comparison; device coordinates are far
  // from the 64-bit limits.
  constexpr uint64_t kSpan = 2 * static_cast<uint64_t>(kNearLimit);
  return static_cast<uint64_t>(x + kNearLimit) <= kSpan && static_cast<uint64_t>(y + kNearLimit) <= kSpan;
}

Fixed ClampNear(double v) {
  const double limit = static_cast<double>(kNearLimit);
  return static_cast<Fixed>(std::llround(std::clamp(v, -limit, limit)));
}

}  // namespace

PathEdges::DevicePoint PathEdges::ToDevice(const runtime::Matrix& m, FixedPoint p) const {
  const int64_t x = p.x, y = p.y;
  // (u + v) >> 16 for two products of 32-bit values: each fits 63 bits, but
  // their sum may not (a hostile matrix and point give 2^62 + 2^62). Both
  // are halved first and the bit the halving drops from each is put back,
  // which gives the same result without ever holding the sum.
  auto sum = [](int64_t u, int64_t v) { return ((u >> 1) + (v >> 1) + (u & v & 1)) >> 15; };
  return {sum(m.a * x, m.c * y) + m.e - deviceOriginX_, sum(m.b * x, m.d * y) + m.f - deviceOriginY_};
}

namespace {

// Lines longer than this many device pixels across or down are cut where
// they cross each row and column of the device that is a multiple of it.
// The clip box reaches thousands of pixels past a band, and a line cut
// there goes on from the cut with its slope rounded: the rows it crosses
// would then lie a little apart for bands (and windows) that start at
// different places. Cut on the device's own grid, every piece that reaches
// into a band ends at points no band chooses, and lies wholly within the
// clip box of any band less than the clip margin minus this step from it.
constexpr int64_t kGridStep = int64_t{2048} << 16;
// Grid lines are taken this far on both sides of the device origin; farther
// ones would only cut pieces no band shows.
constexpr int64_t kGridReach = kNearLimit + kGridStep;
// Device points beyond this are left to the square's cuts alone.
constexpr int64_t kGridLimit = int64_t{1} << 46;

}  // namespace

void PathEdges::LineToDevice(DevicePoint p) {
  const DevicePoint from = deviceCurrent_;
  deviceCurrent_ = p;
  if (std::llabs(p.x - from.x) > kGridStep || std::llabs(p.y - from.y) > kGridStep) {
    CutOnGrid(from, p);
    return;
  }
  DeviceLine(from, p);
}

void PathEdges::CutOnGrid(DevicePoint from, DevicePoint to) {
  const int64_t origin[2] = {deviceOriginX_, deviceOriginY_};
  const int64_t a[2] = {from.x + origin[0], from.y + origin[1]};
  const int64_t b[2] = {to.x + origin[0], to.y + origin[1]};
  if (std::max({std::llabs(a[0]), std::llabs(a[1]), std::llabs(b[0]), std::llabs(b[1])}) > kGridLimit) {
    DeviceLine(from, to);
    return;
  }
  struct Cut {
    double t;
    DevicePoint p;
  };
  // At most (2·kGridReach / kGridStep + 1) grid lines on each axis.
  Cut cuts[2 * (2 * kGridReach / kGridStep + 1)];
  int count = 0;
  for (int axis = 0; axis < 2; ++axis) {
    const int other = 1 - axis;
    const int64_t low = std::max(std::min(a[axis], b[axis]), origin[axis] - kGridReach);
    const int64_t high = std::min(std::max(a[axis], b[axis]), origin[axis] + kGridReach);
    int64_t step = low / kGridStep;
    if (step * kGridStep < low) ++step;
    for (int64_t g = step * kGridStep; g <= high; g += kGridStep) {
      if (g == a[axis] || g == b[axis]) continue;
      // From the line's two ends in device coordinates, so that every band
      // finds the same point.
      const double span = static_cast<double>(b[axis] - a[axis]);
      const double along = static_cast<double>(g - a[axis]);
      const auto at = static_cast<int64_t>(std::nearbyint(along * static_cast<double>(b[other] - a[other]) / span));
      int64_t point[2];
      point[axis] = g - origin[axis];
      point[other] = a[other] + at - origin[other];
      cuts[count++] = {along / span, {point[0], point[1]}};
    }
  }
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && cuts[j].t < cuts[j - 1].t; --j) std::swap(cuts[j], cuts[j - 1]);
  }
  DevicePoint start = from;
  for (int i = 0; i < count; ++i) {
    DeviceLine(start, cuts[i].p);
    start = cuts[i].p;
  }
  DeviceLine(start, to);
}

void PathEdges::DeviceLine(DevicePoint from, DevicePoint p) {
  if (IsNear(from.x, from.y) && IsNear(p.x, p.y)) {
    DrawLine({static_cast<Fixed>(p.x), static_cast<Fixed>(p.y)});
    return;
  }
  // Cut where the line crosses x = ±limit or y = ±limit; the clamped ends of
  // the pieces are the line's projection onto the square, which keeps the
  // winding of every point inside it.
  const double x0 = static_cast<double>(from.x), y0 = static_cast<double>(from.y);
  const double dx = static_cast<double>(p.x) - x0, dy = static_cast<double>(p.y) - y0;
  const double limit = static_cast<double>(kNearLimit);
  double cuts[5];
  int count = 0;
  for (const double line : {-limit, limit}) {
    if (dx != 0) {
      const double t = (line - x0) / dx;
      if (t > 0 && t < 1) cuts[count++] = t;
    }
    if (dy != 0) {
      const double t = (line - y0) / dy;
      if (t > 0 && t < 1) cuts[count++] = t;
    }
  }
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  }
  for (int i = 0; i < count; ++i) LineTo({ClampNear(x0 + dx * cuts[i]), ClampNear(y0 + dy * cuts[i])});
  LineTo({ClampNear(static_cast<double>(p.x)), ClampNear(static_cast<double>(p.y))});
}

void PathEdges::CurveToDevice(DevicePoint p1, DevicePoint p2, DevicePoint p3) {
  const DevicePoint p0 = deviceCurrent_;
  if (IsNear(p0.x, p0.y) && IsNear(p1.x, p1.y) && IsNear(p2.x, p2.y) && IsNear(p3.x, p3.y)) {
    deviceCurrent_ = p3;
    auto fixed = [](DevicePoint d) { return FixedPoint{static_cast<Fixed>(d.x), static_cast<Fixed>(d.y)}; };
    CurveTo(fixed(p1), fixed(p2), fixed(p3));
    return;
  }
  const double points[8] = {static_cast<double>(p0.x), static_cast<double>(p0.y),
                            static_cast<double>(p1.x), static_cast<double>(p1.y),
                            static_cast<double>(p2.x), static_cast<double>(p2.y),
                            static_cast<double>(p3.x), static_cast<double>(p3.y)};
  FarCurve(points, 0);
  deviceCurrent_ = p3;
}

void PathEdges::FarCurve(const double (&p)[8], int depth) {
  // Flat enough (control points within the tolerance of the chord's box) or
  // deep enough: the chord.
  const double t = static_cast<double>(flatness_);
  const double minX = std::min(p[0], p[6]) - t, maxX = std::max(p[0], p[6]) + t;
  const double minY = std::min(p[1], p[7]) - t, maxY = std::max(p[1], p[7]) + t;
  const double chordX = p[6] - p[0], chordY = p[7] - p[1];
  const double length = std::max(std::fabs(chordX), std::fabs(chordY));
  bool flat = depth >= kMaxCurveDepth;
  if (!flat && std::min(p[2], p[4]) > minX && std::max(p[2], p[4]) < maxX &&
      std::min(p[3], p[5]) > minY && std::max(p[3], p[5]) < maxY) {
    const double d1 = std::fabs(chordY * (p[2] - p[0]) - chordX * (p[3] - p[1]));
    const double d2 = std::fabs(chordY * (p[4] - p[0]) - chordX * (p[5] - p[1]));
    flat = std::max(d1, d2) <= length * t;
  }
  if (flat) {
    LineToDevice({static_cast<int64_t>(p[6]), static_cast<int64_t>(p[7])});
    return;
  }
  double left[8], right[8];
  for (int axis = 0; axis < 2; ++axis) {
    const double a = p[axis], b = p[2 + axis], c = p[4 + axis], d = p[6 + axis];
    const double ab = (a + b) / 2, bc = (b + c) / 2, cd = (c + d) / 2;
    const double abc = (ab + bc) / 2, bcd = (bc + cd) / 2, mid = (abc + bcd) / 2;
    left[axis] = a, left[2 + axis] = ab, left[4 + axis] = abc, left[6 + axis] = mid;
    right[axis] = mid, right[2 + axis] = bcd, right[4 + axis] = cd, right[6 + axis] = d;
  }
  FarCurve(left, depth + 1);
  FarCurve(right, depth + 1);
}

void PathEdges::FeedPath(std::span<const FixedPoint> points, const runtime::Matrix& toDevice) {
  if (!enabled_) return;
  // Most paths arrive in device space already, where the identity gives
  // each point itself ((2^16·x) >> 16 is x).
  const bool identity = toDevice == runtime::kIdentityMatrix;
  auto device = [&](FixedPoint p) {
    return identity ? DevicePoint{int64_t{p.x} - deviceOriginX_, int64_t{p.y} - deviceOriginY_} : ToDevice(toDevice, p);
  };
  bool closed = false;
  bool anyMove = false;
  for (size_t i = 0; i < points.size(); ++i) {
    const int kind = StoredPath::KindOf(points[i]);
    const DevicePoint p = device(StoredPath::Coordinates(points[i]));
    if (kind == 0) {
      MoveTo({ClampNear(static_cast<double>(p.x)), ClampNear(static_cast<double>(p.y))});
      deviceStart_ = deviceCurrent_ = p;
      anyMove = true;
      closed = false;
      continue;
    }
    if (!anyMove) {
      // Lines and curves before the first move draw nothing; a curve's
      // points are passed over together.
      if (kind == 2) i += 2;
      continue;
    }
    if (kind != 3 && closed) {
      // After a close, drawing goes on from the sub-path's start.
      MoveTo({ClampNear(static_cast<double>(deviceStart_.x)),
              ClampNear(static_cast<double>(deviceStart_.y))});
      deviceCurrent_ = deviceStart_;
      closed = false;
    }
    if (kind == 1) {
      LineToDevice(p);
    } else if (kind == 2) {
      if (i + 2 >= points.size()) break;  // a curve cut short ends the path
      CurveToDevice(p, device(StoredPath::Coordinates(points[i + 1])), device(StoredPath::Coordinates(points[i + 2])));
      i += 2;
    } else {
      if (open_) LineToDevice(deviceStart_);
      ClosePath();
      closed = true;
    }
  }
  if (open_ && (deviceCurrent_.x != deviceStart_.x || deviceCurrent_.y != deviceStart_.y)) {
    LineToDevice(deviceStart_);
  }
  Finish();
}

bool PathEdges::Bucket(int32_t firstRow, int32_t endRow) {
  if (!enabled_ || bounds_.y0 > bounds_.y1 || chains_.IsEmpty()) {
    enabled_ = false;
    return false;
  }
  const int32_t top = std::max(bounds_.y0 >> 16, firstRow);
  const int32_t bottom = std::max(top + 1, std::min(runtime::FixedToIntCeil(bounds_.y1), endRow));
  if (top < -32767 || top > 32767 || bottom < -32767 || bottom > 32767) {
    enabled_ = false;
    return false;
  }
  const auto count = static_cast<uint32_t>(bottom - top);
  auto** buckets = static_cast<EdgeRecord**>(arena_.Alloc(sizeof(EdgeRecord*) * count));
  std::fill(buckets, buckets + count, nullptr);
  edges_.firstRow = top;
  edges_.currentRow = top;
  edges_.lookAheadRows = static_cast<int32_t>(count);
  edges_.buckets = {buckets, count};
  for (EdgeRecord* head : chains_) edges_.SeekRow(FirstEdgeReaching(head, runtime::FixedFromInt(top)));
  edges_.nextRow = top;
  return true;
}

std::span<const FixedPoint> StoredPath::FromPacked(runtime::ArenaAllocator& arena, const runtime::PackedPoint* points,
                                                  uint32_t count) {
  auto* path = runtime::NewInArena<StoredPath>(arena, arena, count + 1);
  for (uint32_t i = 0; i < count; ++i) {
    const runtime::PackedPoint& p = points[i];
    const FixedPoint at{p.X(), p.Y()};
    switch (p.PointKind()) {
      case runtime::PackedPoint::kMove: path->MoveTo(at); break;
      case runtime::PackedPoint::kLine: path->LineTo(at); break;
      case runtime::PackedPoint::kCurve:
        // Curve points come in threes; a short run ends the path.
        if (i + 2 >= count) return path->Points();
        path->CurveTo(at, {points[i + 1].X(), points[i + 1].Y()}, {points[i + 2].X(), points[i + 2].Y()});
        i += 2;
        break;
      default: path->Close(); break;
    }
  }
  return path->Points();
}

}  // namespace raster
