// Every stage kind against the same mapping computed in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "color/BasicStages.h"
#include "color/ClutStage.h"
#include "color/ColorConverter.h"
#include "color/FixedPow.h"
#include "color/IccCurve.h"
#include "color/IccSignature.h"
#include "color/IccTransform.h"
#include "color/LabStages.h"
#include "color/ParametricStage.h"
#include "color/SampledCurveStage.h"
#include "tests/support/CaughtError.h"

namespace color {
namespace {

using runtime::kFixedOne;

Fixed ToFixed(double v) { return static_cast<Fixed>(std::lround(v * 65536)); }
double ToDouble(Fixed v) { return v / 65536.0; }
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

struct StageCase {
  const char* name;
  std::function<IccStageRef(runtime::LibraryContext*)> make;
  std::function<void(double*)> reference;
  double tolerance = 2.0 / 65536;
};

// Inputs spread over [0, 1] plus a few out-of-range values.
std::vector<std::array<double, 4>> Inputs() {
  std::vector<std::array<double, 4>> inputs;
  std::mt19937 random(29);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double edges[] = {0.0, 1.0 / 65536, 0.03, 0.25, 0.5, 0.75, 0.999, 1.0};
  for (double e : edges) inputs.push_back({e, 1.0 - e, e * 0.5, 0.3});
  for (int i = 0; i < 200; ++i) inputs.push_back({unit(random), unit(random), unit(random), unit(random)});
  return inputs;
}

double Parametric(int type, const double* p, double x) {
  const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
  switch (type) {
    case 1:
      return x < -b / a ? 0 : Clamp01(std::pow(a * x + b, g));
    case 2:
      return x < -b / a ? c : Clamp01(std::pow(a * x + b, g) + c);
    case 3:
      return x < d ? c * x : Clamp01(std::pow(a * x + b, g));
    default:
      return x < d ? c * x + f : Clamp01(std::pow(a * x + b, g) + e);
  }
}

double ParametricInverse(int type, const double* p, double y) {
  const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
  const double breakValue = type == 1 ? 0 : type == 2 ? c : c * d + (type == 4 ? f : 0);
  if (y > breakValue) {
    const double offset = type == 2 ? c : type == 4 ? e : 0;
    return Clamp01((std::pow(y - offset, 1 / g) - b) / a);
  }
  if (type <= 2) return Clamp01(-b / a);
  return c == 0 ? 0 : Clamp01((y - (type == 4 ? f : 0)) / c);
}

// The stage's Lab companding in real numbers, with the same constants.
double LabInverseReal(double t) {
  if (t < 0) return -LabInverseReal(-t);
  return t > 8 ? std::pow((t + 16) / 116, 3) : t * 72 / 65536;
}
double LabForwardReal(double t) {
  if (t < 0) return -LabForwardReal(-t);
  return t >= 580.0 / 65536 ? 116 * std::cbrt(t) - 16 : t * 59198426.0 / 65536;
}

const double kWhite[3] = {0.9642, 1.0, 0.8249};
const Fixed kWhiteFixed[3] = {63190, 65536, 54061};

// A 3-input table of the given grid with values from a smooth function.
std::vector<Fixed> MakeTable(uint32_t inputs, uint32_t outputs, const std::vector<uint32_t>& grid) {
  uint64_t points = 1;
  for (uint32_t g : grid) points *= g;
  std::vector<Fixed> table(points * outputs);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> value(0, 65536);
  for (Fixed& v : table) v = value(random);
  (void)inputs;
  return table;
}

// Double-precision interpolation of the same table.
struct RealClut {
  std::vector<Fixed> table;
  std::vector<uint32_t> grid;
  uint32_t outputs;
  ClutStage::Variant variant;

