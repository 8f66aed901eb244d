#include "color/RadialShading.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace color {
namespace {

// |a| below this (relative to the squared scale of the circles) is the
// linear case: the circles' radii grow exactly as fast as their centres
// move apart.
constexpr double kLinearTolerance = 1e-9;

}  // namespace

RadialShading::RadialShading(const ShadingRenderContext& render, const ShadingDict& dict, const RadialParams& params)
    : SampledShadingSource(render.Setup(dict)), dict_(dict), colour_(render, dict_), params_(params) {
  x0_ = params.x0;
  y0_ = params.y0;
  r0_ = params.r0;
  dx_ = params.x1 - x0_;
  dy_ = params.y1 - y0_;
  dr_ = params.r1 - r0_;
  a_ = dx_ * dx_ + dy_ * dy_ - dr_ * dr_;
  inverseA_ = a_ != 0 ? 1 / a_ : 0;
  aPositive_ = a_ > 0;
  rootSign_ = aPositive_ ? 1.0 : -1.0;
  // Parameters before the starting circle count only with Extend at the
  // start, past the ending one only with Extend at the end.
  // The open sides stop at the largest finite values, so that the same two
  // comparisons also refuse an infinite or NaN s.
  lowestAccepted_ = params.extend0 ? -std::numeric_limits<double>::max() : 0.0;
  highestAccepted_ = params.extend1 ? std::numeric_limits<double>::max() : 1.0;
  r0dr_ = r0_ * dr_;
  r0Squared_ = r0_ * r0_;
  linear_ = std::fabs(a_) <= kLinearTolerance * (dx_ * dx_ + dy_ * dy_ + dr_ * dr_);
  sameCircle_ = dx_ == 0 && dy_ == 0 && dr_ == 0;
  if ((params.r0 < 0 && params.r1 < 0) || !inverse_.SetFrom(render.ctm)) {
    MarkEmpty();
  }
}

void RadialShading::Prepare() {
  colour_.Prepare();
  if (!IsEmpty()) colour_.BuildTable(Arena(), params_.t0, params_.t1);
}

inline bool RadialShading::Accepts(double s) const {
  if (!std::isfinite(s) || r0_ + s * dr_ < 0) return false;
  if (s < 0) return params_.extend0;
  if (s > 1) return params_.extend1;
  return true;
}

inline bool RadialShading::ParameterAt(double u, double v, double& s) const {
  const double pu = u - x0_, pv = v - y0_;
  if (sameCircle_) {
    // Two equal circles: nothing lies between them; Extend past the ending
    // circle fills its inside with the ending colour.
    s = 1;
    return params_.extend1 && pu * pu + pv * pv <= r0_ * r0_;
  }
  // |p - c(s)| = r(s) with c(s) = c0 + s d, r(s) = r0 + s dr:
  // a s^2 - 2 b s + c = 0.
  const double b = pu * dx_ + pv * dy_ + r0dr_;
  const double c = pu * pu + pv * pv - r0Squared_;
  s = 0;
  bool found = false;
  if (linear_) {
    if (b != 0) {
      s = c / (2 * b);
      found = Accepts(s);
    }
  } else {
    const double discriminant = b * b - a_ * c;
    if (discriminant >= 0) {
      const double root = std::sqrt(discriminant);
      // The larger s is the later circle, drawn over the earlier one: with
      // a > 0 the root taken with +, else the one taken with -. The other
      // is worked out only when the larger is refused.
      const double high = (aPositive_ ? b + root : b - root) * inverseA_;
      if (Accepts(high)) {
        s = high;
        found = true;
      } else {
        const double low = (aPositive_ ? b - root : b + root) * inverseA_;
        if (Accepts(low)) {
          s = low;
          found = true;
        }
      }
    }
  }
  s = std::clamp(s, 0.0, 1.0);
  return found;
}

int32_t RadialShading::EntryAt(double u, double v) const {
  double s = 0;
  // s is clamped to 0..1, so adding a half and truncating rounds.
  return ParameterAt(u, v, s) ? static_cast<int32_t>(s * ShadingColour::kTableIntervals + 0.5) : -1;
}

// The parameters of a chunk run eight or four points at once where the
// processor has 512-bit or 256-bit vectors (chosen when the program loads).
// The file is built without contracting products and sums into fused
// multiply-adds, so every point gets the same arithmetic in every copy.
#if defined(__x86_64__)
#define RADIAL_WIDE_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define RADIAL_WIDE_VECTORS
#endif

