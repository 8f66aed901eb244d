#include "fonts/GlyphCoverageRaster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "fonts/GlyphOutline.h"
#include "runtime/threads/Scheduler.h"

namespace fonts {

namespace {

// Most steps one curve is cut into.
constexpr int kMaxCurveSteps = 256;

struct CoveragePoint {
  double x;
  double y;
};

// ceil(v) for 0 <= v < 2^31.
int32_t CeilNonNegative(double v) {
  const auto i = static_cast<int32_t>(v);
  return i + (static_cast<double>(i) < v ? 1 : 0);
}

// Uniform steps: the flattening error of a cubic is at most 3/4 of its
// largest second difference over the square of the step count. `dd2` is
// the square of that difference's length.
int StepsForSquaredDifference(double dd2) {
  const double dd = std::sqrt(dd2);
  const double steps = std::ceil(std::sqrt(0.75 * dd / GlyphCoverageRaster::kFlatness));
  // Clamped as a double: the bisection below asks about any finite dd2.
  if (steps <= 1) return 1;
  return steps >= kMaxCurveSteps ? kMaxCurveSteps : static_cast<int>(steps);
}

// The step count is a step function of dd2 that only rises, so it is the
// count of thresholds below dd2: thresholds[k] is the largest dd2 that
// still takes at most k + 1 steps. They spare every curve its two square
// roots and give the same count. Each is found once: from its value in
// exact arithmetic, moved over the neighbouring doubles to where the
// rounded formula changes (a few steps at most), with a bisection over the
// bit patterns of non-negative doubles (ordered as the values are) should
// that estimate be far off. Bisecting every threshold cost each process
// more than half a million instructions.
struct CurveStepThresholds {
  double thresholds[kMaxCurveSteps - 1];

  CurveStepThresholds() {
    for (int k = 1; k < kMaxCurveSteps; ++k) thresholds[k - 1] = Boundary(k);
  }

  // The largest dd2 that takes at most k steps.
  static double Boundary(int k) {
    // ceil(sqrt(0.75 * sqrt(dd2) / flatness)) <= k  <=>  dd2 <= (k^2 * flatness / 0.75)^2
    const double root = static_cast<double>(k) * k * GlyphCoverageRaster::kFlatness / 0.75;
    auto bits = std::bit_cast<uint64_t>(root * root);
    auto fits = [k](uint64_t b) { return StepsForSquaredDifference(std::bit_cast<double>(b)) <= k; };
    constexpr int kMostMoves = 64;
    int moves = 0;
    while (!fits(bits) && bits > 0 && ++moves < kMostMoves) --bits;
    while (fits(bits + 1) && ++moves < kMostMoves) ++bits;
    if (moves < kMostMoves && fits(bits) && !fits(bits + 1)) return std::bit_cast<double>(bits);
    uint64_t low = 0;                        // takes at most k steps (0.0 takes 1)
    uint64_t high = 0x7FF0000000000000ull;  // +infinity: more than k steps
    while (high - low > 1) {
      const uint64_t middle = low + (high - low) / 2;
      if (fits(middle)) {
        low = middle;
      } else {
        high = middle;
      }
    }
    return std::bit_cast<double>(low);
  }

  int Steps(double dd2) const {
    // Glyph curves mostly take a handful of steps: look at those first.
    constexpr int kScanned = 8;
    for (int k = 0; k < kScanned; ++k) {
      if (dd2 <= thresholds[k]) return k + 1;
    }
    return 1 + static_cast<int>(std::lower_bound(thresholds + kScanned, thresholds + (kMaxCurveSteps - 1), dd2) -
                                thresholds);
  }
};

const CurveStepThresholds& StepThresholds() {
  static const CurveStepThresholds table;
  return table;
}

// The accumulation buffer: `stride` = width + 2 cells a row, so that a
// segment touching the right edge never writes past its row.
class AreaAccumulator {
 public:
  AreaAccumulator(float* cells, int32_t width, int32_t height)
      : cells_(cells), width_(width), height_(height), stride_(width + 2) {}

