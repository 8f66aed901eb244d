/*
 * Tests 16.16 fixed-point arithmetic, where 0x10000 is 1.0. It covers saturating and flagged
 * addition, conversions to and from int and double, plain and checked multiplication, division,
 * square root, vector lengths, and the helpers that rescale pairs, arrays and 2x2 matrices by
 * powers of two. Table cases pin exact bits at the limits, and seeded random loops bound the error
 * elsewhere. ReferenceDiv and ReferenceSqrt define the bit-exact results that FixedDiv and
 * FixedSqrt must reproduce.
 */
#include "runtime/geometry/Fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "tests/support/FixedValues.h"

namespace runtime {
namespace {

using testsupport::F;
// Reinterprets a raw 32-bit pattern as Fixed so that negative values can be written in hex; for
// example, H(0xffff0000) is -1.0.
constexpr Fixed H(uint32_t bits) { return static_cast<Fixed>(bits); }

TEST(FixedTest, SaturatingAdditionsClampToSymmetricLimits) {
  struct Case {
    const char* name;
    // Each row gives the expected FixedAddSat, FixedAddSatInto (also stored in out) and
    // FixedSubSat results. Overflow clamps to kFixedMax or kFixedMin, which is one above
    // kFixedLowest. For example, 0 + kFixedLowest does not overflow and stays kFixedLowest, while
    // 0 - kFixedLowest clamps to kFixedMax.
    Fixed a, b, add, addInto, sub;
  } cases[] = {
      {"plain", F(1.5), F(2.25), F(3.75), F(3.75), F(-0.75)},
      {"positive overflow", 0x7fff0000, 0x10000, kFixedMax, kFixedMax, 0x7ffe0000},
      {"negative overflow", -0x7fff0000, -0x20000, kFixedMin, kFixedMin, -0x7ffd0000},
      {"lowest plus minus one", kFixedLowest, -1, kFixedMin, kFixedMin, H(0x80000001)},
      {"mixed signs never clamp", kFixedMax, kFixedLowest, -1, -1, kFixedMax},
      {"limit minus positive", H(0x80000001), 0x10000, H(0x80010001), H(0x80010001),
       kFixedMin},
      {"zero minus lowest", 0, kFixedLowest, kFixedLowest, kFixedLowest, kFixedMax},
      {"positive minus negative", 0x7fff0000, -0x20000, 0x7ffd0000, 0x7ffd0000, kFixedMax},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FixedAddSat(c.a, c.b), c.add) << c.name;
    Fixed out = 0;
    EXPECT_EQ(FixedAddSatInto(out, c.a, c.b), c.addInto) << c.name;
    EXPECT_EQ(out, c.addInto) << c.name;
    EXPECT_EQ(FixedSubSat(c.a, c.b), c.sub) << c.name;
  }
}

TEST(FixedTest, AddWithOverflowWrapsAndOnlySetsTheFlag) {
  struct Case {
    Fixed a, b, sum;
    int32_t flag;
  } cases[] = {
      {1, 2, 3, 0},
      {kFixedMax, 1, kFixedLowest, 1},
      {kFixedLowest, -1, kFixedMax, 1},
      {kFixedMax, -1, kFixedMax - 1, 0},
      {0, kFixedLowest, kFixedLowest, 0},
  };
  for (const Case& c : cases) {
    int32_t flag = 0;
    Fixed out = 0;
    // The sum wraps modulo 2^32, so kFixedMax + 1 gives kFixedLowest. The flag is only ever set,
    // never cleared, so it gathers overflows across calls.
    EXPECT_EQ(FixedAddWithOverflow(out, c.a, c.b, flag), c.sum);
    EXPECT_EQ(out, c.sum);
    EXPECT_EQ(flag, c.flag) << c.a << " + " << c.b;
  }
  // A set flag stays set after a later sum that fits.
  int32_t flag = 1;
  Fixed out = 0;
  FixedAddWithOverflow(out, 1, 1, flag);
  EXPECT_EQ(flag, 1);
}

TEST(FixedTest, Conversions) {
  struct IntCase {
    int32_t value;
    Fixed saturated;
  } ints[] = {
      {0, 0},           {1, 0x10000},        {-1, H(0xffff0000)},     {32767, 0x7fff0000},
      {32768, kFixedMax}, {-32767, H(0x80010000)}, {-32768, kFixedMin}, {INT32_MIN, kFixedMin},
  };
  // Integers outside -32767..32767 clamp. Even -32768, whose exact value kFixedLowest would fit,
  // becomes kFixedMin.
  for (const IntCase& c : ints) EXPECT_EQ(FixedFromIntSat(c.value), c.saturated) << c.value;
  EXPECT_EQ(FixedFromInt(-2), H(0xfffe0000));
  EXPECT_EQ(FixedFromInt(0x10001), 0x10000);  // plain: high bits drop off

  struct FloatCase {
    double value;
    Fixed fixed;
  } floats[] = {
      {1.0, 0x10000},      {0.3, 19660},          {-0.3, -19660},
      {90.0, 0x5a0000},    {-32768.0, kFixedLowest}, {32768.0, kFixedMax},
      {1e30, kFixedMax},   {-1e30, kFixedMin},    {NAN, 0},
      {INFINITY, kFixedMax}, {1.0 / 131072, 0},   {-1.0 / 131072, 0},
  };
  // FixedFromFloat truncates toward zero: 0.3 * 65536 = 19660.8 gives 19660, and half a unit
  // (±1/131072) gives 0. Out-of-range and infinite values clamp and NaN gives 0, but an exact
  // -32768.0 still yields kFixedLowest.
  for (const FloatCase& c : floats) EXPECT_EQ(FixedFromFloat(c.value), c.fixed) << c.value;
  // Rounded to the nearest (halves to even), clamped symmetrically.
  const FloatCase rounded[] = {
      {0.3, 19661},          {-0.3, -19661},       {1.0 / 131072, 0},  {3.0 / 131072, 2},
      {1e30, kFixedMax},     {-1e30, kFixedMin},   {NAN, 0},           {-32768.0, kFixedMin},
  };
  // Here 1/131072 (0.5 units) gives 0 and 3/131072 (1.5 units) gives 2. Unlike the truncating
  // form, -32768.0 clamps to kFixedMin.
  for (const FloatCase& c : rounded) EXPECT_EQ(FixedFromFloatRounded(c.value), c.fixed) << c.value;
  // The factor is expected to be converted by truncation (0.3 to 19660) before a plain FixedMul.
  EXPECT_EQ(FixedMulByFloat(0x20000, 0.3), FixedMul(0x20000, 19660));

  struct RoundCase {
    Fixed value;
    int32_t floor, ceil;
  } rounds[] = {
      {0x18000, 1, 2},   {-0x8000, -1, 0},     {0x10000, 1, 1},
      {0, 0, 0},         {0x7fff0000, 32767, 32767}, {0x7fff0001, 32767, 32768},
      {kFixedLowest, -32768, -32768},
  };
  for (const RoundCase& c : rounds) {
    // The ceiling of 0x7fff0001 is 32768, beyond any Fixed integer part, which the int32_t result
    // still holds. -0x8000 (-0.5) floors to -1.
    EXPECT_EQ(FixedToIntFloor(c.value), c.floor) << c.value;
    EXPECT_EQ(FixedToIntCeil(c.value), c.ceil) << c.value;
  }
}

TEST(FixedTest, MultiplicationRoundsDifferentlyWhenCheckedOrNot) {
  struct Case {
    const char* name;
    Fixed a, b, plain, checked;
    int32_t flag;
  } cases[] = {
      {"minus one unit", -1, 1, -1, 0, 0},
      {"units", 1, 1, 0, 0, 0},
      {"ones", 0x10000, 0x10000, 0x10000, 0x10000, 0},
      {"halves", F(-1.5), F(2.5), F(-3.75), F(-3.75), 0},
      {"truncation of negative", -3, 0x8000, -2, -1, 0},
      {"largest fitting", 0x7fff0000, 0x10000, 0x7fff0000, 0x7fff0000, 0},
      {"positive overflow", 0x1000000, 0x1000000, 0, kFixedMax, 1},
      {"negative overflow", -0x1000000, 0x1000000, 0, kFixedMin, 1},
      {"just over", 0x8000000, 0x100000, H(0x80000000), kFixedMax, 1},
      {"lowest times one", kFixedLowest, 0x10000, kFixedLowest, -0x7fffffff, 0},
      {"lowest times minus one", kFixedLowest, -0x10000, kFixedLowest, kFixedMax, 0},
  };
  for (const Case& c : cases) {
    // FixedMul floors the 64-bit product shifted right by 16 and wraps on overflow: -3 × 0.5 gives
    // -2, and 2^24 × 2^24 wraps to 0. FixedMulChecked truncates toward zero (-1.5 gives -1) and
    // clamps with the flag set. It treats kFixedLowest as if it were kFixedMin, without setting
    // the flag.
    EXPECT_EQ(FixedMul(c.a, c.b), c.plain) << c.name;
    int32_t flag = 0;
    EXPECT_EQ(FixedMulChecked(c.a, c.b, flag), c.checked) << c.name;
    EXPECT_EQ(flag, c.flag) << c.name;
  }
}

TEST(FixedTest, CheckedMultiplicationIsTheTruncatedProductWhenItFits) {
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    // Shifting by 0 to 30 bits spreads the operands over every magnitude, keeping their signs.
    const Fixed a = static_cast<Fixed>(random()) >> (random() % 31);
    const Fixed b = static_cast<Fixed>(random()) >> (random() % 31);
    const int64_t exact = static_cast<int64_t>(a) * b / 65536;  // toward zero
    int32_t flag = 0;
    const Fixed product = FixedMulChecked(a, b, flag);
    if (flag == 0) {
      ASSERT_EQ(product, exact) << a << " * " << b;
      ASSERT_LE(std::llabs(exact), 0x7fffffff);
    } else {
      // Overflow is reported only where the true product is at or beyond
      // the positive limit.
      ASSERT_GE(std::llabs(exact), 0x7fff0000) << a << " * " << b;
    }
  }
}

