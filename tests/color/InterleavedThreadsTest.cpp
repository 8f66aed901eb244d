// Render, search and page-view work runs as cooperative threads of one
// system thread, so anything the core keeps between calls is seen by every
// thread. Two threads that stroke different round-capped paths and build
// different gamma curves, yielding between steps and in the middle of a
// stroke, must each get what the same work gives done alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "color/ColorConverter.h"
#include "color/IccCurve.h"
#include "raster/PathEdges.h"
#include "raster/StrokeDriver.h"
#include "raster/StrokeSetupMemo.h"
#include "runtime/geometry/StrokeStyle.h"
#include "runtime/memory/ArenaAllocator.h"
#include "tests/runtime/ThreadFixture.h"

namespace runtime {
namespace {

using InterleavedThreadsTest = ThreadFixture;

struct Work {
  int32_t id;
  Fixed width;      // of the stroke, in user units
  Fixed gamma;      // of the curve on every channel
  int32_t turn;     // where the zigzags start
  int32_t matrix;   // the device scale
};

struct Results {
  std::vector<std::vector<FixedPoint>> outlines;
  std::vector<Fixed> powers;
};

// Strokes four zigzags with round caps and joins, as a renderer does (one
// set-up memo for all its strokes), and evaluates a three-channel gamma
// curve (and its inverse) over a sweep of values, yielding between steps.
// Just before each stroke the work budget is nearly spent, so the thread
// also yields inside it.
// `steps` receives the worker's id at every step, to show the interleaving.
Results DoWork(LibraryContext* context, const Work& work, std::vector<int32_t>& steps) {
  Results results;
  ArenaAllocator arena(context, 1 << 16, 4096);
  StrokeStyle style(context);
  style.width = work.width;
  style.lineCap = StrokeStyle::kRoundCap;
  style.lineJoin = StrokeStyle::kRoundJoin;
  const Matrix matrix{work.matrix, 0, 0, work.matrix, 0, 0};
  const IntRect clip{0, 0, 400, 400};
  raster::StrokeSetupMemo memo;
  for (int32_t path = 0; path < 4; ++path) {
    raster::StoredPath points(arena);
    points.MoveTo({FixedFromInt(5 + path), FixedFromInt(work.turn)});
    for (int32_t k = 1; k < 12; ++k)
      points.LineTo({FixedFromInt(5 + path + 4 * k), FixedFromInt(work.turn + (k % 2 == 0 ? 0 : 9 + path))});
    raster::StoredPath outline(arena, 64);
    Matrix fillMatrix;
    steps.push_back(work.id);
    context->workBudget = 1200;
    raster::StrokeDriver::StrokePath(context, arena, points.Points(), style, matrix, clip, outline, fillMatrix,
                                     &memo);
    results.outlines.emplace_back(outline.Points().begin(), outline.Points().end());
    YieldThread(context);
  }
  for (const int32_t direction : {1, 0}) {
    auto curve = streams::MakeRef<color::IccCurve>(context);
    curve->kind = color::IccCurve::kGamma;
    curve->gamma = work.gamma;
    streams::Ref<color::IccStage> stages[3];
    for (int32_t channel = 0; channel < 3; ++channel) {
      stages[channel] = color::IccCurve::MakeStage(context, direction, *curve, channel,
                                                   channel == 0 ? nullptr : stages[channel - 1].Get());
      steps.push_back(work.id);
      YieldThread(context);
    }
    for (Fixed value = 0; value <= kFixedOne; value += 97) {
      Fixed vector[color::kMaxColorChannels] = {value, value / 2, kFixedOne - value};
      for (const auto& stage : stages) stage->Apply(vector);
      results.powers.insert(results.powers.end(), vector, vector + 3);
      if (value % 4096 < 97) YieldThread(context);
    }
  }
  return results;
}

TEST_F(InterleavedThreadsTest, StrokesAndGammaCurvesComeOutAsDoneAlone) {
  const Work works[2] = {
      {0, FixedFromInt(3), 0x24000, 10, FixedFromInt(2)},  // gamma 2.25
      {1, FixedFromInt(7), 0x1CCCC, 40, FixedFromInt(3)},  // gamma 1.8
  };
  // Alone: on the main thread with no other thread to yield to.
  std::vector<int32_t> steps;
  const Results alone[2] = {DoWork(&context, works[0], steps), DoWork(&context, works[1], steps)};
  ASSERT_NE(alone[0].outlines, alone[1].outlines);
  ASSERT_NE(alone[0].powers, alone[1].powers);

  Results together[2];
  int finished = 0;
  steps.clear();
  for (int i = 0; i < 2; ++i) {
    Start([&, i](LibraryContext* ctx) {
      together[i] = DoWork(ctx, works[i], steps);
      ++finished;
    });
  }
  scheduler.RunUntil([&] { return finished == 2; });
  ASSERT_EQ(finished, 2);
  // Every step of one thread came between two steps of the other.
  const std::vector<int32_t> alternating = [&] {
    std::vector<int32_t> expected;
    for (size_t k = 0; k < steps.size(); ++k) expected.push_back(static_cast<int32_t>(k % 2));
    return expected;
  }();
  ASSERT_EQ(steps, alternating);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(together[i].outlines, alone[i].outlines) << "thread " << i;
    EXPECT_EQ(together[i].powers, alone[i].powers) << "thread " << i;
  }
}

}  // namespace
}  // namespace runtime
