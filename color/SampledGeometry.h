#pragma once
// Device-to-shading mapping for the sampling rasterisers: the inverse of a
// shading-to-device matrix, applied to pixel centres. Set up once per
// shading in double precision; per run the rasterisers step the result.
#include <cmath>
#include <cstdint>

#include "runtime/geometry/Fixed.h"
#include "runtime/geometry/Matrix.h"

namespace color {

struct InverseMapping {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  // False when `m` is not safely invertible (the shading paints nothing).
  bool SetFrom(const runtime::Matrix& m);
  // The same for a matrix held in doubles: the test and the inverse are
  // relative to the matrix's own scale, so that a matrix that shrinks
  // shading space a hundred thousand times (fine units such as EMUs) still
  // inverts, while one that flattens it to a line does not.
  bool SetFrom(double ma, double mb, double mc, double md, double me, double mf);
  // `first` followed by `second`, computed in doubles.
  bool SetFromProduct(const runtime::Matrix& first, const runtime::Matrix& second);
  // The shading-space point of the centre of pixel (x, y).
  void MapCentre(int32_t x, int32_t y, double& u, double& v) const {
    const double px = x + 0.5, py = y + 0.5;
    u = a * px + c * py + e;
    v = b * px + d * py + f;
  }
};

// A double as a 16.16 value rounded to nearest, saturated to the limits.
inline runtime::Fixed RoundToFixed(double value) {
  // Adding and taking away 1.5 x 2^52 leaves a double of magnitude below
  // 2^51 rounded to an integer, to nearest and ties to even as nearbyint
  // rounds (in the default rounding mode), without a call per pixel.
  constexpr double kRounder = 6755399441055744.0;
  const double product = value * 65536.0;
  const double scaled = std::fabs(product) < 2251799813685248.0 ? (product + kRounder) - kRounder
                                                                 : std::nearbyint(product);
  if (!(scaled > -2147483647.0)) return runtime::kFixedMin;
  if (scaled > 2147483647.0) return runtime::kFixedMax;
  return static_cast<runtime::Fixed>(scaled);
}

// The centres of `count` pixels along a row, the first at (u, v) and each
// next one (du, dv) further, each sum formed in the order a pixel at a time
// forms it: point i at points[2 i] (u) and points[2 i + 1] (v), rounded as
// RoundToFixed rounds. The same values, a whole row in one loop with no
// choice per pixel. (u, v) is left at the centre after the last.
void MapRowToFixed(double& u, double& v, double du, double dv, int32_t count, runtime::Fixed* points);

}  // namespace color
