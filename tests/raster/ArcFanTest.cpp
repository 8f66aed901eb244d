// The chords of round joins and caps: where their corners lie, how many
// there are, the area they enclose, and arcs of hostile size.
#include "raster/ArcFan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace raster {
namespace {

constexpr double kUnit = 65536.0;  // one user unit in the fan's 16.16 space
constexpr runtime::Fixed kTolerance = 16384;

struct Corner {
  double x, y;
};

// The fan's inner corners, relative to the centre.
std::vector<Corner> CornersOf(const ArcFan& fan) {
  std::vector<Corner> corners;
  double x = fan.startX, y = fan.startY;
  for (int k = 1; k < fan.pieces; ++k) {
    fan.Turn(x, y);
    corners.push_back({fan.corner * x, fan.corner * y});
  }
  return corners;
}

double Cross(Corner a, Corner b) { return a.x * b.y - a.y * b.x; }

// Round joins and caps of several radii, sweeps and start directions
// (half circles the caps' way, with v exactly −u): the corners sit on one
// circle just outside the arc, equally spaced clockwise from u to v, every
// chord within a fifth of the tolerance of the arc, and the fan encloses
// the area of the circular sector.
TEST(ArcFanTest, CornersFollowTheArcClockwiseAndKeepItsArea) {
  const double radii[] = {0.1, 0.25, 1, 4.5, 40, 900};
  const double sweeps[] = {0.2, 1, std::numbers::pi / 2, 2.5, std::numbers::pi, 4, 6};
  const double starts[] = {0, 0.3, std::numbers::pi / 2, 2, -2.9};
  ArcFan::HalfTurns halfTurns;
  for (const double r : radii) {
    for (const double sweep : sweeps) {
      for (const double start : starts) {
        const double radius = r * kUnit;
        const Corner u{radius * std::cos(start), radius * std::sin(start)};
        const bool half = sweep == std::numbers::pi;
        const Corner v = half ? Corner{-u.x, -u.y}
                              : Corner{radius * std::cos(start - sweep), radius * std::sin(start - sweep)};
        const ArcFan fan = ArcFan::Plan(halfTurns, radius, kTolerance, u.x, u.y, v.x, v.y);
        const std::vector<Corner> corners = CornersOf(fan);
        const std::string where = "r " + std::to_string(r) + " sweep " + std::to_string(sweep) + " start " +
                                  std::to_string(start);
        ASSERT_GE(fan.pieces, 1) << where;
        ASSERT_LE(fan.pieces, ArcFan::kMaxPieces) << where;
        const double deviation = kTolerance / 5.0;
        if (fan.pieces == 1) {
          // A single chord only where it stays near the arc.
          EXPECT_LE(radius * (1 - std::cos(sweep / 2)), 1.5 * deviation) << where;
          continue;
        }
        const double step = sweep / fan.pieces;
        // Corners on a circle just outside the arc: within the deviation
        // for all but the smallest arcs, whose two or three chords move
        // their corners out furthest.
        EXPECT_GE(fan.corner, radius) << where;
        EXPECT_LE(fan.corner - radius, fan.pieces > 3 ? 2 * deviation : kTolerance / 2.0) << where;
        // Every chord's middle stays near the arc too.
        EXPECT_LE(radius - fan.corner * std::cos(step / 2), 1.5 * deviation) << where;
        // Equal clockwise turns from u, through every corner, to v.
        std::vector<Corner> walk{u};
        walk.insert(walk.end(), corners.begin(), corners.end());
        walk.push_back(v);
        double turned = 0, area = 0;
        for (size_t k = 1; k < walk.size(); ++k) {
          const Corner a = walk[k - 1], b = walk[k];
          const double angle = std::atan2(-Cross(a, b), a.x * b.x + a.y * b.y);
          EXPECT_NEAR(angle, step, 1e-9) << where << " corner " << k;
          turned += angle;
          area -= Cross(a, b) / 2;
        }
        EXPECT_NEAR(turned, sweep, 1e-8) << where;
        EXPECT_NEAR(area / (radius * radius * sweep / 2), 1.0, 1e-9) << where;
      }
    }
  }
}

// The count of chords is what the tolerance needs: a tiny cap is one or
// two chords, and ten times the radius takes about √10 times the chords.
TEST(ArcFanTest, ChordCountFollowsTheTolerance) {
  ArcFan::HalfTurns halfTurns;
  const auto halfCircle = [&halfTurns](double radius, runtime::Fixed tolerance) {
    return ArcFan::Plan(halfTurns, radius * kUnit, tolerance, radius * kUnit, 0, -radius * kUnit, 0).pieces;
  };
  EXPECT_LE(halfCircle(0.05, kTolerance), 2);
  const int small = halfCircle(10, kTolerance), large = halfCircle(1000, kTolerance);
  EXPECT_NEAR(static_cast<double>(large) / small, 10.0, 1.0);
  // A finer tolerance asks for more chords.
  EXPECT_GT(halfCircle(10, kTolerance / 16), small);
}

// Arcs that cannot be drawn as a fan (no radius, an end at the centre)
// are one line; arcs of hostile size stay within the chord count and give
// finite corners.
TEST(ArcFanTest, DegenerateAndHugeArcsStayFinite) {
  struct Case {
    const char* name;
    double radius, ux, uy, vx, vy;
    bool oneLine;
  } cases[] = {
      {"no radius", 0, kUnit, 0, -kUnit, 0, true},
      {"end at the centre", kUnit, 0, 0, kUnit, 0, true},
      {"sub-unit start", kUnit, 0.5, 0, -kUnit, 0, true},
      {"full turn", 8 * kUnit, 8 * kUnit, 0, 8 * kUnit, 0, false},
      {"whole range", 2147483647.0, 2147483647.0, 0, -2147483648.0, 0, false},
      {"lopsided ends", 30 * kUnit, 30 * kUnit, 0, 0, -2147483647.0, false},
      {"signed zero", 3 * kUnit, -3 * kUnit, 0.0, 3 * kUnit, -0.0, false},
  };
  ArcFan::HalfTurns halfTurns;
  for (const Case& c : cases) {
    const ArcFan fan = ArcFan::Plan(halfTurns, c.radius, kTolerance, c.ux, c.uy, c.vx, c.vy);
    if (c.oneLine) {
      EXPECT_EQ(fan.pieces, 1) << c.name;
      continue;
    }
    EXPECT_GT(fan.pieces, 1) << c.name;
    EXPECT_LE(fan.pieces, ArcFan::kMaxPieces) << c.name;
    EXPECT_TRUE(std::isfinite(fan.corner)) << c.name;
    for (const Corner corner : CornersOf(fan)) {
      ASSERT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y)) << c.name;
      // On the clockwise side of a half circle: beyond u turned by −90°.
      if (c.vx == -c.ux && c.vy == -c.uy) {
        EXPECT_GT(corner.x * c.uy - corner.y * c.ux, 0) << c.name;
      }
    }
  }
}