  void Line(CoveragePoint p0, CoveragePoint p1) {
    if (p0.y == p1.y) return;
    double dir = 1.0;
    if (p0.y > p1.y) {
      std::swap(p0, p1);
      dir = -1.0;
    }
    if (p1.y <= 0 || p0.y >= height_) return;
    const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    double x = p0.x;
    if (p0.y < 0) x -= p0.y * dxdy;
    // p0.y < height and p1.y > 0 here, so the row range fits in int32.
    const int32_t yStart = p0.y > 0 ? static_cast<int32_t>(p0.y) : 0;
    const int32_t yEnd = p1.y >= height_ ? height_ : CeilNonNegative(p1.y);
    for (int32_t y = yStart; y < yEnd; ++y) {
      const double dy = std::min<double>(y + 1, p1.y) - std::max<double>(y, p0.y);
      const double xNext = x + dxdy * dy;
      Span(cells_ + static_cast<size_t>(y) * static_cast<size_t>(stride_), x, xNext, dy * dir);
      x = xNext;
    }
  }

 private:
  // Adds the area right of the segment piece from xa to xb, of height d
  // (signed), to the cells of one row. A piece that crosses the box's left
  // or right side is cut there: what lies left of the box counts in full
  // for its first cell, what lies right of it reaches no cell. Clamping the
  // two ends apart would bend the piece, and a glyph drawn into a box cut
  // by the clip would differ from the same glyph drawn whole.
  void Span(float* row, double xa, double xb, double d) {
    const double limit = static_cast<double>(width_);
    if (xa != xb && (std::min(xa, xb) < 0.0 || std::max(xa, xb) > limit)) {
      const auto heightAt = [&](double x) { return d * (x - xa) / (xb - xa); };
      const double lo = std::clamp(xa, 0.0, limit), hi = std::clamp(xb, 0.0, limit);
      // The ends inside the box, and the heights of the piece at them.
      const double dLo = xa == lo ? 0.0 : heightAt(lo), dHi = xb == hi ? d : heightAt(hi);
      if (lo == 0.0 && xa < 0.0) row[0] += static_cast<float>(dLo);
      if (hi == 0.0 && xb < 0.0) row[0] += static_cast<float>(d - dHi);
      if (lo != hi) InsideSpan(row, lo, hi, dHi - dLo);
      return;
    }
    InsideSpan(row, std::clamp(xa, 0.0, limit), std::clamp(xb, 0.0, limit), d);
  }

