// Instructions that set and read the projection, freedom and dual
// vectors, and ISECT, which places a point at the meeting of two lines.
#include "fonts/TtInstructions.h"

#include "fonts/TtFixedMath.h"

namespace fonts::bytecode {

namespace {

// The unit vector along the line from (x2, y2) to (x1, y1), turned a
// quarter counter-clockwise for the perpendicular forms (odd opcodes).
UnitVector LineVector(int32_t dx, int32_t dy, bool perpendicular) {
  return perpendicular ? TtComputeUnitVector(NegSaturated(dy), dx) : TtComputeUnitVector(dx, dy);
}

}  // namespace

const uint8_t* OpSvtca(TTExecContext& c, const uint8_t* ip) {
  const bool x = (*ip & 1) != 0;
  const UnitVector v = x ? UnitVector{16384, 0} : UnitVector{0, 16384};
  const uint8_t family = *ip >> 1;
  if (family == 0 || family == 1) c.proj = c.dual = v;
  if (family == 0 || family == 2) c.free = v;
  ComputeFunctions(c);
  return ip + 1;
}

const uint8_t* OpVectorToLine(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(2);
  const int32_t p2 = Pop(c), p1 = Pop(c);
  const uint8_t op = *ip;
  // p2 (the top) lies in zp2, p1 in zp1.
  if (!c.PointOk(2, p2) || !c.PointOk(1, p1)) return c.Fail(kTtBadPoint);
  GlyphZone& a = c.Zone(1);
  GlyphZone& b = c.Zone(2);
  const bool perpendicular = (op & 1) != 0;
  const UnitVector v = LineVector(SubSaturated(a.curX[p1], b.curX[p2]), SubSaturated(a.curY[p1], b.curY[p2]), perpendicular);
  if (op == 0x86 || op == 0x87) {
    c.proj = v;
    c.dual = LineVector(SubSaturated(a.refX[p1], b.refX[p2]), SubSaturated(a.refY[p1], b.refY[p2]), perpendicular);
  } else if (op <= 0x07) {
    c.proj = c.dual = v;
  } else {
    c.free = v;
  }
  ComputeFunctions(c);
  return ip + 1;
}

const uint8_t* OpVectorFromStack(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(2);
  const int32_t y = Pop(c), x = Pop(c);
  const UnitVector v = TtComputeUnitVector(static_cast<int16_t>(x), static_cast<int16_t>(y));
  if (*ip == 0x0A) c.proj = c.dual = v; else c.free = v;
  ComputeFunctions(c);
  return ip + 1;
}

const uint8_t* OpGetVector(TTExecContext& c, const uint8_t* ip) {
  TT_ROOM(2);
  const UnitVector v = *ip == 0x0C ? c.proj : c.free;
  Push(c, v.x);
  Push(c, v.y);
  return ip + 1;
}

const uint8_t* OpSfvtpv(TTExecContext& c, const uint8_t* ip) {
  c.free = c.proj;
  ComputeFunctions(c);
  return ip + 1;
}

const uint8_t* OpIsect(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(5);
  const int32_t b1 = Pop(c), b0 = Pop(c), a1 = Pop(c), a0 = Pop(c), p = Pop(c);
  if (!c.PointOk(0, b0) || !c.PointOk(0, b1) || !c.PointOk(1, a0) || !c.PointOk(1, a1) || !c.PointOk(2, p)) {
    return c.Fail(kTtBadPoint);
  }
  GlyphZone& zb = c.Zone(0);
  GlyphZone& za = c.Zone(1);
  GlyphZone& zp = c.Zone(2);
  // Differences of 33 bits make products of 66: the lines' cross and dot
  // products and the intersection are worked in 128 bits, then saturated.
  using Wide = __int128;
  const Wide dbx = Wide{zb.curX[b1]} - zb.curX[b0], dby = Wide{zb.curY[b1]} - zb.curY[b0];
  const Wide dax = Wide{za.curX[a1]} - za.curX[a0], day = Wide{za.curY[a1]} - za.curY[a0];
  const Wide dx = Wide{zb.curX[b0]} - za.curX[a0], dy = Wide{zb.curY[b0]} - za.curY[a0];
  const Wide discriminant = (dax * -dby + day * dbx) / 64;
  const Wide dot = (dax * dbx + day * dby) / 64;
  auto magnitude = [](Wide v) { return v < 0 ? -v : v; };
  auto saturate = [](Wide v) {
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  };
  if (discriminant != 0 && 19 * magnitude(discriminant) > magnitude(dot)) {
    const Wide val = (dx * -dby + dy * dbx) / 64;
    zp.curX[p] = saturate(za.curX[a0] + val * dax / discriminant);
    zp.curY[p] = saturate(za.curY[a0] + val * day / discriminant);
  } else {
    zp.curX[p] = static_cast<int32_t>((int64_t{za.curX[a0]} + za.curX[a1] + zb.curX[b0] + zb.curX[b1]) / 4);
    zp.curY[p] = static_cast<int32_t>((int64_t{za.curY[a0]} + za.curY[a1] + zb.curY[b0] + zb.curY[b1]) / 4);
  }
  zp.touch[p] |= GlyphZone::kTouchX | GlyphZone::kTouchY;
  return ip + 1;
}

const uint8_t* OpSdpvtl(TTExecContext& c, const uint8_t* ip) { return OpVectorToLine(c, ip); }

}  // namespace fonts::bytecode