TEST(FixedTest, DivisionTable) {
  struct Case {
    const char* name;
    Fixed a, b, quotient;
    bool overflows;
  } cases[] = {
      {"third", 0x10000, 0x30000, 0x5555, false},
      {"zero divisor", 0x10000, 0, kFixedMax, true},
      {"negative over zero", -0x10000, 0, kFixedMax, true},
      {"zero over zero", 0, 0, 0, false},
      {"zero dividend", 0, 0x30000, 0, false},
      {"exact", F(7.5), F(2.5), F(3.0), false},
      {"negative", F(-1.0), F(4.0), F(-0.25), false},
      {"both negative", F(-3.0), F(-2.0), F(1.5), false},
      {"quotient too small", 1, 0x7fffffff, 0, false},
      {"unit over large", 0x10000, 0x7fffffff, 2, false},
      {"largest that fits", 0x7fff0000, 0x10000, 0x7fff0000, false},
      {"just too large", 0x40000000, 0x8000, kFixedMax, true},
      {"too large negative", -0x40000000, 0x8000, kFixedMin, true},
      {"exponent 31 that fits", 0x3fffffff, 0x8000, 0x7ffffffe, false},
      {"far too large", kFixedMax, 1, kFixedMax, true},
      {"lowest over one", kFixedLowest, 0x10000, -0x7fffffff, false},
      {"one over lowest", 0x10000, kFixedLowest, -2, false},
      {"unit divisor", 1, 1, 0x10000, false},
  };
  for (const Case& c : cases) {
    // A zero divisor gives kFixedMax and reports overflow whatever the dividend's sign, but 0/0
    // gives 0 without overflow. FixedDivOrZero returns 0 exactly when FixedDivOverflows is true.
    // One over kFixedLowest is -1/32768, that is -2 units.
    EXPECT_EQ(FixedDiv(c.a, c.b), c.quotient) << c.name;
    EXPECT_EQ(FixedDivOverflows(c.a, c.b), c.overflows) << c.name;
    EXPECT_EQ(FixedDivOrZero(c.a, c.b), c.overflows ? 0 : c.quotient) << c.name;
  }
}