  double At(const std::vector<uint32_t>& cell, uint32_t o) const {
    uint64_t index = 0;
    for (size_t i = 0; i < grid.size(); ++i) index = index * grid[i] + cell[i];
    return ToDouble(table[index * outputs + o]);
  }
  void Eval(double* v) const {
    const size_t n = grid.size();
    std::vector<uint32_t> base(n);
    std::vector<double> f(n);
    for (size_t i = 0; i < n; ++i) {
      double p = (grid[i] - 1) * std::clamp(v[i], 0.0, 1.0);
      base[i] = std::min<uint32_t>(grid[i] - 2, static_cast<uint32_t>(p));
      f[i] = p - base[i];
    }
    double out[4] = {};
    if (variant == ClutStage::kTetrahedralLinear) {
      // The simplex walk over inputs 1 to 3 on both planes of input 0,
      // then linear between the planes.
      std::vector<size_t> order{1, 2, 3};
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return f[a] > f[b]; });
      double plane[2][4] = {};
      for (uint32_t k = 0; k < 2; ++k) {
        std::vector<uint32_t> cell = base;
        cell[0] += k;
        for (uint32_t o = 0; o < outputs; ++o) plane[k][o] = At(cell, o);
        for (size_t i : order) {
          std::vector<uint32_t> next = cell;
          ++next[i];
          for (uint32_t o = 0; o < outputs; ++o) plane[k][o] += f[i] * (At(next, o) - At(cell, o));
          cell = next;
        }
      }
      for (uint32_t o = 0; o < outputs; ++o) out[o] = plane[0][o] + f[0] * (plane[1][o] - plane[0][o]);
    } else {
      // Tetrahedral interpolation is the simplex walk over three inputs.
      std::vector<size_t> order(n);
      for (size_t i = 0; i < n; ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return f[a] > f[b]; });
      std::vector<uint32_t> cell = base;
      for (uint32_t o = 0; o < outputs; ++o) out[o] = At(cell, o);
      for (size_t i : order) {
        std::vector<uint32_t> next = cell;
        ++next[i];
        for (uint32_t o = 0; o < outputs; ++o) out[o] += f[i] * (At(next, o) - At(cell, o));
        cell = next;
      }
    }
    for (uint32_t o = 0; o < outputs; ++o) v[o] = out[o];
  }
};

RealClut Clut(uint32_t inputs, uint32_t outputs, std::vector<uint32_t> grid, ClutStage::Variant variant) {
  return {MakeTable(inputs, outputs, grid), grid, outputs, variant};
}

IccStageRef MakeClut(runtime::LibraryContext* context, const RealClut& clut, uint32_t source, uint32_t target) {
  return ClutStage::Create(context, clut.table.data(), static_cast<uint32_t>(clut.table.size()),
                           static_cast<uint32_t>(clut.grid.size()), clut.outputs, clut.grid.data(), source, target);
}

std::vector<double> Curve(uint32_t n, double gamma, bool decreasing = false) {
  std::vector<double> t(n);
  for (uint32_t i = 0; i < n; ++i) {
    double x = static_cast<double>(i) / (n - 1);
    t[i] = std::round(std::pow(decreasing ? 1 - x : x, gamma) * 65535) / 65536.0;
  }
  return t;
}
std::vector<Fixed> Fixeds(const std::vector<double>& t) {
  std::vector<Fixed> out;
  for (double v : t) out.push_back(ToFixed(v));
  return out;
}
double InterpolateReal(const std::vector<double>& t, double v) {
  const size_t n = t.size();
  double p = std::clamp(v, 0.0, 1.0) * (n - 1);
  size_t k = std::min(n - 2, static_cast<size_t>(p));
  return t[k] + (t[k + 1] - t[k]) * (p - k);
}
// The inversion recipe in real numbers.
std::vector<double> InvertReal(std::vector<double> t) {
  const size_t n = t.size();
  if (t[n - 1] < t[0]) std::reverse(t.begin(), t.end());
  for (size_t i = 1; i < n; ++i) t[i] = std::max(t[i], t[i - 1]);
  std::vector<double> inv(n);
  size_t j = 0;
  const double s = 1.0 / (n - 1);
  for (size_t i = 0; i < n; ++i) {
    double y = i * s;
    while (j + 2 < n && y >= t[j + 1]) ++j;
    double r = std::max(t[j + 1] - t[j], 1.0 / 65536);
    inv[i] = Clamp01(j * s + (y - t[j]) / ((n - 1) * r));
  }
  return inv;
}

