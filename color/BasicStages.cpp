#include "color/BasicStages.h"

#include "color/ColorConverter.h"
#include "color/FixedPow.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

void ClampStage::Apply(Fixed* v) const {
  for (int32_t i = 0; i < count_; ++i) v[i] = ClampUnit(v[i]);
}

void ClampStage::ApplySpan(Fixed* vectors, uint32_t count) const {
  const uint32_t n = count_ < 0 ? 0 : static_cast<uint32_t>(count_ > kMaxColorChannels ? kMaxColorChannels : count_);
  for (uint32_t i = 0; i < count; ++i) {
    Fixed* v = vectors + i * kMaxColorChannels;
    for (uint32_t c = 0; c < n; ++c) v[c] = ClampUnit(v[c]);
  }
}

GammaStage::GammaStage(runtime::LibraryContext* context, Fixed gamma, int32_t channel)
    : IccStage(context), gamma_(gamma), channel_(channel) {
  Build(gamma_, tables_);
}

GammaStage::GammaStage(runtime::LibraryContext* context, const GammaStage& sameGamma, int32_t channel)
    : IccStage(context), gamma_(sameGamma.gamma_), channel_(channel), tables_(sameGamma.tables_) {}

void GammaStage::Build(Fixed gamma, Tables& t) {
  for (uint32_t b = 0; b < 256; ++b) t.byteValues[b] = FixedPow(ByteToFixed(b), gamma);
  for (uint32_t i = 0; i < kKnotCount; ++i) t.knots[i] = FixedPow(static_cast<Fixed>(i << kKnotShift), gamma);
  // The error of a straight line is largest near the middle of an interval
  // and, for any one power, grows steadily one way along [0, 1.0]: from the
  // top down, every interval is kept until the first that misses.
  constexpr int32_t half = 1 << (kKnotShift - 1);
  uint32_t first = kKnotCount - 1;
  while (first > 0) {
    const uint32_t i = first - 1;
    const int64_t line = (static_cast<int64_t>(t.knots[i]) + t.knots[i + 1] + 1) >> 1;
    const int64_t exact = FixedPow(static_cast<Fixed>((i << kKnotShift) + half), gamma);
    const int64_t error = line > exact ? line - exact : exact - line;
    if (error > kKnotTolerance) break;
    first = i;
  }
  t.firstInterpolated = static_cast<Fixed>(first << kKnotShift);
  // Below that, the darkest values each get their own exact power: a dark
  // photograph sends many samples there.
  t.exactCount = t.firstInterpolated < kExactCapacity ? t.firstInterpolated : kExactCapacity;
  for (Fixed v = 0; v < t.exactCount; ++v) t.exactValues[v] = FixedPow(v, gamma);
}

Fixed GammaStage::Power(Fixed value) const {
  // A widened sample b is b * 257, plus one from 128 on: b is value / 257.
  if (value >= 0 && value <= runtime::kFixedOne) {
    const auto b = static_cast<uint32_t>(value) / 257;
    if (ByteToFixed(b) == value) return tables_.byteValues[b];
    if (value >= tables_.firstInterpolated && value < runtime::kFixedOne) {
      const auto i = static_cast<uint32_t>(value) >> kKnotShift;
      const int64_t fraction = value & ((1 << kKnotShift) - 1);
      const int64_t step = static_cast<int64_t>(tables_.knots[i + 1]) - tables_.knots[i];
      return static_cast<Fixed>(tables_.knots[i] + ((step * fraction + (1 << (kKnotShift - 1))) >> kKnotShift));
    }
    if (value < tables_.exactCount) return tables_.exactValues[value];
  }
  return FixedPow(value, gamma_);
}

void GammaStage::Apply(Fixed* v) const { v[channel_] = Power(v[channel_]); }

void GammaStage::ApplySpan(Fixed* vectors, uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i) {
    Fixed& value = vectors[i * kMaxColorChannels + channel_];
    value = Power(value);
  }
}

void MatrixStage::Apply(Fixed* v) const {
  matrix_.Apply(v);
  for (int i = 0; i < 3; ++i) {
    if (v[i] < 0) v[i] = 0;
  }
}

void MatrixStage::ApplySpan(Fixed* vectors, uint32_t count) const {
  // The coefficients in locals and the three sums formed before any is
  // stored: the same arithmetic as Apply, without reloading the matrix or
  // reading back what was just written.
  const MatrixSums sums(matrix_);
  for (uint32_t i = 0; i < count; ++i) {
    Fixed* v = vectors + i * kMaxColorChannels;
    uint32_t s[3];
    sums.Apply(v[0], v[1], v[2], s);
    v[0] = static_cast<Fixed>(s[0]);
    v[1] = static_cast<Fixed>(s[1]);
    v[2] = static_cast<Fixed>(s[2]);
  }
}

IccStageRef WhiteScalingStage(runtime::LibraryContext* context, const Fixed fromWhite[3], const Fixed toWhite[3]) {
  Matrix3x4 scale;
  for (int i = 0; i < 3; ++i) {
    if (fromWhite[i] <= 0 || toWhite[i] <= 0) runtime::ThrowRuntime(runtime::kMalformed);
    scale.m[i][i] = runtime::FixedDiv(toWhite[i], fromWhite[i]);
  }
  return IccStageRef(streams::MakeRef<MatrixStage>(context, scale));
}

}  // namespace color
