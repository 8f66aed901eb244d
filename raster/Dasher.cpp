#include "raster/Dasher.h"

#include <algorithm>
#include <cmath>

#include "raster/Bezier.h"
#include "runtime/geometry/DashGapCheck.h"
#include "runtime/errors/SkipRecord.h"
#include "runtime/threads/Scheduler.h"

namespace raster {

namespace {

using runtime::FixedMul;
using runtime::kFixedOne;

constexpr Fixed kMinimumDashPeriod = 5;
constexpr Fixed kMinimumDashProgress = 4;
constexpr int32_t kDashWork = 500;  // as one edge line: dashes can be many

// 13565/65536 of the width: where a projecting cap's gap test changes.
constexpr Fixed kSquareCapFactor = 13565;

constexpr Fixed kMeasureStep = 4096;  // cubic speeds sampled every 1/16, as the walk does

// The parameter range [in, out] of the line a + u·(b − a) inside the box;
// false when it misses the box.
bool LineInsideBox(const FixedClipBox& box, FixedPoint a, FixedPoint b, double& in, double& out) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  in = 0;
  out = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {static_cast<double>(a.x) - box.xmin, static_cast<double>(box.xmax) - a.x,
                       static_cast<double>(a.y) - box.ymin, static_cast<double>(box.ymax) - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      in = std::max(in, r);
    } else {
      out = std::min(out, r);
    }
  }
  return in <= out;
}

// Each curve piece of a dash that lies within a sixteenth of a pixel of
// its chord (the offset curves are fitted no closer) becomes that chord: a
// short dash cut from a gentle curve is then stroked as a line, without
// fitting offset cubics that the scan converter would flatten again.
void StraightenFlatCurves(SegmentPath& dash, Fixed tolerance) {
  const double limit = tolerance / 4.0;
  bool lastIsCurve = false;
  for (uint32_t i = 0; i < dash.Count(); ++i) {
    StrokeSegment& s = dash.MutableSegment(i);
    if (!s.IsCurve()) {
      lastIsCurve = false;
      continue;
    }
    lastIsCurve = true;
    FixedPoint q[4];
    Bezier::SubCurve(s.points, s.t0, s.t1, q);
    const double cx = static_cast<double>(q[3].x) - q[0].x, cy = static_cast<double>(q[3].y) - q[0].y;
    const double chord2 = cx * cx + cy * cy;
    if (chord2 < 1.0) continue;
    bool flat = true;
    for (int k = 1; k <= 2 && flat; ++k) {
      const double vx = static_cast<double>(q[k].x) - q[0].x, vy = static_cast<double>(q[k].y) - q[0].y;
      const double along = vx * cx + vy * cy;
      // The curve strays from its chord by at most 3/4 of the controls'
      // distance, and stays over it while the controls project inside it.
      const double off = std::fabs(vx * cy - vy * cx) * 0.75;
      flat = along >= 0 && along <= chord2 && off * off <= limit * limit * chord2;
    }
    if (!flat) continue;
    s.points[0] = q[0];
    s.points[1] = q[3];
    s.t0 = 0;
    s.t1 = kFixedOne;
    s.kind = StrokeSegment::kLine;
    lastIsCurve = false;
  }
  dash.lastIsCurve = lastIsCurve;
}

// The point of a line segment at a position the walk reached. Inside the
// segment it comes from the exact arc length: the parameter, in 65536ths of
// the segment, is coarser than a short dash on a long line.
FixedPoint PointOnLine(const StrokeSegment& s, const PathPosition& p) {
  if (p.t <= s.t0 || p.t >= s.t1) return s.At(p.t);
  const int64_t full = runtime::FixedHypotScaled(runtime::FixedSubSat(s.points[1].x, s.points[0].x),
                                                 runtime::FixedSubSat(s.points[1].y, s.points[0].y));
  if (full == 0) return s.At(p.t);
  const FixedPoint base = s.At(s.t0);
  const double k = static_cast<double>(p.along) / static_cast<double>(full);
  return {FixedFromDoubleSat(base.x + (static_cast<double>(s.points[1].x) - s.points[0].x) * k),
          FixedFromDoubleSat(base.y + (static_cast<double>(s.points[1].y) - s.points[0].y) * k)};
}