const double kPara[7] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0.02, 0.01};

TEST(IccStageTest, EveryStageKindMatchesDoublePrecision) {
  const RealClut tetra = Clut(3, 3, {17, 17, 17}, ClutStage::kTetrahedral);
  const RealClut quad = Clut(4, 3, {5, 4, 3, 6}, ClutStage::kTetrahedralLinear);
  const RealClut simplex3 = Clut(3, 4, {9, 9, 9}, ClutStage::kSimplex);
  const RealClut simplex2 = Clut(2, 2, {4, 7}, ClutStage::kSimplex);
  const std::vector<double> curve = Curve(1024, 2.2), curve256 = Curve(256, 0.45), falling = Curve(64, 1.8, true);
  const Matrix3x4 matrix = [] {
    Matrix3x4 m;
    const double v[3][4] = {{0.4361, 0.3851, 0.1431, 0.01}, {0.2225, 0.7169, 0.0606, -0.1}, {0.0139, 0.0971, 0.7141, 0}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) m.m[r][c] = ToFixed(v[r][c]);
    }
    return m;
  }();
  auto para = [](int type, int direction) {
    return [=](runtime::LibraryContext* context) {
      ParametricParameters p{ToFixed(kPara[0]), ToFixed(kPara[1]), ToFixed(kPara[2]), ToFixed(kPara[3]),
                             ToFixed(kPara[4]), ToFixed(kPara[5]), ToFixed(kPara[6])};
      if (type == 1 || type == 2) p.c = ToFixed(0.02);
      return IccParametricCurve::Create(context, direction, type, p, 1);
    };
  };
  auto paraReal = [](int type, int direction) {
    return [=](double* v) {
      double p[7];
      std::copy(kPara, kPara + 7, p);
      if (type == 1 || type == 2) p[3] = 0.02;
      v[1] = direction ? Parametric(type, p, v[1]) : ParametricInverse(type, p, v[1]);
    };
  };
  // FixedPow is a short polynomial: power stages carry its error (a few
  // units of 1/65536) on top of the rounding of the inputs.
  const double powerTolerance = 16.0 / 65536;
  // An inverted table is rounded once when built and once when read.
  const double inverseTolerance = 5.0 / 65536;
  const StageCase cases[] = {
      {"clamp", [](auto* c) { return IccStageRef(streams::MakeRef<ClampStage>(c, 3)); },
       [](double* v) { for (int i = 0; i < 3; ++i) v[i] = Clamp01(v[i]); }},
      {"gamma", [](auto* c) { return IccStageRef(streams::MakeRef<GammaStage>(c, ToFixed(2.2), 0)); },
       [](double* v) { v[0] = std::pow(v[0], 2.2); }, powerTolerance},
      {"parametric 1", para(1, 1), paraReal(1, 1), powerTolerance},
      {"parametric 2", para(2, 1), paraReal(2, 1), powerTolerance},
      {"parametric 3", para(3, 1), paraReal(3, 1), powerTolerance},
      {"parametric 4", para(4, 1), paraReal(4, 1), powerTolerance},
      {"parametric 1 inverse", para(1, 0), paraReal(1, 0), powerTolerance},
      {"parametric 2 inverse", para(2, 0), paraReal(2, 0), powerTolerance},
      {"parametric 3 inverse", para(3, 0), paraReal(3, 0), powerTolerance},
      {"parametric 4 inverse", para(4, 0), paraReal(4, 0), powerTolerance},
      {"matrix", [&](auto* c) { return IccStageRef(streams::MakeRef<MatrixStage>(c, matrix)); },
       [&](double* v) {
         double o[3];
         for (int r = 0; r < 3; ++r) {
           o[r] = ToDouble(matrix.m[r][3]);
           for (int k = 0; k < 3; ++k) o[r] += ToDouble(matrix.m[r][k]) * v[k];
         }
         for (int r = 0; r < 3; ++r) v[r] = std::max(0.0, o[r]);
       },
       4.0 / 65536},
      {"white scaling",
       [](auto* c) {
         const Fixed to[3] = {62289, 65536, 71372};
         return WhiteScalingStage(c, kWhiteFixed, to);
       },
       [](double* v) {
         const double to[3] = {62289 / 65536.0, 1.0, 71372 / 65536.0};
         for (int i = 0; i < 3; ++i) v[i] *= to[i] / (kWhiteFixed[i] / 65536.0);
       }},
      {"Lab to XYZ", [](auto* c) { return IccStageRef(streams::MakeRef<LabToXyzStage>(c, kWhiteFixed)); },
       [](double* v) {
         double l = 100 * v[0], a = std::clamp(255 * v[1] - 128, -128.0, 127.0),
                b = std::clamp(255 * v[2] - 128, -128.0, 127.0);
         double x = LabInverseReal(std::max(0.0, l + a * 15204 / 65536));
         double y = LabInverseReal(l);
         double z = LabInverseReal(std::max(0.0, l - b * 38010 / 65536));
         v[0] = x * kWhite[0], v[1] = y, v[2] = z * kWhite[2];
       },
       8.0 / 65536},
      {"XYZ to Lab", [](auto* c) { return IccStageRef(streams::MakeRef<XyzToLabStage>(c, kWhiteFixed)); },
       [](double* v) {
         double gx = LabForwardReal(v[0] / kWhite[0]), gy = LabForwardReal(v[1]), gz = LabForwardReal(v[2] / kWhite[2]);
         v[0] = gy / 100;
         v[1] = ((gx - gy) * 282482 / 65536 + 128) / 255;
         v[2] = ((gy - gz) * 112993 / 65536 + 128) / 255;
       },
       powerTolerance},
      {"CLUT tetrahedral", [&](auto* c) { return MakeClut(c, tetra, IccSig("RGB "), IccSig("RGB ")); },
       [&](double* v) { tetra.Eval(v); }, 2.0 / 65536},
      {"CLUT quadrilinear", [&](auto* c) { return MakeClut(c, quad, IccSig("CMYK"), IccSig("RGB ")); },
       [&](double* v) { quad.Eval(v); }, 2.0 / 65536},
      {"CLUT simplex 3 to 4", [&](auto* c) { return MakeClut(c, simplex3, IccSig("RGB "), IccSig("CMYK")); },
       [&](double* v) { simplex3.Eval(v); }, 2.0 / 65536},
      {"CLUT simplex 2 to 2", [&](auto* c) { return MakeClut(c, simplex2, IccSig("2CLR"), IccSig("2CLR")); },
       [&](double* v) { simplex2.Eval(v); }, 2.0 / 65536},
      {"sampled curve", [&](auto* c) { return SampledCurveStage::Create(c, 1, Fixeds(curve).data(), 1024, 2); },
       [&](double* v) { v[2] = InterpolateReal(curve, v[2]); }},
      {"sampled curve inverse",
       [&](auto* c) { return SampledCurveStage::Create(c, 0, Fixeds(curve256).data(), 256, 0); },
       [&](double* v) { v[0] = InterpolateReal(InvertReal(curve256), v[0]); }, inverseTolerance},
      {"decreasing curve inverse",
       [&](auto* c) { return SampledCurveStage::Create(c, 0, Fixeds(falling).data(), 64, 1); },
       [&](double* v) { v[1] = InterpolateReal(InvertReal(falling), v[1]); }, inverseTolerance},
  };
  runtime::LibraryContext context;
  for (const StageCase& c : cases) {
    IccStageRef stage = c.make(&context);
    EXPECT_FALSE(stage->IsIdentity()) << c.name;
    int failures = 0;
    for (const auto& input : Inputs()) {
      Fixed v[4];
      double want[4];
      for (int i = 0; i < 4; ++i) {
        v[i] = ToFixed(input[i]);
        want[i] = ToDouble(v[i]);
      }
      stage->Apply(v);
      c.reference(want);
      for (int i = 0; i < 4 && failures < 5; ++i) {
        if (std::fabs(ToDouble(v[i]) - want[i]) > c.tolerance) {
          ++failures;
          ADD_FAILURE() << c.name << " input (" << input[0] << ", " << input[1] << ", " << input[2] << ", "
                        << input[3] << ") channel " << i << ": " << ToDouble(v[i]) << " want " << want[i];
        }
      }
    }
  }
}

