// Instructions that measure: point coordinates and distances, the size
// in pixels and points, the engine information and the advance width.
#include "fonts/TtInstructions.h"

#include "fonts/TtFixedMath.h"

namespace fonts::bytecode {

const uint8_t* OpMeasure(TTExecContext& c, const uint8_t* ip) {
  const uint8_t op = *ip;
  // 0x4B pushes the ppem along the current projection and 0x4C the point size.
  if (op == 0x4B || op == 0x4C) {
    TT_ROOM(1);
    Push(c, op == 0x4B ? CurrentPpem(c) : c.st.pointSize);
    return ip + 1;
  }
  if (op == 0x88) {
    TT_NEED(1);
    const int32_t selector = Pop(c);
    int32_t answer = 0;
    // Each selector bit adds its answer only when asked, and the rotated, stretched and grey bits
    // also need the matching state flag.
    if ((selector & 1) != 0) answer |= 37;
    if ((selector & 2) != 0 && c.st.rotated) answer |= 0x100;
    if ((selector & 4) != 0 && c.st.stretched) answer |= 0x200;
    if ((selector & 32) != 0 && c.st.greyLevels) answer |= 0x1000;
    Push(c, answer);
    return ip + 1;
  }
  if (op == 0x46 || op == 0x47) {
    TT_NEED(1);
    // The point index is replaced in place by its coordinate, so no room check is needed; 0x46
    // reads the current outline, 0x47 the original one.
    const int32_t p = c.stack[c.sp - 1];
    if (!c.PointOk(2, p)) return c.Fail(kTtBadPoint);
    GlyphZone& z = c.Zone(2);
    c.stack[c.sp - 1] = op == 0x46 ? c.project(c, z.curX[p], z.curY[p]) : c.dualProject(c, z.refX[p], z.refY[p]);
    return ip + 1;
  }
  if (op == 0x48) {  // SCFS
    TT_NEED(2);
    const int32_t value = Pop(c), p = Pop(c);
    if (!c.PointOk(2, p)) return c.Fail(kTtBadPoint);
    GlyphZone& z = c.Zone(2);
    // Moves the point so its projected coordinate equals the value; in twilight the original
    // position follows.
    c.move(c, z, static_cast<uint32_t>(p), SubSaturated(value, c.project(c, z.curX[p], z.curY[p])));
    if (c.zp[2] == 0) {
      z.refX[p] = z.curX[p];
      z.refY[p] = z.curY[p];
    }
    return ip + 1;
  }
  // MD: 0x49 on the current (grid-fitted) outline, 0x4A on the initial one.
  TT_NEED(2);
  // The top of the stack is the zp1 point k and the one below the zp0 point l; the result is
  // measured from k to l.
  const int32_t k = Pop(c), l = Pop(c);
  if (!c.PointOk(0, l) || !c.PointOk(1, k)) return c.Fail(kTtBadPoint);
  GlyphZone& z0 = c.Zone(0);
  GlyphZone& z1 = c.Zone(1);
  int32_t d;
  if (op == 0x49) {
    d = c.project(c, SubSaturated(z0.curX[l], z1.curX[k]), SubSaturated(z0.curY[l], z1.curY[k]));
  } else if (c.zp[0] == 0 || c.zp[1] == 0 || !c.unscaledUsable) {
    d = c.dualProject(c, SubSaturated(z0.refX[l], z1.refX[k]), SubSaturated(z0.refY[l], z1.refY[k]));
  } else {
    const int32_t dx = SubSaturated(z0.unscaledX[l], z1.unscaledX[k]);
    const int32_t dy = SubSaturated(z0.unscaledY[l], z1.unscaledY[k]);
    // With square pixels the projected unscaled distance is scaled once by xScale; otherwise each
    // axis is scaled first.
    d = c.st.squarePixels ? c.st.xScale.Apply(c.dualProject(c, dx, dy))
                          : c.dualProject(c, c.st.xScale.Apply(dx), c.st.yScale.Apply(dy));
  }
  TT_ROOM(1);
  Push(c, d);
  return ip + 1;
}

const uint8_t* OpAdvance(TTExecContext& c, const uint8_t* ip) {
  // Only glyph programs may ask; the width is the x distance between the two entries just past the
  // glyph's points, on the original outline.
  if (c.kind != TtProgramKind::kGlyph || c.zones[1] == nullptr) return c.Fail(kTtAdvanceOutsideGlyph);
  TT_ROOM(1);
  const GlyphZone& z = *c.zones[1];
  Push(c, SubSaturated(z.refX[z.pointCount + 1], z.refX[z.pointCount]));
  return ip + 1;
}

}  // namespace fonts::bytecode