// Lines longer than this (256 units) have parameter steps coarser than
// 1/256 of a unit; shorter ones cut their dashes by the parameter.
constexpr int64_t kExactCutLength = int64_t{1} << 24;

// Appends the part of `path` between two positions to `out`, with the cut
// ends of long line pieces placed exactly (PointOnLine). A piece of no
// length keeps its segment's points, so that it keeps the segment's
// direction.
void ExtractDash(SegmentPath& out, const SegmentPath& path, PathPosition from, PathPosition to) {
  const uint32_t first = out.Count();
  out.ExtractRange(path, from, to);
  if (out.Count() - first != to.segment - from.segment + 1) return;
  const std::span<const StrokeSegment> all = path.Segments();
  auto place = [&](uint32_t index, const StrokeSegment& source, bool cutStart, bool cutEnd) {
    StrokeSegment& piece = out.MutableSegment(index);
    if (piece.IsCurve() ||
        runtime::FixedHypotScaled(runtime::FixedSubSat(source.points[1].x, source.points[0].x),
                                  runtime::FixedSubSat(source.points[1].y, source.points[0].y)) <= kExactCutLength)
      return;
    const FixedPoint a = cutStart ? PointOnLine(source, from) : piece.Start();
    const FixedPoint b = cutEnd ? PointOnLine(source, to) : piece.End();
    if (a == b) return;
    piece.points[0] = a;
    piece.points[1] = b;
    piece.t0 = 0;
    piece.t1 = kFixedOne;
  };
  if (from.segment == to.segment) {
    place(first, all[from.segment], true, true);
    return;
  }
  place(first, all[from.segment], true, false);
  place(out.Count() - 1, all[to.segment], false, true);
}

}  // namespace

Dasher::Dasher(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const StrokeParameters& params,
               SubpathConsumer& next)
    : context_(context), params_(params), next_(next), output_(arena, params), kept_(arena, params) {
  const std::span<const Fixed> dashes = params.dashes;
  Fixed sum = 0;
  for (const Fixed d : dashes) {
    if (d < 0) bypass_ = true;
    sum = runtime::FixedAddSat(sum, std::max<Fixed>(d, 0));
  }
  period_ = dashes.size() % 2 == 0 ? sum : runtime::FixedAddSat(sum, sum);
  if (period_ < kMinimumDashPeriod) bypass_ = true;
  // A whole period within a sixteenth of a device pixel (a quarter of the
  // tolerance) puts a dash into every sub-pixel the line crosses, so the
  // line fills as it would solid; dashing it would only cut a path of a
  // pixel or two into hundreds of thousands of outlines.
  if (period_ < params.tolerance / 4) bypass_ = true;
  if (bypass_) return;

  // The phase within one period; a negative phase counts back from the
  // start of the pattern.
  phase_ = params.dashPhase % period_;
  if (phase_ < 0) phase_ += period_;

  const Fixed p = params.tolerance, w = params.width;
  switch (params.cap) {
    case runtime::StrokeStyle::kButtCap:
      thresholdA_ = p;
      thresholdB_ = (w >> 1) > p ? 0 : p - w;
      break;
    case runtime::StrokeStyle::kRoundCap: {
      Fixed t;
      if (p < (w >> 1)) {
        t = 2 * runtime::FixedSqrt(FixedMul(p, w - p));
      } else {
        t = runtime::FixedAddSat(p, w);
      }
      thresholdA_ = thresholdB_ = t;
      break;
    }
    case runtime::StrokeStyle::kSquareCap:
      thresholdA_ = runtime::FixedAddSat(p, w);
      thresholdB_ = FixedMul(kSquareCapFactor, w) <= p ? thresholdA_ : 0;
      break;
    default:
      thresholdA_ = thresholdB_ = p;
      break;
  }
  if (params.specialDash) {
    thresholdA_ = thresholdB_ = p;
    bypass_ = GapsWithin(thresholdB_);
  }
}

