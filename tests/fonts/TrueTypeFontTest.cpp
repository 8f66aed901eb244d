// TrueType programs: the scaler arithmetic, interpreter programs with
// their limits and errors, and small hand-built fonts that show how the
// tables, character maps and glyph loader treat odd or hostile data.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <tuple>
#include <vector>

#include "fonts/EmbeddedProgram.h"
#include "fonts/SizedGlyphSource.h"
#include "fonts/TrueTypeFont.h"
#include "fonts/TrueTypeGlyph.h"
#include "fonts/TtFixedMath.h"
#include "fonts/TtInterpreter.h"
#include "fonts/TtScaler.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/fonts/TrueTypeBuilder.h"
#include "tests/fonts/TrueTypeTestSupport.h"
#include "tests/support/CaughtError.h"

namespace {

// ---- Scaler arithmetic ----

TEST(TtFixedMath, EdgeValues) {
  EXPECT_EQ(fonts::MulF26Dot6(46341, 46341), static_cast<int32_t>((int64_t{46341} * 46341 + 32) >> 6));
  EXPECT_EQ(fonts::MulF26Dot6(-46341, 46341), -static_cast<int32_t>((int64_t{46341} * 46341 + 32) >> 6));
  EXPECT_EQ(fonts::Div64By32Round(1, int64_t{1} << 40), 0x7FFFFFFF);
  EXPECT_EQ(fonts::Div64By32Round(1, -(int64_t{1} << 40)), INT32_MIN);
  EXPECT_EQ(fonts::Div64By32Round(-1, int64_t{1} << 40), INT32_MIN);
  EXPECT_EQ(fonts::Div64By32Round(0, 5), 0x7FFFFFFF);
  EXPECT_EQ(fonts::Div64By32Round(4, 6), 2);  // 1.5 rounds away from zero
  EXPECT_EQ(fonts::Div64By32Round(4, -6), -2);
  const fonts::UnitVector zero = fonts::TtComputeUnitVector(0, 0);
  EXPECT_EQ(zero.x, 16384);
  EXPECT_EQ(zero.y, 0);
  const fonts::UnitVector diagonal = fonts::TtComputeUnitVector(100, 100);
  EXPECT_EQ(diagonal.x, 11585);
  EXPECT_EQ(diagonal.y, 11585);
  const fonts::UnitVector huge = fonts::TtComputeUnitVector(INT32_MIN, 3);
  EXPECT_EQ(huge.x, -16384);
  EXPECT_EQ(fonts::FixedSqrtFnt(-1), INT32_MIN);
  EXPECT_EQ(fonts::FixedSqrtFnt(16), 4);
  EXPECT_EQ(fonts::FixedSqrtFnt(20), 4);
  EXPECT_EQ(fonts::FixedSqrtFnt(21), 5);
  EXPECT_EQ(fonts::Log2Exact(2048), 11);
  EXPECT_EQ(fonts::Log2Exact(0), -1);
  EXPECT_EQ(fonts::Log2Exact(1000), -1);
  EXPECT_EQ(fonts::MulF2Dot30(0, 5), 0);
  EXPECT_EQ(fonts::MulF2Dot30(INT32_MAX, INT32_MAX), 0x7FFFFFFF);
  EXPECT_EQ(fonts::MulF2Dot14(100, 8192), 50);
}

// Scale records worked out by hand from the rule: common factors of two
// removed but one, the numerator taken to 26.6, then the form.
TEST(TtScaler, ScaleFormsByHand) {
  struct Case {
    int32_t ppem16, upem;
    fonts::AxisScale::Form form;
    int32_t numerator, denominator;
    int32_t v, expected;
  };
  using F = fonts::AxisScale::Form;
  const Case cases[] = {
      // 12 px, 2048 units: 6/1024 -> 384/1024, a power of two.
      {12 << 16, 2048, F::kShift, 384, 1024, 1000, 375},
      {12 << 16, 2048, F::kShift, 384, 1024, -3, -1},
      {12 << 16, 2048, F::kShift, 384, 1024, -4, -2},  // -1.5 rounds away from zero
      // 12 px, 1000 units: 6/500 -> 384/500, the divide form.
      {12 << 16, 1000, F::kDivide, 384, 500, 100, 77},
      {12 << 16, 1000, F::kDivide, 384, 500, -100, -77},
      {12 << 16, 1000, F::kDivide, 384, 500, 5, 4},   // 3.84
      {12 << 16, 1000, F::kDivide, 384, 500, -5, -4},
      // 1000 px, 1000 units: 250/250 -> 16000/250.
      {1000 << 16, 1000, F::kDivide, 16000, 250, 7, 448},
      // An odd numerator keeps its factors: 0x18001 x 64 is above 32767.
      {0x18001, 1000, F::kMultiply, 0x18001 * 64, 1000 << 16, 1000, 96},
  };
  for (const Case& c : cases) {
    fonts::AxisScale s;
    fonts::TTScaler::ComputeScale(s, c.ppem16, c.upem << 16);
    EXPECT_EQ(s.form, c.form) << c.ppem16 << "/" << c.upem;
    EXPECT_EQ(s.numerator, c.numerator) << c.ppem16 << "/" << c.upem;
    EXPECT_EQ(s.denominator, c.denominator) << c.ppem16 << "/" << c.upem;
    EXPECT_EQ(s.Apply(c.v), c.expected) << c.ppem16 << "/" << c.upem << " of " << c.v;
  }
}

// ---- Interpreter programs ----

class TtProgram : public ::testing::Test {
 protected:
  TtProgram() : arena_(&context_, 4096, 1024) {
    state_.stack = stack_.data();
    state_.stackCapacity = static_cast<uint32_t>(stack_.size());
    state_.storage = storage_.data();
    state_.storageCount = static_cast<uint32_t>(storage_.size());
    state_.functions = functions_.data();
    state_.functionCount = static_cast<uint32_t>(functions_.size());
    state_.instructionDefs = idefs_.data();
    state_.instructionDefCapacity = static_cast<uint32_t>(idefs_.size());
    state_.cvt = cvt_.data();
    state_.cvtCount = 10;
    state_.twilight.Reserve(arena_, 4, 1);
    state_.twilight.pointCount = 4;
    state_.twilightCount = 4;
    SetPpem(12);
    zone_.Reserve(arena_, 2, 1);
    zone_.pointCount = 2;
    zone_.contourCount = 1;
    zone_.contourEnds[0] = 1;
    zone_.curY[1] = zone_.refY[1] = 64;
  }
  void SetPpem(int32_t ppem) {
    fonts::TTScaler::ComputeScale(state_.xScale, ppem << 16, 1000 << 16);
    state_.yScale = state_.xScale;
    state_.ppem = ppem;
  }
  // Runs `program` as "fpgm" (kept as the font program, so that its
  // functions can be called) or as a glyph program over the test zone.
  uint32_t Run(const std::vector<uint8_t>& program, fonts::TtProgramKind kind = fonts::TtProgramKind::kFpgm) {
    program_ = program;
    state_.fpgm = program_.data();
    state_.fpgmLength = static_cast<uint32_t>(program_.size());
    return fonts::TTInterp::Execute(state_, &zone_, program_.data(), static_cast<uint32_t>(program_.size()), kind,
                                    false);
  }
  int32_t Top() const { return stack_[0]; }

