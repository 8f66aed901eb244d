// The table of the trailing curves' bytes: channels whose curves give the
// same values share one evaluation, and every table equals the stages run
// on each value, whichever channels share.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "color/BasicStages.h"
#include "color/ColorConverter.h"
#include "color/DeviceLinkGrid.h"
#include "color/ParametricStage.h"
#include "color/SampledCurveStage.h"

namespace color {
namespace {

using runtime::kFixedOne;

// Rounds to 16.16 fixed point: for example, 1/2.2 × 65536 ≈ 29789.09, which rounds to 29789.
Fixed ToFixed(double v) { return static_cast<Fixed>(std::lround(v * 65536)); }

IccStageRef Gamma(runtime::LibraryContext* context, double gamma, int32_t channel) {
  return IccStageRef(streams::MakeRef<GammaStage>(context, ToFixed(gamma), channel));
}

// The inverse of the sRGB-like curve, as output curves are.
IccStageRef Parametric(runtime::LibraryContext* context, Fixed f, int32_t channel) {
  // Every field but f is the same on each call, so two of these curves differ exactly when their f
  // arguments differ.
  ParametricParameters p;
  p.g = ToFixed(2.4);
  p.a = ToFixed(1 / 1.055);
  p.b = ToFixed(0.055 / 1.055);
  p.c = ToFixed(1 / 12.92);
  p.d = ToFixed(0.04045);
  p.f = f;
  return IccParametricCurve::Create(context, 0, 4, p, channel);
}

IccStageRef Sampled(runtime::LibraryContext* context, Fixed bend, int32_t channel) {
  // The table holds 64 samples of x^1.8, where x = i/63. A nonzero bend is added only to entry 30,
  // so bent and unbent curves differ in that one entry.
  std::vector<Fixed> table(64);
  for (size_t i = 0; i < table.size(); ++i) {
    const double x = static_cast<double>(i) / 63;
    table[i] = ToFixed(std::pow(x, 1.8)) + (i == 30 ? bend : 0);
  }
  return SampledCurveStage::Create(context, 1, table.data(), 64, channel);
}

IccStageRef Clamp(runtime::LibraryContext* context, int32_t count) {
  return IccStageRef(streams::MakeRef<ClampStage>(context, count));
}

// Links the stages in order; the first holds the rest.
IccStageRef Chain(std::vector<IccStageRef> stages) {
  // Works from the last pair down. For four stages it links 2 to 3, then 1 to 2, then 0 to 1, so
  // following next from the front runs them in order.
  for (size_t i = stages.size() - 1; i > 0; --i) stages[i - 1]->next = stages[i];
  return stages.front();
}

TEST(TrailingTableTest, ChannelsShareOnlyCurvesThatGiveTheSameValues) {
  using Maker = std::function<IccStageRef(runtime::LibraryContext*)>;
  // sources[o] is the output channel whose evaluation output o is expected to reuse. An output
  // that lists its own index gets its own evaluation.
  struct Case {
    const char* name;
    Maker tail;
    std::array<uint32_t, 3> sources;
  };
  const Case cases[] = {
      {"one gamma on each channel",
       [](auto* c) { return Chain({Gamma(c, 1 / 2.2, 0), Gamma(c, 1 / 2.2, 1), Gamma(c, 1 / 2.2, 2), Clamp(c, 3)}); },
       {0, 0, 0}},
      {"the last gamma differs",
       [](auto* c) { return Chain({Gamma(c, 1 / 2.2, 0), Gamma(c, 1 / 2.2, 1), Gamma(c, 1 / 1.8, 2), Clamp(c, 3)}); },
       {0, 0, 2}},
      {"every gamma differs",
       [](auto* c) { return Chain({Gamma(c, 0.4, 0), Gamma(c, 0.5, 1), Gamma(c, 0.6, 2), Clamp(c, 3)}); },
       {0, 1, 2}},
      {"the clamp leaves the last channel out",
       [](auto* c) { return Chain({Gamma(c, 1 / 2.2, 0), Gamma(c, 1 / 2.2, 1), Gamma(c, 1 / 2.2, 2), Clamp(c, 2)}); },
       {0, 0, 2}},
      {"a channel without a curve",
       [](auto* c) { return Chain({Gamma(c, 1 / 2.2, 0), Gamma(c, 1 / 2.2, 2), Clamp(c, 3)}); },
       {0, 1, 0}},
      {"two curves in another order",
       [](auto* c) {
         // Channels 0 and 1 get the same two gammas in opposite order, and each is expected to
         // keep its own evaluation. Channel 2 has no curve.
         return Chain({Gamma(c, 0.5, 0), Gamma(c, 0.7, 0), Gamma(c, 0.7, 1), Gamma(c, 0.5, 1), Clamp(c, 3)});
       },
       {0, 1, 2}},
      {"one parametric curve",
       [](auto* c) { return Chain({Parametric(c, 0, 0), Parametric(c, 0, 1), Parametric(c, 0, 2), Clamp(c, 3)}); },
       {0, 0, 0}},
      {"a parametric offset differs",
       [](auto* c) {
         // Only channel 2 gets an f of 0x100, which is 1/256 in 16.16.
         return Chain({Parametric(c, 0, 0), Parametric(c, 0, 1), Parametric(c, 0x100, 2), Clamp(c, 3)});
       },
       {0, 0, 2}},
      {"one sampled curve",
       [](auto* c) { return Chain({Sampled(c, 0, 0), Sampled(c, 0, 1), Sampled(c, 0, 2), Clamp(c, 3)}); },
       {0, 0, 0}},
      {"a sampled entry differs",
       [](auto* c) { return Chain({Sampled(c, 0, 0), Sampled(c, 5, 1), Sampled(c, 0, 2), Clamp(c, 3)}); },
       {0, 1, 0}},
      {"a gamma and a sampled curve",
       [](auto* c) { return Chain({Gamma(c, 1.8, 0), Sampled(c, 0, 1), Gamma(c, 1.8, 2), Clamp(c, 3)}); },
       {0, 1, 0}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    runtime::LibraryContext context;
    const IccStageRef tail = test.tail(&context);
    uint32_t sources[kMaxColorChannels];
    // Only the first 3 entries are filled and checked, although the array has room for
    // kMaxColorChannels.
    TrailingSources(tail.Get(), 3, sources);
    for (uint32_t o = 0; o < 3; ++o) EXPECT_EQ(sources[o], test.sources[o]) << "output " << o;
    // The scratch space holds DeviceLinkGrid::kScratch values for each possible channel.
    std::vector<Fixed> scratch(DeviceLinkGrid::kScratch * kMaxColorChannels);
    ContextArray<uint8_t> table;
    ASSERT_TRUE(TabulateTrailingCurves(&context, tail.Get(), 3, scratch.data(), table));
    // The outputs' tables lie end to end, kTrailingEntries bytes each, so output o's byte for
    // value v is at o * kTrailingEntries + v.
    ASSERT_EQ(table.Count(), 3 * kTrailingEntries);
    // Every value through the stages themselves.
    for (uint32_t value = 0; value <= static_cast<uint32_t>(kFixedOne); ++value) {
      Fixed v[kMaxColorChannels];
      for (Fixed& component : v) component = static_cast<Fixed>(value);
      // Each stage rewrites v in place, and the walk follows next until it reaches null.
      for (const IccStage* stage = tail.Get(); stage != nullptr; stage = stage->next.Get()) stage->Apply(v);
      for (uint32_t o = 0; o < 3; ++o) {
        ASSERT_EQ(table[o * kTrailingEntries + value], ClampedFixedToByte(v[o])) << "output " << o << " value " << value;
      }
    }
  }
}

}  // namespace
}  // namespace color
