#include "raster/StrokeParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace raster {
namespace {

// Round caps and joins narrow by the mean of what each side direction
// loses: the mean of SideNarrowing over a finely sampled half circle,
// under maps that scale, stretch, turn and skew.
TEST(StrokeParametersTest, ArcNarrowingIsTheMeanOverEveryDirection) {
  struct Case {
    const char* name;
    double a, b, c, d;
  } cases[] = {
      {"scaled", 2, 0, 0, 2},
      {"stretched", 3, 0, 0, 1},
      {"turned", 0.866, 0.5, -0.5, 0.866},
      {"skewed", 2, 1, 0.5, 1.5},
  };
  for (const Case& c : cases) {
    StrokeParameters p = StrokeParameters::Simple(4 * runtime::kFixedOne, 1, 1, 10 * runtime::kFixedOne);
    const runtime::Matrix m{runtime::FixedFromFloat(c.a), runtime::FixedFromFloat(c.b), runtime::FixedFromFloat(c.c),
                            runtime::FixedFromFloat(c.d), 0, 0};
    p.NarrowPerDirection(m, 1.0, 1.0 / 8, 0.3, 0);
    ASSERT_TRUE(p.directional.on) << c.name;
    constexpr int kSteps = 3600;
    double sum = 0;
    for (int i = 0; i < kSteps; ++i) {
      const double angle = (i + 0.5) * std::numbers::pi / kSteps;
      const runtime::FixedPoint direction{runtime::FixedFromFloat(std::cos(angle)),
                                          runtime::FixedFromFloat(std::sin(angle))};
      sum += p.SideNarrowing(direction);
    }
    const double mean = sum / kSteps;
    EXPECT_NEAR(p.directional.arc, mean, mean * 0.01 + 2) << c.name;
  }
}

// The mean for round caps and joins is kept from one stroke to the next
// under the same map: a stroke whose map or narrowing differs from the last
// one's in any single number gets the mean of its own, the same as it gets
// after an unrelated stroke.
TEST(StrokeParametersTest, ArcNarrowingDoesNotDependOnThePreviousStroke) {
  struct Setup {
    double a, b, c, d, divisor, uniform, diagonal;
  };
  const Setup base{3, 0.5, 0.25, 1, 1, 1.0 / 8, 0.3};
  struct Case {
    const char* name;
    Setup setup;
  } cases[] = {
      {"a", {2, 0.5, 0.25, 1, 1, 1.0 / 8, 0.3}},
      {"b", {3, 1.5, 0.25, 1, 1, 1.0 / 8, 0.3}},
      {"c", {3, 0.5, 1.25, 1, 1, 1.0 / 8, 0.3}},
      {"d", {3, 0.5, 0.25, 2, 1, 1.0 / 8, 0.3}},
      {"divisor", {3, 0.5, 0.25, 1, 2, 1.0 / 8, 0.3}},
      {"uniform", {3, 0.5, 0.25, 1, 1, 1.0 / 4, 0.3}},
      {"diagonal", {3, 0.5, 0.25, 1, 1, 1.0 / 8, 0.1}},
  };
  const auto arc = [](const Setup& s) {
    StrokeParameters p = StrokeParameters::Simple(4 * runtime::kFixedOne, 1, 1, 10 * runtime::kFixedOne);
    const runtime::Matrix m{runtime::FixedFromFloat(s.a), runtime::FixedFromFloat(s.b), runtime::FixedFromFloat(s.c),
                            runtime::FixedFromFloat(s.d), 0, 0};
    p.NarrowPerDirection(m, s.divisor, s.uniform, s.diagonal, 0);
    return p.ArcRadius();
  };
  const Setup unrelated{1, 0, 0, 5, 1, 1.0 / 8, 0.3};
  for (const Case& c : cases) {
    arc(unrelated);
    const Fixed alone = arc(c.setup);
    arc(base);
    const Fixed afterBase = arc(c.setup);
    EXPECT_EQ(afterBase, alone) << c.name;
    EXPECT_NE(afterBase, arc(base)) << c.name << ": the case should differ from the base";
  }
}

}  // namespace
}  // namespace raster
