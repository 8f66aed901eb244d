#include "fonts/GlyphCoverageRaster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// floor(v) and ceil(v) for |v| < 2^31, without the slow generic
// sequences.
int32_t FloorToInt(double v) {
  const auto i = static_cast<int32_t>(v);
  return i - (v < static_cast<double>(i) ? 1 : 0);
}
int32_t CeilToInt(double v) {
  const auto i = static_cast<int32_t>(v);
  return i + (v > static_cast<double>(i) ? 1 : 0);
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

// Cell amounts are whole units of 2^-20 of a pixel's area. Integers add
// the same in any order, so a pixel's running sum is the same whether the
// cells left of it were added one by one or folded into a box's first cell:
// a glyph drawn for a box cut by the part being drawn gets exactly the
// bytes of the glyph drawn whole. A byte's level is far coarser than a
// unit, and a winding of up to 2047 fits a cell.
constexpr int kUnitBits = 20;
constexpr int64_t kUnitsPerPixel = int64_t{1} << kUnitBits;
constexpr double kUnitScale = static_cast<double>(kUnitsPerPixel);

// Placed coordinates are held this far from the origin, far beyond any
// box, so that every cell index and the difference of two fit in int32.
constexpr double kFarthest = 1 << 28;

// Amounts are at most a pixel's area, so the product fits; truncation is
// as good as rounding at this scale, and cheaper.
int64_t ToUnits(double area) { return static_cast<int64_t>(area * kUnitScale); }

// The accumulation buffer for the pixels of `box`, a rectangle in the
// coordinates the outline is placed in (`width` + 2 cells a row). Every
// position is worked out in those coordinates, never relative to the box,
// so that what a pixel receives does not depend on where the box begins:
// a piece of outline left of the box adds its amounts to the row's first
// cell, and one right of it adds nothing (the running sum goes left to
// right).
class AreaAccumulator {
 public:
  AreaAccumulator(int32_t* cells, const runtime::IntRect& box)
      : cells_(cells),
        box_(box),
        stride_(static_cast<size_t>(box.x1 - box.x0) + 2),
        top_(box.y0),
        bottom_(box.y1) {}

  // Segments drawn so far, empty ones included.
  uint64_t LineCount() const { return lines_; }

  void Line(CoveragePoint p0, CoveragePoint p1) {
    ++lines_;
    if (p0.y == p1.y) return;
    double dir = 1.0;
    if (p0.y > p1.y) {
      std::swap(p0, p1);
      dir = -1.0;
    }
    if (p1.y <= top_ || p0.y >= bottom_) return;
    // p0.y < box.y1 and p1.y > box.y0 here, so the row range fits in int32.
    const int32_t yStart = p0.y <= top_ ? box_.y0 : FloorToInt(p0.y);
    const int32_t yEnd = p1.y >= bottom_ ? box_.y1 : CeilToInt(p1.y);
    if (p0.x == p1.x) {
      Vertical(p0.x, p0.y, p1.y, yStart, yEnd, dir);
      return;
    }
    // The slope is only asked for where a row edge falls inside the
    // segment; most flattened curve pieces stay within one row and spare
    // the division and the row loop.
    const bool startsAbove = static_cast<double>(yStart) > p0.y;
    const bool crossesRow = static_cast<double>(yStart + 1) < p1.y;
    int32_t* row = cells_ + static_cast<size_t>(yStart - box_.y0) * stride_;
    if (!startsAbove && !crossesRow) {
      // Within one row: the piece runs from end to end.
      const double d = (p1.y - p0.y) * dir;
      Span(row, p0.x, p1.x, ToUnits(d), d);
      return;
    }
    const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    // Each row's ends come from the segment's own start, never from the
    // row before: the first row of the box gets what it gets when the box
    // reaches higher.
    const auto xAt = [&](int32_t y) { return static_cast<double>(y) <= p0.y ? p0.x : p0.x + (y - p0.y) * dxdy; };
    double x = xAt(yStart);
    for (int32_t y = yStart; y < yEnd; ++y, row += stride_) {
      const double dy = std::min<double>(y + 1, p1.y) - std::max<double>(y, p0.y);
      const double xNext = static_cast<double>(y + 1) >= p1.y ? p1.x : xAt(y + 1);
      Span(row, x, xNext, ToUnits(dy * dir), dy * dir);
      x = xNext;
    }
  }

 private:
  // Adds `units` to a cell with the wrapping a hostile outline may cause.
  static void AddTo(int32_t& cell, int64_t units) {
    cell = static_cast<int32_t>(static_cast<uint32_t>(cell) + static_cast<uint32_t>(units));
  }

  // Index in a row of the cell taking the amounts of column `x`, or -1
  // for a column right of the box, whose amounts no pixel sums.
  int32_t CellOf(int32_t x) const {
    if (x >= box_.x1) return -1;
    return x <= box_.x0 ? 0 : x - box_.x0;
  }

  // Adds `units` of `amount` (area units, and the same as a fraction) to
  // cell `x` of the placed coordinates.
  void Add(int32_t* row, int32_t x, int64_t units) const {
    const int32_t at = CellOf(x);
    if (at >= 0) AddTo(row[at], units);
  }

  // A vertical segment at `x` from y0 to y1: each row takes what Span
  // gives a piece with both ends at x, with the columns found once.
  void Vertical(double x, double y0, double y1, int32_t yStart, int32_t yEnd, double dir) {
    const int32_t xi = FloorToInt(x);
    const double xm = 0.5 * (x + x) - static_cast<double>(xi);
    const int32_t left = CellOf(xi), right = CellOf(xi + 1);
    int32_t* row = cells_ + static_cast<size_t>(yStart - box_.y0) * stride_;
    for (int32_t y = yStart; y < yEnd; ++y, row += stride_) {
      const double d = (std::min<double>(y + 1, y1) - std::max<double>(y, y0)) * dir;
      const int64_t units = ToUnits(d);
      const int64_t toRight = ToUnits(d * xm);
      if (left >= 0) AddTo(row[left], units - toRight);
      if (right >= 0) AddTo(row[right], toRight);
    }
  }

  // Adds the area right of the segment piece from xa to xb, of height d
  // (signed; `units` of it in whole units), to the cells of one row. The
  // amounts of a piece always add up to exactly `units`.
  [[gnu::always_inline]] void Span(int32_t* row, double xa, double xb, int64_t units, double d) const {
    const double x0 = std::min(xa, xb);
    const double x1 = std::max(xa, xb);
    const int32_t x0i = FloorToInt(x0);
    const double x0Floor = x0i;
    const int32_t x1i = CeilToInt(x1);
    const double x1Ceil = x1i;
    // A piece whose cells all lie in the box adds without asking where
    // each cell goes; they mostly do.
    const bool inside = x0i >= box_.x0 && std::max(x1i, x0i + 1) < box_.x1;
    if (x1i <= x0i + 1) {
      const double xm = 0.5 * (xa + xb) - x0Floor;
      const int64_t right = ToUnits(d * xm);
      if (inside) {
        int32_t* cell = row + (x0i - box_.x0);
        AddTo(cell[0], units - right);
        AddTo(cell[1], right);
        return;
      }
      Add(row, x0i, units - right);
      Add(row, x0i + 1, right);
      return;
    }
    const double s = 1.0 / (x1 - x0);
    const double x0f = x0 - x0Floor;
    const double a0 = 0.5 * s * (1.0 - x0f) * (1.0 - x0f);
    const double x1f = x1 - x1Ceil + 1.0;
    const double am = 0.5 * s * x1f * x1f;
    const int64_t first = ToUnits(d * a0), last = ToUnits(d * am);
    if (x1i == x0i + 2) {
      if (inside) {
        int32_t* cell = row + (x0i - box_.x0);
        AddTo(cell[0], first);
        AddTo(cell[1], units - first - last);
        AddTo(cell[2], last);
        return;
      }
      Add(row, x0i, first);
      Add(row, x1i, last);
      Add(row, x0i + 1, units - first - last);
      return;
    }
    const double a1 = s * (1.5 - x0f);
    const int64_t second = ToUnits(d * (a1 - a0));
    // The cells between take d * s each; those left of the box all go to
    // its first cell at once.
    const int64_t step = ToUnits(d * s);
    const int64_t middle = step * (int64_t{x1i} - x0i - 3);
    const int64_t beforeLast = units - first - second - middle - last;
    if (inside) {
      int32_t* cell = row + (x0i - box_.x0);
      const int32_t n = x1i - x0i;
      AddTo(cell[0], first);
      AddTo(cell[1], second);
      for (int32_t k = 2; k < n - 1; ++k) AddTo(cell[k], step);
      AddTo(cell[n - 1], beforeLast);
      AddTo(cell[n], last);
      return;
    }
    Add(row, x0i, first);
    Add(row, x1i, last);
    Add(row, x0i + 1, second);
    const int32_t middleEnd = x1i - 1;
    int32_t xi = x0i + 2;
    if (xi < box_.x0) {
      const int32_t folded = std::min(middleEnd, box_.x0) - xi;
      Add(row, box_.x0, step * folded);
      xi += folded;
    }
    for (const int32_t end = std::min(middleEnd, box_.x1); xi < end; ++xi) AddTo(row[xi - box_.x0], step);
    Add(row, x1i - 1, beforeLast);
  }

  int32_t* cells_;
  runtime::IntRect box_;
  size_t stride_;
  double top_;     // the box's first row
  double bottom_;  // and the row after its last
  uint64_t lines_ = 0;
};

// A segment adds at most one piece to a row, and a piece adds at most two
// pixels' area in units to any cell (those folded into the box's first
// cell included) and to any running sum of its row; so with this many
// segments no cell and no running sum of a row leaves 32 bits.
constexpr uint64_t kMostLinesFor32Bits = 1000;

// One row of coverage bytes from its cells: the running sum's magnitude,
// clamped to a pixel, scaled to a byte. Wrapped cells of a hostile outline
// sum in 64 bits as they are.
void WriteCoverageRow(const int32_t* row, uint8_t* target, int32_t width, [[maybe_unused]] bool fits32) {
  int32_t x = 0;
  int64_t sum = 0;
#if defined(__SSE2__)
  if (fits32) {
    // Eight pixels a step: running sums within each four by two shifted
    // adds, the sum so far carried in every lane.
    const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(kUnitsPerPixel));
    const __m128i half = _mm_set1_epi32(static_cast<int32_t>(kUnitsPerPixel / 2));
    __m128i carry = _mm_setzero_si128();
    auto four = [&](const int32_t* cells) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
      v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
      v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
      v = _mm_add_epi32(v, carry);
      carry = _mm_shuffle_epi32(v, 0xFF);
      const __m128i sign = _mm_srai_epi32(v, 31);
      const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
      const __m128i over = _mm_cmpgt_epi32(magnitude, limit);
      const __m128i covered = _mm_or_si128(_mm_and_si128(over, limit), _mm_andnot_si128(over, magnitude));
      const __m128i scaled = _mm_sub_epi32(_mm_slli_epi32(covered, 8), covered);
      return _mm_srli_epi32(_mm_add_epi32(scaled, half), kUnitBits);
    };
    for (; x + 8 <= width; x += 8) {
      const __m128i low = four(row + x);
      const __m128i high = four(row + x + 4);
      const __m128i words = _mm_packs_epi32(low, high);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(target + x), _mm_packus_epi16(words, words));
    }
    sum = _mm_cvtsi128_si32(carry);
  }