// How far the gamma stage may stray from the power function on a value
// that is not a widened byte: the interpolation's allowance plus the power
// function's own rounding, under 1/10 of an 8-bit output level (257 units).
constexpr Fixed kGammaTolerance = 24;

TEST(IccStageTest, GammaFollowsThePowerFunctionOnEveryUnitValue) {
  // Every 16.16 value of [0, 1.0], as the output side of a transform feeds
  // it (sums of a matrix, rarely bytes), against the power function: steep
  // curves near 0 (gammas below 1), flat ones near 0 and steep near 1
  // (large gammas), the usual display gammas and their inverses, and the
  // identity. One by one and through a span.
  runtime::LibraryContext context;
  constexpr uint32_t kValues = 65537;
  std::vector<Fixed> span(kValues * kMaxColorChannels, 0);
  for (double gamma : {2.2, 1 / 2.2, 1.8, 1 / 1.8, 2.4, 1 / 2.4, 1.0, 0.5, 3.0, 0.1, 10.0, 1.2}) {
    const GammaStage stage(&context, ToFixed(gamma), 2);
    for (uint32_t i = 0; i < kValues; ++i) span[i * kMaxColorChannels + 2] = static_cast<Fixed>(i);
    stage.ApplySpan(span.data(), kValues);
    int failures = 0;
    Fixed worst = 0;
    for (uint32_t i = 0; i < kValues && failures < 5; ++i) {
      const Fixed want = FixedPow(static_cast<Fixed>(i), ToFixed(gamma));
      Fixed one[kMaxColorChannels] = {};
      one[2] = static_cast<Fixed>(i);
      stage.Apply(one);
      const Fixed got = span[i * kMaxColorChannels + 2];
      worst = std::max(worst, std::abs(got - want));
      if (got != one[2] || std::abs(got - want) > kGammaTolerance) {
        ++failures;
        ADD_FAILURE() << "gamma " << gamma << " of " << i << ": " << got << ", " << one[2] << " want " << want;
      }
    }
    RecordProperty("worst error, gamma " + std::to_string(gamma), worst);
  }
}