TEST(FixedTest, DivisionStaysWithinAFewUnitsOfTheTruncatedQuotient) {
  std::mt19937 random(11);
  for (int i = 0; i < 200000; ++i) {
    const Fixed a = static_cast<Fixed>(random()) >> (random() % 31);
    const Fixed b = static_cast<Fixed>(random()) >> (random() % 31);
    ASSERT_EQ(FixedDivOrZero(a, b), FixedDivOverflows(a, b) ? 0 : FixedDiv(a, b)) << a << " / " << b;
    // Zero divisors and overflowing pairs are skipped, since their results are clamp values rather
    // than approximations.
    if (b == 0 || FixedDivOverflows(a, b)) continue;
    // The bound is the truncated quotient magnitude in 16.16, computed in 64 bits from AbsSat of
    // each operand.
    const int64_t exact = (static_cast<int64_t>(AbsSat(a)) << 16) / AbsSat(b);
    const int64_t quotient = std::llabs(FixedDiv(a, b));
    ASSERT_GE(quotient, exact) << a << " / " << b;
    // The low bits divide by the divisor shifted right, which loses at most
    // one unit per such step (fewer than 16 steps).
    ASSERT_LE(quotient, exact + 16) << a << " / " << b;
  }
}

// The division and the root done step by step, bit by bit, as the
// format's arithmetic is defined: results must match these exactly, since
// stroke set-up and matrix inversion feed on the exact low bits.
Fixed ReferenceDiv(Fixed a, Fixed b) {
  // This check comes before the zero-divisor check, so 0/0 gives 0.
  if (a == 0) return 0;
  const bool negative = (a < 0) != (b < 0);
  // kFixedLowest has no positive int32 magnitude, so it is taken as 0x7fffffff, as the checked
  // operations treat it.
  auto magnitude = [](Fixed v) -> uint32_t {
    return v == INT32_MIN ? 0x7fffffffu : static_cast<uint32_t>(v < 0 ? -v : v);
  };
  const uint32_t A = magnitude(a), B = magnitude(b);
  if (B == 0) return kFixedMax;
  auto bits = [](uint32_t v) {
    int h = 0;
    while (v > 1) {
      v >>= 1;
      ++h;
    }
    return h;
  };
  // ha and hb are the positions of the highest set bits, and e is the highest bit the quotient can
  // reach. For 1.0/3.0: ha = 16, hb = 17, so e = 15; the trial for 0x8000 fails and the result is
  // 0x5555.
  const int ha = bits(A), hb = bits(B);
  int e = ha - hb + 16;
  // The quotient is below one unit. For 1 / 0x7fffffff: ha = 0, hb = 30, so e = -14 and the result
  // is 0.
  if (e < 0) return 0;
  int s = 31 - hb;
  if (e > 30) {
    // With e of 31 the quotient fits only when A < B << 15, and then its top bit is 30 after all.
    // For 0x40000000 / 0x8000, e = 31 and A equals B << 15, so it clamps.
    if (e != 31 || A >= static_cast<uint32_t>(B << 15)) return negative ? kFixedMin : kFixedMax;
    e = 30;
    s = 30 - hb;
  }
  // Both the remainder and the shifted divisor have their top bit at bit 31, so all comparisons
  // stay within 32 bits.
  uint32_t R = A << (31 - ha), Q = 0, bit = 1u << e;
  // Long division with the divisor shifted left gives one quotient bit per shift, down to shift 0
  // or until e bits are done.
  for (int k = s; k >= std::max(s - e, 0); --k) {
    const uint32_t D = B << k;
    if (R >= D) {
      Q += bit;
      R -= D;
    }
    bit >>= 1;
  }
  // The remaining low bits divide by B shifted right, which drops B's low bits. The loop stops
  // once that divisor reaches 0, leaving any lower quotient bits 0; this is the slack the earlier
  // test allows.
  for (int j = 1; bit != 0; ++j) {
    const uint32_t D = j < 32 ? B >> j : 0;
    if (D == 0) break;
    if (R >= D) {
      R -= D;
      Q += bit;
    }
    bit >>= 1;
  }
  // The sign is applied only at the end, to the magnitude.
  return negative ? -static_cast<Fixed>(Q) : static_cast<Fixed>(Q);
}

