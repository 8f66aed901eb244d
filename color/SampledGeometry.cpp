#include "color/SampledGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace color {

namespace {

// A determinant below this fraction of the largest squared coefficient
// leaves the matrix flattened to a line: it has no usable inverse.
constexpr double kSingularRatio = 1e-10;

double ToDouble(runtime::Fixed v) { return runtime::FixedToDouble(v); }

// RoundToFixed with its choices made as selections. A product beyond the
// rounding trick's reach is already far beyond the 16.16 limits and
// saturates however the trick leaves it (infinities stay infinite); NaN
// passes through the clamp above and fails the test below, as it does
// there.
inline runtime::Fixed RoundToFixedSelected(double value) {
  constexpr double kRounder = 6755399441055744.0;
  const double scaled = (value * 65536.0 + kRounder) - kRounder;
  const double below = scaled > 2147483647.0 ? 2147483647.0 : scaled;
  return !(below > -2147483647.0) ? runtime::kFixedMin : static_cast<runtime::Fixed>(below);
}

}  // namespace

// The widest vectors the processor has are chosen when the program loads;
// they bring no fused multiply-add, and the sums stay in order, so every
// choice gives the same points.
#if defined(__x86_64__)
#define SAMPLED_GEOMETRY_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define SAMPLED_GEOMETRY_WIDE_VECTORS
#endif

SAMPLED_GEOMETRY_WIDE_VECTORS void MapRowToFixed(double& u, double& v, double du, double dv, int32_t count,
                                                 runtime::Fixed* points) {
  // A piece at a time: the sums first, a chain the processor cannot split,
  // then the rounding, which it can run several points at once.
  constexpr int32_t kPiece = 32;
  double us[kPiece], vs[kPiece];
  double pointU = u, pointV = v;
  for (int32_t start = 0; start < count; start += kPiece) {
    const int32_t piece = std::min(kPiece, count - start);
    for (int32_t i = 0; i < piece; ++i) {
      us[i] = pointU;
      vs[i] = pointV;
      pointU += du;
      pointV += dv;
    }
    runtime::Fixed* out = points + 2 * static_cast<ptrdiff_t>(start);
    for (int32_t i = 0; i < piece; ++i) {
      out[2 * i] = RoundToFixedSelected(us[i]);
      out[2 * i + 1] = RoundToFixedSelected(vs[i]);
    }
  }
  u = pointU;
  v = pointV;
}

bool InverseMapping::SetFrom(const runtime::Matrix& m) {
  return SetFrom(ToDouble(m.a), ToDouble(m.b), ToDouble(m.c), ToDouble(m.d), ToDouble(m.e), ToDouble(m.f));
}

bool InverseMapping::SetFrom(double ma, double mb, double mc, double md, double me, double mf) {
  const double scale = std::max(std::max(std::fabs(ma), std::fabs(mb)), std::max(std::fabs(mc), std::fabs(md)));
  const double det = ma * md - mb * mc;
  if (!std::isfinite(det) || scale == 0 || std::fabs(det) < kSingularRatio * scale * scale) return false;
  const double inverse[6] = {md / det, -mb / det, -mc / det, ma / det, (mc * mf - md * me) / det,
                             (mb * me - ma * mf) / det};
  for (double value : inverse)
    if (!std::isfinite(value)) return false;
  a = inverse[0];
  b = inverse[1];
  c = inverse[2];
  d = inverse[3];
  e = inverse[4];
  f = inverse[5];
  return true;
}

bool InverseMapping::SetFromProduct(const runtime::Matrix& first, const runtime::Matrix& second) {
  const double fa = ToDouble(first.a), fb = ToDouble(first.b), fc = ToDouble(first.c), fd = ToDouble(first.d);
  const double fe = ToDouble(first.e), ff = ToDouble(first.f);
  const double sa = ToDouble(second.a), sb = ToDouble(second.b), sc = ToDouble(second.c), sd = ToDouble(second.d);
  const double se = ToDouble(second.e), sf = ToDouble(second.f);
  return SetFrom(fa * sa + fb * sc, fa * sb + fb * sd, fc * sa + fd * sc, fc * sb + fd * sd, fe * sa + ff * sc + se,
                 fe * sb + ff * sd + sf);
}

}  // namespace color