  runtime::LibraryContext context_;
  runtime::ArenaAllocator arena_;
  fonts::TtInstanceState state_;
  fonts::GlyphZone zone_;
  std::array<int32_t, 256> stack_{};
  std::array<int32_t, 16> storage_{};
  std::array<fonts::TtFunctionDef, 16> functions_{};
  std::array<fonts::TtInstructionDef, 4> idefs_{};
  std::array<int32_t, 256> cvt_{};
  std::vector<uint8_t> program_;
};

TEST_F(TtProgram, BudgetsAndFlowErrors) {
  // PUSHW -3, JMPR: back to the push, forever.
  EXPECT_EQ(Run({0xB8, 0xFF, 0xFD, 0x1C}), fonts::kTtJumpBudget);
  // FDEF 0 { PUSHB 0, CALL } ENDF, then CALL 0: recursion.
  EXPECT_EQ(Run({0xB0, 0, 0x2C, 0xB0, 0, 0x2B, 0x2D, 0xB0, 0, 0x2B}), fonts::kTtCallBudget);
  // PUSHB 0, IF, PUSHB 1 and no EIF.
  EXPECT_EQ(Run({0xB0, 0, 0x58, 0xB0, 1}), fonts::kTtUnterminatedIf);
  EXPECT_EQ(Run({0xB1, 1, 0, 0x62}), fonts::kTtDivideByZero);
  EXPECT_EQ(Run({0x21}), fonts::kTtStackUnderflow);
  EXPECT_EQ(Run({0x7B}), fonts::kTtInvalidOpcode);
  EXPECT_EQ(Run({0x2D}), fonts::kTtInvalidOpcode);
  EXPECT_EQ(Run({0xB0, 3, 0x2C, 0x20}), fonts::kTtUnterminatedDefinition);
  EXPECT_EQ(Run({0xB0, 20, 0x43}), fonts::kTtBadStorage);
  EXPECT_EQ(Run({0xB0, 10, 0x45}), fonts::kTtBadCvt);  // 10 entries, room for 256
  EXPECT_EQ(Run({0xB0, 2, 0x13}), fonts::kTtBadZone);
  EXPECT_EQ(Run({0x28}), fonts::kTtAdvanceOutsideGlyph);
  EXPECT_EQ(Run({0xB0, 0, 0x2C, 0x2D}, fonts::TtProgramKind::kGlyph), fonts::kTtFdefOutsideSetup);
  EXPECT_EQ(Run({0xB8, 0xFF, 0x00, 0x1C}), fonts::kTtJumpBeforeStart);
  EXPECT_EQ(Run({0xB0, 9, 0x2E}), 0u);  // 2 points + 8 phantoms: 9 is there
  EXPECT_EQ(Run({0xB0, 10, 0x2E}), fonts::kTtBadPoint);
  EXPECT_EQ(Run({0x30}, fonts::TtProgramKind::kFpgm), fonts::kTtZoneNotAllowed);
}

TEST_F(TtProgram, NestedLoopCallsEndOnTheInstructionBudget) {
  // 65535 = 32767 x 2 + 1 (PUSHW sign-extends).
  const std::vector<uint8_t> push65535 = {0xB8, 0x7F, 0xFF, 0x20, 0x60, 0xB0, 1, 0x60};
  std::vector<uint8_t> p = {0xB0, 0, 0x2C, 0x20, 0x21, 0x2D};  // FDEF 0 { DUP POP }... on an empty stack
  p = {0xB0, 0, 0x2C, 0xB0, 1, 0x21, 0x2D};                    // FDEF 0 { PUSHB 1, POP }
  p.insert(p.end(), {0xB0, 1, 0x2C});                          // FDEF 1 { LOOPCALL 0 x 65535 }
  p.insert(p.end(), push65535.begin(), push65535.end());
  p.insert(p.end(), {0xB0, 0, 0x2A, 0x2D});
  p.insert(p.end(), push65535.begin(), push65535.end());       // LOOPCALL 1 x 65535
  p.insert(p.end(), {0xB0, 1, 0x2A});
  EXPECT_EQ(Run(p), fonts::kTtJumpBudget);
}

// LOOPCALL of an empty function: every pass costs an instruction, so a
// count the budget cannot pay ends at once, and a payable count repeated
// runs out of budget instead of succeeding after a billion empty passes.
TEST_F(TtProgram, LoopCallOfAnEmptyFunctionSpendsTheBudget) {
  const std::vector<uint8_t> defineEmpty = {0xB0, 0, 0x2C, 0x2D};  // FDEF 0 { } ENDF
  // PUSHW 16384, DUP, MUL (2^22), PUSHW 16384, MUL: 2^30 passes.
  const std::vector<uint8_t> pushHuge = {0xB8, 0x40, 0x00, 0x20, 0x63, 0xB8, 0x40, 0x00, 0x63};
  // PUSHW 1,500,000 as 375 x 4000 (26.6 MUL of 375 x 64 by 4000).
  const std::vector<uint8_t> pushLarge = {0xB8, 0x5D, 0xC0, 0xB8, 0x0F, 0xA0, 0x63};
  const std::vector<uint8_t> loopCall = {0xB0, 0, 0x2A};  // PUSHB 0, LOOPCALL
  struct Case {
    const char* name;
    fonts::TtProgramKind kind;
    std::vector<uint8_t> count;
    int calls;
  };
  const Case cases[] = {
      {"fpgm, 2^30 passes", fonts::TtProgramKind::kFpgm, pushHuge, 1},
      {"prep, 2^30 passes", fonts::TtProgramKind::kPrep, pushHuge, 1},
      {"glyph, 2^30 passes", fonts::TtProgramKind::kGlyph, pushHuge, 1},
      {"fpgm, 1.5 million passes twice", fonts::TtProgramKind::kFpgm, pushLarge, 2},
      {"glyph, 1.5 million passes twice", fonts::TtProgramKind::kGlyph, pushLarge, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> setup = defineEmpty;
    std::vector<uint8_t> program;
    if (c.kind != fonts::TtProgramKind::kGlyph) program = defineEmpty;
    for (int i = 0; i < c.calls; ++i) {
      program.insert(program.end(), c.count.begin(), c.count.end());
      program.insert(program.end(), loopCall.begin(), loopCall.end());
    }
    // The function lives in the program that defined it: "fpgm" for the
    // glyph case, the program itself otherwise.
    if (c.kind == fonts::TtProgramKind::kGlyph) {
      ASSERT_EQ(Run(setup), 0u);
    } else if (c.kind == fonts::TtProgramKind::kPrep) {
      state_.fpgm = nullptr;
      state_.prep = program.data();
      state_.prepLength = static_cast<uint32_t>(program.size());
    } else {
      state_.fpgm = program.data();
      state_.fpgmLength = static_cast<uint32_t>(program.size());
    }
    EXPECT_EQ(fonts::TTInterp::Execute(state_, &zone_, program.data(), static_cast<uint32_t>(program.size()), c.kind,
                                       false),
              fonts::kTtJumpBudget);
  }
}

TEST_F(TtProgram, ArithmeticAndRounding) {
  EXPECT_EQ(Run({0xB1, 1, 2, 0x62}), 0u);
  EXPECT_EQ(Top(), 32);
  EXPECT_EQ(Run({0xB8, 0xFF, 0xF6, 0x19, 0x68}), 0u);  // RTHG, ROUND -10
  EXPECT_EQ(Top(), -32);
  EXPECT_EQ(Run({0xB0, 0, 0x19, 0x68}), 0u);  // RTHG, ROUND 0
  EXPECT_EQ(Top(), 32);
  EXPECT_EQ(Run({0xB0, 96, 0x18, 0x68}), 0u);  // RTG: 96 -> 128
  EXPECT_EQ(Top(), 128);
  EXPECT_EQ(Run({0xB1, 7, 9, 0x4F, 0x7F, 0x24}), 0u);  // DEBUG and AA pop one each
  EXPECT_EQ(Top(), 0);
  EXPECT_EQ(Run({0xB1, 3, 2, 0x8A}), fonts::kTtStackUnderflow);
  EXPECT_EQ(Run({0xB2, 1, 2, 3, 0x8A}), 0u);  // ROLL: 1 2 3 -> 2 3 1
  EXPECT_EQ(stack_[0], 2);
  EXPECT_EQ(stack_[2], 1);
  EXPECT_EQ(Run({0xB1, 1, 5, 0x25}), fonts::kTtBadStackIndex);
}

TEST_F(TtProgram, MeasureDistanceOnEitherOutline) {
  // Point 1 moved from y 64 to 128: MD[0] (0x49) measures the grid-fitted
  // outline, MD[1] (0x4A) the original one.
  zone_.curY[1] = 128;
  EXPECT_EQ(Run({0x00, 0xB1, 1, 0, 0x49}, fonts::TtProgramKind::kGlyph), 0u);
  EXPECT_EQ(Top(), 128);
  EXPECT_EQ(Run({0x00, 0xB1, 1, 0, 0x4A}, fonts::TtProgramKind::kGlyph), 0u);
  EXPECT_EQ(Top(), 64);
}

TEST_F(TtProgram, DeltaBeyondItsRangeDoesNothing) {
  // DELTAP1 reaches delta base (9) to delta base + 15: at 25 ppem a pair
  // for 9 + 15 = 24 does nothing; at 24 it moves the point by a pixel.
  const std::vector<uint8_t> delta = {0x01, 0xB2, 0xFF, 0, 1, 0x5D};  // SVTCA x; pair (0xFF, point 0), n = 1
  SetPpem(25);
  EXPECT_EQ(Run(delta, fonts::TtProgramKind::kGlyph), 0u);
  EXPECT_EQ(zone_.curX[0], 0);
  SetPpem(24);
  EXPECT_EQ(Run(delta, fonts::TtProgramKind::kGlyph), 0u);
  EXPECT_EQ(zone_.curX[0], 64);
  // More pairs announced than the stack holds: the one pair there is
  // applied, and nothing is read below the stack.
  EXPECT_EQ(Run({0x01, 0xB3, 7, 0xFF, 0, 5, 0x5D, 0x24}, fonts::TtProgramKind::kGlyph), 0u);
  EXPECT_EQ(zone_.curX[0], 128);
  EXPECT_EQ(stack_[0], 7);  // the odd value below the pair stays
  EXPECT_EQ(stack_[1], 1);  // DEPTH
}

TEST_F(TtProgram, PerpendicularFreedomVectorDoesNotMove) {
  // SFVTL from point 1 to point 0 (a vertical line) with the projection
  // on x: moving along y cannot change an x distance. MDRP must not
  // divide by zero, and leaves the point where it is.
  zone_.curX[1] = zone_.refX[1] = 0;
  const std::vector<uint8_t> program = {0xB1, 0, 1, 0x08, 0xB0, 0, 0x10, 0xB0, 1, 0xC4};
  EXPECT_EQ(Run(program, fonts::TtProgramKind::kGlyph), 0u);
  EXPECT_EQ(zone_.curX[1], 0);
  EXPECT_EQ(zone_.curY[1], 64);
}

// ---- Hostile values at the ends of the 32-bit range ----

// Values from storage 0 and 1 (RS) through one instruction: sums,
// differences, products and negations saturate instead of overflowing.
TEST_F(TtProgram, StackArithmeticSaturates) {
  struct Case {
    const char* name;
    uint8_t op;
    int32_t a, b;  // a is unused by the one-operand instructions
    int32_t expected;
  };
  const Case cases[] = {
      {"ADD past the top", 0x60, INT32_MAX, 1, INT32_MAX},
      {"ADD past the bottom", 0x60, INT32_MIN, -1, INT32_MIN},
      {"SUB past the bottom", 0x61, INT32_MIN, 1, INT32_MIN},
      {"SUB of the lowest", 0x61, 0, INT32_MIN, INT32_MAX},
      {"DIV of the lowest by -1.0", 0x62, INT32_MIN, -64, INT32_MAX},
      {"MUL of the lowest by -2.0", 0x63, INT32_MIN, -128, INT32_MAX},
      {"MUL of the highest by itself", 0x63, INT32_MAX, INT32_MAX, INT32_MAX},
      {"ABS of the lowest", 0x64, 0, INT32_MIN, INT32_MAX},
      {"NEG of the lowest", 0x65, 0, INT32_MIN, INT32_MAX},
      {"NEG of the highest", 0x65, 0, INT32_MAX, -INT32_MAX},
      {"CEILING of the highest", 0x67, 0, INT32_MAX, INT32_MAX & -64},
      {"FLOOR of the lowest", 0x66, 0, INT32_MIN, INT32_MIN},
      {"ADD in range", 0x60, -5, 3, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool unary = c.op >= 0x64 && c.op <= 0x67;
    storage_[0] = c.a;
    storage_[1] = c.b;
    std::vector<uint8_t> program = {0xB0, 1, 0x43, c.op};
    if (!unary) program.insert(program.begin(), {0xB0, 0, 0x43});
    ASSERT_EQ(Run(program), 0u);
    EXPECT_EQ(Top(), c.expected);
  }
}

// Points and control values placed at the ends of the range, then moved
// by the instructions whose distances are differences of them. Where a
// move's distance itself saturates, the point stops short of where it
// was sent; it never wraps to the other end.
TEST_F(TtProgram, PointMovesSaturate) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  struct Place {
    uint32_t point;
    int32_t curX, refX;
  };
  enum class Where { kGlyph, kTwilight, kCvt };
  struct Case {
    const char* name;
    std::vector<Place> places;
    int32_t cvt0, storage0;
    std::vector<uint8_t> program;
    Where where;
    uint32_t index;
    int32_t expected;
  };
  // Instruction bytes: SRP0/1/2 n, PUSHW -64, SZP1 to the twilight zone.
  auto srp = [](int k, uint8_t n) { return std::vector<uint8_t>{0xB0, n, static_cast<uint8_t>(0x10 + k)}; };
  const std::vector<uint8_t> pushMinus64 = {0xB8, 0xFF, 0xC0};
  const std::vector<uint8_t> twilight1 = {0xB0, 0, 0x14};
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Case cases[] = {
      {"SHPIX past the top", {{0, kMax - 10, 0}}, 0, 0, {0xB1, 0, 64, 0x38}, Where::kGlyph, 0, kMax},
      // rp2 displaced by more than the range: the shift saturates.
      {"SHP by a saturated displacement", {{0, kMax, kMin}, {1, 64, 64}}, 0, 0, join({srp(2, 0), {0xB0, 1, 0x32}}),
       Where::kGlyph, 1, kMax},
      // rp0 at the bottom, point 1 at 0: the current distance is the
      // whole range and -64 minus it is below it.
      {"MSIRP below the bottom", {{0, kMin, 0}}, 0, 0, join({srp(0, 0), {0xB0, 1}, pushMinus64, {0x3A}}),
       Where::kGlyph, 1, kMin},
      {"MSIRP of a twilight point from the top", {{0, kMax, kMax}}, 0, 0,
       join({twilight1, srp(0, 0), {0xB1, 1, 64, 0x3A}}), Where::kTwilight, 1, kMax},
      {"MIRP below the bottom", {{0, kMin, 0}}, -64, 0, join({{0x4E}, srp(0, 0), {0xB1, 1, 0, 0xE0}}), Where::kGlyph,
       1, kMin},
      // Single width cut-in 64, single width 1: the lowest control value
      // is far from it and stays.
      {"MIRP of the lowest control value near a single width", {}, kMin, 0,
       join({{0xB0, 64, 0x1E, 0xB0, 1, 0x1F, 0x4E}, srp(0, 0), {0xB1, 1, 0, 0xE0}}), Where::kGlyph, 1, kMin},
      // Rounded: the lowest control value is beyond the cut-in of the
      // original distance (64), which is kept.
      {"MIRP rounding the lowest control value", {{1, 0, 64}}, kMin, 0, join({{0x4E}, srp(0, 0), {0xB1, 1, 0, 0xE4}}),
       Where::kGlyph, 1, 64},
      {"MIRP of a twilight point from the top", {{0, kMax, kMax}}, 64, 0,
       join({twilight1, srp(0, 0), {0xB1, 1, 0, 0xE0}}), Where::kTwilight, 1, kMax},
      {"MDRP below the bottom", {{0, kMin, 0}, {1, 0, -64}}, 0, 0, join({srp(0, 0), {0xB0, 1, 0xC0}}), Where::kGlyph,
       1, kMin},
      // A minimum distance of the lowest value: its negation saturates,
      // and the original distance of -64 is kept.
      {"MDRP keeping the lowest minimum distance", {{1, 0, -64}}, 0, kMin,
       join({{0xB0, 0, 0x43, 0x1A}, srp(0, 0), {0xB0, 1, 0xC8}}), Where::kGlyph, 1, -64},
      {"MDRP of the lowest original distance near a single width", {{0, 0, kMax}, {1, 0, kMin}}, 0, 0,
       join({{0xB0, 64, 0x1E, 0xB0, 1, 0x1F}, srp(0, 0), {0xB0, 1, 0xC0}}), Where::kGlyph, 1, kMin},
      // The move to the control value -64 from the top is a distance
      // below the range: it saturates, one unit short.
      {"MIAP from the top", {{0, kMax, kMax}}, -64, 0, {0xB1, 0, 0, 0x3E}, Where::kGlyph, 0, -1},
      {"MIAP rounding keeps a point beyond the cut-in", {{0, kMax, kMax}}, -64, 0, {0xB1, 0, 0, 0x3F}, Where::kGlyph,
       0, kMax},
      {"SCFS from the bottom", {{0, kMin, kMin}}, 0, 0, {0xB1, 0, 64, 0x48}, Where::kGlyph, 0, -1},
      {"ALIGNRP from the bottom", {{1, kMin, kMin}}, 0, 0, join({srp(0, 0), {0xB0, 1, 0x3C}}), Where::kGlyph, 1, -1},
      // rp1 at the bottom, rp2 at the top: the current range saturates to
      // the top (2^31 - 1) and point 1, halfway in the original, is sent
      // to 2^30 above rp1; its own distance from rp1 saturates too, so it
      // moves by 2^30 - (2^31 - 1).
      {"IP between the ends", {{0, kMin, 0}, {1, 64, 64}, {2, kMax, 128}}, 0, 0,
       join({srp(1, 0), srp(2, 2), {0xB0, 1, 0x39}}), Where::kGlyph, 1, 64 + (1 << 30) - kMax},
      // MDAP touches point 0 (at the top, 64 from its original): IUP
      // shifts the rest of the contour by the saturated difference.
      {"IUP shifting a contour to the top", {{0, kMax, -64}, {1, 64, 64}}, 0, 0, {0xB0, 0, 0x2E, 0x31}, Where::kGlyph,
       1, kMax},
      // DELTAP1 / DELTAC1 at 12 ppem (delta base 9): +1 pixel.
      {"DELTAP past the top", {{0, kMax - 10, 0}}, 0, 0, {0xB2, 0x3F, 0, 1, 0x5D}, Where::kGlyph, 0, kMax},
      {"DELTAC past the top", {}, kMax - 10, 0, {0xB2, 0x3F, 0, 1, 0x73}, Where::kCvt, 0, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.current = fonts::TtGraphicsState{};
    for (fonts::GlyphZone* z : {&zone_, &state_.twilight}) {
      for (uint32_t i = 0; i < z->Limit(); ++i) z->curX[i] = z->refX[i] = z->curY[i] = z->refY[i] = z->touch[i] = 0;
    }
    for (const Place& p : c.places) {
      zone_.curX[p.point] = p.curX;
      zone_.refX[p.point] = p.refX;
    }
    cvt_[0] = c.cvt0;
    storage_[0] = c.storage0;
    ASSERT_EQ(Run(c.program, fonts::TtProgramKind::kGlyph), 0u);
    const int32_t got = c.where == Where::kCvt        ? cvt_[c.index]
                        : c.where == Where::kTwilight ? state_.twilight.curX[c.index]
                                                      : zone_.curX[c.index];
    EXPECT_EQ(got, c.expected);
  }
}

// ISECT of lines spanning the whole range: the cross products need more
// than 64 bits; the meeting point is exact where it is in range and
// saturates where it is not.
TEST_F(TtProgram, IntersectionOfLinesAcrossTheRange) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  struct Case {
    const char* name;
    int32_t a[2][2], b[2][2];  // points 0, 1 (line a) and 2, 3 (line b)
    int32_t x, y;
  };
  const Case cases[] = {
      // The diagonals meet at (-0.5, -0.5) / 64, truncated toward a0.
      {"the two diagonals", {{kMin, kMin}, {kMax, kMax}}, {{kMin, kMax}, {kMax, kMin}}, -1, -1},
      // Slopes 1 and -1 near the right end meet at (kMax + 372, 500).
      {"lines meeting past the right end", {{kMax - 128, 0}, {kMax - 64, 64}}, {{kMax - 128, 1000}, {kMax - 64, 936}},
       kMax, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t i = 0; i < 2; ++i) {
      zone_.curX[i] = c.a[i][0];
      zone_.curY[i] = c.a[i][1];
      zone_.curX[2 + i] = c.b[i][0];
      zone_.curY[2 + i] = c.b[i][1];
    }
    // PUSHB point 4, a0 0, a1 1, b0 2, b1 3; ISECT.
    ASSERT_EQ(Run({0xB4, 4, 0, 1, 2, 3, 0x0F}, fonts::TtProgramKind::kGlyph), 0u);
    EXPECT_EQ(zone_.curX[4], c.x);
    EXPECT_EQ(zone_.curY[4], c.y);
  }
}

// ---- Hand-built fonts ----

struct OpenedFixture {
  runtime::LibraryContext context;
  std::vector<uint8_t> bytes;
  std::unique_ptr<fonttest::OpenedTrueType> font;
  // The outline lives in the work arena until the next build.
  runtime::ArenaAllocator arena{&context, 4096, 1024};
  explicit OpenedFixture(const fonttest::TestFontSpec& spec) : bytes(fonttest::BuildTestFont(spec)) {
    font = std::make_unique<fonttest::OpenedTrueType>(&context, bytes);
  }
  bool Build(uint32_t glyph, fonts::TtOutline& out) {
    arena.Reset();
    bool built = false;
    const auto error = testsupport::CaughtError(&context, [&] {
      built = font->get()->BuildOutline(glyph, fonts::Matrix{20 << 16, 0, 0, 20 << 16, 0, 0}, arena, out);
    });
    EXPECT_FALSE(error.has_value());
    return built;
  }
};

fonttest::TestFontSpec SquareFont() {
  fonttest::TestFontSpec spec;
  spec.glyphs = {{}, fonttest::SimpleGlyph({{100, 0}, {500, 0}, {500, 700}, {100, 700}})};
  return spec;
}

std::vector<uint8_t> Composite(const std::vector<std::array<uint16_t, 4>>& components) {
  // {flags, glyph, arg1, arg2}, byte arguments.
  std::vector<uint8_t> g;
  fonttest::SfntWriter::U16(g, 0xFFFF);
  for (int i = 0; i < 4; ++i) fonttest::SfntWriter::U16(g, 0);
  for (size_t i = 0; i < components.size(); ++i) {
    const auto& c = components[i];
    fonttest::SfntWriter::U16(g, c[0] | (i + 1 < components.size() ? 0x20 : 0));
    fonttest::SfntWriter::U16(g, c[1]);
    g.push_back(static_cast<uint8_t>(c[2]));
    g.push_back(static_cast<uint8_t>(c[3]));
  }
  return g;
}

TEST(TrueTypeFixture, BadHeadMagicGivesEmptyGlyphs) {
  fonttest::TestFontSpec spec = SquareFont();
  spec.magic = 0x12345678;
  OpenedFixture f(spec);
  ASSERT_TRUE(*f.font);
  EXPECT_FALSE(f.font->get()->OutlinesUsable());
  fonts::TtOutline out;
  EXPECT_FALSE(f.Build(1, out));
  EXPECT_EQ(f.font->get()->GlyphCount(), 2u);
}

TEST(TrueTypeFixture, GlyphDataEdgeCases) {
  fonttest::TestFontSpec spec = SquareFont();
  std::vector<uint8_t> headerOnly(10, 0);  // numberOfContours 0, box 0
  spec.glyphs.push_back(headerOnly);
  std::vector<uint8_t> zeroContours = headerOnly;
  zeroContours.resize(14, 0);
  spec.glyphs.push_back(zeroContours);
  spec.glyphs.push_back(Composite({{0x02, 4, 0, 0}}));                  // 4: includes itself
  spec.glyphs.push_back(Composite({{0x00, 1, 0, 9}}));                  // 5: child point 9 of 4
  spec.glyphs.push_back(Composite({{0x02, 1, 0, 0}, {0x02, 1, 10, 0}}));  // 6: two squares
  spec.limits = 65535;
  OpenedFixture f(spec);
  ASSERT_TRUE(*f.font);
  fonts::TtOutline out;
  ASSERT_TRUE(f.Build(2, out));
  EXPECT_EQ(out.pointCount, 1u);
  EXPECT_EQ(out.contourCount, 1u);
  EXPECT_FALSE(f.Build(3, out));
  EXPECT_EQ(f.font->get()->LastBuildError(), fonts::kTtBadContourCount);
  EXPECT_FALSE(f.Build(4, out));
  EXPECT_EQ(f.font->get()->LastBuildError(), fonts::kTtCompositeTooDeep);
  EXPECT_FALSE(f.Build(5, out));
  EXPECT_EQ(f.font->get()->LastBuildError(), fonts::kTtBadContourEnds);
  ASSERT_TRUE(f.Build(6, out));
  EXPECT_EQ(out.pointCount, 8u);
  EXPECT_EQ(out.contourCount, 2u);
  EXPECT_EQ(out.contourEnds[1], 7);
  EXPECT_FALSE(f.Build(0, out));  // glyph 0 is never drawn
  EXPECT_FALSE(f.Build(7, out));
}

TEST(TrueTypeFixture, FailingPrepTurnsHintingOffForItsSize) {
  fonttest::TestFontSpec spec = SquareFont();
  // prep: MPPEM, PUSHB 80, EQ, IF, PUSHB 1 0, DIV, EIF: fails at 80 ppem,
  // the instance size of 20 pixels per em.
  spec.extra["prep"] = {0x4B, 0xB0, 80, 0x54, 0x58, 0xB1, 1, 0, 0x62, 0x59};
  OpenedFixture f(spec);
  fonts::TrueTypeFont& font = *f.font->get();
  fonts::TtOutline out;
  auto buildAt = [&](int px) {
    f.arena.Reset();
    return font.BuildOutline(1, fonts::Matrix{px << 16, 0, 0, px << 16, 0, 0}, f.arena, out);
  };
  ASSERT_TRUE(buildAt(20));
  EXPECT_EQ(font.ControlProgramError(), fonts::kTtDivideByZero);
  EXPECT_TRUE(out.hinted);  // the request was taken before "prep" ran
  ASSERT_TRUE(buildAt(20));
  EXPECT_FALSE(out.hinted);
  ASSERT_TRUE(buildAt(21));
  EXPECT_EQ(font.ControlProgramError(), 0u);
  EXPECT_TRUE(out.hinted);
  // 150 pixels per em: hinted at 400, mapped back by 150 / 400.
  ASSERT_TRUE(buildAt(150));
  EXPECT_EQ(out.toDevice.a, runtime::FixedDiv(150 << 16, 400 << 16));
}

TEST(TrueTypeFixture, InstanceSetUpIsChargedToItsSizesCacheEntry) {
  // The instance's set-up runs as glyphs are drawn: its tables once, and
  // the control values with "prep" whenever the size changes. Each is
  // charged, time and bytes, to the glyph cache entry of the size it ran
  // for; a glyph drawn at a size already set up charges nothing more.
  fonttest::TestFontSpec spec = SquareFont();
  // prep: PUSHB 1, POP.
  spec.extra["prep"] = {0xB0, 1, 0x21};
  OpenedFixture f(spec);
  fonts::TrueTypeFont& font = *f.font->get();
  runtime::ArenaAllocator transient(&f.context, 16384, 4096);
  struct Step {
    const char* name;
    int px;
    bool ticksGrow;
    bool bytesGrow;
  };
  const Step steps[] = {
      {"first size: tables, fpgm and prep", 20, true, true},
      {"same size again: nothing set up", 20, false, false},
      {"another size: prep again, no new tables", 31, true, false},
      {"back to the first size: prep again", 20, true, false},
  };
  std::vector<fonts::GlyphCache::Ref> held;
  for (const Step& step : steps) {
    const fonts::Matrix m{step.px << 16, 0, 0, -(step.px << 16), 0, 0};
    held.push_back(font.Glyphs().Get(font, m));
    const fonts::GlyphCacheKey key{m.a, m.b, m.c, m.d};
    const runtime::CacheEntry* entry = font.Glyphs().Cache().Find(&key);
    ASSERT_NE(entry, nullptr) << step.name;
    const uint64_t ticks = entry->buildTicks;
    const uint32_t bytes = entry->byteSize;
    // A clipped mask is not kept, so the glyph work charges nothing here.
    const runtime::IntRect clip{-1000, -1000, 1000, 1000};
    transient.Reset();
    EXPECT_NE(held.back()->RenderGlyphMask(1, 0, &clip, transient), nullptr) << step.name;
    EXPECT_EQ(entry->buildTicks > ticks, step.ticksGrow) << step.name;
    EXPECT_EQ(entry->byteSize > bytes, step.bytesGrow) << step.name;
  }
}

TEST(TrueTypeFixture, MirroredComponentIsReversed) {
  fonttest::TestFontSpec spec = SquareFont();
  std::vector<uint8_t> g;
  fonttest::SfntWriter::U16(g, 0xFFFF);
  for (int i = 0; i < 4; ++i) fonttest::SfntWriter::U16(g, 0);
  fonttest::SfntWriter::U16(g, 0x0082);  // x/y offsets, a 2 x 2 matrix
  fonttest::SfntWriter::U16(g, 1);
  g.insert(g.end(), {0, 0});
  for (uint16_t v : {0xC000, 0, 0, 0x4000}) fonttest::SfntWriter::U16(g, v);  // x mirrored
  spec.glyphs.push_back(g);
  OpenedFixture f(spec);
  f.font->get()->SetHinting(false);
  fonts::TtOutline out;
  ASSERT_TRUE(f.Build(2, out));
  ASSERT_EQ(out.pointCount, 4u);
  // The square's points, mirrored in x and in reverse order; 20 px for
  // 1000 units is 1.28 26.6 units per font unit.
  const int32_t xs[4] = {-128, -640, -640, -128}, ys[4] = {896, 896, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out.x[i], xs[i]) << i;
    EXPECT_EQ(out.y[i], ys[i]) << i;
  }
}

// Component offsets far past the em at the largest size: two nested
// offsets of 32767 units at 32768 26.6 units per unit take the points past
// the 32-bit range, where they stay at its right end instead of wrapping
// to the left. Mirrored, they stay at the left end.
TEST(TrueTypeFixture, FarComponentOffsetsAtTheLargestSizeSaturate) {
  fonttest::TestFontSpec spec;
  spec.unitsPerEm = 16;
  spec.glyphs = {{}, fonttest::SimpleGlyph({{100, 0}, {32000, 0}, {32000, 700}, {100, 700}})};
  for (uint16_t child : {1, 2}) {
    std::vector<uint8_t> g;
    fonttest::SfntWriter::U16(g, 0xFFFF);
    for (int i = 0; i < 4; ++i) fonttest::SfntWriter::U16(g, 0);
    fonttest::SfntWriter::U16(g, 0x0003);  // word arguments, x/y offsets
    fonttest::SfntWriter::U16(g, child);
    fonttest::SfntWriter::U16(g, 0x7FFF);
    fonttest::SfntWriter::U16(g, 0);
    spec.glyphs.push_back(g);
  }
  OpenedFixture f(spec);
  f.font->get()->SetHinting(false);
  const struct {
    const char* name;
    runtime::Fixed a;
    bool right;
  } cases[] = {{"upright", 0x7FFF0000, true}, {"mirrored", -0x7FFF0000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.arena.Reset();
    fonts::TtOutline out;
    bool built = false;
    const auto error = testsupport::CaughtError(&f.context, [&] {
      built = f.font->get()->BuildOutline(3, fonts::Matrix{c.a, 0, 0, 0x7FFF0000, 0, 0}, f.arena, out);
    });
    ASSERT_FALSE(error.has_value());
    ASSERT_TRUE(built);
    ASSERT_EQ(out.pointCount, 4u);
    for (uint32_t i = 0; i < out.pointCount; ++i) {
      if (c.right) {
        EXPECT_GT(out.x[i], 1 << 30) << i;
      } else {
        EXPECT_LT(out.x[i], -(1 << 30)) << i;
      }
    }
  }
}

TEST(TrueTypeFixture, MoreContoursAndPointsThanMaxpClaims) {
  fonttest::TestFontSpec spec = SquareFont();
  spec.limits = 1;  // maxp understates the square's four points
  OpenedFixture f(spec);
  fonts::TtOutline out;
  ASSERT_TRUE(f.Build(1, out));
  EXPECT_EQ(out.pointCount, 4u);
}

TEST(TrueTypeFixture, LocationFormats) {
  fonttest::TestFontSpec spec = SquareFont();
  spec.indexToLocFormat = 2;  // read as long offsets
  OpenedFixture f(spec);
  uint32_t offset = 0, length = 0;
  ASSERT_TRUE(f.font->get()->LocateGlyph(1, offset, length));
  EXPECT_EQ(length, spec.glyphs[1].size());
  fonttest::TestFontSpec decreasing = SquareFont();
  decreasing.glyphs.push_back(fonttest::SimpleGlyph({{0, 0}, {10, 0}, {10, 10}}));
  const uint32_t first = static_cast<uint32_t>(decreasing.glyphs[1].size());
  const uint32_t total = first + static_cast<uint32_t>(decreasing.glyphs[2].size());
  decreasing.locaOverride = {0, 0, first, 4};  // glyph 2's end lies before its start
  OpenedFixture g(decreasing);
  ASSERT_TRUE(g.font->get()->LocateGlyph(2, offset, length));
  EXPECT_EQ(length, total - first);
}

TEST(TrueTypeFixture, PostNamesAndCodeTables) {
  fonttest::TestFontSpec spec = SquareFont();
  std::vector<uint8_t> post(32, 0);
  post[1] = 2;  // version 2.0
  fonttest::SfntWriter::U16(post, 2);
  fonttest::SfntWriter::U16(post, 40000);  // out of range: .notdef
  fonttest::SfntWriter::U16(post, 258);    // the first name of our own
  post.push_back(5);
  for (char ch : std::string("heart")) post.push_back(static_cast<uint8_t>(ch));
  spec.post = post;
  spec.glyphs.push_back(fonttest::SimpleGlyph({{0, 0}, {10, 0}, {10, 10}}));
  fonttest::SfntWriter::U16(spec.post, 0);  // keeps numberOfGlyphs honest below
  spec.post = post;
  spec.post[33] = 3;
  spec.post.insert(spec.post.begin() + 38, {0x01, 0x02});  // glyph 2: index 258
  spec.post[36] = 0x00;
  spec.post[37] = 0x03;  // glyph 1: "space"
  // Codes: U+0020 (and so 0xA0) -> glyph 1, U+20AC (code 0x80) -> glyph 2.
  spec.cmap = fonttest::Format4Cmap({{0x20, 0x20, static_cast<uint16_t>(1 - 0x20)},
                                     {0x20AC, 0x20AC, static_cast<uint16_t>(2 - 0x20AC)}});
  OpenedFixture f(spec);
  ASSERT_TRUE(*f.font) << (f.font->Error() ? f.font->Error()->code : 0u);
  const char* const* names = f.font->get()->GlyphNames();
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], ".notdef");
  EXPECT_STREQ(names[1], "space");
  uint16_t table[256];
  f.font->get()->CodeToGlyphTable(fonts::TtEncodingHint::kWinAnsi, false, table);
  EXPECT_EQ(table[0x20], 1);
  EXPECT_EQ(table[0xA0], 1);
  EXPECT_EQ(table[0x80], 2);
  EXPECT_EQ(table[0x41], 0);
  // A MacRoman font looks its codes up by MacRoman's Unicode values: the
  // euro sign is code 0xDB there, and 0x80 is A with diaeresis.
  f.font->get()->CodeToGlyphTable(fonts::TtEncodingHint::kMacRoman, false, table);
  EXPECT_EQ(table[0xDB], 2);
  EXPECT_EQ(table[0x80], 0);
  EXPECT_EQ(table[0xCA], 0);  // U+00A0: the font has none
}