// The chords of half circles are kept by the stroker: a cap planned after
// caps of other radii and tolerances is the one a fresh stroker plans first.
TEST(ArcFanTest, AHalfCircleDoesNotDependOnTheArcsBefore) {
  ArcFan::HalfTurns kept;
  const auto plan = [](ArcFan::HalfTurns& halfTurns, double radius, runtime::Fixed tolerance) {
    return ArcFan::Plan(halfTurns, radius, tolerance, 0.6 * radius, 0.8 * radius, -0.6 * radius, -0.8 * radius);
  };
  const double radii[] = {0.3 * kUnit, 7 * kUnit, 250 * kUnit};
  for (const double radius : radii) {
    for (const runtime::Fixed tolerance : {kTolerance, kTolerance / 8}) {
      ArcFan::HalfTurns freshHalfTurns;
      const ArcFan fresh = plan(freshHalfTurns, radius, tolerance);
      for (const double before : radii) {
        plan(kept, before, kTolerance / 8);
        const ArcFan again = plan(kept, radius, tolerance);
        EXPECT_EQ(again.pieces, fresh.pieces) << radius << " after " << before;
        EXPECT_EQ(again.corner, fresh.corner) << radius << " after " << before;
        EXPECT_EQ(again.turnCos, fresh.turnCos) << radius << " after " << before;
        EXPECT_EQ(again.turnSin, fresh.turnSin) << radius << " after " << before;
      }
    }
  }
}

}  // namespace
}  // namespace raster
