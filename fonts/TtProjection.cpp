/*
 * Picks, from the projection, dual-projection and freedom vectors, the functions the handlers use
 * to measure and move points, and the control-value scale along the projection. The vectors are
 * 2.14 fixed point, 16384 being 1.0, and exact axis vectors get functions that skip the
 * arithmetic. ComputeFunctions stores its choice in the context, so the choice matches the vectors
 * only as of its last call. MoveAny and MoveReference divide by fdotp, the freedom-projection dot
 * product computed there.
 */
#include "fonts/TtProjection.h"

#include <algorithm>

#include "fonts/TtFixedMath.h"
#include "runtime/geometry/Fixed.h"

namespace fonts::bytecode {

namespace {

int32_t ProjectX(const TTExecContext&, int32_t dx, int32_t) { return dx; }
int32_t ProjectY(const TTExecContext&, int32_t, int32_t dy) { return dy; }
// Rounds the 2.14 dot product to nearest: adding 0x2000, half of 1 << 14, turns 1.5 units (24576)
// into 2.
int32_t ProjectAny(const TTExecContext& c, int32_t dx, int32_t dy) {
  const int64_t sum = int64_t{dx} * c.proj.x + int64_t{dy} * c.proj.y;
  return SaturateTo32((sum + 0x2000) >> 14);
}
int32_t DualProjectAny(const TTExecContext& c, int32_t dx, int32_t dy) {
  const int64_t sum = int64_t{dx} * c.dual.x + int64_t{dy} * c.dual.y;
  return SaturateTo32((sum + 0x2000) >> 14);
}

void MoveX(TTExecContext&, GlyphZone& z, uint32_t p, int32_t d) {
  z.curX[p] = AddSaturated(z.curX[p], d);
  z.touch[p] |= GlyphZone::kTouchX;
}
void MoveY(TTExecContext&, GlyphZone& z, uint32_t p, int32_t d) {
  z.curY[p] = AddSaturated(z.curY[p], d);
  z.touch[p] |= GlyphZone::kTouchY;
}
void MoveAny(TTExecContext& c, GlyphZone& z, uint32_t p, int32_t d) {
  // A freedom vector (nearly) perpendicular to the projection cannot move
  // a point along the projection: no move.
  if (c.fdotp > -0x400 && c.fdotp < 0x400) return;
  if (c.free.x != 0) {
    // A move of d along the projection takes d * free.x / fdotp along x; when free.x equals fdotp
    // that factor is 1 and the division is skipped.
    z.curX[p] = AddSaturated(z.curX[p], c.free.x == c.fdotp ? d : FixedMulDiv(d, c.free.x, c.fdotp));
    z.touch[p] |= GlyphZone::kTouchX;
  }
  if (c.free.y != 0) {
    z.curY[p] = AddSaturated(z.curY[p], c.free.y == c.fdotp ? d : FixedMulDiv(d, c.free.y, c.fdotp));
    z.touch[p] |= GlyphZone::kTouchY;
  }
}

}  // namespace

// Like MoveAny, but on the original outline, with no touch flags and no shortcut.
void MoveReference(TTExecContext& c, GlyphZone& z, uint32_t p, int32_t d) {
  if (c.fdotp > -0x400 && c.fdotp < 0x400) return;
  if (c.free.x != 0) z.refX[p] = AddSaturated(z.refX[p], FixedMulDiv(d, c.free.x, c.fdotp));
  if (c.free.y != 0) z.refY[p] = AddSaturated(z.refY[p], FixedMulDiv(d, c.free.y, c.fdotp));
}

void ComputeFunctions(TTExecContext& c) {
  const bool projX = c.proj.x == 16384 && c.proj.y == 0;
  const bool projY = c.proj.x == 0 && c.proj.y == 16384;
  c.project = projX ? ProjectX : (projY ? ProjectY : ProjectAny);
  const bool dualX = c.dual.x == 16384 && c.dual.y == 0;
  const bool dualY = c.dual.x == 0 && c.dual.y == 16384;
  c.dualProject = dualX ? ProjectX : (dualY ? ProjectY : DualProjectAny);
  // In 2.14 units, so parallel unit vectors give 16384.
  c.fdotp = static_cast<int32_t>((int64_t{c.proj.x} * c.free.x + int64_t{c.proj.y} * c.free.y) >> 14);
  // The single-axis movers apply only when freedom and projection are the same axis.
  if (c.free.x == 16384 && c.free.y == 0 && projX) {
    c.move = MoveX;
  } else if (c.free.x == 0 && c.free.y == 16384 && projY) {
    c.move = MoveY;
  } else {
    c.move = MoveAny;
  }
  // The control-value ratio along the projection.
  if (c.st.squarePixels || c.proj.y == 0) {
    c.projRatio = c.st.squarePixels ? 0x10000 : c.st.xRatio;
  } else if (c.proj.x == 0) {
    c.projRatio = c.st.yRatio;
  } else {
    const int64_t px = MulF2Dot14(c.st.xRatio, c.proj.y), py = MulF2Dot14(c.st.yRatio, c.proj.x);
    const int64_t squared = (px * px + py * py) >> 16;
    const int32_t root = FixedSqrtFnt(static_cast<int32_t>(std::min<int64_t>(squared, INT32_MAX)) ) << 8;
    // The mixed-direction ratio is capped at 1.0.
    c.projRatio = std::min(root, 0x10000);
  }
}

int32_t CurrentPpem(const TTExecContext& c) {
  if (c.st.squarePixels) return c.st.ppem;
  // Rounds ppem times ratio: ppem 12 with ratio 0x8000 gives 6.
  return static_cast<int32_t>((int64_t{c.st.ppem} * c.projRatio + 0x8000) >> 16);
}

int32_t ReadCvt(const TTExecContext& c, uint32_t i) {
  // Stored control values are scaled by the projection ratio on read, skipping the multiply at
  // 1.0.
  return c.projRatio == 0x10000 ? c.st.cvt[i] : runtime::FixedMul(c.st.cvt[i], c.projRatio);
}
void WriteCvt(TTExecContext& c, uint32_t i, int32_t v) {
  // Dividing on write makes a read under the same ratio return about v; a ratio of 0 stores v as
  // is instead of dividing by zero.
  c.st.cvt[i] = c.projRatio == 0x10000 || c.projRatio == 0 ? v : runtime::FixedDiv(v, c.projRatio);
}

}  // namespace fonts::bytecode
