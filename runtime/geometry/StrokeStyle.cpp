/*
 * Keeps a style's dash pattern and rescales a stroke set-up whose width is too large, dividing
 * every user-space length of the geometry by one divisor so that the stroke's proportions stay the
 * same.
 */
#include "runtime/geometry/StrokeStyle.h"

#include <algorithm>
#include <cstring>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/StrokeGeometry.h"

namespace runtime {

void StrokeStyle::SetDash(std::span<const Fixed> values, Fixed phase) {
  if (values.size() > kMaxDashes) values = {};
  dashes.Resize(static_cast<uint32_t>(values.size()));
  if (!values.empty()) std::memcpy(dashes.Data(), values.data(), values.size_bytes());
  dashPhase = phase;
}

void StrokeStyle::NormalizeByWidth(StrokeGeometry& geometry, const Matrix& matrix) {
  Fixed divisor = geometry.width;
  const Fixed entries[] = {matrix.a, matrix.b, matrix.c, matrix.d};
  const Fixed largest = FixedMaxAbs(entries);
  // When a matrix entry exceeds 1.0, the divisor is capped at kFixedMax over that entry; for
  // example, a largest entry of 4.0 caps it at about a quarter of kFixedMax.
  if (largest > kFixedOne) divisor = std::min(divisor, FixedDiv(kFixedMax, largest));
  if (AbsSat(FixedDiv(geometry.width, divisor)) >= kFixedNinety) ThrowRuntime(kBeyondLimit);

  // The half width and its square are recomputed from the divided width, so they keep matching it.
  geometry.divisor = divisor;
  for (Fixed& length : geometry.dashes.Elements()) length = FixedDiv(length, divisor);
  geometry.dashPhase = FixedDiv(geometry.dashPhase, divisor);
  geometry.tolerance = FixedDiv(geometry.tolerance, divisor);
  geometry.undashedTolerance = FixedDiv(geometry.undashedTolerance, divisor);
  geometry.width = FixedDiv(geometry.width, divisor);
  geometry.halfWidth = geometry.width >> 1;
  geometry.halfWidthSquared = FixedMul(geometry.halfWidth, geometry.halfWidth);
}

}  // namespace runtime
