#include "raster/StrokeParameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace raster {

void StrokeParameters::SetWidth(Fixed newWidth) {
  width = std::max<Fixed>(newWidth, 0);
  halfWidth = width >> 1;
  halfWidthSquared = runtime::FixedMul(halfWidth, halfWidth);
  // Arc sagitta h·(1 − cos(θ/2)) within the tolerance: cos θ = 2c² − 1 with
  // c = 1 − tolerance / h.
  const double h = halfWidth / 65536.0;
  const double c = h > 0 ? std::max(0.0, 1.0 - (tolerance / 65536.0) / h) : 0.0;
  const double cosine = 2.0 * c * c - 1.0;
  roundThreshold = static_cast<Fixed>(std::clamp(cosine * halfWidthSquared, -2147483647.0, 2147483647.0));
}

namespace {

// |sin 2θ| of a device direction (x, y); 0 for no direction.
double DiagonalShare(double x, double y) {
  const double square = x * x + y * y;
  return square == 0 ? 0 : std::fabs(2.0 * x * y / square);
}

// DirectionalNarrowing along (dx, dy) of length `length`.
double NarrowingAlong(const StrokeParameters::Directional& n, double dx, double dy, double length) {
  const double x = dx * n.a + dy * n.c, y = dx * n.b + dy * n.d;
  if (length == 0) return 0;
  // A side along u lies h · |det| / |M u| from its centre line on the
  // device, so a device distance δ across it is δ · |M u| / |det| here.
  const double perPixel = std::hypot(x, y) / length * n.inverseDeterminant * 65536.0;
  return (n.uniform + n.diagonal * DiagonalShare(x, y)) * perPixel;
}

// What the scan converter adds across a side running along `direction`,
// as a length in the stroke's space (16.16 units).
double DirectionalNarrowing(const StrokeParameters::Directional& n, double dx, double dy) {
  return NarrowingAlong(n, dx, dy, std::hypot(dx, dy));
}

// The directions round caps and joins are averaged over: a half circle in
// kArcSamples steps, each with its length, worked out once rather than for
// every stroke.
constexpr int kArcSamples = 64;
struct ArcDirection {
  double dx, dy, length;
};
const ArcDirection* ArcDirections() {
  static const auto table = [] {
    std::array<ArcDirection, kArcSamples> directions{};
    for (int i = 0; i < kArcSamples; ++i) {
      const double angle = i * std::numbers::pi / kArcSamples;
      const double dx = std::cos(angle), dy = std::sin(angle);
      directions[static_cast<size_t>(i)] = {dx, dy, std::hypot(dx, dy)};
    }
    return directions;
  }();
  return table.data();
}

// Round caps and joins: the area an arc loses is its narrowing summed over
// its directions, so the mean over the circle keeps its area. Worked out
// once per set-up: the stroke driver keeps an undashed set-up for the next
// stroke of the same style, so a plot's thousands of strokes under one
// stretched matrix pay for the 64 samples once.
double MeanArcNarrowing(const StrokeParameters::Directional& n) {
  const ArcDirection* directions = ArcDirections();
  double sum = 0;
  for (int i = 0; i < kArcSamples; ++i) sum += NarrowingAlong(n, directions[i].dx, directions[i].dy, directions[i].length);
  return sum / kArcSamples;
}

}  // namespace

void StrokeParameters::NarrowPerDirection(const runtime::Matrix& matrix, double divisor, double uniformPixels,
                                          double diagonalPixels, Fixed taken) {
  Directional n;
  n.a = matrix.a / 65536.0 * divisor;
  n.b = matrix.b / 65536.0 * divisor;
  n.c = matrix.c / 65536.0 * divisor;
  n.d = matrix.d / 65536.0 * divisor;
  const double determinant = std::fabs(n.a * n.d - n.b * n.c);
  if (determinant == 0) return;
  n.inverseDeterminant = 1 / determinant;
  n.uniform = uniformPixels;
  n.diagonal = diagonalPixels;
  n.taken = std::max<Fixed>(taken, 0);
  n.on = true;
  n.arc = static_cast<Fixed>(std::clamp(MeanArcNarrowing(n) - n.taken, -1e9, 1e9));
  directional = n;
  uniformNarrowing = static_cast<Fixed>(std::min(uniformPixels * 65536.0, 1e9));
}

