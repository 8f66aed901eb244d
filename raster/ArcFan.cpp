#include "raster/ArcFan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace raster {

ArcFan::Chords ArcFan::ChordsFor(double radius, runtime::Fixed tolerance, double sweep) {
  // Chords of a polygon whose corners stay within a fifth of the tolerance
  // of the circle: a chord deviates by about r·φ²/12 when its corners
  // straddle the circle.
  const double deviation = std::max(tolerance / 5.0, 1.0);
  const double maxStep = std::sqrt(12.0 * deviation / radius);
  Chords chords;
  chords.pieces = static_cast<int>(std::clamp(std::ceil(sweep / maxStep), 1.0, double{ArcFan::kMaxPieces}));
  if (chords.pieces == 1) return chords;
  chords.step = sweep / chords.pieces;
  chords.stepCos = std::cos(chords.step);
  chords.stepSin = std::sin(chords.step);
  return chords;
}

ArcFan::Chords ArcFan::HalfTurns::For(double radius, runtime::Fixed tolerance) {
  if (!valid_ || radius_ != radius || tolerance_ != tolerance) {
    chords_ = ChordsFor(radius, tolerance, std::numbers::pi);
    radius_ = radius;
    tolerance_ = tolerance;
    valid_ = true;
  }
  return chords_;
}

ArcFan ArcFan::Plan(HalfTurns& halfTurns, double radius, runtime::Fixed tolerance, double ux, double uy, double vx, double vy) {
  ArcFan fan;
  // Plain square roots: a cap or join takes one or two, and a library
  // hypotenuse costs several times one (the sums of squares of 16.16
  // values stay far from overflow).
  const double fromRadius = std::sqrt(ux * ux + uy * uy);
  if (radius < 1 || fromRadius < 1) return fan;
  // A half circle (v opposite u) sweeps π; otherwise the sweep clockwise
  // from u to v, in (0, 2π].
  const bool halfTurn = vx == -ux && vy == -uy;
  double sweep = std::numbers::pi;
  if (!halfTurn) {
    sweep = std::atan2(-(ux * vy - uy * vx), ux * vx + uy * vy);
    if (sweep <= 0) sweep += 2 * std::numbers::pi;
  }
  const Chords chords = halfTurn ? halfTurns.For(radius, tolerance) : ChordsFor(radius, tolerance, sweep);
  if (chords.pieces == 1) return fan;
  const double toRadius = halfTurn ? fromRadius : std::sqrt(vx * vx + vy * vy);
  fan.pieces = chords.pieces;
  fan.startX = ux / fromRadius;
  fan.startY = uy / fromRadius;
  fan.turnCos = chords.stepCos;
  fan.turnSin = chords.stepSin;
  // The inner corners sit just outside the circle, at the radius that gives
  // the fan of chords the area of the circular sector (the scan converter
  // would otherwise flatten a curved arc into chords that all lie inside it
  // and lose area): (n−2)·sin φ·R'² + (r₀ + r₁)·sin φ·R' = r²·θ.
  const double a = (fan.pieces - 2) * chords.stepSin, b = (fromRadius + toRadius) * chords.stepSin;
  const double target = radius * radius * sweep;
  fan.corner = a > 0 ? (-b + std::sqrt(b * b + 4 * a * target)) / (2 * a) : b > 0 ? target / b : radius;
  return fan;
}

}  // namespace raster
