/*
 * Chooses a resampling kernel and lays out its taps, all in 16.16 fixed point. Setup resets the
 * object, and SelectKind sends the request's kind to ChooseByScale, ChooseCubic or ChooseLanczos.
 * Each of these calls Choose to set the function, radius and tap limit. SelectKind then derives
 * the scaled radius and tap range from the scale, and ComputeTaps turns that range into the
 * footprint. TapWeights evaluates the chosen function at each tap and normalises the weights to
 * sum to 2048; Footprint and PadRect run Setup on a scratch object.
 */
#include "runtime/pixels/ResampleKernel.h"

#include <algorithm>

namespace runtime {
namespace {

constexpr Fixed kPi = 205887;       // π
constexpr Fixed kTwoPi = 411775;    // 2π
constexpr Fixed kHalfPi = 102944;   // π / 2
constexpr Fixed kTwo = 2 * kFixedOne;
constexpr Fixed kFour = 4 * kFixedOne;

// Scale thresholds of the kernel choice.
constexpr Fixed kScale095 = 62259;
constexpr Fixed kScale067 = 43909;
constexpr Fixed kScale045 = 29491;
constexpr Fixed kScale030 = 19660;
constexpr Fixed kScale022 = 14417;
constexpr Fixed kOneThird = 21845;
constexpr Fixed kTwoThirds = 43690;
constexpr Fixed kOneSixth = 10922;
// Lanczos-3 weights sum slightly short of 1; this factor brings them back.
constexpr Fixed kLanczos3Gain = 65733;

// |x| without the 0x80000000 trap.
Fixed AbsOffset(Fixed x) { return AbsSat(x); }

// Rounds a cubic parameter to a tenth: the nearest whole of 10·a, times
// 0.1 as 6553/65536.
Fixed RoundToTenth(Fixed a) {
  // Casting to unsigned and masking the fraction floors 10·a + 0.5 for negative a too. Example: a
  // = 0.25 (16384) gives 163840 + 32768 = 196608, exactly 3.0, so the result is about 3 × 6553 =
  // 19659.
  const uint32_t whole = (static_cast<uint32_t>(a) * 10u + 0x8000u) & 0xffff0000u;
  return FixedMul(static_cast<Fixed>(whole), 6553);
}

}  // namespace

Fixed LerpFixed(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed x) {
  const Fixed span = WrapSub(x1, x0);
  if (span >= 0) return WrapAdd(y0, FixedMul(FixedDiv(WrapSub(x, x0), span), WrapSub(y1, y0)));
  return FixedMul(WrapAdd(y0, y1), kFixedHalf);
}

Fixed ResampleKernel::Sine(Fixed u) {
  // Reduce to [-π/2, π/2] with the symmetries of the sine, then sum the
  // Taylor series to the 11th power in 2.30 fixed point; its error there is
  // below 4e-8, far under one 16.16 unit.
  int64_t r = u % kTwoPi;
  // % keeps the dividend's sign, so r starts in (-2π, 2π); these two steps bring it into [-π, π],
  // and the next two reflect about ±π/2 using sin(π - r) = sin r.
  if (r > kPi) r -= kTwoPi;
  if (r < -kPi) r += kTwoPi;
  if (r > kHalfPi) r = kPi - r;
  if (r < -kHalfPi) r = -kPi - r;
  const int64_t x = r << 14;                    // 2.30
  const int64_t x2 = (x * x) >> 30;
  constexpr int64_t kOne30 = int64_t{1} << 30;
  int64_t series = kOne30;
  // Horner evaluation from the innermost term: each step is 1 - x²·series / (n(n+1)), with 110 … 6
  // being 10·11 down to 2·3, so series ends as sin x / x.
  for (int64_t denominator : {110, 72, 42, 20, 6}) {
    series = kOne30 - ((x2 * series) >> 30) / denominator;
  }
  const int64_t sine = (x * series) >> 30;
  // Back from 2.30 to 16.16, adding half of 2^14 first so the shift rounds to nearest.
  return static_cast<Fixed>((sine + (int64_t{1} << 13)) >> 14);
}

Fixed ResampleKernel::Sinc(Fixed t) {
  const Fixed u = FixedMul(t, kPi);
  // Also catches a t so small that t·π rounds to 0, which would otherwise be a division by zero.
  if (u == 0) return kFixedOne;
  return FixedDiv(Sine(u), u);
}

Fixed ResampleKernel::Box(Fixed x, const Fixed*) {
  // In raw units: the right edge is inside and the left one is not.
  return (x >= -32767 && x <= 32768) ? kFixedOne : 0;
}

Fixed ResampleKernel::Triangle(Fixed x, const Fixed*) {
  const Fixed t = AbsOffset(x);
  return t < kFixedOne ? kFixedOne - t : 0;
}

Fixed ResampleKernel::KeysCubic(Fixed x, const Fixed* parameters) {
  const Fixed a = parameters[0];
  const Fixed t = AbsOffset(x);
  if (t >= kTwo) return 0;
  const Fixed t2 = FixedMul(t, t);
  const Fixed t3 = FixedMul(t, t2);
  if (t < kFixedOne) return FixedMul(a + kTwo, t3) - FixedMul(a + 3 * kFixedOne, t2) + kFixedOne;
  return FixedMul(a, t3) - FixedMul(5 * a, t2) + FixedMul(8 * a, t) - 4 * a;
}

Fixed ResampleKernel::BSpline(Fixed x, const Fixed*) {
  const Fixed t = AbsOffset(x);
  if (t >= kTwo) return 0;
  if (t < kFixedOne) {
    const Fixed t2 = FixedMul(t, t);
    return FixedMul(FixedMul(t, t2), kFixedHalf) - t2 + kTwoThirds;
  }
  const Fixed rest = kTwo - t;
  return FixedMul(kOneSixth, FixedMul(rest, FixedMul(rest, rest)));
}

Fixed ResampleKernel::MitchellCubic(Fixed x, const Fixed* parameters) {
  const Fixed b = parameters[0];
  const Fixed c = parameters[1];
  const Fixed t = AbsOffset(x);
  if (t >= kTwo) return 0;
  const Fixed t2 = FixedMul(t, t);
  const Fixed t3 = FixedMul(t, t2);
  Fixed sum;
  if (t < kFixedOne) {
    sum = FixedMul(12 * kFixedOne - 9 * b - 6 * c, t3) +
          FixedMul(-18 * kFixedOne + 12 * b + 6 * c, t2) + (6 * kFixedOne - 2 * b);
  } else {
    sum = FixedMul(-b - 6 * c, t3) + FixedMul(6 * b + 30 * c, t2) +
          FixedMul(-12 * b - 48 * c, t) + (8 * b + 24 * c);
  }
  // sum holds six times the weight; with B = C = 1/3 at t = 0 it is 6 - 2/3 = 16/3, which gives
  // 8/9.
  return sum / 6;  // toward zero
}

Fixed ResampleKernel::Lanczos2(Fixed x, const Fixed*) {
  const Fixed t = AbsOffset(x);
  if (t >= kTwo) return 0;
  return FixedMul(Sinc(t), Sinc(t >> 1));
}

Fixed ResampleKernel::Lanczos3(Fixed x, const Fixed*) {
  const Fixed t = AbsOffset(x);
  if (t >= 3 * kFixedOne) return 0;
  // t / 3 as the high word of t × 0x55555556 (t is never negative here).
  const Fixed third = static_cast<Fixed>((int64_t{t} * 0x55555556LL) >> 32);
  return FixedMul(FixedMul(Sinc(t), Sinc(third)), kLanczos3Gain);
}

Fixed ResampleKernel::Lanczos4(Fixed x, const Fixed*) {
  const Fixed t = AbsOffset(x);
  if (t >= kFour) return 0;
  return FixedMul(Sinc(t), Sinc(t >> 2));
}

int16_t ResampleKernel::WeightTo16(Fixed weight) {
  // 0x8000000 is 2048 in 16.16, so scaled is weight × 2048; adding 32768 rounds to the nearest
  // whole, e.g. 0.25 becomes 512.
  const Fixed scaled = FixedMul(weight, 0x8000000);
  return static_cast<int16_t>(WrapAdd(scaled, 32768) >> 16);
}

void ResampleKernel::Choose(ResampleKernelId id, Fixed kernelRadius, int32_t limit) {
  kernelId = id;
  radius = kernelRadius;
  tapLimit_ = limit;
  switch (id) {
    case ResampleKernelId::kBox: function = &Box; break;
    case ResampleKernelId::kTriangle: function = &Triangle; break;
    case ResampleKernelId::kKeysCubic: function = &KeysCubic; break;
    case ResampleKernelId::kBSpline: function = &BSpline; break;
    case ResampleKernelId::kMitchellCubic: function = &MitchellCubic; break;
    case ResampleKernelId::kLanczos2: function = &Lanczos2; break;
    case ResampleKernelId::kLanczos3: function = &Lanczos3; break;
    case ResampleKernelId::kLanczos4: function = &Lanczos4; break;
    case ResampleKernelId::kNone: function = nullptr; break;
  }
}

void ResampleKernel::ChooseByScale(Fixed s, int32_t limit) {
  struct Step {
    Fixed atLeast;
    int32_t taps;
  };
  // The first threshold the scale reaches sets the triangle's tap limit: s = 0.5 (32768) passes
  // 0.45 but not 0.67, giving 4 taps. Below the last threshold a box with the caller's limit is
  // used.
  static constexpr Step kSteps[] = {
      {kScale095, 2}, {kScale067, 3}, {kScale045, 4}, {kScale030, 6}, {kScale022, 8}};
  for (const Step& step : kSteps) {
    if (s >= step.atLeast) return Choose(ResampleKernelId::kTriangle, kFixedOne, step.taps);
  }
  Choose(ResampleKernelId::kBox, kFixedHalf, limit);
}

void ResampleKernel::ChooseCubic(const ResampleRequest& request, int32_t limit) {
  const Fixed s = request.scale;
  const bool bspline = request.subKind == 5;
  Fixed base = 0;
  // Sub-kind 5 selects the B-spline; unlisted sub-kinds, 2 among them, keep a base of 0.
  switch (request.subKind) {
    case 0: base = 16384; break;   // 0.25
    case 1: base = 32768; break;   // 0.5
    case 3: base = -39321; break;  // -0.6
    case 4: base = -52428; break;  // -0.8
    default: break;
  }
  const ResampleKernelId cubic = bspline ? ResampleKernelId::kBSpline : ResampleKernelId::kKeysCubic;
  // Above a scale of 4 the parameter no longer follows the scale: either a Mitchell cubic with B =
  // C = 1/3 or the B-spline, each with a limit of 4.
  if (s > kFour) {
    if (bspline) return Choose(ResampleKernelId::kBSpline, kTwo, 4);
    Choose(ResampleKernelId::kMitchellCubic, kTwo, 4);
    parameters[0] = kOneThird;
    parameters[1] = kOneThird;
    return;
  }
  if (s < kScale095) {
    // The parameter follows the line from base - 2 at scale 1/32 through
    // -0.8 at 0.67 over the reductions this branch serves (below 0.95). A
    // second scale far beyond them (an enlargement) would extrapolate the
    // line into parameters whose weights overshoot many times over, so it
    // is held at the top of that range.
    const Fixed chooser = request.secondScale != 0 ? request.secondScale : s;
    parameters[0] = RoundToTenth(LerpFixed(2048, base - kTwo, kScale067, -52428,
                                           std::clamp<Fixed>(chooser, 2048, kScale095)));
    if (s >= kScale067) return Choose(cubic, kTwo, 6);
    if (s >= kScale045) return Choose(cubic, kTwo, 8);
    return Choose(ResampleKernelId::kBox, kFixedHalf, limit);
  }
  if (bspline) return Choose(ResampleKernelId::kBSpline, kTwo, 4);
  // Between scales 0.95 and 4 the parameter moves from base - 0.8 to -0.4 (-26214) and is rounded
  // to a tenth. The B-spline has already returned, so only the Keys cubic is left.
  parameters[0] = RoundToTenth(LerpFixed(kScale095, base - 52428, kFour, -26214, s));
  Choose(ResampleKernelId::kKeysCubic, kTwo, 4);
}

void ResampleKernel::ChooseLanczos(const ResampleRequest& request) {
  const Fixed s = request.scale;
  // Kinds 7, 8 and 9 differ only at scales of 0.95 and above, where kind 9 keeps Lanczos4 and the
  // others get Lanczos3.
  if (s < kScale067) return Choose(ResampleKernelId::kBox, kFixedHalf, kDefaultTapLimit);
  if (s < kScale095 || request.kind == 9) {
    return Choose(ResampleKernelId::kLanczos4, kFour, kDefaultTapLimit);
  }
  Choose(ResampleKernelId::kLanczos3, 3 * kFixedOne, kDefaultTapLimit);
}

void ResampleKernel::SelectKind(const ResampleRequest& request) {
  switch (request.kind) {
    case 0:
    case 1: Choose(ResampleKernelId::kBox, kFixedHalf, kDefaultTapLimit); break;
    case 3: ChooseCubic(request, 16); break;
    case 4: ChooseCubic(request, 20); break;
    case 5: ChooseCubic(request, 24); break;
    case 6: ChooseCubic(request, 32); break;
    case 7:
    case 8:
    case 9: ChooseLanczos(request); break;
    default: ChooseByScale(request.scale, 16); break;
  }

  // A scale of zero or below has no meaning; it is taken as the smallest
  // reduction, whose radius the cap below limits.
  const Fixed s = request.scale > 0 ? request.scale : 1;
  kernelScale = s;
  supportWidth = 2 * radius;
  // Example: a triangle at s = 0.5 with a tap limit of 4. The limit caps the radius at 4 × 0.5 =
  // 2.0, and radius / s is also 2.0, so scaledRadius is 2.0.
  if (s < kFixedOne) {
    const int32_t limit =
        supportWidth > FixedFromInt(tapLimit_) ? FixedToIntFloor(supportWidth) : tapLimit_;
    scaledRadiusUncapped = std::min<Fixed>(limit * kFixedHalf, FixedDiv(radius, s));
    scaledRadius = std::min(scaledRadiusUncapped, kMaxScaledRadius);
  } else {
    scaledRadiusUncapped = radius;
    scaledRadius = radius;
  }
  doubledScaledRadius = 2 * scaledRadius;
  // With scaledRadius 2.0, lastTap is 2 - 1 = 1 and firstTap is -1.5 shifted down to -2, giving 4
  // taps and a tapStep of 0.5. At s ≥ 1 a triangle gets taps -1 and 0.
  lastTap = ((scaledRadius + kFixedHalf) >> 16) - 1;
  firstTap = (kFixedHalf - scaledRadius) >> 16;
  tapCount = lastTap - firstTap + 1;
  tapStep = FixedDiv(supportWidth, FixedFromInt(tapCount));
}

void ResampleKernel::ComputeTaps() {
  const bool box = IsBox();
  // With the phase flag on, a non-box tap count is rounded up to a multiple of four, so 6 becomes
  // 8.
  roundedTapCount = phaseFlag && !box ? (tapCount + 3) & ~3 : tapCount;
  int32_t last = lastTap;
  int32_t first = firstTap;
  int32_t firstLeft = firstTap;
  bool forced = false;
  if (phaseFlag && roundedTapCount != tapCount) {
    if (!box) {
      if (scaledRadius < kTwo) {
        first = -3;
        forced = true;
      } else if (scaledRadius > kTwo && scaledRadius < kFour) {
        first = -5;
        forced = true;
      }
    } else {
      first = firstLeft = -(roundedTapCount / 2);
      last = roundedTapCount / 2 - 1;
      forced = true;
    }
  }
  const int32_t k = box ? 0 : 1;
  // Left and top reach back to -lastTap, and right and bottom forward to k - firstTap, where k = 1
  // widens non-box kernels. Taps -2..1 give {-1, -1, 3, 3}.
  footprint = {-last, -last, k - firstLeft, k - first};
  if (box || forced) return;
  // An even extent gains one pixel on top (and likewise on left), and the parity byte records it;
  // the example above becomes {-2, -2, 3, 3}.
  const bool topEven = ((k - first) + last) % 2 == 0;
  const bool leftEven = ((k - firstLeft) + last) % 2 == 0;
  if (topEven) {
    footprint.top = -last - 1;
    parity[0] = 1;
  }
  if (leftEven) {
    footprint.left = -last - 1;
    parity[1] = 1;
  }
}

ResampleFootprint ResampleKernel::Setup(const ResampleRequest& request, bool flag) {
  *this = ResampleKernel{};
  // The reset above clears parity and parameters, which are otherwise only ever set here, and it
  // restores the default tap limit.
  phaseFlag = flag ? 1 : 0;
  SelectKind(request);
  if (function != nullptr) {
    weightConverter = &WeightTo16;
    tapsPerGroup = kTapsPerGroup;
    phases = kPhases;
    tapGroups = 1;
  }
  ComputeTaps();
  return footprint;
}

ResampleFootprint ResampleKernel::Footprint(int32_t kind, int32_t subKind, Fixed scale,
                                            Fixed secondScale) {
  ResampleKernel scratch;
  return scratch.Setup(ResampleRequest{kind, subKind, scale, secondScale}, false);
}

bool ResampleKernel::TapWeights(Fixed phase, std::span<int16_t> out) const {
  if (function == nullptr || tapCount <= 0 || tapCount > kMaxTaps ||
      out.size() < static_cast<size_t>(tapCount)) {
    return false;
  }
  // A reduction stretches the kernel over the scaled radius.
  const Fixed stretch = scaledRadius != radius ? FixedDiv(radius, scaledRadius) : kFixedOne;
  Fixed weights[kMaxTaps];
  int64_t sum = 0;
  // Example: a triangle at s = 0.5 and phase 0. Offsets -2..1 times the stretch 1/2 give weights
  // 0, 0.5, 1.0 and 0.5 with sum 2.0, which become 0, 512, 1024, 512.
  for (int32_t i = 0; i < tapCount; ++i) {
    const Fixed offset = FixedFromInt(firstTap + i) - phase;
    weights[i] = function(stretch == kFixedOne ? offset : FixedMul(offset, stretch), parameters);
    sum += weights[i];
  }
  // The tap of the source pixel nearest the sample centre: tap 0, or tap 1 once the phase reaches
  // one half.
  const int32_t nearest = std::clamp(-firstTap + (phase >= kFixedHalf ? 1 : 0), 0, tapCount - 1);
  // Weights whose sum is zero or negative cannot be normalised, so the nearest pixel takes the
  // whole 2048.
  if (sum <= 0) {
    std::fill(out.begin(), out.begin() + tapCount, int16_t{0});
    out[static_cast<size_t>(nearest)] = 2048;
    return true;
  }
  int32_t total = 0;
  int32_t largest = nearest;
  for (int32_t i = 0; i < tapCount; ++i) {
    const Fixed normalised =
        static_cast<Fixed>((int64_t{weights[i]} * kFixedOne + sum / 2) / sum);
    out[static_cast<size_t>(i)] = WeightTo16(normalised);
    total += out[static_cast<size_t>(i)];
    if (weights[i] > weights[largest]) largest = i;
  }
  // Rounding each tap separately can leave the total slightly off 2048; the difference goes to the
  // largest tap so the sum is exact.
  out[static_cast<size_t>(largest)] = static_cast<int16_t>(out[static_cast<size_t>(largest)] + 2048 - total);
  return true;
}

IntRect ResampleKernel::PadRect(const IntRect& rect, bool add, int32_t kind, Fixed scale) {
  // Sub-kind 2 with the scale standing in for the second scale: the widest
  // support the kind can have at this scale.
  const ResampleFootprint f = Footprint(kind, 2, scale, scale);
  return Rect::ExpandByBox(rect, IntRect{f.left, f.top, f.right, f.bottom}, add);
}

}  // namespace runtime
