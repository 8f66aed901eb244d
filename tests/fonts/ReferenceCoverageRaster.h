#pragma once
// The exact-area coverage of a glyph outline computed the plain way, as a
// check on the rasteriser's fast paths: every row of every segment goes
// through one general routine that asks of each cell where it lands, the
// curve step count comes from its formula (square roots) rather than a
// table, and the running sum is taken in 64 bits. The arithmetic on each
// value is the rasteriser's, so the bytes must agree exactly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "fonts/GlyphCoverageRaster.h"
#include "fonts/GlyphOutline.h"

namespace coveragereference {

struct Point {
  double x;
  double y;
};

inline int32_t Floor(double v) { return static_cast<int32_t>(std::floor(v)); }
inline int32_t Ceil(double v) { return static_cast<int32_t>(std::ceil(v)); }

constexpr int kUnitBits = 20;
constexpr int64_t kUnitsPerPixel = int64_t{1} << kUnitBits;
inline int64_t ToUnits(double area) { return static_cast<int64_t>(area * static_cast<double>(kUnitsPerPixel)); }

inline int CurveSteps(double dd2) {
  const double steps = std::ceil(std::sqrt(0.75 * std::sqrt(dd2) / fonts::GlyphCoverageRaster::kFlatness));
  if (steps <= 1) return 1;
  return steps >= 256 ? 256 : static_cast<int>(steps);
}

class Cells {
 public:
  explicit Cells(const runtime::IntRect& box)
      : box_(box), width_(box.x1 - box.x0), cells_(static_cast<size_t>(width_) * (box.y1 - box.y0), 0) {}

  // Cells right of the box are dropped; those at or left of its edge all
  // land in its first cell. Windings past the range wrap.
  void Add(int32_t y, int32_t x, int64_t units) {
    if (x >= box_.x1) return;
    const int32_t at = std::max(x, box_.x0) - box_.x0;
    uint32_t& cell = reinterpret_cast<uint32_t&>(cells_[static_cast<size_t>(y - box_.y0) * width_ + at]);
    cell += static_cast<uint32_t>(units);
  }

  // The area right of the piece from xa to xb, of signed height d, row y.
  void Span(int32_t y, double xa, double xb, double d) {
    const int64_t units = ToUnits(d);
    const double x0 = std::min(xa, xb), x1 = std::max(xa, xb);
    const int32_t x0i = Floor(x0), x1i = Ceil(x1);
    if (x1i <= x0i + 1) {
      const int64_t right = ToUnits(d * (0.5 * (xa + xb) - x0i));
      Add(y, x0i, units - right);
      Add(y, x0i + 1, right);
      return;
    }
    const double s = 1.0 / (x1 - x0);
    const double x0f = x0 - x0i;
    const double a0 = 0.5 * s * (1.0 - x0f) * (1.0 - x0f);
    const double x1f = x1 - x1i + 1.0;
    const int64_t first = ToUnits(d * a0), last = ToUnits(d * (0.5 * s * x1f * x1f));
    Add(y, x0i, first);
    Add(y, x1i, last);
    if (x1i == x0i + 2) {
      Add(y, x0i + 1, units - first - last);
      return;
    }
    const int64_t second = ToUnits(d * (s * (1.5 - x0f) - a0));
    Add(y, x0i + 1, second);
    const int64_t step = ToUnits(d * s);
    // Cells past the box's right edge are dropped, so only those up to it
    // are visited; those left of it add up in its first cell.
    for (int32_t x = x0i + 2; x < std::min(x1i - 1, box_.x1); ++x) {
      if (x < box_.x0) {
        const int32_t folded = std::min(x1i - 1, box_.x0) - x;
        Add(y, box_.x0, step * folded);
        x += folded - 1;
        continue;
      }
      Add(y, x, step);
    }
    Add(y, x1i - 1, units - first - second - step * (int64_t{x1i} - x0i - 3) - last);
  }