TEST(IccStageTest, GammaStagesMadeInTurnsEachFollowTheirOwnGamma) {
  // Stages of a few gammas made in an interleaved order, as the channels of
  // a transform and its inverse are, with some still alive while others
  // are made: each follows its own gamma on every byte and at the knots'
  // middles, whether its tables were worked out or copied.
  runtime::LibraryContext context;
  const double sequence[] = {2.2, 1 / 2.2, 2.2, 2.2, 1.8, 1 / 2.2, 2.2, 0.5, 1.8, 1.8, 2.2, 0.5};
  std::vector<std::unique_ptr<GammaStage>> alive;
  for (double gamma : sequence) {
    alive.push_back(std::make_unique<GammaStage>(&context, ToFixed(gamma), 0));
    const GammaStage& stage = *alive.back();
    int failures = 0;
    for (uint32_t i = 0; i <= 65536 && failures < 5; i += 97) {
      const Fixed value = static_cast<Fixed>(i);
      const bool byte = ByteToFixed(i / 257) == value;
      Fixed one[kMaxColorChannels] = {value};
      stage.Apply(one);
      const Fixed want = FixedPow(value, ToFixed(gamma));
      if (std::abs(one[0] - want) > (byte ? 0 : kGammaTolerance)) {
        ++failures;
        ADD_FAILURE() << "gamma " << gamma << " of " << value << ": " << one[0] << " want " << want;
      }
    }
    for (uint32_t b = 0; b < 256; ++b) {
      Fixed one[kMaxColorChannels] = {ByteToFixed(b)};
      stage.Apply(one);
      ASSERT_EQ(one[0], FixedPow(ByteToFixed(b), ToFixed(gamma))) << "gamma " << gamma << " of byte " << b;
    }
  }
}

