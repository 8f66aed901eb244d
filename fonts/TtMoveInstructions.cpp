// Instructions that move one point against a reference point or a control
// value, align points, and change touch and on-curve flags.
#include "fonts/TtInstructions.h"

#include <algorithm>

#include "fonts/TtFixedMath.h"

namespace fonts::bytecode {

namespace {

// The initial distance from point a (zone slot sa) to point b (slot sb),
// along the dual projection.
int32_t InitialDistance(TTExecContext& c, int sa, uint32_t a, int sb, uint32_t b) {
  // Twilight points, or outlines without usable unscaled data, are measured between ref
  // coordinates; the rest use unscaled coordinates scaled to pixels.
  GlyphZone& za = c.Zone(sa);
  GlyphZone& zb = c.Zone(sb);
  if (c.zp[sa] == 0 || c.zp[sb] == 0 || !c.unscaledUsable) {
    return c.dualProject(c, SubSaturated(zb.refX[b], za.refX[a]), SubSaturated(zb.refY[b], za.refY[a]));
  }
  const int32_t dx = SubSaturated(zb.unscaledX[b], za.unscaledX[a]);
  const int32_t dy = SubSaturated(zb.unscaledY[b], za.unscaledY[a]);
  // With square pixels one scale serves both axes, so it is applied once after projecting.
  if (c.st.squarePixels) return c.st.xScale.Apply(c.dualProject(c, dx, dy));
  return c.dualProject(c, c.st.xScale.Apply(dx), c.st.yScale.Apply(dy));
}

int32_t CurrentDistance(TTExecContext& c, int sa, uint32_t a, int sb, uint32_t b) {
  GlyphZone& za = c.Zone(sa);
  GlyphZone& zb = c.Zone(sb);
  // Projected distance from a to b on the current outline.
  return c.project(c, SubSaturated(zb.curX[b], za.curX[a]), SubSaturated(zb.curY[b], za.curY[a]));
}

// Keeps the distance at least the minimum, signed by the initial distance: with minimum 64 and
// distance 0, initial 10 gives 64 and initial -10 gives -64.
int32_t KeepMinimum(const TTExecContext& c, int32_t initial, int32_t distance) {
  const int32_t m = c.gs.minimumDistance;
  if (initial >= 0) return std::max(distance, m);
  return std::min(distance, NegSaturated(m));
}

// A distance within the single-width cut-in of the single width takes
// that width, signed as the distance.
int32_t ApplySingleWidth(const TTExecContext& c, int32_t d) {
  // E.g. width 64 and cut-in 20: d = 70 is 6 off the width and becomes 64, while d = 90 stays.
  if (AbsSaturated(SubSaturated(d, c.gs.singleWidthValue)) >= c.gs.singleWidthCutIn) return d;
  return d >= 0 ? c.gs.singleWidthValue : NegSaturated(c.gs.singleWidthValue);
}

}  // namespace

const uint8_t* OpMdrp(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  const int32_t p = Pop(c);
  const uint8_t op = *ip;
  if (!c.PointOk(1, p) || !c.PointOk(0, static_cast<int32_t>(c.rp[0]))) return c.Fail(kTtBadPoint);
  const uint32_t point = static_cast<uint32_t>(p);
  int32_t initial = InitialDistance(c, 0, c.rp[0], 1, point);
  // The single width is tested only when its cut-in is set.
  if (c.gs.singleWidthCutIn != 0) initial = ApplySingleWidth(c, initial);
  // Opcode mask 4 rounds, mask 8 applies the minimum distance and mask 16 makes the point rp0.
  int32_t distance = (op & 4) != 0 ? RoundDistance(c, initial) : initial;
  if ((op & 8) != 0) distance = KeepMinimum(c, initial, distance);
  // The point moves so its current distance from rp0 becomes the wanted one.
  c.move(c, c.Zone(1), point, SubSaturated(distance, CurrentDistance(c, 0, c.rp[0], 1, point)));
  // rp1 takes the old rp0 and rp2 the moved point, before rp0 may change.
  c.rp[1] = c.rp[0];
  c.rp[2] = point;
  if ((op & 16) != 0) c.rp[0] = point;
  return ip + 1;
}

const uint8_t* OpMirp(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(2);
  // The control value index is on top and the point below it.
  const int32_t cvtIndex = Pop(c), p = Pop(c);
  const uint8_t op = *ip;
  if (cvtIndex < 0 || static_cast<uint32_t>(cvtIndex) >= c.st.cvtCount) return c.Fail(kTtBadCvt);
  if (!c.PointOk(1, p) || !c.PointOk(0, static_cast<int32_t>(c.rp[0]))) return c.Fail(kTtBadPoint);
  const uint32_t point = static_cast<uint32_t>(p);
  // With the cut-in at 0 the single-width test always fails, so the control value passes
  // unchanged.
  int32_t cvt = ApplySingleWidth(c, ReadCvt(c, static_cast<uint32_t>(cvtIndex)));
  GlyphZone& z0 = c.Zone(0);
  GlyphZone& z1 = c.Zone(1);
  if (c.zp[1] == 0) {
    // A twilight point is first put at the control distance from rp0.
    z1.refX[point] = AddSaturated(z0.refX[c.rp[0]], MulF2Dot14(cvt, c.free.x));
    z1.refY[point] = AddSaturated(z0.refY[c.rp[0]], MulF2Dot14(cvt, c.free.y));
    z1.curX[point] = z1.refX[point];
    z1.curY[point] = z1.refY[point];
  }
  // The initial distance is always read from ref coordinates, which the twilight branch has just
  // set.
  const int32_t initial = c.dualProject(c, SubSaturated(z1.refX[point], z0.refX[c.rp[0]]), SubSaturated(z1.refY[point], z0.refY[c.rp[0]]));
  const int32_t current = CurrentDistance(c, 0, c.rp[0], 1, point);
  // Auto-flip gives the control value the sign of the initial distance: cvt 64 with initial -50
  // becomes -64.
  if (c.gs.autoFlip && (initial ^ cvt) < 0) cvt = NegSaturated(cvt);
  int32_t distance;
  if ((op & 4) != 0) {
    // Only when both points share a zone does a control value farther than the cut-in from the
    // initial distance give way to it, e.g. cvt 64, initial 40 and cut-in 17 use 40.
    if (c.zp[0] == c.zp[1] && AbsSaturated(SubSaturated(cvt, initial)) > c.gs.cvtCutIn) cvt = initial;
    distance = RoundDistance(c, cvt);
  } else {
    distance = cvt;
  }
  if ((op & 8) != 0) distance = KeepMinimum(c, initial, distance);
  c.move(c, z1, point, SubSaturated(distance, current));
  // rp1 takes the old rp0 before rp0 may change; rp2 is always the moved point.
  c.rp[1] = c.rp[0];
  if ((op & 16) != 0) c.rp[0] = point;
  c.rp[2] = point;
  return ip + 1;
}

const uint8_t* OpMdap(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  const int32_t p = Pop(c);
  if (!c.PointOk(0, p)) return c.Fail(kTtBadPoint);
  GlyphZone& z = c.Zone(0);
  int32_t distance = 0;
  // 0x2F rounds the point's projected position; 0x2E moves it by 0.
  if ((*ip & 1) != 0) {
    const int32_t now = c.project(c, z.curX[p], z.curY[p]);
    distance = SubSaturated(RoundDistance(c, now), now);
  }
  // Even a zero move goes through c.move, which marks the point touched unless the freedom and
  // projection vectors are nearly perpendicular.
  c.move(c, z, static_cast<uint32_t>(p), distance);
  c.rp[0] = c.rp[1] = static_cast<uint32_t>(p);
  return ip + 1;
}

const uint8_t* OpMiap(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(2);
  const int32_t cvtIndex = Pop(c), p = Pop(c);
  if (cvtIndex < 0 || static_cast<uint32_t>(cvtIndex) >= c.st.cvtCount) return c.Fail(kTtBadCvt);
  if (!c.PointOk(0, p)) return c.Fail(kTtBadPoint);
  GlyphZone& z = c.Zone(0);
  int32_t distance = ReadCvt(c, static_cast<uint32_t>(cvtIndex));
  // A twilight point is first placed at the control distance along the projection vector from the
  // origin, in both outlines.
  if (c.zp[0] == 0) {
    z.refX[p] = z.curX[p] = MulF2Dot14(distance, c.proj.x);
    z.refY[p] = z.curY[p] = MulF2Dot14(distance, c.proj.y);
  }
  const int32_t now = c.project(c, z.curX[p], z.curY[p]);
  if ((*ip & 1) != 0) {
    // When rounding, a control value more than the cut-in away from the current position is
    // replaced by that position before rounding.
    if (AbsSaturated(SubSaturated(distance, now)) > c.gs.cvtCutIn) distance = now;
    distance = RoundDistance(c, distance);
  }
  c.move(c, z, static_cast<uint32_t>(p), SubSaturated(distance, now));
  c.rp[0] = c.rp[1] = static_cast<uint32_t>(p);
  return ip + 1;
}

const uint8_t* OpMsirp(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(2);
  // The distance is on top of the stack and the point below it.
  const int32_t distance = Pop(c), p = Pop(c);
  if (!c.PointOk(1, p) || !c.PointOk(0, static_cast<int32_t>(c.rp[0]))) return c.Fail(kTtBadPoint);
  GlyphZone& z0 = c.Zone(0);
  GlyphZone& z1 = c.Zone(1);
  // A twilight point starts at rp0's original position, shifted by the distance along the freedom
  // vector, and its current position copies that.
  if (c.zp[1] == 0) {
    z1.refX[p] = z0.refX[c.rp[0]];
    z1.refY[p] = z0.refY[c.rp[0]];
    MoveReference(c, z1, static_cast<uint32_t>(p), distance);
    z1.curX[p] = z1.refX[p];
    z1.curY[p] = z1.refY[p];
  }
  const int32_t current = CurrentDistance(c, 0, c.rp[0], 1, static_cast<uint32_t>(p));
  // Then the point moves so its current distance from rp0 equals the popped one.
  c.move(c, z1, static_cast<uint32_t>(p), SubSaturated(distance, current));
  c.rp[1] = c.rp[0];
  c.rp[2] = static_cast<uint32_t>(p);
  // 0x3B also makes the point rp0.
  if ((*ip & 1) != 0) c.rp[0] = static_cast<uint32_t>(p);
  return ip + 1;
}

const uint8_t* OpAlignrp(TTExecContext& c, const uint8_t* ip) {
  if (LoopShort(c)) return ip + 1;
  if (!c.PointOk(0, static_cast<int32_t>(c.rp[0]))) return c.Fail(kTtBadPoint);
  return ForEachLoopPoint(c, ip, 1, [&](uint32_t p) {
    // Moving by minus the current distance puts each point's projection on rp0's.
    c.move(c, c.Zone(1), p, NegSaturated(CurrentDistance(c, 0, c.rp[0], 1, p)));
  });
}

const uint8_t* OpAlignpts(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(2);
  const int32_t p2 = Pop(c), p1 = Pop(c);
  if (!c.PointOk(1, p1) || !c.PointOk(0, p2)) return c.Fail(kTtBadPoint);
  // Each point moves half the distance toward the other; truncation means a distance of 7 moves
  // each by 3, leaving them 1 apart.
  const int32_t d = CurrentDistance(c, 1, static_cast<uint32_t>(p1), 0, static_cast<uint32_t>(p2)) / 2;
  c.move(c, c.Zone(1), static_cast<uint32_t>(p1), d);
  c.move(c, c.Zone(0), static_cast<uint32_t>(p2), -d);
  return ip + 1;
}

const uint8_t* OpUtp(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  const int32_t p = Pop(c);
  if (!c.PointOk(0, p)) return c.Fail(kTtBadPoint);
  uint8_t& t = c.Zone(0).touch[p];
  // Touch flags are cleared only on the axes the freedom vector has a component on.
  if (c.free.x != 0) t &= static_cast<uint8_t>(~GlyphZone::kTouchX);
  if (c.free.y != 0) t &= static_cast<uint8_t>(~GlyphZone::kTouchY);
  return ip + 1;
}

const uint8_t* OpFlippt(TTExecContext& c, const uint8_t* ip) {
  if (LoopShort(c)) return ip + 1;
  GlyphZone* z = c.zones[1];
  // Each pass pops one point; the loop count is reset to 1 after a bad point as well as after
  // success.
  for (; c.loop > 0; --c.loop) {
    TT_NEED(1);
    const int32_t p = Pop(c);
    if (z == nullptr || p < 0 || static_cast<uint32_t>(p) >= c.zoneLimit[1]) {
      c.loop = 1;
      return c.Fail(kTtBadPoint);
    }
    z->onCurve[p] ^= 1;
  }
  c.loop = 1;
  return ip + 1;
}

const uint8_t* OpFlipRange(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(2);
  const int32_t hi = Pop(c), lo = Pop(c);
  GlyphZone* z = c.zones[1];
  if (z == nullptr || lo < 0 || hi < lo || static_cast<uint32_t>(hi) >= c.zoneLimit[1]) return c.Fail(kTtBadPoint);
  // hi is popped first; 0x81 marks the inclusive range on-curve and 0x82 off-curve.
  for (int32_t i = lo; i <= hi; ++i) z->onCurve[i] = *ip == 0x81 ? 1 : 0;
  return ip + 1;
}

}  // namespace fonts::bytecode