Fixed ReferenceSqrt(Fixed x) {
  if (x < 0) return 0;
  // R is the remaining radicand and Q the root so far. bit is the root bit on trial, from 0x800000
  // (128.0) down to 1, and T is bit² >> 16, quartered each step. A trial is how much Q² grows in
  // 16.16 when bit is added.
  int64_t R = x, Q = 0, bit = 0x800000, T = 0x40000000;
  auto step = [&](int64_t trial) {
    if (R >= trial) {
      Q += bit;
      R -= trial;
    }
    bit >>= 1;
    T >>= 2;
  };
  // For bits 0x800000 down to 0x10000 the cross term 2·Q·bit >> 16 is Q shifted left by 8 down to
  // 1.
  for (int i = 8; i >= 1; --i) step(T + (Q << i));
  // For lower bits the cross term is Q shifted right, which drops low bits. For x = 0, T has
  // shifted to 0 in the last eight steps, so those trials are 0 and all succeed, giving the root
  // 0xff.
  for (int i = 0; i <= 15; ++i) step(T + (Q >> i));
  return static_cast<Fixed>(Q);
}

TEST(FixedTest, DivisionAndRootAreBitExact) {
  std::mt19937 random(29);
  auto any = [&] {
    const Fixed v = static_cast<Fixed>(random()) >> (random() % 32);
    // Magnitudes of every size, negated at random, including negative divisors and negative roots.
    return (random() & 1) != 0 ? v : -v;
  };
  for (int i = 0; i < 300000; ++i) {
    const Fixed a = any(), b = any();
    ASSERT_EQ(FixedDiv(a, b), ReferenceDiv(a, b)) << a << " / " << b;
    const Fixed x = any();
    ASSERT_EQ(FixedSqrt(x), ReferenceSqrt(x)) << x;
    // Divisors with low zero bits, as sub-sampled coordinates have: the
    // division may take a short way there, which must give the same bits.
    const Fixed scaled = any() & ~((Fixed{1} << (random() % 20)) - 1);
    ASSERT_EQ(FixedDiv(a, scaled), ReferenceDiv(a, scaled)) << a << " / " << scaled;
    ASSERT_EQ(FixedDivOrZero(a, scaled), FixedDivOverflows(a, scaled) ? 0 : ReferenceDiv(a, scaled))
        << a << " / " << scaled;
  }
  const Fixed edges[] = {0, 1, -1, 2, 0xffff, 0x10000, 0x10001, 0x7fff, 0x8000, kFixedMax,
                         kFixedMin, kFixedLowest, 0x40000000, 0x3fffffff, 0x00800000};
  for (Fixed a : edges) {
    for (Fixed b : edges) ASSERT_EQ(FixedDiv(a, b), ReferenceDiv(a, b)) << a << " / " << b;
    ASSERT_EQ(FixedSqrt(a), ReferenceSqrt(a)) << a;
  }
  // Around each square integer part, where the root's integer bits turn
  // over and any shortcut to them would be off by one.
  for (int64_t k = 0; k * k < 0x8000; ++k) {
    // The integer part k² in 16.16.
    const int64_t square = (k * k) << 16;
    for (int64_t x : {square - 1, square, square + 1, square + 0xffff}) {
      if (x < 0 || x > kFixedMax) continue;
      ASSERT_EQ(FixedSqrt(static_cast<Fixed>(x)), ReferenceSqrt(static_cast<Fixed>(x))) << x;
    }
  }
  // Around each square of raw units, where the root's bits down to 1/256
  // turn over: the last exact trial, and where a shortcut to those bits
  // would be off by one.
  for (int64_t k = 1; k * k <= kFixedMax; ++k) {
    for (int64_t x : {k * k - 1, k * k, k * k + 1}) {
      if (x > kFixedMax) continue;
      ASSERT_EQ(FixedSqrt(static_cast<Fixed>(x)), ReferenceSqrt(static_cast<Fixed>(x))) << x;
    }
  }
}