TEST(IccStageTest, GammaOfWidenedBytesIsThePowerFunction) {
  // Widened 8-bit samples are looked up and values outside the unit range
  // computed: both give what the power function gives to the bit. Values
  // one step beside a sample (which a loose test of "is a sample" would
  // take for one) are interpolated, within the tolerance the sweep below
  // proves. Each through a span and one by one.
  runtime::LibraryContext context;
  std::vector<Fixed> values;
  for (uint32_t b = 0; b < 256; ++b) {
    for (Fixed step : {-1, 0, 1}) values.push_back(ByteToFixed(b) + step);
  }
  for (Fixed value : {Fixed{-65536}, Fixed{65537}, Fixed{3 * 65536}, Fixed{257 * 128}}) values.push_back(value);
  for (double gamma : {2.2, 1 / 2.2, 1.8, 0.5, 3.0}) {
    const GammaStage stage(&context, ToFixed(gamma), 1);
    std::vector<Fixed> span(values.size() * kMaxColorChannels, 0);
    for (size_t i = 0; i < values.size(); ++i) span[i * kMaxColorChannels + 1] = values[i];
    stage.ApplySpan(span.data(), static_cast<uint32_t>(values.size()));
    int failures = 0;
    for (size_t i = 0; i < values.size() && failures < 5; ++i) {
      const Fixed want = FixedPow(values[i], ToFixed(gamma));
      Fixed one[kMaxColorChannels] = {};
      one[1] = values[i];
      stage.Apply(one);
      const bool exact = values[i] < 0 || values[i] > 65536 || ByteToFixed(static_cast<uint32_t>(values[i]) / 257) == values[i];
      const Fixed tolerance = exact ? 0 : kGammaTolerance;
      const Fixed got = span[i * kMaxColorChannels + 1];
      if (got != one[1] || std::abs(got - want) > tolerance) {
        ++failures;
        ADD_FAILURE() << "gamma " << gamma << " of " << values[i] << ": " << span[i * kMaxColorChannels + 1] << ", "
                      << one[1] << " want " << want;
      }
    }
  }
}

TEST(IccStageTest, ShortSampledCurvesInvertExactly) {
  // At the grid positions i / (n - 1) the inverse stage gives its own
  // table's entries: they must be where the forward curve, linear between
  // its entries, reaches that value.
  const auto exactInverse = [](std::vector<double> t, double y) {
    if (t.back() < t.front()) std::reverse(t.begin(), t.end());
    const size_t n = t.size();
    if (y <= t.front()) return 0.0;
    for (size_t j = 0; j + 1 < n; ++j)
      if (y <= t[j + 1]) return (j + (y - t[j]) / (t[j + 1] - t[j])) / (n - 1);
    return 1.0;
  };
  std::vector<double> gamma17(17);
  for (size_t i = 0; i < gamma17.size(); ++i) gamma17[i] = std::pow(i / 16.0, 2.2);
  struct Case {
    const char* name;
    std::vector<double> table;
  } cases[] = {
      {"2 entries, identity", {0, 1}},
      {"2 entries, narrowed", {0.2, 0.9}},
      {"2 entries, falling", {1, 0}},
      {"3 entries", {0, 0.25, 1}},
      {"3 entries, falling", {0.9, 0.5, 0.1}},
      {"17 entries, gamma 2.2", gamma17},
  };
  runtime::LibraryContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<uint32_t>(c.table.size());
    IccStageRef stage = SampledCurveStage::Create(&context, 0, Fixeds(c.table).data(), n, 0);
    for (uint32_t i = 0; i < n; ++i) {
      Fixed v[4] = {static_cast<Fixed>((uint64_t{i} << 16) / (n - 1)), 0, 0, 0};
      const double want = exactInverse(c.table, ToDouble(v[0]));
      stage->Apply(v);
      EXPECT_NEAR(ToDouble(v[0]), want, 2.0 / 65536) << "entry " << i;
    }
  }
  // The inverse of the identity is the identity, and is dropped as such.
  EXPECT_TRUE(SampledCurveStage::Create(&context, 0, Fixeds({0, 1}).data(), 2, 0)->IsIdentity());
}

