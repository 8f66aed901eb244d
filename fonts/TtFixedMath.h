#pragma once
// Fixed-point arithmetic of the TrueType scaler and bytecode interpreter:
// 26.6 device distances (64 = one pixel), 16.16 scales and 2.14 unit
// vectors (16384 = 1.0). Every operation is total: divisions by zero and
// results too large for 32 bits saturate instead of trapping.
#include <algorithm>
#include <cstdint>

namespace fonts {

// a + b saturated to the 32-bit range: hostile programs move points by
// distances whose sum does not fit.
inline int32_t AddSaturated(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  return static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
}
// a - b saturated likewise: two points' coordinates may lie at opposite
// ends of the range.
inline int32_t SubSaturated(int32_t a, int32_t b) {
  const int64_t difference = int64_t{a} - b;
  return static_cast<int32_t>(difference > INT32_MAX ? INT32_MAX : difference < INT32_MIN ? INT32_MIN : difference);
}
// A 64-bit intermediate saturated to the 32-bit range.
inline int32_t SaturateTo32(int64_t v) {
  return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}
// -a, with -INT32_MIN saturated to INT32_MAX.
inline int32_t NegSaturated(int32_t a) { return a == INT32_MIN ? INT32_MAX : -a; }
// |a|, with |INT32_MIN| saturated to INT32_MAX.
inline int32_t AbsSaturated(int32_t a) { return a < 0 ? NegSaturated(a) : a; }
// a rounded to the nearest whole pixel (multiple of 64), halves up; above
// the last whole pixel of the range it stays on that pixel.
inline int32_t GridRounded(int32_t a) {
  return static_cast<int32_t>(std::min<int64_t>((int64_t{a} + 32) & -64, INT32_MAX & -64));
}
// x * a + y * c with 16.16 factors, each product floored as FixedMul
// floors it, the sum saturated: a point through a component's or the
// instance's matrix.
inline int32_t FixedDotSaturated(int32_t x, int32_t a, int32_t y, int32_t c) {
  return SaturateTo32(((int64_t{x} * a) >> 16) + ((int64_t{y} * c) >> 16));
}
// Signed 32 x 32 -> 64-bit product.
int64_t Mul32To64(int32_t a, int32_t b);
// p / c rounded half away from zero, saturated to 0x7FFFFFFF or
// 0x80000000 by the quotient's sign; a divisor of 0 saturates by p's sign
// (0 / 0 is 0).
int32_t Div64By32Round(int32_t c, int64_t p);
// a x b / c with the 64-bit product and the rounded division.
int32_t FixedMulDiv(int32_t a, int32_t b, int32_t c);
// A distance times a 2.14 component: (a x b + 8192) >> 14.
int32_t MulF2Dot14(int32_t a, int32_t b);
// (a x b) >> 30 rounded, saturated; 0 when either operand is 0.
int32_t MulF2Dot30(int32_t a, int32_t b);
// 26.6 product: (a x b + 32) >> 6 on magnitudes, sign applied afterwards.
int32_t MulF26Dot6(int32_t a, int32_t b);
// Rounded integer square root of x; 0x80000000 for a negative x.
int32_t FixedSqrtFnt(int32_t x);
// The exponent when x is a power of two, else -1 (also for 0).
int Log2Exact(uint32_t x);

struct UnitVector {
  int16_t x = 16384;
  int16_t y = 0;
};
// The 2.14 unit vector along (dx, dy); (0, 0) gives the x axis.
UnitVector TtComputeUnitVector(int32_t dx, int32_t dy);

}  // namespace fonts