TEST(FixedTest, CountSignificantBits) {
  struct Case {
    uint32_t value;
    int bits;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {0x10000, 16}, {0xffff, 15}, {0x80000000, 31}};
  // This returns the index of the highest set bit, as ReferenceDiv's bits lambda does; 0 and 1
  // both give 0.
  for (const Case& c : cases) EXPECT_EQ(CountSignificantBits(c.value), c.bits) << c.value;
}

TEST(FixedTest, SquareRootTable) {
  struct Case {
    Fixed x, root;
  } cases[] = {
      {0, 0xff},          {0x10000, 0x10000}, {-1, 0},          {kFixedLowest, 0},
      {F(4.0), F(2.0)},   {F(25.0), F(5.0)},  {F(0.25), F(0.5)}, {F(16384.0), F(128.0)},
  };
  // Every negative input, kFixedLowest included, gives 0, while 0 gives 0xff from the trial steps
  // traced in ReferenceSqrt.
  for (const Case& c : cases) EXPECT_EQ(FixedSqrt(c.x), c.root) << c.x;
  // Everywhere else: within a few units, small inputs biased up by < 1/256.
  std::mt19937 random(3);
  for (int i = 0; i < 100000; ++i) {
    const Fixed x = static_cast<Fixed>(random() & 0x7fffffff) >> (random() % 31);
    // The exact root in raw units. The bound allows 2 units below and up to 256 above, the 0xff
    // that failed low trials can add.
    const double exact = std::sqrt(x / 65536.0) * 65536.0;
    const Fixed root = FixedSqrt(x);
    ASSERT_GE(root, exact - 2) << x;
    ASSERT_LE(root, exact + 256) << x;
  }
}

