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

}  // namespace
}  // namespace raster