bool Dasher::GapsWithin(Fixed threshold) const {
  runtime::DashGapCheck test;
  test.dashes = params_.dashes;
  test.tolerance = threshold;
  test.secondTolerance = threshold;
  return test.GapsWithin(false);
}

bool Dasher::InvisibleOutside(const SegmentPath& source, PathPosition from, PathPosition to) const {
  if (params_.clip.clippingOff || from.segment != to.segment) return false;
  const StrokeSegment& s = source.Segments()[from.segment];
  // A line's dash is tested by its own ends: a line that crosses the view
  // has most of its dashes outside it when it is long.
  if (!s.IsCurve()) return ClipZone::SameOutside(params_.clip, PointOnLine(s, from), PointOnLine(s, to));
  if (ClipZone::AllSameOutside(params_.clip, s.points[0], s.points[1], s.points[2], s.points[3])) return true;
  FixedPoint part[4];
  Bezier::SubCurve(s.points, from.t, to.t, part);
  return ClipZone::AllSameOutside(params_.clip, part[0], part[1], part[2], part[3]);
}

int64_t Dasher::HiddenAhead(const SegmentPath& path, const PathPosition& position) const {
  if (params_.clip.clippingOff) return 0;
  const StrokeSegment& s = path.Segments()[position.segment];
  if (position.t >= s.t1) return 0;
  if (s.IsCurve()) {
    FixedPoint part[4];
    Bezier::SubCurve(s.points, position.t, s.t1, part);
    if (!ClipZone::AllSameOutside(params_.clip, part[0], part[1], part[2], part[3])) return 0;
    // Measured as the walk measures it, so that the periods passed over
    // end where walking them dash by dash would.
    PathPosition end = position;
    const Fixed left = CurveMeasure::AdvanceOnGrid(s, runtime::kFixedMax, kMeasureStep, end);
    return int64_t{runtime::kFixedMax} - left;
  }
  // Lines walk by exact arc length from their start parameter, as Advance
  // does.
  const int64_t full = runtime::FixedHypotScaled(runtime::FixedSubSat(s.points[1].x, s.points[0].x),
                                                 runtime::FixedSubSat(s.points[1].y, s.points[0].y));
  const int64_t used = (full * (int64_t{s.t1} - s.t0) + 0x8000) >> 16;
  double in = 0, out = 0;
  if (!LineInsideBox(params_.clip, s.points[0], s.points[1], in, out)) return used - position.along;
  const double start = s.t0 / 65536.0;
  const int64_t alongIn = static_cast<int64_t>(std::floor(full * (in - start)));
  const int64_t alongOut = static_cast<int64_t>(std::ceil(full * (out - start)));
  if (position.along < alongIn) return alongIn - position.along;
  if (position.along > alongOut) return used - position.along;
  return 0;
}

void Dasher::Emit(SegmentPath& dash, uint32_t flags) {
  runtime::ChargeWork(context_, kDashWork);
  StraightenFlatCurves(dash, params_.tolerance);
  next_.ProcessPath(dash, flags);
}