  void Line(Point p0, Point p1) {
    if (p0.y == p1.y) return;
    const double dir = p0.y < p1.y ? 1.0 : -1.0;
    if (p0.y > p1.y) std::swap(p0, p1);
    if (p1.y <= box_.y0 || p0.y >= box_.y1) return;
    const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    auto xAt = [&](int32_t y) { return y <= p0.y ? p0.x : p0.x + (y - p0.y) * dxdy; };
    const int32_t yStart = std::max(box_.y0, Floor(p0.y));
    const int32_t yEnd = std::min(box_.y1, Ceil(p1.y));
    for (int32_t y = yStart; y < yEnd; ++y) {
      const double top = std::max<double>(y, p0.y), bottom = std::min<double>(y + 1, p1.y);
      const double xa = xAt(y), xb = y + 1 >= p1.y ? p1.x : xAt(y + 1);
      Span(y, xa, xb, (bottom - top) * dir);
    }
  }

  void Write(uint8_t* out) const {
    for (size_t y = 0; y < cells_.size() / width_; ++y) {
      int64_t sum = 0;
      for (int32_t x = 0; x < width_; ++x) {
        sum += cells_[y * width_ + x];
        const int64_t covered = std::min(std::abs(sum), kUnitsPerPixel);
        out[y * width_ + x] = static_cast<uint8_t>((covered * 255 + kUnitsPerPixel / 2) >> kUnitBits);
      }
    }
  }

 private:
  runtime::IntRect box_;
  int32_t width_;
  std::vector<int32_t> cells_;
};

// What GlyphCoverageRaster::Fill writes for the same arguments.
inline void Fill(std::span<const runtime::FixedPoint> points, const runtime::Matrix& m, const runtime::IntRect& box,
                 uint8_t* out) {
  if (box.x1 <= box.x0 || box.y1 <= box.y0) return;
  Cells cells(box);
  constexpr double kFarthest = 1 << 28;
  auto place = [&](runtime::FixedPoint p) {
    const double x = (p.x & ~1) / 65536.0, y = (p.y & ~1) / 65536.0;
    return Point{std::clamp(x * (m.a / 65536.0) + y * (m.c / 65536.0) + m.e / 65536.0, -kFarthest, kFarthest),
                 std::clamp(x * (m.b / 65536.0) + y * (m.d / 65536.0) + m.f / 65536.0, -kFarthest, kFarthest)};
  };
  using fonts::PointKind;
  Point start{}, current{};
  bool open = false;
  for (size_t i = 0; i < points.size(); ++i) {
    const PointKind kind = fonts::GlyphOutline::KindOf(points[i]);
    if (kind == PointKind::kMove || kind == PointKind::kClose) {
      if (open) cells.Line(current, start);
      open = kind == PointKind::kMove;
      if (open) start = place(points[i]);
      current = start;
    } else if (!open) {
      if (kind == PointKind::kCurve) i += 2;
    } else if (kind == PointKind::kLine) {
      const Point p = place(points[i]);
      cells.Line(current, p);
      current = p;
    } else {
      if (i + 2 >= points.size()) break;
      const Point c[4] = {current, place(points[i]), place(points[i + 1]), place(points[i + 2])};
      i += 2;
      const double ddx = std::max(std::fabs(c[0].x - 2 * c[1].x + c[2].x), std::fabs(c[1].x - 2 * c[2].x + c[3].x));
      const double ddy = std::max(std::fabs(c[0].y - 2 * c[1].y + c[2].y), std::fabs(c[1].y - 2 * c[2].y + c[3].y));
      const int n = CurveSteps(ddx * ddx + ddy * ddy);
      Point previous = current;
      for (int k = 1; k < n; ++k) {
        const double t = k * (1.0 / n), u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        const Point q{w0 * c[0].x + w1 * c[1].x + w2 * c[2].x + w3 * c[3].x,
                      w0 * c[0].y + w1 * c[1].y + w2 * c[2].y + w3 * c[3].y};
        cells.Line(previous, q);
        previous = q;
      }
      cells.Line(previous, c[3]);
      current = c[3];
    }
  }
  if (open) cells.Line(current, start);
  cells.Write(out);
}

}  // namespace coveragereference
