// IP and IUP: untouched points placed between touched ones in
// proportion to their original positions.
#include "fonts/TtInstructions.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "fonts/TtFixedMath.h"
#include "runtime/geometry/Fixed.h"

namespace fonts::bytecode {

namespace {

// Interpolates the untouched points p1..p2 between touched a and b.
void InterpolateRun(TTExecContext& c, GlyphZone& z, bool xAxis, uint32_t p1, uint32_t p2, uint32_t a, uint32_t b) {
  // An empty run, as between two adjacent touched points, does nothing.
  if (p1 > p2) return;
  int32_t* cur = xAxis ? z.curX : z.curY;
  const int32_t* ref = xAxis ? z.refX : z.refY;
  // Order and proportions come from unscaled coordinates when both the zone and the run allow it,
  // else from ref; shifts are always measured from ref.
  const int32_t* decision = (z.unscaledUsable && c.unscaledUsable) ? (xAxis ? z.unscaledX : z.unscaledY) : ref;
  // After the swap a is lower on the decision axis, so lo <= hi.
  if (decision[a] > decision[b]) std::swap(a, b);
  const int32_t d1 = SubSaturated(cur[a], ref[a]), d2 = SubSaturated(cur[b], ref[b]);
  const int32_t lo = decision[a], hi = decision[b];
  // Touched points at the same decision coordinate leave no span to divide by, so the whole run
  // takes a's shift.
  if (lo == hi) {
    for (uint32_t i = p1; i <= p2; ++i) cur[i] = AddSaturated(cur[i], d1);
    return;
  }
  const int64_t span = int64_t{hi} - lo;
  const int64_t range = int64_t{cur[b]} - cur[a];
  runtime::Fixed ratio = 0;
  bool haveRatio = false;
  for (uint32_t i = p1; i <= p2; ++i) {
    const int32_t r = ref[i];
    // Points outside the touched pair's original range take the shift of the nearer end instead of
    // being interpolated.
    if (r <= ref[a]) {
      cur[i] = AddSaturated(r, d1);
    } else if (r >= ref[b]) {
      cur[i] = AddSaturated(r, d2);
    } else if (span < 32768 && std::llabs(range) < 32768) {
      const int64_t product = (int64_t{decision[i]} - lo) * range;
      const int64_t q = product >= 0 ? (product + span / 2) / span : -((span / 2 - product) / span);
      cur[i] = SaturateTo32(cur[a] + q);
    } else {
      // Larger values fall back to a 16.16 ratio of range to span, computed once per run and
      // clamped so the conversion and division stay in range.
      if (!haveRatio) {
        ratio = runtime::FixedDiv(static_cast<runtime::Fixed>(std::clamp<int64_t>(range, INT32_MIN + 1, INT32_MAX)),
                                  static_cast<runtime::Fixed>(std::clamp<int64_t>(span, 1, INT32_MAX)));
        haveRatio = true;
      }
      cur[i] = AddSaturated(cur[a], SaturateTo32((int64_t{SubSaturated(decision[i], lo)} * ratio) >> 16));
    }
  }
}

}  // namespace

const uint8_t* OpIp(TTExecContext& c, const uint8_t* ip) {
  if (LoopShort(c)) return ip + 1;
  // Only rp1 must be valid; an invalid rp2 leaves both ranges 0, so each point keeps its original
  // distance from rp1.
  const bool r1 = c.PointOk(0, static_cast<int32_t>(c.rp[1]));
  const bool r2 = c.PointOk(1, static_cast<int32_t>(c.rp[2]));
  if (!r1) return c.Fail(kTtBadPoint);
  // Any twilight zone pointer, or no usable unscaled outline, makes original distances come from
  // ref coordinates.
  const bool twilight = c.zp[0] == 0 || c.zp[1] == 0 || c.zp[2] == 0 || !c.unscaledUsable;
  GlyphZone& z0 = c.Zone(0);
  GlyphZone& z1 = c.Zone(1);
  GlyphZone& z2 = c.Zone(2);
  const uint32_t a = c.rp[1];
  // Original distance from rp1 to q along the dual projection; with square pixels it stays
  // unscaled, which is why the zero-range fallback scales it by xScale.
  auto initialTo = [&](GlyphZone& z, uint32_t q) {
    if (twilight) return c.dualProject(c, SubSaturated(z.refX[q], z0.refX[a]), SubSaturated(z.refY[q], z0.refY[a]));
    const int32_t dx = SubSaturated(z.unscaledX[q], z0.unscaledX[a]);
    const int32_t dy = SubSaturated(z.unscaledY[q], z0.unscaledY[a]);
    if (c.st.squarePixels) return c.dualProject(c, dx, dy);
    return c.dualProject(c, c.st.xScale.Apply(dx), c.st.yScale.Apply(dy));
  };
  int32_t oldRange = 0, curRange = 0;
  if (r2) {
    oldRange = initialTo(z1, c.rp[2]);
    curRange = c.project(c, SubSaturated(z1.curX[c.rp[2]], z0.curX[a]), SubSaturated(z1.curY[c.rp[2]], z0.curY[a]));
  }
  return ForEachLoopPoint(c, ip, 2, [&](uint32_t p) {
    const int32_t original = initialTo(z2, p);
    const int32_t current = c.project(c, SubSaturated(z2.curX[p], z0.curX[a]), SubSaturated(z2.curY[p], z0.curY[a]));
    int32_t wanted = 0;
    // A point at rp1's original position stays on rp1; otherwise it keeps its fraction of the
    // rp1-rp2 span, e.g. original 100 with ranges 200 then 220 gives 110.
    if (original != 0) {
      if (oldRange != 0) {
        wanted = FixedMulDiv(original, curRange, oldRange);
      } else {
        wanted = twilight || c.st.squarePixels == false ? original : c.st.xScale.Apply(original);
      }
    }
    // Moves by the gap between where the point is and where it should be.
    c.move(c, z2, p, SubSaturated(wanted, current));
  });
}

const uint8_t* OpIup(TTExecContext& c, const uint8_t* ip) {
  // Forbidden in the font program, and in the control-value program when zp2 names zone 1, which
  // is empty there.
  if (c.kind == TtProgramKind::kFpgm || (c.kind == TtProgramKind::kPrep && c.zp[2] == 1)) {
    return c.Fail(kTtZoneNotAllowed);
  }
  GlyphZone& z = c.Zone(2);
  // 0x31 works on x and 0x30 on y, each with its own touch flag.
  const bool xAxis = (*ip & 1) != 0;
  const uint8_t mask = xAxis ? GlyphZone::kTouchX : GlyphZone::kTouchY;
  uint32_t point = 0;
  for (uint32_t k = 0; k < z.contourCount; ++k) {
    uint32_t last = z.contourEnds[k];
    // A contour end past the last point is clamped to it; a contour starting past its end stops
    // the walk.
    if (last >= z.pointCount) last = z.pointCount == 0 ? 0 : z.pointCount - 1;
    const uint32_t first = point;
    if (first > last || z.pointCount == 0) break;
    while (point <= last && (z.touch[point] & mask) == 0) ++point;
    if (point <= last) {
      const uint32_t firstTouched = point;
      uint32_t touched = point;
      // Each untouched stretch between consecutive touched points is interpolated between them:
      // touched 3 and 7 handle 4 to 6.
      for (++point; point <= last; ++point) {
        if ((z.touch[point] & mask) != 0) {
          InterpolateRun(c, z, xAxis, touched + 1, point - 1, touched, point);
          touched = point;
        }
      }
      // With a single touched point, every other point of the contour takes its shift.
      if (touched == firstTouched) {
        int32_t* cur = xAxis ? z.curX : z.curY;
        const int32_t* ref = xAxis ? z.refX : z.refY;
        const int32_t delta = SubSaturated(cur[touched], ref[touched]);
        for (uint32_t i = first; i <= last; ++i) {
          if (i != touched) cur[i] = AddSaturated(ref[i], delta);
        }
      } else {
        // The stretches wrapping past the contour end go between the last and first touched
        // points: for points 0 to 9 touched at 3 and 7, first 8 to 9, then 0 to 2.
        InterpolateRun(c, z, xAxis, touched + 1, last, touched, firstTouched);
        if (firstTouched > first) InterpolateRun(c, z, xAxis, first, firstTouched - 1, touched, firstTouched);
      }
    }
    point = last + 1;
  }
  return ip + 1;
}

}  // namespace fonts::bytecode