TEST(TrueTypeFixture, PostIndexOutOfRangeNamesNotdef) {
  fonttest::TestFontSpec spec = SquareFont();
  std::vector<uint8_t> post(32, 0);
  post[1] = 2;
  fonttest::SfntWriter::U16(post, 2);
  fonttest::SfntWriter::U16(post, 0);
  fonttest::SfntWriter::U16(post, 40000);
  spec.post = post;
  OpenedFixture f(spec);
  const char* const* names = f.font->get()->GlyphNames();
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[1], ".notdef");
}

// A "cmap" of the given records, each {platform, encoding, subtable bytes}.
std::vector<uint8_t> CmapOf(const std::vector<std::tuple<uint16_t, uint16_t, std::vector<uint8_t>>>& records) {
  std::vector<uint8_t> cmap;
  fonttest::SfntWriter::U16(cmap, 0);
  fonttest::SfntWriter::U16(cmap, static_cast<uint16_t>(records.size()));
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(records.size());
  for (const auto& [platform, encoding, sub] : records) {
    fonttest::SfntWriter::U16(cmap, platform);
    fonttest::SfntWriter::U16(cmap, encoding);
    fonttest::SfntWriter::U32(cmap, offset);
    offset += static_cast<uint32_t>(sub.size());
  }
  for (const auto& record : records) cmap.insert(cmap.end(), std::get<2>(record).begin(), std::get<2>(record).end());
  return cmap;
}

