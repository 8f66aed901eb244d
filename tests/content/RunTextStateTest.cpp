// The text state a glyph run reads, as the painter fills it from the
// graphics state.
#include <gtest/gtest.h>

#include "content/GraphicsState.h"
#include "raster/GlyphRun.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/raster/StubFont.h"
#include "tests/support/RaisedCode.h"

namespace content {
namespace {

using runtime::FixedFromInt;
using runtime::kFixedOne;
using runtime::Matrix;

TEST(RunTextStateTest, TextStateComesFromTheGraphicsState) {
  runtime::LibraryContext context;
  rastertest::StubFont font;
  GraphicsState state(&context, {}, runtime::kUnboundedRect);
  EXPECT_EQ(testsupport::RaisedCode([&] { RunTextState(state); }), runtime::kMalformed);
  // The state counts the font it holds (the fixture's keeps its own count).
  state.font = runtime::FontHold(&context, &font);
  state.fontSize = FixedFromInt(12);
  state.horizontalScale = kFixedOne / 2;
  state.rise = FixedFromInt(3);
  state.renderMode = 6;
  const raster::TextState text = RunTextState(state);
  EXPECT_EQ(text.font, &font);
  EXPECT_EQ(text.renderMode, 6);
  // [Tfs × Th, 0, 0, Tfs, 0, rise] × Tm.
  const Matrix rendering = text.RenderingMatrix({kFixedOne, 0, 0, kFixedOne, FixedFromInt(100), FixedFromInt(50)});
  EXPECT_EQ(rendering, (Matrix{FixedFromInt(6), 0, 0, FixedFromInt(12), FixedFromInt(100), FixedFromInt(53)}));
}

}  // namespace
}  // namespace content
