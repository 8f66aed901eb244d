#pragma once
// The per-axis scale of a TrueType instance: font units to 26.6 device
// units at a given pixels per em. The ratio is reduced by its common
// factors of two and applied in one of three exact forms (a shift, a
// rounded division, or a 16.16 multiply for large numerators), so that a
// scaled coordinate never depends on floating point.
#include <cstdint>

namespace fonts {

struct AxisScale {
  enum class Form : uint8_t { kMultiply, kShift, kDivide };
  int32_t scale = 0;  // 16.16: font unit to 26.6
  int32_t numerator = 0;
  int32_t denominator = 1;
  uint16_t shift = 0;
  Form form = Form::kDivide;

  // A font-unit value in 26.6. Inline: every point of every glyph goes
  // through it.
  int32_t Apply(int32_t v) const;
  // The same with halves rounded away from zero whatever the form, so
  // that a negative offset lands where its positive mirror does. The
  // lowest value, which has no positive mirror, is taken as the next one.
  int32_t ApplySymmetric(int32_t v) const { return v < 0 ? -Apply(v == INT32_MIN ? INT32_MAX : -v) : Apply(v); }
};

namespace scaling {

inline int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// (v x n + d / 2) / d with halves rounded away from zero.
inline int32_t DivideRounded(int64_t product, int64_t d) {
  if (product >= 0) return ClampToInt32((product + d / 2) / d);
  return ClampToInt32(-((d / 2 - product) / d));
}

}  // namespace scaling

inline int32_t AxisScale::Apply(int32_t v) const {
  switch (form) {
    case Form::kMultiply:
      return scaling::ClampToInt32((static_cast<int64_t>(v) * scale + 0x8000) >> 16);
    case Form::kShift: {
      // Halves round away from zero, as in the divide form, so that a
      // coordinate and its mirror image scale to mirror images.
      const int64_t magnitude = v < 0 ? -int64_t{v} : int64_t{v};
      const int32_t scaled = scaling::ClampToInt32((magnitude * numerator + (int64_t{denominator} >> 1)) >> shift);
      return v < 0 ? -scaled : scaled;
    }
    case Form::kDivide:
      return scaling::DivideRounded(static_cast<int64_t>(v) * numerator, denominator);
  }
  return 0;
}

class TTScaler {
 public:
  // numerator: pixels per em as 16.16; denominator: unitsPerEm as 16.16.
  static void ComputeScale(AxisScale& record, int32_t numerator, int32_t denominator);
};

}  // namespace fonts
