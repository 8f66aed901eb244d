/*
 * Tests GlyphRun, which turns Tj strings and TJ arrays into glyph records. The records are placed
 * by the text state (size, character and word spacing, horizontal scaling and rise) and by the
 * text and device matrices. The tests check each record's origin, end and box, the run's current
 * point, its merged adjustments and its bounding box. They also check that positions saturate at
 * the edge of the 16.16 range and that bad input raises kMalformed. Each GlyphRun here is built
 * fresh from the fixture's stub font.
 */
#include "raster/GlyphRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/memory/ArenaAllocator.h"
#include "tests/raster/StubFont.h"
#include "tests/support/RaisedCode.h"

namespace raster {
namespace {

using runtime::FixedFromInt;
using runtime::kFixedOne;

// With the stub's glyphs 0.5 wide and the default size of 10, each glyph advances 5 units unless a
// case changes the spacing.
class GlyphRunTest : public ::testing::Test {
 protected:
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 16384, 4096};
  rastertest::StubFont font;  // glyphs 0.5 wide

  TextState Text(Fixed size = FixedFromInt(10)) {
    TextState text;
    text.font = &font;
    text.fontSize = size;
    return text;
  }
  static FixedPoint Show(GlyphRun& run, const std::string& s) {
    return run.ShowString(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
  }
  // A TJ element: a string (kept alive in `strings`) or an adjustment.
  TextArrayElement String(const std::string& s) {
    // The block is stored as uint64_t so that it is 8-byte aligned. Moving an inner vector keeps
    // its buffer, so the pointer stays valid when `strings` grows.
    strings.emplace_back(runtime::ByteString::BlockSize(static_cast<uint32_t>(s.size())) + 8, 0);
    auto* block = reinterpret_cast<runtime::ByteString*>(strings.back().data());
    block->length = static_cast<uint32_t>(s.size());
    std::memcpy(block->MutableBytes(), s.data(), s.size());
    TextArrayElement element;
    element.tag = TextArrayElement::kString;
    element.payload.string = block;
    return element;
  }
  // The adjustment is given in thousandths of the font size, so -500 at size 10 comes to 5 units.
  static TextArrayElement Number(int thousandths) {
    TextArrayElement element;
    element.payload.adjustment = FixedFromInt(thousandths);
    return element;
  }
  std::vector<std::vector<uint64_t>> strings;
};

// Worked through: the adjustment shifts B by -(-500 / 1000) × 10 = +5 units along x. The y
// position does not change, and the current point after B is 5 units further on as well.
TEST_F(GlyphRunTest, TjAdjustmentMovesTheNextGlyphBack) {
  // TJ [(A) -500 (B)] at size 10, scaling 1: B lands 5 units further than
  // in Tj (AB).
  GlyphRun plain(&context, arena, Text(), {}, {});
  Show(plain, "AB");
  GlyphRun adjusted(&context, arena, Text(), {}, {});
  const TextArrayElement elements[] = {String("A"), Number(-500), String("B")};
  adjusted.ShowArray(elements, 3);
  ASSERT_EQ(plain.Records().size(), 2u);
  ASSERT_EQ(adjusted.Records().size(), 2u);
  EXPECT_EQ(adjusted.Records()[1].origin.x - plain.Records()[1].origin.x, FixedFromInt(5));
  EXPECT_EQ(adjusted.Records()[1].origin.y, plain.Records()[1].origin.y);
  EXPECT_EQ(adjusted.CurrentPoint().x - plain.CurrentPoint().x, FixedFromInt(5));
}

TEST_F(GlyphRunTest, NumbersOnlyMoveTheCurrentPointBySumOfAdjustments) {
  GlyphRun run(&context, arena, Text(), {}, {});
  // The three numbers sum to -400. The run keeps them as a single adjustment, and with no glyph
  // shown the bounding box stays at its empty starting value.
  const TextArrayElement elements[] = {Number(-250), Number(-250), Number(100)};
  const FixedPoint end = run.ShowArray(elements, 3);
  EXPECT_TRUE(run.Records().empty());
  EXPECT_NEAR(end.x, FixedFromInt(4), 16);  // -(-400/1000) × 10, thousandths rounded
  EXPECT_EQ(end.y, 0);
  ASSERT_EQ(run.Adjustments().size(), 1u);
  EXPECT_NEAR(run.Adjustments()[0], -FixedFromInt(400) / 1000, 2);
  EXPECT_EQ(run.BoundingBox(), runtime::kEmptyBoundsStart);
}

TEST_F(GlyphRunTest, SpacingScalingAndRisePlaceGlyphs) {
  static const char kTwoByteSpaces[] = {0, ' ', 0, ' ', 0};
  struct Case {
    const char* name;
    const char* text;
    Fixed charSpacing, wordSpacing, scale, rise;
    int codeBytes;
    // The step is the 5-unit advance plus the spacing, all times the scaling. For example, char
    // spacing gives 5 + 2 = 7, a space takes 5 + 1 + 3 = 9, and half scaling gives (5 + 2 + 2) / 2
    // = 4.5.
    Fixed expectedStep;  // advance of the first glyph
    Fixed expectedLift;  // origin y above the current point
    bool nonSpace;
  } cases[] = {
      {"plain", "AB", 0, 0, kFixedOne, 0, 1, FixedFromInt(5), 0, true},
      {"char spacing", "AB", FixedFromInt(2), 0, kFixedOne, 0, 1, FixedFromInt(7), 0, true},
      {"word spacing skips non-spaces", "AB", 0, FixedFromInt(3), kFixedOne, 0, 1, FixedFromInt(5), 0, true},
      {"word spacing on code 32", "  ", 0, FixedFromInt(3), kFixedOne, 0, 1, FixedFromInt(8), 0, false},
      {"spaces take both spacings", "  ", FixedFromInt(1), FixedFromInt(3), kFixedOne, 0, 1, FixedFromInt(9), 0,
       false},
      {"half scaling halves everything", "  ", FixedFromInt(2), FixedFromInt(2), kFixedOne / 2, 0, 1,
       FixedFromInt(9) / 2, 0, false},
      {"two-byte code 32 takes no word spacing", kTwoByteSpaces, 0, FixedFromInt(3), kFixedOne, 0,
       2, FixedFromInt(5), 0, true},
      {"rise lifts the glyph only", "AB", 0, 0, kFixedOne, FixedFromInt(4), 1, FixedFromInt(5), FixedFromInt(4),
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    rastertest::StubFont local(0x8000, 0xB333, test.codeBytes);
    TextState text = Text();
    text.font = &local;
    text.charSpacing = test.charSpacing;
    text.wordSpacing = test.wordSpacing;
    text.horizontalScale = test.scale;
    text.rise = test.rise;
    GlyphRun run(&context, arena, text, {}, {});
    // kTwoByteSpaces starts with a zero byte, so strlen would return 0. The two two-byte codes
    // take 4 bytes.
    const uint32_t length = test.codeBytes == 2 ? 4 : static_cast<uint32_t>(std::strlen(test.text));
    run.ShowString(reinterpret_cast<const uint8_t*>(test.text), length);
    ASSERT_EQ(run.Records().size(), 2u);
    // Both glyphs take the same step, so the current point should end at twice the step. The small
    // tolerances allow for rounding in 16.16.
    EXPECT_NEAR(run.Records()[1].origin.x - run.Records()[0].origin.x, test.expectedStep, 1);
    EXPECT_EQ(run.Records()[0].origin.y, test.expectedLift);
    EXPECT_NEAR(run.CurrentPoint().x, 2 * test.expectedStep, 2);
    EXPECT_EQ(run.CurrentPoint().y, 0);
    EXPECT_EQ(run.HasNonSpace(), test.nonSpace);
  }
}

// Vertical case: two glyphs move -10 each along y, for -20, and the adjustment of 500 adds -0.5 ×
// 10 = -5, which ends at -25. The origin x is -0.5 / 2 × 10 = -2.5, which is -10 / 4.
TEST_F(GlyphRunTest, VerticalFontsMoveAlongTheColumn) {
  font.vertical = true;
  GlyphRun run(&context, arena, Text(), {}, {});
  const TextArrayElement elements[] = {String("AB"), Number(500)};
  const FixedPoint end = run.ShowArray(elements, 2);
  ASSERT_EQ(run.Records().size(), 2u);
  // Each glyph advances by -1 × size along y; the adjustment of 500 moves
  // back by -0.5 × size along (c, d).
  EXPECT_EQ(run.Records()[1].end.y - run.Records()[0].end.y, -FixedFromInt(10));
  EXPECT_EQ(end.x, 0);
  EXPECT_NEAR(end.y, -FixedFromInt(25), 16);
  // The glyph origin is displaced by the vertical metrics (x by -w0/2).
  EXPECT_EQ(run.Records()[0].origin.x, -FixedFromInt(10) / 4);
}

TEST_F(GlyphRunTest, DeviceMatrixMapsRecordsAndBounds) {
  // The text matrix moves the start to (10, 20). The flip then maps y to 200 - 20 = 180 and x to
  // 100 + 10 = 110, and B follows 5 units on at 115.
  const Matrix flip{kFixedOne, 0, 0, -kFixedOne, FixedFromInt(100), FixedFromInt(200)};
  GlyphRun run(&context, arena, Text(), {kFixedOne, 0, 0, kFixedOne, FixedFromInt(10), FixedFromInt(20)}, flip);
  Show(run, "AB");
  ASSERT_EQ(run.Records().size(), 2u);
  EXPECT_EQ(run.Records()[0].origin, (FixedPoint{FixedFromInt(110), FixedFromInt(180)}));
  EXPECT_EQ(run.Records()[1].origin, (FixedPoint{FixedFromInt(115), FixedFromInt(180)}));
  const Rect box = run.BoundingBox();
  EXPECT_EQ(box.x0, FixedFromInt(110));
  EXPECT_EQ(box.x1, FixedFromInt(120));
  // Under the flip, the 7-unit glyph height runs downward from the baseline at 180. The box's
  // bottom edge is therefore about 173 and its top edge is 180.
  EXPECT_NEAR(box.y0, FixedFromInt(180) - 7 * kFixedOne, 8);
  EXPECT_EQ(box.y1, FixedFromInt(180));
}

// A font whose glyphs have boxes of their own: each record's box and the
// run's bounds hold that glyph's own box, also where a glyph follows one of
// another box.
TEST_F(GlyphRunTest, BoundsHoldEachGlyphsOwnBox) {
  // At size 10, 'g' spans -2.5 to 5 in y, a space has an empty box, and any other glyph spans 0 to
  // 10. Each is 5 units wide.
  struct TwoBoxes final : rastertest::StubFont {
    runtime::Rect GlyphBox(uint32_t glyph) override {
      if (glyph == 'g') return {0, -kFixedOne / 4, kFixedOne / 2, kFixedOne / 2};  // a descender
      if (glyph == ' ') return {};
      return {0, 0, kFixedOne / 2, kFixedOne};  // a tall glyph
    }
  } boxes;
  TextState text;
  text.font = &boxes;
  text.fontSize = FixedFromInt(10);
  const Matrix identity{kFixedOne, 0, 0, kFixedOne, 0, 0};
  // Glyphs advance 5 units; the bounds in units.
  const struct {
    const char* shown;
    double x0, y0, x1, y1;
  } cases[] = {
      {"g", 0, -2.5, 5, 5},       {"gA", 0, -2.5, 10, 10}, {"Ag", 0, -2.5, 10, 10}, {"AAg", 0, -2.5, 15, 10},
      {"g g", 0, -2.5, 15, 5},    {"gAgA", 0, -2.5, 20, 10}, {" A", 5, 0, 10, 10},
  };
  // Converts a value in units to 16.16 fixed point. A tolerance of 8 is 8 / 65536 of a unit.
  auto units = [](double v) { return static_cast<Fixed>(v * kFixedOne); };
  for (const auto& c : cases) {
    GlyphRun run(&context, arena, text, identity, identity);
    Show(run, c.shown);
    const std::string shown = c.shown;
    ASSERT_EQ(run.Records().size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      const GlyphRecord& record = run.Records()[i];
      // The record's box in units from its origin: g reaches 2.5 down and
      // 5 up, the others 10 up, the space is empty.
      const double low = shown[i] == 'g' ? -2.5 : 0, high = shown[i] == 'g' ? 5 : (shown[i] == ' ' ? 0 : 10);
      const double right = shown[i] == ' ' ? 0 : 5;
      EXPECT_NEAR(record.boxLow.y - record.origin.y, units(low), 8) << c.shown << " " << i;
      EXPECT_NEAR(record.boxHigh.y - record.origin.y, units(high), 8) << c.shown << " " << i;
      EXPECT_NEAR(record.boxHigh.x - record.origin.x, units(right), 8) << c.shown << " " << i;
      EXPECT_EQ(record.boxLow.x, record.origin.x) << c.shown << " " << i;
    }
    const Rect box = run.BoundingBox();
    EXPECT_NEAR(box.x0, units(c.x0), 8) << c.shown;
    EXPECT_NEAR(box.y0, units(c.y0), 8) << c.shown;
    EXPECT_NEAR(box.x1, units(c.x1), 8) << c.shown;
    EXPECT_NEAR(box.y1, units(c.y1), 8) << c.shown;
  }
}

// Size 30000 under a matrix that scales by 30000 puts every origin beyond the 16.16 range after
// the first few glyphs. Origins must never decrease along the run, and the last one must sit
// exactly at kFixedMax.
TEST_F(GlyphRunTest, HugeSizesAndMatricesSaturateInsteadOfWrapping) {
  // Positions far past the 16.16 range stay at its edge: they never wrap
  // around to small or negative values.
  const Matrix huge{FixedFromInt(30000), 0, 0, FixedFromInt(30000), FixedFromInt(30000), 0};
  GlyphRun run(&context, arena, Text(FixedFromInt(30000)), {}, huge);
  Show(run, std::string(50, 'A'));
  Fixed previous = runtime::kFixedMin;
  for (const GlyphRecord& record : run.Records()) {
    EXPECT_GE(record.origin.x, previous);
    EXPECT_GE(record.end.x, record.origin.x);
    EXPECT_GE(record.boxHigh.x, record.boxLow.x);
    previous = record.origin.x;
  }
  EXPECT_EQ(run.Records().back().origin.x, runtime::kFixedMax);
  const Rect box = run.BoundingBox();
  EXPECT_LE(box.x0, box.x1);
}

TEST_F(GlyphRunTest, BadInputRaisesMalformed) {
  TextState noFont;
  // A text state without a font is rejected when the run is built.
  EXPECT_EQ(testsupport::RaisedCode([&] { GlyphRun run(&context, arena, noFont, {}, {}); }), runtime::kMalformed);
  GlyphRun run(&context, arena, Text(), {}, {});
  TextArrayElement wrong;
  // A TJ element whose tag is neither a string nor an adjustment raises kMalformed.
  wrong.tag = static_cast<uint32_t>(runtime::ObjectTag::kBoolean);
  EXPECT_EQ(testsupport::RaisedCode([&] { run.ShowArray(&wrong, 1); }), runtime::kMalformed);

  // A decoder that does not move on, or moves past the string, would loop
  // for ever or read outside it.
  struct BrokenDecoder final : rastertest::StubFont {
    int step = 0;
    const uint8_t* NextGlyph(const uint8_t* cursor, const uint8_t*, runtime::GlyphInfo& out) override {
      out = runtime::GlyphInfo{};
      return cursor + step;
    }
  };
  // A step of 0 makes no progress, and a step of 5 passes the end of the 2-byte string. Both must
  // raise kMalformed.
  for (int step : {0, 5}) {
    BrokenDecoder broken;
    broken.step = step;
    TextState text = Text();
    text.font = &broken;
    GlyphRun brokenRun(&context, arena, text, {}, {});
    EXPECT_EQ(testsupport::RaisedCode([&] { Show(brokenRun, "AB"); }), runtime::kMalformed) << step;
  }
}

}  // namespace
}  // namespace raster
