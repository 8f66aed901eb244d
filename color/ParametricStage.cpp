/*
 * Evaluates one parametric curve on one channel of a colour vector: forward when `direction` is
 * non-zero, inverted when it is 0. The constructor checks the parameters and works out the
 * threshold -b/a, 1/g and the break value once, and Forward and Inverse read them for every
 * sample. SameCurve compares only the stored parameters, and Create wraps a new stage in a
 * reference.
 */
#include "color/ParametricStage.h"

#include "color/BasicStages.h"
#include "color/FixedPow.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

namespace {

using runtime::FixedAddSat;
using runtime::FixedDiv;
using runtime::FixedMul;
using runtime::FixedSubSat;
using runtime::kFixedOne;

}  // namespace

ParametricStage::ParametricStage(runtime::LibraryContext* context, int32_t direction, int32_t type,
                                 const ParametricParameters& parameters, int32_t channel)
    : IccStage(context), direction_(direction), type_(type), p_(parameters), channel_(channel) {
  if (type < 1 || type > 4) runtime::ThrowRuntime(runtime::kMalformed);
  if ((type == 1 || type == 2) && p_.a == 0) runtime::ThrowRuntime(runtime::kMalformed);
  // Below -b/a the base a v + b is negative, so Forward takes the constant segment there; for
  // example a = 1.0 and b = -0.5 give a threshold of 0.5.
  if (type <= 2) threshold_ = FixedDiv(-p_.b, p_.a);
  if (direction == 0) {
    if (p_.g <= 0 || p_.a < 0 || p_.c < 0) runtime::ThrowRuntime(runtime::kMalformed);
    inverseGamma_ = FixedDiv(kFixedOne, p_.g);
    // The value the forward curve has where its lower segment ends: 0 for type 1, c for type 2,
    // and c d (plus f for type 4) at the end of the linear segment of types 3 and 4.
    breakValue_ = type == 1 ? 0 : type == 2 ? p_.c : FixedAddSat(FixedMul(p_.c, p_.d), type == 4 ? p_.f : 0);
  }
}

bool ParametricStage::IsIdentity() const {
  bool power = p_.a == kFixedOne && p_.b == 0 && p_.g == kFixedOne;
  switch (type_) {
    case 1:
      return power;
    case 2:
      return power && p_.c == 0;
    case 3:
      return power && p_.c == kFixedOne && p_.d == 0;
    default:
      return power && p_.c == kFixedOne && p_.d == 0 && p_.e == 0 && p_.f == 0;
  }
}

Fixed ParametricStage::Forward(Fixed v) const {
  switch (type_) {
    case 1:
      if (v < threshold_) return 0;
      return ClampUnit(FixedPow(FixedAddSat(FixedMul(p_.a, v), p_.b), p_.g));
    case 2:
      if (v < threshold_) return p_.c;
      return ClampUnit(FixedAddSat(FixedPow(FixedAddSat(FixedMul(p_.a, v), p_.b), p_.g), p_.c));
    case 3:
      if (v < p_.d) return FixedMul(p_.c, v);
      return ClampUnit(FixedPow(FixedAddSat(FixedMul(p_.a, v), p_.b), p_.g));
    default:
      if (v < p_.d) return FixedAddSat(FixedMul(p_.c, v), p_.f);
      return ClampUnit(FixedAddSat(FixedPow(FixedAddSat(FixedMul(p_.a, v), p_.b), p_.g), p_.e));
  }
}

Fixed ParametricStage::Inverse(Fixed y) const {
  // Values above the break lie on the power segment, which is inverted by taking the 1/g root.
  if (y > breakValue_) {
    // The power segment: x = ((y - offset)^(1/g) - b) / a.
    Fixed offset = type_ == 2 ? p_.c : type_ == 4 ? p_.e : 0;
    Fixed root = FixedPow(FixedSubSat(y, offset), inverseGamma_);
    return ClampUnit(FixedDiv(FixedSubSat(root, p_.b), p_.a));
  }
  // Types 1 and 2 are constant below the break, so every such y maps to the break point -b/a,
  // clamped.
  if (type_ <= 2) return ClampUnit(threshold_);
  // A linear segment of slope 0 has no inverse, so it gives 0.
  if (p_.c == 0) return 0;
  // The linear segment inverted: (y - f) / c, with f taken as 0 for type 3.
  return ClampUnit(FixedDiv(FixedSubSat(y, type_ == 4 ? p_.f : 0), p_.c));
}

void ParametricStage::Apply(Fixed* v) const {
  // Only this stage's channel changes; the other components of the vector pass through.
  v[channel_] = direction_ != 0 ? Forward(v[channel_]) : Inverse(v[channel_]);
}

void ParametricStage::ApplySpan(Fixed* vectors, uint32_t count) const {
  // Vectors lie kMaxColorChannels values apart in `vectors`.
  for (uint32_t i = 0; i < count; ++i) Apply(vectors + i * kMaxColorChannels);
}

bool ParametricStage::SameCurve(const IccStage& other) const {
  if (other.Kind() != kParametric) return false;
  // The values worked out at construction follow from these.
  const auto& that = static_cast<const ParametricStage&>(other);
  const ParametricParameters& a = p_;
  const ParametricParameters& b = that.p_;
  return direction_ == that.direction_ && type_ == that.type_ && a.g == b.g && a.a == b.a && a.b == b.b &&
         a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

uint32_t ParametricStage::OwnSize() const {
  // Indexed by type; entry 0 is never read, because the constructor accepts only types 1 to 4.
  static constexpr uint32_t kSizes[] = {0, 32, 36, 40, 48};
  return kSizes[type_];
}

IccStageRef IccParametricCurve::Create(runtime::LibraryContext* context, int32_t direction, int32_t type,
                                       const ParametricParameters& parameters, int32_t channel) {
  return IccStageRef(streams::MakeRef<ParametricStage>(context, direction, type, parameters, channel));
}

}  // namespace color
