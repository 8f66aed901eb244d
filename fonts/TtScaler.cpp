/*
 * Builds an AxisScale from a pixels-per-em and units-per-em pair: the ratio is reduced, brought to
 * 26.6 by a factor of 64, and tagged with the form that Apply will use.
 */
#include "fonts/TtScaler.h"

#include <bit>

#include "fonts/TtFixedMath.h"
#include "runtime/geometry/Fixed.h"

namespace fonts {

void TTScaler::ComputeScale(AxisScale& record, int32_t numerator, int32_t denominator) {
  uint32_t n = numerator > 0 ? static_cast<uint32_t>(numerator) : 0;
  uint32_t d = denominator > 0 ? static_cast<uint32_t>(denominator) : 1;
  if (n != 0) {
    // Keep one common factor of two; an odd pair is left alone.
    const int common = std::countr_zero(n | d);
    const int shift = common > 0 ? common - 1 : 0;
    n >>= shift;
    d >>= shift;
  }
  // n * 64 still fits in 32 bits below 0x2000000; a larger numerator divides d by 64 instead, with
  // d kept at least 1.
  if (n < 0x2000000) {
    n *= 64;
  } else {
    d >>= 6;
    if (d == 0) d = 1;
  }
  record.numerator = static_cast<int32_t>(n);
  record.denominator = static_cast<int32_t>(d);
  record.scale = static_cast<int32_t>(
      scaling::ClampToInt32((static_cast<int64_t>(n) << 16) / static_cast<int64_t>(d)));
  // For example, 12 ppem over 2048 units, both in 16.16, reduce to 6 / 1024, become 384 / 1024,
  // and give a scale of 24576.
  const int log2 = Log2Exact(d);
  // A numerator above 32767 always takes the multiply form; otherwise the shift form is used when
  // Log2Exact gives a non-negative shift, and the divide form is used when it does not.
  if (n > 32767) {
    record.form = AxisScale::Form::kMultiply;
    record.shift = 0;
  } else if (log2 >= 0) {
    record.form = AxisScale::Form::kShift;
    record.shift = static_cast<uint16_t>(log2);
  } else {
    record.form = AxisScale::Form::kDivide;
    record.shift = 0;
  }
}

}  // namespace fonts