#endif
  for (; x < width; ++x) {
    sum += row[x];
    const int64_t covered = std::min(sum < 0 ? -sum : sum, kUnitsPerPixel);
    target[x] = static_cast<uint8_t>((covered * 255 + kUnitsPerPixel / 2) >> kUnitBits);
  }
}

}  // namespace

void GlyphCoverageRaster::Fill(runtime::LibraryContext* context,
                               std::span<const runtime::FixedPoint> points,
                               const runtime::Matrix& placement, const runtime::IntRect& box,
                               uint8_t* out, runtime::ArenaAllocator& scratch) {
  const int32_t width = box.x1 - box.x0;
  const int32_t height = box.y1 - box.y0;
  if (width <= 0 || height <= 0) return;
  const size_t stride = static_cast<size_t>(width) + 2;
  int32_t* cells = static_cast<int32_t*>(scratch.Alloc(stride * static_cast<size_t>(height) * sizeof(int32_t)));
  std::memset(cells, 0, stride * static_cast<size_t>(height) * sizeof(int32_t));
  AreaAccumulator area(cells, box);

  const double a = placement.a / 65536.0, b = placement.b / 65536.0;
  const double c = placement.c / 65536.0, d = placement.d / 65536.0;
  const double e = placement.e / 65536.0, f = placement.f / 65536.0;
  auto place = [&](runtime::FixedPoint p) {
    const double x = (p.x & ~1) / 65536.0, y = (p.y & ~1) / 65536.0;
    return CoveragePoint{std::clamp(x * a + y * c + e, -kFarthest, kFarthest),
                         std::clamp(x * b + y * d + f, -kFarthest, kFarthest)};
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

  const bool fits32 = area.LineCount() <= kMostLinesFor32Bits;
  for (int32_t y = 0; y < height; ++y) {
    WriteCoverageRow(cells + static_cast<size_t>(y) * stride, out + static_cast<size_t>(y) * static_cast<size_t>(width),
                     width, fits32);
  }
}

}  // namespace fonts
