#pragma once
// The simple transform stages: identity, clamp, gamma and the 3x4 matrix.
#include <cstdint>

#include "color/IccStage.h"
#include "color/Matrix3x4.h"

namespace color {

class IdentityStage final : public IccStage {
 public:
  using IccStage::IccStage;
  bool IsIdentity() const override { return true; }
  void Apply(Fixed*) const override {}
  void ApplySpan(Fixed*, uint32_t) const override {}
  uint32_t OwnSize() const override { return 8; }
};

// Each of the first `count` values clamped to [0, 1.0].
class ClampStage final : public IccStage {
 public:
  ClampStage(runtime::LibraryContext* context, int32_t count) : IccStage(context), count_(count) {}
  bool IsIdentity() const override { return false; }
  void Apply(Fixed* v) const override;
  void ApplySpan(Fixed* vectors, uint32_t count) const override;
  StageKind Kind() const override { return kClamp; }
  // The channels clamped: the first Count().
  int32_t Count() const { return count_; }
  uint32_t OwnSize() const override { return 12; }

 private:
  int32_t count_;
};

// v[ch] := v[ch]^g.
class GammaStage final : public IccStage {
 public:
  GammaStage(runtime::LibraryContext* context, Fixed gamma, int32_t channel);
  // The stage of `sameGamma`'s curve on another channel, its tables copied
  // rather than worked out again.
  GammaStage(runtime::LibraryContext* context, const GammaStage& sameGamma, int32_t channel);
  bool IsIdentity() const override { return gamma_ == runtime::kFixedOne; }
  void Apply(Fixed* v) const override;
  void ApplySpan(Fixed* vectors, uint32_t count) const override;
  uint32_t OwnSize() const override {
    return 24 + sizeof(tables_.byteValues) + sizeof(tables_.knots) + sizeof(tables_.exactValues);
  }
  int32_t Channel() const override { return channel_; }
  StageKind Kind() const override { return kGamma; }
  // Everything the stage computes follows from its gamma.
  bool SameCurve(const IccStage& other) const override {
    return other.Kind() == kGamma && static_cast<const GammaStage&>(other).gamma_ == gamma_;
  }
  Fixed Gamma() const { return gamma_; }

 private:
  // The power of a value, looked up when the value is an 8-bit sample as
  // the converters widen it (most input to a first stage is), interpolated
  // between knots where that stays within kKnotTolerance of the power
  // function (the output side of a transform sees the sums of a matrix,
  // not bytes), looked up exactly below the knots when small enough, else
  // computed.
  Fixed Power(Fixed value) const;

  // Knots split [0, 1.0] into 2^kKnotBits intervals.
  static constexpr int32_t kKnotBits = 9;
  // Largest error, in 16.16 units, that the interpolation may add at the
  // middle of an interval: 1/16 of an 8-bit output level, a few times
  // the power function's own rounding.
  static constexpr int32_t kKnotTolerance = 16;
  static constexpr int32_t kKnotShift = 16 - kKnotBits;
  static constexpr uint32_t kKnotCount = (1u << kKnotBits) + 1;
  // How many of the smallest values may have their power stored exactly.
  static constexpr Fixed kExactCapacity = 768;

  // Everything the constructor works out from the gamma alone: a
  // transform asks for the same gamma on each of its channels, so a stage
  // for the next channel copies them rather than working them out anew.
  struct Tables {
    // The first value that is interpolated: intervals below it bend too
    // sharply for a straight line (a gamma below 1 near 0), so their values
    // are computed; 1.0 and above when no interval qualifies.
    Fixed firstInterpolated = 0;
    // The power of every widened 8-bit sample: the same results as the
    // power function, for a fraction of its cost.
    Fixed byteValues[256];
    // The power at every knot, i / 2^kKnotBits.
    Fixed knots[kKnotCount];
    // The power of each value below exactCount (at most firstInterpolated).
    Fixed exactCount = 0;
    Fixed exactValues[kExactCapacity];
  };
  static void Build(Fixed gamma, Tables& tables);

  Fixed gamma_;
  int32_t channel_;
  Tables tables_;
};

// v := M v + offset on the first three values; negative results become 0.
// The arithmetic of a matrix stage on one vector, with the coefficients
// held in locals: 64-bit products shifted down, sums wrapping as 32-bit
// values, negative sums to 0. Loops that run a matrix in place use it, so
// they agree with the stage to the bit.
class MatrixSums {
 public:
  explicit MatrixSums(const Matrix3x4& m)
      : a_(m.m[0][0]), b_(m.m[0][1]), c_(m.m[0][2]), d_(m.m[1][0]), e_(m.m[1][1]), f_(m.m[1][2]), g_(m.m[2][0]),
        h_(m.m[2][1]), k_(m.m[2][2]), o0_(static_cast<uint32_t>(m.m[0][3])), o1_(static_cast<uint32_t>(m.m[1][3])),
        o2_(static_cast<uint32_t>(m.m[2][3])) {}

  void Apply(int64_t x, int64_t y, int64_t z, uint32_t out[3]) const {
    out[0] = Positive(Product(a_, x) + Product(b_, y) + Product(c_, z) + o0_);
    out[1] = Positive(Product(d_, x) + Product(e_, y) + Product(f_, z) + o1_);
    out[2] = Positive(Product(g_, x) + Product(h_, y) + Product(k_, z) + o2_);
  }

 private:
  static uint32_t Product(int64_t m, int64_t x) { return static_cast<uint32_t>(static_cast<Fixed>((m * x) >> 16)); }
  static uint32_t Positive(uint32_t s) { return static_cast<Fixed>(s) < 0 ? 0u : s; }

  int64_t a_, b_, c_, d_, e_, f_, g_, h_, k_;
  uint32_t o0_, o1_, o2_;
};

class MatrixStage final : public IccStage {
 public:
  MatrixStage(runtime::LibraryContext* context, const Matrix3x4& matrix) : IccStage(context), matrix_(matrix) {}
  bool IsIdentity() const override { return matrix_.IsIdentity(); }
  void Apply(Fixed* v) const override;
  void ApplySpan(Fixed* vectors, uint32_t count) const override;
  StageKind Kind() const override { return kMatrix; }
  uint32_t OwnSize() const override { return 56; }
  const Matrix3x4& Matrix() const { return matrix_; }
  // Chain optimisation folds a following matrix into this one.
  void SetMatrix(const Matrix3x4& matrix) { matrix_ = matrix; }

 private:
  Matrix3x4 matrix_;
};

// The diagonal matrix stage to/from per component; every component of
// both whites must be positive (kMalformed).
IccStageRef WhiteScalingStage(runtime::LibraryContext* context, const Fixed fromWhite[3], const Fixed toWhite[3]);

// [0, 1.0] clamp of a 16.16 value.
constexpr Fixed ClampUnit(Fixed v) { return v < 0 ? 0 : (v > runtime::kFixedOne ? runtime::kFixedOne : v); }

}  // namespace color
