#pragma once
// One cubic that follows a piece of a curve offset sideways by half the
// line width, fitted by least squares through sample points of the true
// offset with its end points fixed.
#include <cstdint>

#include "raster/SegmentPath.h"

namespace raster {

struct OffsetPiece {
  FixedPoint start, control1, control2, end;  // the offset cubic
  FixedPoint centreStart, centreEnd;          // the curve's points at t0, t1
};

namespace OffsetCurve {
// Fits the offset of [t0, t1]; true when the cubic stays within a quarter
// of the stroke's tolerance (a sixteenth of a device pixel) of the offset
// curve (always with `force`).
bool Fits(const StrokeSegment& curve, Fixed t0, Fixed t1, const StrokeParameters& params, bool force, OffsetPiece& out);
}  // namespace OffsetCurve

// Rounds a double to 16.16 with saturation, half to even. Inline and
// without a library call: the stroker rounds every offset point it makes.
// Adding and taking away 1.5·2^52 leaves a double of at most 2^31 rounded
// to an integer by the default rounding, as nearbyint would.
inline Fixed FixedFromDoubleSat(double v) {
  if (!(v == v)) return 0;
  const double clamped = v < -2147483647.0 ? -2147483647.0 : (v > 2147483647.0 ? 2147483647.0 : v);
  constexpr double kRoundingShift = 6755399441055744.0;
  return static_cast<Fixed>((clamped + kRoundingShift) - kRoundingShift);
}

}  // namespace raster