TEST(FixedTest, Lengths) {
  Fixed x = 0x640000, y = 0;
  // Expected to return the length of the halved vector and to leave x and y halved in place.
  EXPECT_EQ(FixedHypotHalving(x, y), 0x320000);
  EXPECT_EQ(x, 0x320000);
  EXPECT_EQ(y, 0);
  x = -0x640001;  // halving truncates toward zero
  y = 0x10001;
  FixedHypotHalving(x, y);
  EXPECT_EQ(x, -0x320000);
  EXPECT_EQ(y, 0x8000);
  x = kFixedLowest;
  y = kFixedMax;
  // Even kFixedLowest with kFixedMax is expected to give a positive length.
  EXPECT_GT(FixedHypotHalving(x, y), 0);

  struct Case {
    const char* name;
    Fixed x, y, length;
  } cases[] = {
      {"3-4-5", 0x30000, 0x40000, 0x50000},
      {"negative 3-4-5", -0x30000, -0x40000, 0x50000},
      {"zero", 0, 0, 0},
      {"large 3-4-5", F(3000.0), F(4000.0), F(5000.0)},
      {"small 3-4-5", F(3.0 / 128), F(4.0 / 128), F(5.0 / 128)},
      {"clamped", kFixedMax, kFixedMax, kFixedMax},
      {"lowest", kFixedLowest, 0, kFixedMax},
  };
  // 3-4-5 comes out exact at large and small scales. Results beyond range clamp to kFixedMax, and
  // kFixedLowest alone also gives kFixedMax.
  for (const Case& c : cases) EXPECT_EQ(FixedHypotScaled(c.x, c.y), c.length) << c.name;
}