Fixed StrokeParameters::ArcRadius() const {
  if (directional.on) return std::max<Fixed>(halfWidth - directional.arc, (halfWidth + directional.taken) / 4);
  return halfWidth - static_cast<Fixed>((int64_t{diagonalNarrowing} * 41722) >> 16);
}

double StrokeParameters::UniformPullback(FixedPoint direction) const {
  if (!directional.on) return uniformNarrowing;
  // The end runs across the stroke: it is a side along the normal.
  Directional uniformOnly = directional;
  uniformOnly.diagonal = 0;
  return DirectionalNarrowing(uniformOnly, -static_cast<double>(direction.y), direction.x);
}

Fixed StrokeParameters::SideOffset(FixedPoint direction) const {
  if (directional.on) {
    const double narrowing = DirectionalNarrowing(directional, direction.x, direction.y) - directional.taken;
    const double offset = std::max(halfWidth - narrowing, (static_cast<double>(halfWidth) + directional.taken) / 4);
    return static_cast<Fixed>(std::clamp(offset, 0.0, static_cast<double>(runtime::kFixedMax)));
  }
  if (diagonalNarrowing == 0) return halfWidth;
  const double x = static_cast<double>(direction.x) * deviceA + static_cast<double>(direction.y) * deviceC;
  const double y = static_cast<double>(direction.x) * deviceB + static_cast<double>(direction.y) * deviceD;
  const double square = x * x + y * y;
  if (square == 0) return halfWidth;
  const double sin2 = std::fabs(2.0 * x * y / square);
  // A thin stroke may have less width than its diagonal sides should give
  // up: such a side lies on the centre line, where the converter's excess
  // alone is about the stroke's width. Keeping half the width there
  // instead drew strokes under half a pixel up to a fifth heavier than
  // cairo draws them.
  return std::max<Fixed>(halfWidth - static_cast<Fixed>(diagonalNarrowing * sin2), 0);
}

Fixed StrokeParameters::SideNarrowing(FixedPoint direction) const {
  if (!directional.on) return EndPullback(direction);
  return static_cast<Fixed>(std::min(DirectionalNarrowing(directional, direction.x, direction.y), 1e9));
}

Fixed StrokeParameters::EndPullback(FixedPoint direction) const {
  if (directional.on) {
    const double pull = DirectionalNarrowing(directional, -static_cast<double>(direction.y), direction.x);
    return static_cast<Fixed>(std::min(pull, 1e9));
  }
  if (diagonalNarrowing == 0 && uniformNarrowing == 0) return 0;
  return uniformNarrowing + (halfWidth - SideOffset(direction));
}

StrokeParameters StrokeParameters::From(const runtime::StrokeGeometry& geometry, Fixed widthOverride) {
  StrokeParameters p;
  p.miterLimit = geometry.style->miterLimit;
  p.cap = geometry.style->lineCap;
  p.join = geometry.style->lineJoin;
  p.dashes = {geometry.dashes.Data(), geometry.dashes.Count()};
  p.dashPhase = geometry.dashPhase;
  p.tolerance = std::max<Fixed>(geometry.tolerance, 16);
  p.clip = {geometry.cullRect.x0, geometry.cullRect.y0, geometry.cullRect.x1, geometry.cullRect.y1, false};
  if (geometry.cullRect.x0 <= runtime::kFixedMin + 1 && geometry.cullRect.x1 >= runtime::kFixedMax)
    p.clip.clippingOff = true;
  p.SetWidth(widthOverride > 0 ? widthOverride : geometry.width);
  return p;
}

StrokeParameters StrokeParameters::Simple(Fixed width, int32_t cap, int32_t join, Fixed miterLimit, Fixed tolerance) {
  StrokeParameters p;
  p.cap = cap;
  p.join = join;
  p.miterLimit = miterLimit;
  p.tolerance = tolerance;
  p.clip.clippingOff = true;
  p.SetWidth(width);
  return p;
}

}  // namespace raster
