#include "raster/Stroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "raster/ArcFan.h"
#include "raster/Bezier.h"
#include "runtime/threads/Scheduler.h"

namespace raster {

namespace {

using runtime::FixedAddSat;
using runtime::FixedSubSat;
using runtime::kFixedOne;

constexpr Fixed kJoinSkip = 16;           // offset points this close are not joined
constexpr int32_t kPieceWork = 100;
constexpr Fixed kMinimumPieceStep = 256;  // pieces narrower than 1/256 are forced
constexpr Fixed kEndMeasureStep = 4096;   // curve speeds sampled every 1/16 when ends are pulled

// FixedAddSat and FixedSubSat inline, for the several the stroker makes
// for every piece and join: an overflow gives kFixedMin or kFixedMax, any
// other result (the lowest value included) stands.
inline Fixed SaturatedResult(int64_t exact) {
  if (exact < INT32_MIN) return runtime::kFixedMin;
  if (exact > INT32_MAX) return runtime::kFixedMax;
  return static_cast<Fixed>(exact);
}
FixedPoint StrokeAdd(FixedPoint a, FixedPoint b) {
  return {SaturatedResult(int64_t{a.x} + b.x), SaturatedResult(int64_t{a.y} + b.y)};
}
FixedPoint StrokeSub(FixedPoint a, FixedPoint b) {
  return {SaturatedResult(int64_t{a.x} - b.x), SaturatedResult(int64_t{a.y} - b.y)};
}
FixedPoint StrokeNeg(FixedPoint a) { return {runtime::NegateSat(a.x), runtime::NegateSat(a.y)}; }

double StrokeCross(FixedPoint a, FixedPoint b) {
  return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
}
double StrokeDot(FixedPoint a, FixedPoint b) { return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y; }

// The segment as walked: on the backward pass its points are reversed and
// its parameters mirrored.
StrokeSegment OrientedSegment(const StrokeSegment& s, bool backward) {
  if (!backward) return s;
  StrokeSegment r = s;
  const int count = s.kind;
  for (int i = 0; i < count; ++i) r.points[i] = s.points[count - 1 - i];
  r.t0 = kFixedOne - s.t1;
  r.t1 = kFixedOne - s.t0;
  r.flags = static_cast<uint8_t>(((s.flags & StrokeSegment::kStartIsVertex) ? StrokeSegment::kEndIsVertex : 0) |
                                 ((s.flags & StrokeSegment::kEndIsVertex) ? StrokeSegment::kStartIsVertex : 0));
  return r;
}

// The normal (−dy, dx) of v scaled to h; false when v is not longer than
// `minLength`.
bool StrokeLineNormal(FixedPoint v, Fixed h, Fixed minLength, FixedPoint& out) {
  const double length = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
  if (length <= minLength) return false;
  const double k = h / length;
  out = {FixedFromDoubleSat(-static_cast<double>(v.y) * k), FixedFromDoubleSat(static_cast<double>(v.x) * k)};
  return true;
}

// Where the lines a + s·u and b + r·v meet; false when parallel.
bool IntersectStrokeLines(FixedPoint a, FixedPoint u, FixedPoint b, FixedPoint v, double& x, double& y,
                          double* s = nullptr, double* r = nullptr) {
  const double det = static_cast<double>(u.x) * v.y - static_cast<double>(u.y) * v.x;
  if (std::fabs(det) < 1e-6) return false;
  const double wx = static_cast<double>(b.x) - a.x, wy = static_cast<double>(b.y) - a.y;
  const double sa = (wx * v.y - wy * v.x) / det;
  const double rb = (wx * u.y - wy * u.x) / det;
  x = a.x + sa * u.x;
  y = a.y + sa * u.y;
  if (s != nullptr) *s = sa;
  if (r != nullptr) *r = rb;
  return true;
}

// How far a butt end running along `direction` is pulled back. The scan
// converter covers every sub-pixel a boundary touches, which adds to each
// piece the sub-pixel square (side s = 2·uniformNarrowing) swept round its
// outline. The sides are narrowed and the ends pulled back by what that
// sweep adds along them (δ at the end, as deep as the side's narrowing on a
// diagonal), but at each end the narrowed corners lose δ² twice while the
// square's own corners give back only s²/2. On an axis (δ = s/2) the two
// cancel; on a diagonal the end comes out short by 2(δ² − s²/4)/W along the
// stroke of true width W, which took a tenth off dashes 0.5 wide and 1 long,
// so the end is pulled back by that much less.
// What the end's corners give back: 2(δ² − s²/4)/W.
double EndCornerAllowance(const StrokeParameters& params, FixedPoint direction) {
  const double end = params.EndPullback(direction);
  const double uniform = params.UniformPullback(direction);
  const double width = 2.0 * (static_cast<double>(params.halfWidth) +
                              (params.directional.on ? params.directional.taken : uniform));
  if (width <= 0) return 0;
  return 2.0 * (end * end - uniform * uniform) / width;
}

double ButtEndPullback(const StrokeParameters& params, FixedPoint direction) {
  return std::max(params.EndPullback(direction) - EndCornerAllowance(params, direction), 0.0);
}

}  // namespace

void Stroker::DrawPiece(const Piece& piece) {
  const OffsetPiece& o = piece.offset;
  if (!piece.curve) {
    out_.LineTo(o.end);
    return;
  }
  // When the normals at the two ends cross before reaching the offset (the
  // curve bends more tightly than the half width on this side), the offset
  // cubic alone would loop the wrong way round; going to the crossing and
  // back along the cubic keeps the winding of the inner side positive.
  double s = 0, r = 0, x = 0, y = 0;
  const FixedPoint n0 = StrokeSub(o.start, o.centreStart), n1 = StrokeSub(o.end, o.centreEnd);
  if (params_.halfWidth > 0 && IntersectStrokeLines(o.centreStart, n0, o.centreEnd, n1, x, y, &s, &r) && s > 0 &&
      s < 1 && r > 0 && r < 1) {
    const FixedPoint cross{FixedFromDoubleSat(x), FixedFromDoubleSat(y)};
    out_.LineTo(cross);
    out_.LineTo(o.end);
    out_.CurveTo(o.control2, o.control1, o.start);
    out_.LineTo(cross);
    out_.LineTo(o.end);
    return;
  }
  out_.CurveTo(o.control1, o.control2, o.end);
}

void Stroker::BeginPass(const Piece& piece, int startMode) {
  if (startMode == 0) {
    out_.MoveTo(piece.offset.start);
  } else if (startMode == 1) {
    out_.LineTo(piece.offset.start);
  }
  if (startMode != 2 || vertices_ == 0) {
    vertices_ = 1;
    lastOffset_ = piece.offset.start;
    lastCentre_ = piece.offset.centreStart;
  }
}

bool Stroker::StrokePass(const SegmentPath& path, bool backward, int startMode, bool stopAfterFirst) {
  if (!stopAfterFirst) {
    first_.kept = false;
  } else if (first_.kept) {
    // The pass that closes a sub-path ends with the piece the pass before
    // it (always the same way round) began with: the same segment, fitted
    // the same. Fitting it anew would add a fifth to the fits of a small
    // closed curve such as a plot mark.
    if (first_.piece.curve) runtime::ChargeWork(context_, kPieceWork);
    BeginPass(first_.piece, startMode);
    Join(first_.piece.offset.start, first_.piece.offset.centreStart, lastBoundary_ || first_.startsAtVertex);
    return true;
  }
  const std::span<const StrokeSegment> all = path.Segments();
  const uint32_t count = static_cast<uint32_t>(all.size());
  bool found = false;
  for (uint32_t k = 0; k < count; ++k) {
    const StrokeSegment seg = OrientedSegment(all[backward ? count - 1 - k : k], backward);
    if (seg.IsDegenerate()) continue;
    Fixed ta = seg.t0;
    Fixed tryLength = seg.t1 - seg.t0;
    for (int pieces = 0; ta < seg.t1 && pieces < kMaxPieces; ++pieces) {
      Piece piece;
      Fixed tb = seg.t1;
      if (!seg.IsCurve()) {
        const FixedPoint a = seg.At(ta), b = seg.At(tb);
        FixedPoint n{};
        if (!StrokeLineNormal(StrokeSub(b, a), params_.SideOffset(StrokeSub(b, a)), params_.minLength, n)) break;
        piece.offset = {StrokeAdd(a, n), StrokeAdd(a, n), StrokeAdd(b, n), StrokeAdd(b, n), a, b};
      } else {
        piece.curve = true;
        tb = std::min<Fixed>(seg.t1, FixedAddSat(ta, tryLength));
        // Halve until the offset cubic fits; the last resort is forced.
        while (!OffsetCurve::Fits(seg, ta, tb, params_, tb - ta < kMinimumPieceStep || pieces + 1 == kMaxPieces,
                                  piece.offset))
          tb = ta + (tb - ta) / 2;
        tryLength = std::max<Fixed>(2 * (tb - ta), kMinimumPieceStep);
      }
      // Curves may be cut into thousands of pieces: each is charged.
      if (piece.curve) runtime::ChargeWork(context_, kPieceWork);
      const bool startsAtVertex = ta == seg.t0 && (seg.flags & StrokeSegment::kStartIsVertex) != 0;
      if (!found) {
        found = true;
        if (!stopAfterFirst) first_ = {true, startsAtVertex, piece};
        BeginPass(piece, startMode);
        if (stopAfterFirst) {
          Join(piece.offset.start, piece.offset.centreStart, lastBoundary_ || startsAtVertex);
          return true;
        }
      }
      Join(piece.offset.start, piece.offset.centreStart, lastBoundary_ || startsAtVertex,
           piece.curve ? nullptr : &piece.offset.end);
      DrawPiece(piece);
      lastWasLine_ = !piece.curve;
      lastLineStart_ = piece.offset.start;
      lastOffset_ = piece.offset.end;
      lastCentre_ = piece.offset.centreEnd;
      ++vertices_;
      lastBoundary_ = tb == seg.t1 && (seg.flags & StrokeSegment::kEndIsVertex) != 0;
      ta = tb;
    }
  }
  if (found && !path.closed && !stopAfterFirst) Cap();
  return found;
}

void Stroker::Join(FixedPoint newStart, FixedPoint centre, bool styled, const FixedPoint* newEnd) {
  if (vertices_ == 0) return;
  if (std::llabs(int64_t{newStart.x} - lastOffset_.x) <= kJoinSkip &&
      std::llabs(int64_t{newStart.y} - lastOffset_.y) <= kJoinSkip)
    return;
  const FixedPoint n1 = StrokeSub(lastOffset_, lastCentre_);
  const FixedPoint n2 = StrokeSub(newStart, centre);
  const double cross = StrokeCross(n1, n2) / 65536.0;
  if (cross < 655.0 / 65536.0 * params_.halfWidthSquared) {
    if (!styled) return RoundJoin(newStart, centre, n1, n2);
    switch (params_.join) {
      case runtime::StrokeStyle::kMiterJoin:
        return MiterJoin(newStart, centre, n1, n2, newEnd);
      case runtime::StrokeStyle::kRoundJoin:
        return RoundJoin(newStart, centre, n1, n2);
      default:
        return BevelJoin(newStart, newEnd);
    }
  }
  // The inner side. Two lines whose offsets cross within both meet at the
  // crossing: the last line is cut there and the new one starts from it.
  double s = 0, r = 0, x = 0, y = 0;
  if (lastWasLine_ && newEnd != nullptr && out_.LastKind() == 1 &&
      out_.LastPoint() == StoredPath::Coordinates(lastOffset_) &&
      IntersectStrokeLines(lastLineStart_, StrokeSub(lastOffset_, lastLineStart_), newStart,
                           StrokeSub(*newEnd, newStart), x, y, &s, &r) &&
      s > 0 && s < 1 && r > 0 && r < 1) {
    out_.ReplaceLast({FixedFromDoubleSat(x), FixedFromDoubleSat(y)});
    return;
  }
  // Otherwise through the vertex; the non-zero fill absorbs the overlap.
  out_.LineTo(centre);
  out_.LineTo(newStart);
}

void Stroker::BevelJoin(FixedPoint newStart, const FixedPoint* newEnd) {
  // The scan converter widens the cut like any side, so between two line
  // pieces the cut moves in by what a side running its way is narrowed by:
  // the last piece ends early and the new one starts late, on their lines.
  const FixedPoint cut = StrokeSub(newStart, lastOffset_);
  const double pull = params_.SideNarrowing(cut);
  if (pull > 0 && newEnd != nullptr && lastWasLine_ && out_.LastKind() == 1 &&
      out_.LastPoint() == StoredPath::Coordinates(lastOffset_)) {
    const FixedPoint d1 = StrokeSub(lastOffset_, lastLineStart_), d2 = StrokeSub(*newEnd, newStart);
    const double cutLength = std::hypot(static_cast<double>(cut.x), static_cast<double>(cut.y));
    const double length1 = std::hypot(static_cast<double>(d1.x), static_cast<double>(d1.y));
    const double length2 = std::hypot(static_cast<double>(d2.x), static_cast<double>(d2.y));
    const double cross1 = std::fabs(StrokeCross(d1, cut)), cross2 = std::fabs(StrokeCross(d2, cut));
    if (cross1 > 0 && cross2 > 0) {
      // Along each side, the distance that takes a point `pull` off the cut.
      const double back1 = pull * length1 * cutLength / cross1;
      const double back2 = pull * length2 * cutLength / cross2;
      if (back1 <= length1 / 3 && back2 <= length2 / 3) {
        const double k1 = back1 / length1, k2 = back2 / length2;
        out_.ReplaceLast(
            {FixedFromDoubleSat(lastOffset_.x - d1.x * k1), FixedFromDoubleSat(lastOffset_.y - d1.y * k1)});
        out_.LineTo({FixedFromDoubleSat(newStart.x + d2.x * k2), FixedFromDoubleSat(newStart.y + d2.y * k2)});
        return;
      }
    }
  }
  out_.LineTo(newStart);
}

void Stroker::MiterJoin(FixedPoint newStart, FixedPoint centre, FixedPoint n1, FixedPoint n2,
                        const FixedPoint* newEnd) {
  const FixedPoint d1{n1.y, runtime::NegateSat(n1.x)}, d2{n2.y, runtime::NegateSat(n2.x)};
  double x = 0, y = 0;
  if (std::fabs(StrokeCross(n1, n2)) >= 4.0 * 65536.0 && IntersectStrokeLines(lastOffset_, d1, newStart, d2, x, y)) {
    const double distance = std::hypot(x - centre.x, y - centre.y);
    if (WithinMiterLimit(distance, n1, n2)) {
      FixedPoint miter{FixedFromDoubleSat(x), FixedFromDoubleSat(y)};
      // A side that runs along an axis meets the miter on its own x or y
      // exactly, whatever the rounding of the crossing: squares keep their
      // corners on the lines of their sides.
      if (d1.x == 0) miter.x = lastOffset_.x;
      if (d1.y == 0) miter.y = lastOffset_.y;
      if (d2.x == 0) miter.x = newStart.x;
      if (d2.y == 0) miter.y = newStart.y;
      // The miter lies on the last side's line: a line piece long enough
      // to give it a direction is drawn on to it rather than ended with a
      // vertex, and a line piece drawn next starts from it. Each corner is
      // then one vertex of the outline, not three.
      const FixedPoint d = StrokeSub(lastOffset_, lastLineStart_);
      if (lastWasLine_ && out_.LastKind() == 1 && out_.LastPoint() == StoredPath::Coordinates(lastOffset_) &&
          0.75 * (std::fabs(static_cast<double>(d.x)) + std::fabs(static_cast<double>(d.y))) > kFixedOne &&
          std::fabs(StrokeCross(d, StrokeSub(miter, lastLineStart_))) <=
              static_cast<double>(params_.tolerance) * std::hypot(static_cast<double>(d.x), d.y)) {
        out_.ReplaceLast(miter);
      } else {
        out_.LineTo(miter);
      }
      if (newEnd == nullptr) out_.LineTo(newStart);
      return;
    }
  }
  BevelJoin(newStart, newEnd);
}

bool Stroker::WithinMiterLimit(double distance, FixedPoint n1, FixedPoint n2) const {
  const double limit = params_.miterLimit / 65536.0;
  if (!params_.directional.on) return distance <= static_cast<double>(params_.halfWidth) * limit;
  // Sides narrowed by direction meet nearer the vertex than the pen's own
  // offsets would: the limit is on the angle, where the miter of the full
  // width reaches h / cos(θ/2) for normals θ apart.
  const double l1 = std::hypot(static_cast<double>(n1.x), static_cast<double>(n1.y));
  const double l2 = std::hypot(static_cast<double>(n2.x), static_cast<double>(n2.y));
  if (l1 == 0 || l2 == 0) return false;
  const double cosine = StrokeDot(n1, n2) / (l1 * l2);
  return limit * limit * (1 + cosine) >= 2;
}

void Stroker::RoundJoin(FixedPoint newStart, FixedPoint centre, FixedPoint n1, FixedPoint n2) {
  if (StrokeDot(n1, n2) / 65536.0 > params_.roundThreshold) {
    out_.LineTo(newStart);
    return;
  }
  ArcLines(centre, lastOffset_, newStart);
}

void Stroker::ArcLines(FixedPoint c, FixedPoint from, FixedPoint to) {
  const double ux = static_cast<double>(from.x) - c.x, uy = static_cast<double>(from.y) - c.y;
  const double vx = static_cast<double>(to.x) - c.x, vy = static_cast<double>(to.y) - c.y;
  const ArcFan fan = ArcFan::Plan(halfTurns_, params_.ArcRadius(), params_.tolerance, ux, uy, vx, vy);
  double x = fan.startX, y = fan.startY;
  for (int k = 1; k < fan.pieces; ++k) {
    fan.Turn(x, y);
    out_.LineTo({FixedFromDoubleSat(c.x + fan.corner * x), FixedFromDoubleSat(c.y + fan.corner * y)});
  }
  out_.LineTo(to);
}

void Stroker::HalfDisc(FixedPoint c, FixedPoint n) {
  // From c + n round the outside (clockwise, through c + (n.y, −n.x)) to
  // c − n.
  ArcLines(c, StrokeAdd(c, n), StrokeSub(c, n));
}

void Stroker::Cap() {
  const FixedPoint c = lastCentre_, o = lastOffset_;
  const FixedPoint n = StrokeSub(o, c);
  const FixedPoint t{n.y, runtime::NegateSat(n.x)};
  const FixedPoint back = StrokeSub(c, n);
  switch (params_.cap) {
    case runtime::StrokeStyle::kRoundCap:
      HalfDisc(c, n);
      break;
    case runtime::StrokeStyle::kSquareCap:
      out_.LineTo(StrokeAdd(o, t));
      out_.LineTo(StrokeAdd(back, t));
      out_.LineTo(back);
      break;
    default:
      out_.LineTo(back);
      break;
  }
  lastOffset_ = back;
  ++vertices_;
}

void Stroker::SingleLine(const StrokeSegment& segment) {
  const FixedPoint p0 = segment.Start(), p1 = segment.End();
  FixedPoint n{};
  const FixedPoint direction = StrokeSub(segment.points[1], segment.points[0]);
  if (!StrokeLineNormal(StrokeSub(p1, p0), params_.SideOffset(direction), 0, n)) return Dot(p0, direction);
  const FixedPoint d{n.y, runtime::NegateSat(n.x)};
  switch (params_.cap) {
    case runtime::StrokeStyle::kSquareCap:
      out_.MoveTo(StrokeAdd(StrokeSub(p0, d), n));
      out_.LineTo(StrokeAdd(StrokeAdd(p1, d), n));
      out_.LineTo(StrokeSub(StrokeAdd(p1, d), n));
      out_.LineTo(StrokeSub(StrokeSub(p0, d), n));
      break;
    case runtime::StrokeStyle::kRoundCap:
      out_.MoveTo(StrokeAdd(p1, n));
      HalfDisc(p1, n);
      out_.LineTo(StrokeSub(p0, n));
      HalfDisc(p0, StrokeNeg(n));
      break;
    default:
      out_.MoveTo(StrokeAdd(p0, n));
      out_.LineTo(StrokeAdd(p1, n));
      out_.LineTo(StrokeSub(p1, n));
      out_.LineTo(StrokeSub(p0, n));
      break;
  }
  out_.Close();
}

void Stroker::Dot(FixedPoint centre, FixedPoint direction) {
  if (params_.halfWidth <= 0) return;
  if (params_.cap == runtime::StrokeStyle::kSquareCap) {
    // A zero-length dash keeps the direction of the path it was cut from:
    // its square caps make a square turned that way, as other renderers
    // draw it. A point with no direction draws nothing.
    // Each pair of sides is narrowed as a side running its way.
    const FixedPoint across{runtime::NegateSat(direction.y), direction.x};
    FixedPoint n{}, back{};
    if (!StrokeLineNormal(direction, params_.SideOffset(direction), params_.minLength, n) ||
        !StrokeLineNormal(across, params_.SideOffset(across), params_.minLength, back))
      return;
    // Its ends lose at the corners what a butt end gives back for them.
    FixedPoint d = StrokeNeg(back);
    const double allowance = EndCornerAllowance(params_, direction);
    const double length = std::hypot(static_cast<double>(d.x), static_cast<double>(d.y));
    if (allowance > 0 && length > 0) {
      const double k = (length + allowance) / length;
      d = {FixedFromDoubleSat(d.x * k), FixedFromDoubleSat(d.y * k)};
    }
    out_.MoveTo(StrokeAdd(StrokeSub(centre, d), n));
    out_.LineTo(StrokeAdd(StrokeAdd(centre, d), n));
    out_.LineTo(StrokeSub(StrokeAdd(centre, d), n));
    out_.LineTo(StrokeSub(StrokeSub(centre, d), n));
    out_.Close();
    return;
  }
  if (params_.cap != runtime::StrokeStyle::kRoundCap) return;
  const FixedPoint n{params_.ArcRadius(), 0};
  out_.MoveTo(StrokeAdd(centre, n));
  ArcLines(centre, StrokeAdd(centre, n), StrokeSub(centre, n));
  ArcLines(centre, StrokeSub(centre, n), StrokeAdd(centre, n));
  out_.Close();
}

const SegmentPath& Stroker::TrimButtEnds(const SegmentPath& path) {
  if (path.closed || (!path.startIsOwn && !path.endIsOwn) || params_.cap != runtime::StrokeStyle::kButtCap ||
      (params_.uniformNarrowing == 0 && params_.diagonalNarrowing == 0 && !params_.directional.on))
    return path;
  const std::span<const StrokeSegment> all = path.Segments();
  const uint32_t count = static_cast<uint32_t>(all.size());
  uint32_t first = 0, last = count - 1;
  while (first < count && all[first].IsDegenerate()) ++first;
  while (last > first && all[last].IsDegenerate()) --last;
  if (first >= count) return path;
  trimmed_.Clear();
  trimmed_.ExtractRange(path, {0, all[0].t0}, {count - 1, all[count - 1].t1});
  trimmed_.closed = false;
  auto pull = [&](uint32_t index, bool atStart) {
    StrokeSegment& s = trimmed_.MutableSegment(index);
    // A curve end is pulled back by arc length, as far as its direction
    // there asks (at most a third of the used part's chord); the end is
    // measured from the far side by walking the reversed curve.
    FixedPoint d = StrokeSub(s.points[1], s.points[0]);
    double length = 0;
    if (s.IsCurve()) {
      d = Bezier::DerivativeAt(s.points, atStart ? s.t0 : s.t1);
      const FixedPoint chord = StrokeSub(s.End(), s.Start());
      length = std::hypot(static_cast<double>(chord.x), static_cast<double>(chord.y));
      if (length <= 0) return;
      const Fixed back = FixedFromDoubleSat(std::min<double>(ButtEndPullback(params_, d), length / 3));
      StrokeSegment walked = atStart ? s : OrientedSegment(s, true);
      Fixed left = 0;
      const Fixed reached = CurveMeasure::AdvanceByLength(walked, back, kEndMeasureStep, walked.t0, left);
      if (atStart) {
        s.t0 = std::min(reached, s.t1);
      } else {
        s.t1 = std::max(kFixedOne - reached, s.t0);
      }
      return;
    }
    length =
        std::hypot(static_cast<double>(d.x), static_cast<double>(d.y)) * (static_cast<double>(s.t1) - s.t0) / 65536.0;
    if (length <= 0) return;
    // At most a third of the used part from each end.
    const double back = std::min<double>(ButtEndPullback(params_, d), length / 3);
    const Fixed dt = FixedFromDoubleSat(back / length * (static_cast<double>(s.t1) - s.t0));
    if (atStart) {
      s.t0 += dt;
    } else {
      s.t1 -= dt;
    }
  };
  if (path.startIsOwn) pull(first, true);
  if (path.endIsOwn) pull(last, false);
  return trimmed_;
}

void Stroker::StrokeSubpath(const SegmentPath& original) {
  const SegmentPath& path = TrimButtEnds(original);
  const std::span<const StrokeSegment> all = path.Segments();
  if (all.empty()) return;
  if (all.size() == 1 && !all[0].IsCurve()) return SingleLine(all[0]);
  const bool drawable = std::any_of(all.begin(), all.end(), [](const StrokeSegment& s) { return !s.IsDegenerate(); });
  const FixedPoint direction =
      all[0].IsCurve() ? Bezier::DerivativeAt(all[0].points, all[0].t0) : StrokeSub(all[0].points[1], all[0].points[0]);
  if (!drawable) return Dot(all[0].Start(), direction);
  ResetPass();
  if (path.closed) {
    const FixedPoint start = all[0].Start();
    out_.MoveTo(start);
    if (StrokePass(path, false, 1, false)) StrokePass(path, false, 2, true);
    out_.LineTo(start);
    ResetPass();
    if (StrokePass(path, true, 1, false)) StrokePass(path, true, 2, true);
    out_.LineTo(start);
    out_.Close();
    return;
  }
  if (StrokePass(path, false, 0, false)) {
    StrokePass(path, true, 2, false);
    out_.Close();
    return;
  }
  Dot(all[0].Start(), direction);
}

}  // namespace raster