TEST(FixedTest, NormalisationKeepsDirection) {
  struct PairCase {
    Fixed x, y, nx, ny;
  } pairs[] = {
      {F(1.0), F(2.0), F(1.0), F(2.0)},            // mean 1.5: in range
      {F(64.0), F(0.0), F(8.0), 0},                // mean 32: one step down
      {F(0.01), F(-0.01), F(0.01) * 64, F(-0.01) * 64},  // two steps up
      {0, 0, 0, 0},
      {kFixedLowest, kFixedLowest, -0x80000, -0x80000},
  };
  for (const PairCase& c : pairs) {
    Fixed x = c.x, y = c.y;
    // Both values move together by a factor of 8 per step, so their ratio and signs are kept. (64,
    // 0) goes one step down to (8, 0), and two kFixedLowest values become -8.0 after four steps.
    FixedNormalizePair(x, y);
    EXPECT_EQ(x, c.nx) << c.x << "," << c.y;
    EXPECT_EQ(y, c.ny) << c.x << "," << c.y;
  }
  // The dot product keeps the sign of the true one at any scale.
  EXPECT_GT(FixedDot2(F(1000.0), F(1.0), F(0.001), F(0.0)), 0);
  EXPECT_LT(FixedDot2(F(-1000.0), F(1.0), F(0.001), F(0.0)), 0);
  // Perpendicular vectors give exactly 0.
  EXPECT_EQ(FixedDot2(F(1.0), F(0.0), F(0.0), F(5.0)), 0);

  struct DeterminantCase {
    const char* name;
    Fixed a, b, c, d, det;
  } determinants[] = {
      {"identity", F(1), 0, 0, F(1), F(1)},
      {"plain", F(2), F(3), F(4), F(5), F(-2)},
      {"product overflows", 0x1000000, 0, 0, 0x1000000, kFixedMax},
      {"negative product overflows", -0x1000000, 0, 0, 0x1000000, kFixedMax},
      {"difference overflows", 0x7fff0000, F(-1), F(1), F(1), kFixedMax},
  };
  // ad − bc clamps to kFixedMax when a product or the difference overflows, even when the true
  // value is negative, as with -0x1000000 × 0x1000000.
  for (const DeterminantCase& c : determinants)
    EXPECT_EQ(FixedDeterminant(c.a, c.b, c.c, c.d), c.det) << c.name;

  const Fixed values[] = {F(1), F(-3), F(2)};
  EXPECT_EQ(FixedMaxAbs(values), F(3));
  const Fixed lowest[] = {kFixedLowest};
  // The magnitude of kFixedLowest does not fit, so it clamps to kFixedMax.
  EXPECT_EQ(FixedMaxAbs(lowest), kFixedMax);

  const Fixed p = 1, q = 1, r = 2;
  EXPECT_EQ(&FixedMin3(p, q, r), &q);  // ties: the later argument
  const Fixed s = 1;
  EXPECT_EQ(&FixedMin3(p, q, s), &s);
  // A reference to an argument is returned, so addresses are compared: (r, q, r) yields q, the
  // only smallest value.
  EXPECT_EQ(&FixedMin3(r, q, r), &q);
  EXPECT_EQ(SignOf(-5), -1);
  EXPECT_EQ(SignOf(0), 0);
  EXPECT_EQ(SignOf(kFixedMax), 1);
}