TEST(IccStageTest, ClutEdgesAndVariants) {
  runtime::LibraryContext context;
  const RealClut cube = Clut(3, 3, {2, 2, 2}, ClutStage::kTetrahedral);
  IccStageRef stage = MakeClut(&context, cube, IccSig("RGB "), IccSig("RGB "));
  // 1.0 on every input gives the far corner exactly.
  Fixed v[4] = {kFixedOne, kFixedOne, kFixedOne, 0};
  stage->Apply(v);
  for (int o = 0; o < 3; ++o) EXPECT_EQ(v[o], cube.table[7 * 3 + o]);
  // Inputs far outside [0, 1.0] (negative Lab from wide-gamut blues) stay
  // inside the table.
  Fixed low[4] = {-0x30000, -1, 0x7FFFFFFF, 0};
  stage->Apply(low);
  EXPECT_EQ(low[0], cube.table[1 * 3 + 0]);
  // Three inputs in a CMYK-to-RGB transform: simplex; four inputs into
  // any space: tetrahedral over three, linear over the first.
  EXPECT_EQ(ClutStage::ChooseVariant(3, IccSig("CMYK"), IccSig("RGB ")), ClutStage::kSimplex);
  EXPECT_EQ(ClutStage::ChooseVariant(4, IccSig("CMYK"), IccSig("RGB ")), ClutStage::kTetrahedralLinear);
  EXPECT_EQ(ClutStage::ChooseVariant(4, IccSig("CMYK"), IccSig("Lab ")), ClutStage::kTetrahedralLinear);
  EXPECT_EQ(ClutStage::ChooseVariant(3, IccSig("RGB "), IccSig("RGB ")), ClutStage::kTetrahedral);
  // The unit cube's corners are the identity; a count that does not add up
  // is malformed.
  const Fixed corners[24] = {0, 0, 0, 0, 0, kFixedOne, 0, kFixedOne, 0, 0, kFixedOne, kFixedOne,
                             kFixedOne, 0, 0, kFixedOne, 0, kFixedOne, kFixedOne, kFixedOne, 0, kFixedOne, kFixedOne, kFixedOne};
  const uint32_t grid[3] = {2, 2, 2};
  EXPECT_TRUE(ClutStage::Create(&context, corners, 24, 3, 3, grid, 0, 0)->IsIdentity());
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { ClutStage::Create(&context, corners, 23, 3, 3, grid, 0, 0); }), 2);
}

