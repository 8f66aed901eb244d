#include "fonts/DesignVector.h"

#include <algorithm>
#include <cmath>

namespace fonts {

namespace {

// Roots inside the square may sit a rounding step outside it.
constexpr double kSquareSlack = 1e-9;
constexpr double kTiny = 1e-12;

// The bilinear form a + b u + c v + d uv of four master values.
struct Bilinear {
  double a, b, c, d;
  explicit Bilinear(const double (&q)[4])
      : a(q[0]), b(q[1] - q[0]), c(q[2] - q[0]), d(q[0] - q[1] - q[2] + q[3]) {}
  double At(double u, double v) const { return a + b * u + c * v + d * u * v; }
};

bool InSquare(double u, double v) {
  return u >= -kSquareSlack && u <= 1 + kSquareSlack && v >= -kSquareSlack && v <= 1 + kSquareSlack;
}

double Clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

struct Point {
  double u, v;
};

// A glyph's design region: the octagon its eight values make, corners in
// order around it. With every value 0 it is the unit square.
struct Region {
  Point corners[8];

  explicit Region(const int16_t* r) {
    const double k = 1.0 / 1024;
    const Point points[8] = {{-r[0] * k, 0},    {-r[1] * k, 1},    {0, 1 + r[7] * k}, {1, 1 + r[6] * k},
                             {1 + r[2] * k, 1}, {1 + r[3] * k, 0}, {1, -r[5] * k},    {0, -r[4] * k}};
    std::copy(points, points + 8, corners);
  }

  // Inside or on the boundary (within rounding). The octagon need not be
  // convex: a point counts by the crossings of a ray to its right.
  bool Holds(double u, double v) const {
    bool inside = false;
    for (int i = 0; i < 8; ++i) {
      const Point& a = corners[i];
      const Point& b = corners[(i + 1) % 8];
      const double du = b.u - a.u, dv = b.v - a.v;
      const double length2 = du * du + dv * dv;
      if (length2 > 0) {
        const double t = std::clamp(((u - a.u) * du + (v - a.v) * dv) / length2, 0.0, 1.0);
        const double eu = a.u + t * du - u, ev = a.v + t * dv - v;
        if (eu * eu + ev * ev <= kSquareSlack * kSquareSlack) return true;
      }
      if ((a.v > v) != (b.v > v) && u < a.u + (v - a.v) * du / dv) inside = !inside;
    }
    return inside;
  }
};

// The points of edge a-b where the blended stem is `stem`.
int StemCuts(const Bilinear& s, double stem, const Point& a, const Point& b, Point* out) {
  const double du = b.u - a.u, dv = b.v - a.v;
  if (du == 0 && dv == 0) return 0;
  // S(a + t (b - a)) - stem = q2 t^2 + q1 t + q0.
  const double q2 = s.d * du * dv;
  const double q1 = s.b * du + s.c * dv + s.d * (a.u * dv + a.v * du);
  const double q0 = s.At(a.u, a.v) - stem;
  double ts[2];
  int count = 0;
  if (std::fabs(q2) < kTiny) {
    if (std::fabs(q1) >= kTiny) ts[count++] = -q0 / q1;
  } else {
    const double discriminant = q1 * q1 - 4 * q2 * q0;
    if (discriminant >= 0) {
      const double root = std::sqrt(discriminant);
      ts[count++] = (-q1 + root) / (2 * q2);
      if (discriminant > 0) ts[count++] = (-q1 - root) / (2 * q2);
    }
  }
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (ts[i] < -kSquareSlack || ts[i] > 1 + kSquareSlack) continue;
    const double t = Clamp01(ts[i]);
    out[kept++] = Point{a.u + t * du, a.v + t * dv};
  }
  return kept;
}

}  // namespace

void MasterWeights(double u, double v, runtime::Fixed (&weights)[4]) {
  const double one = runtime::kFixedOne;
  weights[1] = static_cast<runtime::Fixed>(std::lround(u * (1 - v) * one));
  weights[2] = static_cast<runtime::Fixed>(std::lround((1 - u) * v * one));
  weights[3] = static_cast<runtime::Fixed>(std::lround(u * v * one));
  weights[0] = runtime::kFixedOne - weights[1] - weights[2] - weights[3];
}