// The subtable of a one-record "cmap".
std::vector<uint8_t> SubtableOf(const std::vector<uint8_t>& cmap) { return {cmap.begin() + 12, cmap.end()}; }

TEST(TrueTypeFixture, CodeTableFromTheSubtablesItCanRead) {
  // Format 0: byte code 0x41 -> glyph 1.
  std::vector<uint8_t> format0;
  fonttest::SfntWriter::U16(format0, 0);
  fonttest::SfntWriter::U16(format0, 262);
  fonttest::SfntWriter::U16(format0, 0);
  format0.resize(262, 0);
  format0[6 + 0x41] = 1;
  // Format 2 (high-byte mapping) is not read.
  std::vector<uint8_t> format2;
  for (uint16_t word : {2, 6, 0}) fonttest::SfntWriter::U16(format2, word);
  // Format 4: U+0041 -> glyph 1.
  const std::vector<uint8_t> format4 =
      SubtableOf(fonttest::Format4Cmap({{0x41, 0x41, static_cast<uint16_t>(1 - 0x41)}}));
  struct Case {
    const char* what;
    std::vector<uint8_t> cmap;
    bool mapped;
  };
  const Case cases[] = {
      {"Windows Unicode, format 4", CmapOf({{3, 1, format4}}), true},
      // The Windows Unicode record in a format not read must not hide the
      // Macintosh table that maps the codes.
      {"unreadable Windows table before a Macintosh one", CmapOf({{3, 1, format2}, {1, 0, format0}}), true},
      {"unreadable Windows table before a Windows symbol one", CmapOf({{3, 1, format2}, {3, 0, format0}}), true},
      {"unreadable table only", CmapOf({{3, 1, format2}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fonttest::TestFontSpec spec = SquareFont();
    spec.cmap = c.cmap;
    OpenedFixture f(spec);
    ASSERT_TRUE(*f.font);
    EXPECT_EQ(f.font->get()->HasCodeMapping(), c.mapped);
    if (!c.mapped) continue;
    for (bool symbolic : {false, true}) {
      uint16_t table[256];
      const auto error = testsupport::CaughtError(
          &f.context, [&] { f.font->get()->CodeToGlyphTable(fonts::TtEncodingHint::kWinAnsi, symbolic, table); });
      ASSERT_FALSE(error) << "symbolic " << symbolic;
      EXPECT_EQ(table[0x41], 1) << "symbolic " << symbolic;
      EXPECT_EQ(table[0x42], 0) << "symbolic " << symbolic;
    }
  }
}

TEST(TrueTypeFixture, LargeFormat4BuildsFromLookupsOnly) {
  // 8,000 segments each spanning many codes: only the 256 lookup codes
  // are read, so this is quick (the old way read every code of every
  // segment), and ids outside the subtable are 0.
  fonttest::TestFontSpec spec = SquareFont();
  std::vector<std::array<uint16_t, 3>> segments;
  for (uint32_t i = 0; i < 8000; ++i) {
    segments.push_back({static_cast<uint16_t>(i * 8), static_cast<uint16_t>(i * 8 + 7), static_cast<uint16_t>(1 - i * 8)});
  }
  spec.cmap = fonttest::Format4Cmap(segments);
  OpenedFixture f(spec);
  uint16_t table[256];
  f.font->get()->CodeToGlyphTable(fonts::TtEncodingHint::kWinAnsi, false, table);
  EXPECT_EQ(table[0x20], 1);  // U+0020 starts segment 4: 32 + (1 - 32)
  EXPECT_EQ(table[0x28], 1);  // U+0028 starts segment 5
  EXPECT_EQ(table[0x29], 0);  // glyph 2 is beyond the font
  EXPECT_EQ(table[0x41], 0);
}

TEST(TrueTypeFixture, SniffsProgramKinds) {
  using fonts::ProgramKind;
  auto text = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
  fonttest::SfntWriter withCff;
  withCff.Add("CFF ", {1, 0, 4, 1});
  std::vector<uint8_t> cutDirectory = withCff.Build(fonts::TrueTypeFont::Tag('t', 'r', 'u', 'e'));
  cutDirectory.resize(12 + 8);  // the "CFF " entry's tag is there, its offset and length are not
  const struct {
    const char* label;
    std::vector<uint8_t> bytes;
    ProgramKind kind;
  } cases[] = {
      {"OpenType with CFF outlines", withCff.Build(fonts::TrueTypeFont::Tag('O', 'T', 'T', 'O')), ProgramKind::kCff},
      {"OpenType with no table", fonttest::SfntWriter().Build(fonts::TrueTypeFont::Tag('O', 'T', 'T', 'O')),
       ProgramKind::kCff},
      {"sfnt 1.0 listing a CFF table", withCff.Build(0x00010000u), ProgramKind::kCff},
      {"'true' listing a CFF table", withCff.Build(fonts::TrueTypeFont::Tag('t', 'r', 'u', 'e')), ProgramKind::kCff},
      {"'true' without CFF", fonttest::SfntWriter().Build(fonts::TrueTypeFont::Tag('t', 'r', 'u', 'e')),
       ProgramKind::kTrueType},
      {"directory entry cut short", cutDirectory, ProgramKind::kTrueType},
      {"bare CFF header", {1, 0, 4, 2}, ProgramKind::kCff},
      {"CFF header size below 4", {1, 0, 3, 2}, ProgramKind::kUnknown},
      {"CFF offset size 5", {1, 0, 4, 5}, ProgramKind::kUnknown},
      {"first byte 1, too short for a header", {1, 0, 4}, ProgramKind::kUnknown},
      {"PFB segment marker", {0x80, 0x01, 0, 0}, ProgramKind::kType1},
      {"FontType1 header", text("%!FontType1-1.0: Foo 001"), ProgramKind::kType1},
      {"PS-AdobeFont header", text("%!PS-AdobeFont-1.0: Foo 001"), ProgramKind::kType1},
      {"empty", {}, ProgramKind::kUnknown},
      {"text", text("hello"), ProgramKind::kUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(fonts::SniffProgramKind(c.bytes), c.kind) << c.label;
  const auto faces = fonttest::UrwFaces();
  if (faces.empty() && fonttest::UnderCi()) FAIL() << "fonts-urw-base35 missing";
  for (const std::string& face : faces) {
    const auto bytes = fonttest::ReadBytes(std::string(fonttest::kUrwType1Dir) + "/" + face + ".t1");
    EXPECT_EQ(fonts::SniffProgramKind(bytes), ProgramKind::kType1) << face;
  }
}

// A "cmap" of 65535 encoding records with its (3, 1) subtable named last:
// looking up every Unicode value, as reading a font's characters back from
// its glyphs does, reads the records once and charges that reading to the
// work budget, in place of walking them again for every value.
TEST(TrueTypeFont, UnicodeLookupsReadTheCmapRecordsOnce) {
  constexpr uint32_t kRecords = 65535;
  const std::vector<uint8_t> unicode = fonttest::Format4Cmap({{0x41, 0x43, static_cast<uint16_t>(1 - 0x41)}});
  // The subtable of the one-record table, after all the records.
  const std::vector<uint8_t> subtable(unicode.begin() + 12, unicode.end());
  std::vector<uint8_t> cmap;
  fonttest::SfntWriter::U16(cmap, 0);
  fonttest::SfntWriter::U16(cmap, kRecords);
  for (uint32_t i = 0; i < kRecords; ++i) {
    const bool last = i + 1 == kRecords;
    fonttest::SfntWriter::U16(cmap, last ? 3 : 1);
    fonttest::SfntWriter::U16(cmap, last ? 1 : 0);
    fonttest::SfntWriter::U32(cmap, 4 + 8 * kRecords);
  }
  cmap.insert(cmap.end(), subtable.begin(), subtable.end());
  fonttest::TestFontSpec spec;
  spec.glyphs.push_back({});
  for (int16_t size : {100, 200, 300}) spec.glyphs.push_back(fonttest::SimpleGlyph({{0, 0}, {size, 0}, {size, size}}));
  spec.cmap = cmap;
  runtime::LibraryContext context;
  fonttest::OpenedTrueType font(&context, fonttest::BuildTestFont(spec));
  ASSERT_TRUE(font);
  context.workBudget = runtime::kWorkBudget;
  uint32_t found = 0;
  for (uint32_t value = 0x20; value < 0xFFFF; ++value) found += font->UnicodeToGlyph(value) != 0;
  EXPECT_EQ(found, 3u);
  EXPECT_EQ(font->UnicodeToGlyph('B'), 2u);
  const int32_t spent = runtime::kWorkBudget - context.workBudget;
  EXPECT_GT(spent, 0);
  EXPECT_LE(spent, static_cast<int32_t>(kRecords / 64 + 1));
}

}  // namespace

namespace {

// The glyph cache: one sized source per text-to-device matrix, kept by
// the font program; a small source keeps the records it made.
TEST(GlyphCache, SourcesByMatrixKeepSmallRecords) {
  const std::vector<uint8_t> bytes = fonttest::ReadBytes(fonttest::DejaVuPath("DejaVuSans.ttf"));
  if (bytes.empty()) GTEST_SKIP() << "DejaVuSans.ttf missing";
  runtime::LibraryContext context;
  fonttest::OpenedTrueType font(&context, bytes);
  ASSERT_TRUE(font);
  const fonts::Matrix twelve{12 << 16, 0, 0, -(12 << 16), 0, 0};
  const fonts::Matrix big{300 << 16, 0, 0, -(300 << 16), 0, 0};
  auto a = font->Glyphs().Get(*font.get(), twelve);
  auto b = font->Glyphs().Get(*font.get(), twelve);
  auto c = font->Glyphs().Get(*font.get(), big);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_NE(a.Get(), c.Get());
  EXPECT_EQ(font->Glyphs().Count(), 2u);
  EXPECT_TRUE(a->IsSmallSize());
  EXPECT_FALSE(c->IsSmallSize());
  runtime::ArenaAllocator transient(&context, 16384, 4096);
  const uint32_t glyph = font->UnicodeToGlyph('g');
  const fonts::GlyphCacheKey twelveKey{twelve.a, twelve.b, twelve.c, twelve.d};
  const runtime::CacheEntry* entry = font->Glyphs().Cache().Find(&twelveKey);
  ASSERT_NE(entry, nullptr);
  const uint32_t setUpBytes = entry->byteSize;
  fonts::CoverageRecord* first = a->RenderGlyphMask(glyph, 0, nullptr, transient);
  ASSERT_NE(first, nullptr);
  // A kept record is charged to the source's entry; finding it again is not.
  const uint32_t chargedBytes = entry->byteSize;
  EXPECT_GT(chargedBytes, setUpBytes);
  EXPECT_EQ(a->RenderGlyphMask(glyph, 0, nullptr, transient), first);
  EXPECT_EQ(entry->byteSize, chargedBytes);
  EXPECT_GT(first->Width(), 3);
  EXPECT_GT(first->Height(), 5);
  EXPECT_NE(a->RenderGlyphMask(glyph, 1, nullptr, transient), first);
}

}  // namespace