TEST(IccStageTest, IdentityAndConstructionRules) {
  runtime::LibraryContext context;
  std::vector<Fixed> ramp(256), shortRamp(255);
  for (int i = 0; i < 256; ++i) ramp[i] = 257 * i;
  for (int i = 0; i < 255; ++i) shortRamp[i] = 257 * i;
  EXPECT_TRUE(SampledCurveStage::Create(&context, 1, ramp.data(), 256, 0)->IsIdentity());
  EXPECT_FALSE(SampledCurveStage::Create(&context, 1, shortRamp.data(), 255, 0)->IsIdentity());
  // Negative inputs (and huge ones) stay inside the table.
  IccStageRef curve = SampledCurveStage::Create(&context, 1, shortRamp.data(), 255, 0);
  Fixed v[4] = {-0x8000, 0, 0, 0};
  curve->Apply(v);
  EXPECT_EQ(v[0], 0);
  v[0] = 0x7FFFFFFF;
  curve->Apply(v);
  EXPECT_EQ(v[0], shortRamp[254]);
  // A decreasing curve is reversed before inversion: its inverse rises.
  std::vector<Fixed> falling = Fixeds(Curve(32, 1.0, true));
  IccStageRef inverse = SampledCurveStage::Create(&context, 0, falling.data(), 32, 0);
  const auto& table = static_cast<SampledCurveStage*>(inverse.Get())->Table();
  EXPECT_LT(table[0], table[31]);

  Fixed black[3] = {0, 0, 0};
  Fixed white[3] = {63190, 65536, 54061};
  Fixed lab[4] = {0, runtime::FixedDiv(128 << 16, 255 << 16), runtime::FixedDiv(128 << 16, 255 << 16), 0};
  LabToXyzStage toXyz(&context, white);
  toXyz.Apply(lab);
  EXPECT_EQ(lab[0], 0);
  EXPECT_EQ(lab[1], 0);
  EXPECT_EQ(lab[2], 0);
  Fixed lab2[4] = {kFixedOne, runtime::FixedDiv(128 << 16, 255 << 16), runtime::FixedDiv(128 << 16, 255 << 16), 0};
  toXyz.Apply(lab2);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(lab2[i], white[i], 4);

  // A matrix stage never outputs a negative component.
  Matrix3x4 negative = Matrix3x4::Identity();
  negative.m[0][0] = -kFixedOne;
  negative.m[1][3] = -0x8000;
  MatrixStage matrixStage(&context, negative);
  Fixed m[4] = {0x8000, 0x4000, 0x4000, 0};
  matrixStage.Apply(m);
  EXPECT_EQ(m[0], 0);
  EXPECT_EQ(m[1], 0);

  IccCurve gammaZero(&context);
  gammaZero.kind = IccCurve::kGamma;
  gammaZero.gamma = 0;
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { IccCurve::MakeStage(&context, 1, gammaZero, 0); }), -1);
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { IccCurve::MakeStage(&context, 0, gammaZero, 0); }), 2);
  ParametricParameters noSlope{kFixedOne, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { IccParametricCurve::Create(&context, 1, 1, noSlope, 0); }), 2);
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { LabToXyzStage bad(&context, black); }), 2);
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { WhiteScalingStage(&context, black, white); }), 2);
  ParametricParameters unit{kFixedOne, kFixedOne, 0, kFixedOne, 0, 0, 0};
  for (int type = 1; type <= 4; ++type) {
    ParametricParameters p = unit;
    if (type == 2) p.c = 0;
    EXPECT_TRUE(IccParametricCurve::Create(&context, 1, type, p, 0)->IsIdentity()) << type;
  }
}

TEST(IccStageTest, TransformChainAndResultCache) {
  runtime::LibraryContext context;
  auto transform = streams::MakeRef<IccTransform>(&context, 3, 3);
  transform->AppendStage(IccStageRef(streams::MakeRef<GammaStage>(&context, ToFixed(2.2), 0)));
  transform->AppendStage(IccStageRef(streams::MakeRef<GammaStage>(&context, ToFixed(1.0 / 2.2), 0)));
  transform->AppendStage(IccStageRef(streams::MakeRef<ClampStage>(&context, 3)));
  // 132 for the transform, then its first and last stages less 24 each; a
  // gamma stage holds its 256 values of widened bytes, 513 knots and 768
  // values near 0.
  EXPECT_EQ(transform->MemorySize(),
            132u + ((24 + 1024 + 2052 + 3072 + 24) * 2 + 12 + 24 - 24) + (12 + 24 - 24));
  Fixed plain[4] = {0x8000, 0x12000, -5, 0};
  transform->Evaluate(plain);
  EXPECT_NEAR(plain[0], 0x8000, 24);
  EXPECT_EQ(plain[1], kFixedOne);
  EXPECT_EQ(plain[2], 0);
  // With the cache: the same answers, from the cache the second time, and
  // the empty-row marker never counts as a hit.
  transform->EnableCache();
  std::mt19937 random(3);
  for (int round = 0; round < 2; ++round) {
    std::mt19937 again(3);
    for (int i = 0; i < 500; ++i) {
      Fixed v[4] = {static_cast<Fixed>(again() % 65537), static_cast<Fixed>(again() % 65537), 0, 0};
      Fixed w[4] = {v[0], v[1], v[2], 0};
      transform->Evaluate(v);
      for (const IccStage* s = transform->FirstStage().Get(); s != nullptr; s = s->next.Get()) s->Apply(w);
      ASSERT_EQ(v[0], w[0]);
      ASSERT_EQ(v[1], w[1]);
    }
  }
  Fixed marker[4] = {runtime::kFixedMax, 0x4000, 0, 0};
  transform->Evaluate(marker);
  EXPECT_EQ(marker[0], kFixedOne);
  EXPECT_EQ(marker[1], 0x4000);
}

}  // namespace
}  // namespace color