TEST(FixedTest, ArrayNormalisationEndsIn32To64) {
  Fixed big[] = {F(1000.0), F(-500.0), 3};
  // Every entry is halved or doubled by the same count until the bound lies in [32, 64). 1000
  // halves four times to 62.5, while 3 raw units truncate to 0.
  FixedNormalizeArray(big, F(1000.0));
  EXPECT_EQ(big[0], F(62.5));  // halved four times
  EXPECT_EQ(big[1], F(-31.25));
  EXPECT_EQ(big[2], 0);
  Fixed small[] = {F(0.5), F(-0.25)};
  FixedNormalizeArray(small, F(0.5));
  EXPECT_EQ(small[0], F(32.0));
  EXPECT_EQ(small[1], F(-16.0));
  Fixed untouched[] = {F(5.0)};
  // A bound of 0 or below leaves the array untouched.
  FixedNormalizeArray(untouched, 0);
  FixedNormalizeArray(untouched, -1);
  EXPECT_EQ(untouched[0], F(5.0));
}

TEST(FixedTest, FourValueNormalisation) {
  struct Case {
    const char* name;
    Fixed a, b, c, d;
    bool byProducts, scaled;
    Fixed na, nb, nc, nd, undo;
  } cases[] = {
      {"in range", F(2), 0, 0, F(3), false, false, F(2), 0, 0, F(3), F(1)},
      {"large plain", F(20), 0, 0, F(1), false, true, F(5), 0, 0, F(0.25), F(4)},
      {"small plain", F(0.25), 0, 0, F(0.125), false, true, F(1), 0, 0, F(0.5), F(0.25)},
      {"products in range", F(100), 0, 0, F(100), true, false, F(100), 0, 0, F(100), F(1)},
      {"large products", F(1000), 0, 0, F(1000), true, true, F(125), 0, 0, F(125), F(8)},
      {"small products", F(0.5), 0, 0, F(0.5), true, true, F(1), 0, 0, F(1), F(0.5)},
      {"tiny entries stop at 2^14", 1, 0, 0, 0, false, true, 0x4000, 0, 0, 0, 4},
      {"zero matrix", 0, 0, 0, 0, true, true, 0, 0, 0, 0, 4},
  };
  for (const Case& c : cases) {
    Fixed a = c.a, b = c.b, cc = c.c, d = c.d, scale = 0;
    // The return value tells whether anything was rescaled, and scale holds the factor that undoes
    // it. "large plain" divides by 4 and gives F(4). With byProducts the range applies to products
    // of entries, so 100 stays while 1000 is divided by 8.
    EXPECT_EQ(FixedNormalize4(a, b, cc, d, scale, c.byProducts), c.scaled) << c.name;
    // Scaling up stops at 0x4000. One raw unit is multiplied by 2^14, so its undo factor is 2^-14,
    // which is 4 raw units. An all-zero matrix takes the same path.
    EXPECT_EQ(a, c.na) << c.name;
    EXPECT_EQ(b, c.nb) << c.name;
    EXPECT_EQ(cc, c.nc) << c.name;
    EXPECT_EQ(d, c.nd) << c.name;
    EXPECT_EQ(scale, c.undo) << c.name;
  }
  Fixed a = F(1), b = F(2), c = F(-4), d = F(0.5);
  // Each of the four entries is divided by the factor, so 0.5 doubles them.
  FixedScale4(a, b, c, d, F(0.5));
  EXPECT_EQ(a, F(2));
  EXPECT_EQ(b, F(4));
  EXPECT_EQ(c, F(-8));
  EXPECT_EQ(d, F(1));
}

TEST(FixedTest, Int64SaturatingAddition) {
  struct Case {
    int64_t a, b, sum;
  } cases[] = {
      {INT64_MAX, 1, INT64_MAX},
      {INT64_MIN, -1, INT64_MIN},
      {INT64_MIN, INT64_MAX, -1},
      {5, -7, -2},
  };
  // Sums clamp to INT64_MAX or INT64_MIN, and operands of mixed signs never clamp.
  for (const Case& c : cases) EXPECT_EQ(Int64::AddSaturating(c.a, c.b), c.sum);
}

}  // namespace
}  // namespace runtime
