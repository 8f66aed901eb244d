// SHP, SHC, SHZ and SHPIX: points shifted by the displacement of a
// reference point or by a given distance.
#include "fonts/TtInstructions.h"

#include <algorithm>

#include "fonts/TtFixedMath.h"

namespace fonts::bytecode {

namespace {

// The displacement of rp1 (zp0) or rp2 (zp1) for SHP, SHC and SHZ.
bool Displacement(TTExecContext& c, uint8_t op, int32_t& dx, int32_t& dy, int& slot, uint32_t& ref) {
  // Odd opcodes use rp1 in zone pointer 0, and even ones use rp2 in zone pointer 1; slot and ref
  // are returned so that callers can skip the reference point itself.
  slot = (op & 1) != 0 ? 0 : 1;
  ref = (op & 1) != 0 ? c.rp[1] : c.rp[2];
  if (!c.PointOk(slot, static_cast<int32_t>(ref))) return false;
  GlyphZone& z = c.Zone(slot);
  // This is the reference point's movement so far, current position minus original, measured along
  // the projection vector.
  const int32_t d = c.project(c, SubSaturated(z.curX[ref], z.refX[ref]), SubSaturated(z.curY[ref], z.refY[ref]));
  // When the freedom and projection vectors are close to perpendicular (|fdotp| under 0x400), no
  // shift is made rather than dividing by a near-zero dot product; otherwise d is spread along the
  // freedom vector as d * free / fdotp.
  if (c.fdotp > -0x400 && c.fdotp < 0x400) {
    dx = dy = 0;
  } else {
    dx = FixedMulDiv(d, c.free.x, c.fdotp);
    dy = FixedMulDiv(d, c.free.y, c.fdotp);
  }
  return true;
}

void ShiftPoint(TTExecContext& c, GlyphZone& z, uint32_t p, int32_t dx, int32_t dy, bool touch) {
  // Only the axes on which the freedom vector has a component are moved, and those axes are also
  // flagged as touched when touch is set.
  if (c.free.x != 0) {
    z.curX[p] = AddSaturated(z.curX[p], dx);
    if (touch) z.touch[p] |= GlyphZone::kTouchX;
  }
  if (c.free.y != 0) {
    z.curY[p] = AddSaturated(z.curY[p], dy);
    if (touch) z.touch[p] |= GlyphZone::kTouchY;
  }
}

}  // namespace

const uint8_t* OpShp(TTExecContext& c, const uint8_t* ip) {
  if (LoopShort(c)) return ip + 1;
  int32_t dx, dy;
  int slot;
  uint32_t ref;
  if (!Displacement(c, *ip, dx, dy, slot, ref)) return c.Fail(kTtBadPoint);
  // Each looped point is taken from zone pointer 2.
  return ForEachLoopPoint(c, ip, 2, [&](uint32_t p) { ShiftPoint(c, c.Zone(2), p, dx, dy, true); });
}

const uint8_t* OpShc(TTExecContext& c, const uint8_t* ip) {
  // The instruction is refused in the font program, and in any other non-glyph program when zp2 is
  // 1.
  if (c.kind != TtProgramKind::kGlyph && (c.kind == TtProgramKind::kFpgm || c.zp[2] == 1)) {
    return c.Fail(kTtZoneNotAllowed);
  }
  TT_NEED(1);
  const int32_t contour = Pop(c);
  int32_t dx, dy;
  int slot;
  uint32_t ref;
  if (!Displacement(c, *ip, dx, dy, slot, ref)) return c.Fail(kTtBadPoint);
  GlyphZone& z = c.Zone(2);
  if (contour < 0 || static_cast<uint32_t>(contour) >= z.contourCount) return c.Fail(kTtBadContour);
  // The contour runs from one past the previous contour's end up to its own end, capped at the
  // zone's point count; contour 0 starts at point 0.
  const uint32_t start = contour == 0 ? 0 : z.contourEnds[contour - 1] + 1u;
  const uint32_t limit = std::min<uint32_t>(z.contourEnds[contour] + 1u, z.pointCount);
  for (uint32_t i = start; i < limit; ++i) {
    // The reference point is skipped when it lies in this zone; otherwise it would be moved by its
    // own displacement.
    if (&z == &c.Zone(slot) && i == ref) continue;
    ShiftPoint(c, z, i, dx, dy, true);
  }
  return ip + 1;
}

const uint8_t* OpShz(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  const int32_t zone = Pop(c);
  if (zone != 0 && zone != 1) return c.Fail(kTtBadZone);
  // Zone 1 is refused in the prep program, and both zones are refused in the font program.
  if (c.kind == TtProgramKind::kFpgm || (c.kind == TtProgramKind::kPrep && zone == 1)) {
    return c.Fail(kTtZoneNotAllowed);
  }
  int32_t dx, dy;
  int slot;
  uint32_t ref;
  if (!Displacement(c, *ip, dx, dy, slot, ref)) return c.Fail(kTtBadPoint);
  GlyphZone& z = *c.zones[zone];
  // Points up to the last contour end are shifted, or every point when the zone has no contours;
  // SHZ does not mark them as touched.
  const uint32_t limit = z.contourCount > 0 ? std::min<uint32_t>(z.contourEnds[z.contourCount - 1] + 1u, z.pointCount)
                                            : z.pointCount;
  for (uint32_t i = 0; i < limit; ++i) {
    if (&z == &c.Zone(slot) && i == ref) continue;
    ShiftPoint(c, z, i, dx, dy, false);
  }
  return ip + 1;
}

const uint8_t* OpShpix(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  // The distance is popped before the loop check, so it leaves the stack either way.
  const int32_t d = Pop(c);
  if (LoopShort(c)) return ip + 1;
  // The popped distance is split between the axes by the freedom vector's two components.
  const int32_t dx = MulF2Dot14(d, c.free.x), dy = MulF2Dot14(d, c.free.y);
  return ForEachLoopPoint(c, ip, 2, [&](uint32_t p) { ShiftPoint(c, c.Zone(2), p, dx, dy, true); });
}

}  // namespace fonts::bytecode