void Dasher::ProcessPath(const SegmentPath& path, uint32_t flags) {
  if (path.IsEmpty()) return;
  if (bypass_) return next_.ProcessPath(path, flags);
  if ((params_.specialDash || path.Count() == 1) && GapsWithin(path.lastIsCurve ? thresholdB_ : thresholdA_))
    return next_.ProcessPath(path, flags);

  const std::span<const Fixed> dashes = params_.dashes;
  const uint32_t count = static_cast<uint32_t>(dashes.size());
  uint32_t index = 0;
  bool on = true;
  Fixed phase = phase_;
  // A zero entry at the very start is a dash of its own (a dot with round
  // caps), so a phase of 0 consumes nothing.
  while (phase > 0 && phase >= dashes[index]) {
    phase -= dashes[index];
    index = index + 1 == count ? 0 : index + 1;
    on = !on;
  }
  Fixed length = dashes[index] - phase;

  PathPosition position{0, path.Segments()[0].t0};
  PathPosition periodStart = position;
  bool first = true;
  bool keptFirst = false;
  bool endedOn = false;
  bool wholePath = false;
  bool truncated = false;
  int64_t shown = 0;
  PathPosition lastStart{};
  kept_.Clear();
  for (;;) {
    const PathPosition start = position;
    Fixed left = 0;
    const bool ended = path.Advance(position, length, left);
    // An interval that starts where the path ends draws nothing.
    const bool atEnd = start.segment + 1 == path.Count() && start.t >= path.Segments()[start.segment].t1;
    if (on && !atEnd) {
      if (ended) {
        endedOn = true;
        lastStart = start;
        wholePath = first;
      } else if (path.closed && first) {
        ExtractDash(kept_, path, start, position);
        keptFirst = true;
      } else if (!InvisibleOutside(path, start, position)) {
        if (shown == kMaxDashesPerSubpath) {
          truncated = true;
          break;
        }
        ++shown;
        output_.Clear();
        ExtractDash(output_, path, start, position);
        Emit(output_, flags);
      }
    }
    if (ended) break;
    first = false;
    index = index + 1 == count ? 0 : index + 1;
    on = !on;
    length = dashes[index];
    if (index == 0) {
      // A whole period that got nowhere (dashes too short to move the
      // parameter of a curve): stroke the sub-path solid rather than loop.
      // Lines are walked by exact arc length and always get on.
      const bool onCurve = position.segment < path.Count() && path.Segments()[position.segment].IsCurve();
      if (onCurve && position.segment == periodStart.segment &&
          position.t - periodStart.t < kMinimumDashProgress) {
        return next_.ProcessPath(path, flags);
      }
      runtime::ChargeWork(context_, kDashWork);
      // Whole periods where nothing can show are passed over at once, so a
      // long path through a small view costs the dashes in the view only.
      // One period is left before the hidden part ends.
      const int64_t skip = HiddenAhead(path, position) / period_ - 1;
      for (int64_t periods = skip; periods > 0;) {
        const int64_t step = std::min<int64_t>(periods, (int64_t{1} << 30) / period_);
        if (step <= 0) break;
        Fixed rest = 0;
        if (path.Advance(position, static_cast<Fixed>(step * period_), rest)) break;
        periods -= step;
      }
      periodStart = position;
    }
  }
  if (truncated) {
    // The pattern goes on past what can be stroked: the rest of the
    // sub-path is left out rather than drawn solid over it.
    runtime::NoteSkipped({runtime::kRuntimeDomain, runtime::kBeyondLimit, 0});
    if (!keptFirst) return;
    output_.Clear();
    output_.ExtractRange(kept_, {0, kept_.Segments()[0].t0},
                         {kept_.Count() - 1, kept_.Segments()[kept_.Count() - 1].t1});
    Emit(output_, flags);
    return;
  }

  const PathPosition end{path.Count() - 1, path.Segments()[path.Count() - 1].t1};
  output_.Clear();
  if (keptFirst) {
    if (endedOn) ExtractDash(output_, path, lastStart, end);
    if (!kept_.IsEmpty())
      output_.ExtractRange(kept_, {0, kept_.Segments()[0].t0},
                           {kept_.Count() - 1, kept_.Segments()[kept_.Count() - 1].t1});
    Emit(output_, flags);
    return;
  }
  if (!endedOn) return;
  ExtractDash(output_, path, lastStart, end);
  if (wholePath && path.closed) output_.closed = true;
  Emit(output_, flags);
}

}  // namespace raster