  // The same for a piece within the box (0 <= xa, xb <= width).
  void InsideSpan(float* row, double xa, double xb, double d) {
    const double x0 = std::min(xa, xb);
    const double x1 = std::max(xa, xb);
    // Both ends lie in [0, width]: truncation is the floor, and the
    // integer forms avoid the slow generic floor and ceil sequences.
    const int32_t x0i = static_cast<int32_t>(x0);
    const double x0Floor = x0i;
    const int32_t x1i = CeilNonNegative(x1);
    const double x1Ceil = x1i;
    if (x1i <= x0i + 1) {
      const double xm = 0.5 * (xa + xb) - x0Floor;
      row[x0i] += static_cast<float>(d - d * xm);
      row[x0i + 1] += static_cast<float>(d * xm);
      return;
    }
    const double s = 1.0 / (x1 - x0);
    const double x0f = x0 - x0Floor;
    const double a0 = 0.5 * s * (1.0 - x0f) * (1.0 - x0f);
    const double x1f = x1 - x1Ceil + 1.0;
    const double am = 0.5 * s * x1f * x1f;
    row[x0i] += static_cast<float>(d * a0);
    if (x1i == x0i + 2) {
      row[x0i + 1] += static_cast<float>(d * (1.0 - a0 - am));
    } else {
      const double a1 = s * (1.5 - x0f);
      row[x0i + 1] += static_cast<float>(d * (a1 - a0));
      for (int32_t xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += static_cast<float>(d * s);
      const double a2 = a1 + (x1i - x0i - 3) * s;
      row[x1i - 1] += static_cast<float>(d * (1.0 - a2 - am));
    }
    row[x1i] += static_cast<float>(d * am);
  }

  float* cells_;
  int32_t width_;
  int32_t height_;
  int32_t stride_;
};

}  // namespace

void GlyphCoverageRaster::Fill(runtime::LibraryContext* context,
                               std::span<const runtime::FixedPoint> points,
                               const runtime::Matrix& placement, const runtime::IntRect& box,
                               uint8_t* out, runtime::ArenaAllocator& scratch) {
  const int32_t width = box.x1 - box.x0;
  const int32_t height = box.y1 - box.y0;
  if (width <= 0 || height <= 0) return;
  const size_t stride = static_cast<size_t>(width) + 2;
  float* cells = static_cast<float*>(scratch.Alloc(stride * static_cast<size_t>(height) * sizeof(float)));
  std::memset(cells, 0, stride * static_cast<size_t>(height) * sizeof(float));
  AreaAccumulator area(cells, width, height);

  const double a = placement.a / 65536.0, b = placement.b / 65536.0;
  const double c = placement.c / 65536.0, d = placement.d / 65536.0;
  const double e = placement.e / 65536.0 - box.x0, f = placement.f / 65536.0 - box.y0;
  auto place = [&](runtime::FixedPoint p) {
    const double x = (p.x & ~1) / 65536.0, y = (p.y & ~1) / 65536.0;
    return CoveragePoint{x * a + y * c + e, x * b + y * d + f};
  };
  const CurveStepThresholds& steps = StepThresholds();
  CoveragePoint start{}, current{};
  bool open = false;
  uint32_t segments = 0;
  const auto count = static_cast<uint32_t>(points.size());
  for (uint32_t i = 0; i < count; ++i) {
    const PointKind kind = GlyphOutline::KindOf(points[i]);
    if ((++segments & 255) == 0) runtime::ChargeWork(context, runtime::kWorkCostStep);
    if (kind == PointKind::kMove) {
      if (open) area.Line(current, start);
      start = current = place(points[i]);
      open = true;
    } else if (kind == PointKind::kClose) {
      if (open) area.Line(current, start);
      current = start;
      open = false;
    } else if (!open) {
      if (kind == PointKind::kCurve) i += 2;  // nothing to draw from
    } else if (kind == PointKind::kLine) {
      const CoveragePoint p = place(points[i]);
      area.Line(current, p);
      current = p;
    } else {
      if (i + 2 >= count) break;
      const CoveragePoint p1 = place(points[i]), p2 = place(points[i + 1]), p3 = place(points[i + 2]);
      i += 2;
      const double ddx = std::max(std::fabs(current.x - 2 * p1.x + p2.x), std::fabs(p1.x - 2 * p2.x + p3.x));
      const double ddy = std::max(std::fabs(current.y - 2 * p1.y + p2.y), std::fabs(p1.y - 2 * p2.y + p3.y));
      const int n = steps.Steps(ddx * ddx + ddy * ddy);
      const double step = 1.0 / n;
      CoveragePoint previous = current;
      for (int k = 1; k < n; ++k) {
        const double t = k * step, u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        const CoveragePoint q{w0 * current.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                              w0 * current.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
        area.Line(previous, q);
        previous = q;
      }
      area.Line(previous, p3);
      current = p3;
    }
  }
  if (open) area.Line(current, start);

  for (int32_t y = 0; y < height; ++y) {
    const float* row = cells + static_cast<size_t>(y) * stride;
    uint8_t* target = out + static_cast<size_t>(y) * static_cast<size_t>(width);
    float sum = 0;
    for (int32_t x = 0; x < width; ++x) {
      sum += row[x];
      const float v = std::min(std::fabs(sum), 1.0f);
      target[x] = static_cast<uint8_t>(v * 255.0f + 0.5f);
    }
  }
}

}  // namespace fonts
