#pragma once
// How a round join or cap is cut into chords: a fan of equal turns about
// the arc's centre whose inner corners sit just outside the circle, so
// that the chords enclose the area of the circular sector.
#include "runtime/geometry/Fixed.h"

namespace raster {

struct ArcFan {
  // At most this many chords make one arc.
  static constexpr int kMaxPieces = 256;

  // Chords from the arc's start to its end; 1 is a single line to the end.
  int pieces = 1;
  // The distance of the inner corners from the centre.
  double corner = 0;
  // The unit direction of the arc's start, and the clockwise turn from one
  // corner direction to the next: corner k lies at `corner` along the start
  // direction turned k times.
  double startX = 1, startY = 0;
  double turnCos = 1, turnSin = 0;

  // The chords of one sweep: how many, and the turn between them.
  struct Chords {
    int pieces = 1;
    double step = 0, stepCos = 1, stepSin = 0;
  };
  static Chords ChordsFor(double radius, runtime::Fixed tolerance, double sweep);

  // Caps and dots are half circles, and a stroke's caps all have one
  // radius and tolerance: the chords of the last half circle are kept by
  // the stroker that draws them (they are the same kept or not).
  class HalfTurns {
   public:
    Chords For(double radius, runtime::Fixed tolerance);

   private:
    bool valid_ = false;
    double radius_ = 0;
    runtime::Fixed tolerance_ = 0;
    Chords chords_;
  };

  // The fan of the clockwise arc (towards the rotation of u by −90°) about
  // a centre from u to v (both relative to it) on a circle of `radius`,
  // with chords fine enough to stay within about a fifth of `tolerance` (a
  // twentieth of a device pixel) of the circle; arcs of a few tolerances
  // across get their two or three chords.
  static ArcFan Plan(HalfTurns& halfTurns, double radius, runtime::Fixed tolerance, double ux, double uy, double vx, double vy);

  // The direction of corner k, given that of corner k − 1.
  void Turn(double& x, double& y) const {
    const double turnedX = x * turnCos + y * turnSin;
    y = y * turnCos - x * turnSin;
    x = turnedX;
  }
};

}  // namespace raster