DesignSolution SolveDesignVector(double stem, const double (&masterStems)[4], double width,
                                 const double (&masterWidths)[4], const int16_t* region) {
  const Bilinear s(masterStems);
  const Bilinear w(masterWidths);
  DesignSolution out;
  // S(u, v) = stem gives u = (stem - a_s - c_s v) / (b_s + d_s v); put into
  // W(u, v) = width and clear the denominator: A v^2 + B v + C = 0.
  const double e = stem - s.a;
  const double f = w.a - width;
  const double A = w.c * s.d - w.d * s.c;
  const double B = f * s.d + w.c * s.b + w.d * e - w.b * s.c;
  const double C = f * s.b + w.b * e;
  double roots[2];
  int rootCount = 0;
  if (std::fabs(A) < kTiny) {
    if (std::fabs(B) >= kTiny) roots[rootCount++] = -C / B;
  } else {
    const double discriminant = B * B - 4 * A * C;
    if (discriminant >= 0) {
      const double root = std::sqrt(discriminant);
      const double r1 = (-B + root) / (2 * A);
      const double r2 = (-B - root) / (2 * A);
      roots[rootCount++] = r1 > r2 ? r1 : r2;
      if (discriminant > 0) roots[rootCount++] = r1 > r2 ? r2 : r1;
    }
  }
  for (int i = 0; i < rootCount; ++i) {
    const double v = roots[i];
    const double stemSlope = s.b + s.d * v;
    const double widthSlope = w.b + w.d * v;
    double u;
    if (std::fabs(stemSlope) >= kTiny) {
      u = (e - s.c * v) / stemSlope;
    } else if (std::fabs(widthSlope) >= kTiny) {
      u = (width - w.a - w.c * v) / widthSlope;
    } else {
      continue;
    }
    if (region != nullptr) {
      if (!Region(region).Holds(u, v)) continue;
      out.u = u;
      out.v = v;
    } else {
      if (!InSquare(u, v)) continue;
      out.u = Clamp01(u);
      out.v = Clamp01(v);
    }
    out.status = 0;
    MasterWeights(out.u, out.v, out.weights);
    out.blendedWidth = w.At(out.u, out.v);
    return out;
  }

  Point best{0, 0};
  double bestCost = INFINITY;
  // The cheapest of some candidate points: a point on the asked stem's curve
  // costs its miss of the width, a corner also five times its miss of the stem.
  auto cheapestCut = [&](const Point* cuts, int count) {
    for (int i = count; i-- > 0;) {
      const double cost = 5 * std::fabs(w.At(cuts[i].u, cuts[i].v) - width);
      if (cost < bestCost) {
        bestCost = cost;
        best = cuts[i];
      }
    }
  };
  auto cheapestCorner = [&](const Point* corners, int count) {
    for (int i = count; i-- > 0;) {
      const Point& p = corners[i];
      const double cost = 5 * std::fabs(s.At(p.u, p.v) - stem) + std::fabs(w.At(p.u, p.v) - width);
      if (cost < bestCost) {
        bestCost = cost;
        best = p;
      }
    }
  };
  if (region != nullptr) {
    // No exact point: where the asked stem's curve cuts the octagon's edges,
    // else the nearest of its corners.
    const Region octagon(region);
    Point cuts[16];
    int cutCount = 0;
    for (int i = 0; i < 8; ++i) {
      cutCount += StemCuts(s, stem, octagon.corners[i], octagon.corners[(i + 1) % 8], cuts + cutCount);
    }
    cheapestCut(cuts, cutCount);
    if (cutCount == 0) cheapestCorner(octagon.corners, 8);
  } else {
    // No exact point: where the asked stem's curve cuts the square's edges.
    Point cuts[4];
    int cutCount = 0;
    auto addCut = [&](double u, double v) {
      if (InSquare(u, v)) cuts[cutCount++] = Point{Clamp01(u), Clamp01(v)};
    };
    if (std::fabs(s.c) >= kTiny) addCut(0, e / s.c);                          // u = 0
    if (std::fabs(s.c + s.d) >= kTiny) addCut(1, (e - s.b) / (s.c + s.d));    // u = 1
    if (std::fabs(s.b) >= kTiny) addCut(e / s.b, 0);                          // v = 0
    if (std::fabs(s.b + s.d) >= kTiny) addCut((e - s.c) / (s.b + s.d), 1);    // v = 1
    if (cutCount != 0) {
      cheapestCut(cuts, cutCount);
    } else {
      const Point corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      cheapestCorner(corners, 4);
    }
  }
  out.u = best.u;
  out.v = best.v;
  MasterWeights(out.u, out.v, out.weights);
  out.blendedWidth = w.At(out.u, out.v);
  out.status = out.blendedWidth < width ? 2 : 1;
  return out;
}

}  // namespace fonts