RADIAL_WIDE_VECTORS void RadialShading::ChunkEntries(double& u, double& v, double scale, int32_t* entries) const {
  // The points first, one pixel apart, summed as the pixels are crossed.
  double us[kChunk], vs[kChunk];
  double pointU = u, pointV = v;
  const double stepU = inverse_.a, stepV = inverse_.b;
  for (int32_t i = 0; i < kChunk; ++i) {
    us[i] = pointU;
    vs[i] = pointV;
    pointU += stepU;
    pointV += stepV;
  }
  u = pointU;
  v = pointV;
  // Then the parameter of every point with the arithmetic of ParameterAt,
  // its choices made as selections, so that the loop has no branch and
  // the compiler can run several points at once.
  const double x0 = x0_, y0 = y0_, dx = dx_, dy = dy_, r0 = r0_, dr = dr_;
  const double r0dr = r0dr_, r0Squared = r0Squared_, a = a_, inverseA = inverseA_, rootSign = rootSign_;
  const double lowest = lowestAccepted_, highest = highestAccepted_;
  // Accepts, for any s (an infinite or NaN s is outside the range). Every
  // comparison is made (no short cut), so that nothing branches.
  const auto accepts = [=](double s) { return (s >= lowest) & (s <= highest) & !(r0 + s * dr < 0); };
  const auto entry = [scale](bool found, double s) {
    const double held = found ? s : 0.0;
    const double clamped = held < 0 ? 0.0 : (1 < held ? 1.0 : held);
    return found ? static_cast<int32_t>(clamped * scale + 0.5) : int32_t{-1};
  };
  if (sameCircle_) {
    const bool extend1 = params_.extend1;
    for (int32_t i = 0; i < kChunk; ++i) {
      const double pu = us[i] - x0, pv = vs[i] - y0;
      entries[i] = entry(extend1 & (pu * pu + pv * pv <= r0 * r0), 1.0);
    }
  } else if (linear_) {
    for (int32_t i = 0; i < kChunk; ++i) {
      const double pu = us[i] - x0, pv = vs[i] - y0;
      const double b = pu * dx + pv * dy + r0dr;
      const double c = pu * pu + pv * pv - r0Squared;
      const double s = c / (2 * (b != 0 ? b : 1.0));
      entries[i] = entry((b != 0) & accepts(s), s);
    }
  } else {
    for (int32_t i = 0; i < kChunk; ++i) {
      const double pu = us[i] - x0, pv = vs[i] - y0;
      const double b = pu * dx + pv * dy + r0dr;
      const double c = pu * pu + pv * pv - r0Squared;
      // A negative discriminant gives a NaN root, which neither root
      // accepts. b - root is b + (-root) exactly.
      const double root = rootSign * std::sqrt(b * b - a * c);
      const double high = (b + root) * inverseA, low = (b - root) * inverseA;
      const bool takeHigh = accepts(high), takeLow = accepts(low);
      entries[i] = entry(takeHigh | takeLow, takeHigh ? high : low);
    }
  }
}

template <bool kBetween>
int32_t RadialShading::ProduceRunWith(int32_t x, int32_t limit, bool& painted) {
  constexpr double kScale = kBetween ? ShadingColour::kTablePositions : ShadingColour::kTableIntervals;
  const int32_t step = ComponentStep(), pixelStep = PixelStep();
  double u = 0, v = 0;
  inverse_.MapCentre(x, Row(), u, v);
  // A chunk of parameters first, then its colours: a run ends where
  // painting starts or stops, and the rest of that chunk is left unused.
  int32_t entries[kChunk];
  ChunkEntries(u, v, kScale, entries);
  painted = entries[0] >= 0;
  uint8_t* pixel = PixelAt(x);
  int32_t end = x;
  for (;;) {
    const int32_t n = std::min(kChunk, limit - end);
    int32_t same = 0;
    while (same < n && (entries[same] >= 0) == painted) ++same;
    if (painted) colour_.WriteEntries<kBetween>(pixel, step, pixelStep, entries, same);
    end += same;
    if (same < kChunk || end >= limit) break;
    pixel += same * pixelStep;
    ChunkEntries(u, v, kScale, entries);
  }
  if (!painted) painted = OutsideRun(x, end);
  return end;
}

int32_t RadialShading::ProduceRun(int32_t x, int32_t limit, bool& painted) {
  // With anti-aliasing the colour comes from between the table's entries.
  return dict_.antiAlias ? ProduceRunWith<true>(x, limit, painted)
                         : ProduceRunWith<false>(x, limit, painted);
}

}  // namespace color
