/*
 * Tests the 16.16 fixed-point Matrix: concatenation, point and rectangle mapping, overflow
 * prediction, inversion, scale measures, view rotation, key comparison, and InverseBounds.
 * Matrices are written as doubles through M, with a–d as the linear part and e and f as the
 * translation. Tables pin exact results. Randomised loops check properties over arbitrary entries:
 * successful inverses agree with double-precision inverses, axis-aligned rectangle bounds equal
 * the bounds of all four mapped corners, and nothing overflows under the sanitizer build.
 */
#include "runtime/geometry/Matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "runtime/geometry/InverseBounds.h"
#include "tests/support/FixedValues.h"
#include "tests/support/GeometryPrinters.h"

namespace runtime {
namespace {

using testsupport::F;
// Converts each entry with F; e and f default to zero, meaning no translation.
constexpr Matrix M(double a, double b, double c, double d, double e = 0, double f = 0) {
  return {F(a), F(b), F(c), F(d), F(e), F(f)};
}

TEST(MatrixTest, ConcatAndPoints) {
  // Scale 2 then translate (10, 20).
  const Matrix product = Matrix::Concat(M(2, 0, 0, 2, 1, 1), M(1, 0, 0, 1, 10, 20));
  // The first argument is applied first: its translation (1, 1) is doubled? No: it passes through
  // the second matrix's unit scale and gains (10, 20), giving (11, 21).
  EXPECT_EQ(product, M(2, 0, 0, 2, 11, 21));
  // A quarter turn then a scale by (2, 3).
  EXPECT_EQ(Matrix::Concat(M(0, 1, -1, 0, 1, 2), M(2, 0, 0, 3)), M(0, 3, -2, 0, 2, 6));
  // Products round toward minus infinity, sums wrap.
  EXPECT_EQ(Matrix::Concat({-1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}).a, -1);
  // The second matrix's translation comes through unchanged when the first matrix has none, even
  // at kFixedMax.
  EXPECT_EQ(Matrix::Concat(M(1, 0, 0, 1, 0, 0), {kFixedOne, 0, 0, kFixedOne, kFixedMax, 0})
                .e,
            kFixedMax);

  Fixed x = F(1), y = F(2);
  // The point maps as x' = a·x + c·y + e and y' = b·x + d·y + f. For (1, 2) that gives 2 − 2 + 5 =
  // 5 and 1 + 6 + 6 = 13.
  Matrix::TransformPointInPlace(M(2, 1, -1, 3, 5, 6), x, y);
  EXPECT_EQ(x, F(2 * 1 - 1 * 2 + 5));
  EXPECT_EQ(y, F(1 * 1 + 3 * 2 + 6));

  Matrix m = M(1, 2, 3, 4), n = M(5, 6, 7, 8);
  Matrix::Swap(m, n);
  EXPECT_TRUE(Matrix::Equals(m, M(5, 6, 7, 8)));
  EXPECT_TRUE(Matrix::SameAs(n, M(1, 2, 3, 4)));
  EXPECT_FALSE(Matrix::Equals(m, n));
}

TEST(MatrixTest, RectangleMapping) {
  // The quarter turn sends corner (2, 1) to (−1, 2), so the bounds run from −1 to 0 in x and from
  // 0 to 2 in y.
  EXPECT_EQ(Matrix::TransformRectBounds({0, 0, F(2), F(1)}, M(0, 1, -1, 0)),
            (Rect{F(-1), 0, 0, F(2)}));
  EXPECT_EQ(Matrix::TransformRectBounds({F(1), F(1), F(2), F(3)}, M(2, 0, 0, -1, 1, 0)),
            (Rect{F(3), F(-3), F(5), F(-1)}));
  // Integer results round outward. 3 × 0.5 = 1.5 becomes 2. Shifting by (−0.5, 0.25) turns x 1–2
  // into 0.5–1.5, which rounds to 0–2, and y 1–2 into 1.25–2.25, which rounds to 1–3.
  EXPECT_EQ(Matrix::TransformIntRect({0, 0, 3, 3}, M(0.5, 0, 0, 0.5)), (IntRect{0, 0, 2, 2}));
  EXPECT_EQ(Matrix::TransformIntRect({1, 1, 2, 2}, M(1, 0, 0, 1, -0.5, 0.25)),
            (IntRect{0, 1, 2, 3}));

  // Worked case: with a = c = 1, x' = x + y + e, so 0x40000000 + 0x3fff0000 + 0x10000 = 0x80000000
  // overflows. With e = 0xffff the sum is 0x7fffffff and fits. "product overflows" doubles 16384.0
  // to 32768.0, which is past the 16.16 range.
  struct Case {
    const char* name;
    Matrix m;
    Rect r;
    bool can;
  } cases[] = {
      {"small", M(1, 0, 0, 1), {0, 0, F(100), F(100)}, true},
      {"product overflows", M(2, 0, 0, 2), {0, 0, 0x40000000, 0}, false},
      {"sum overflows", M(1, 0, 1, 1), {0, 0, 0x40000000, 0x40000000}, false},
      {"translation pushes over", {0x10000, 0, 0x10000, 0x10000, 0x10000, 0},
       {0, 0, 0x40000000, 0x3fff0000}, false},
      {"translation just fits", {0x10000, 0, 0x10000, 0x10000, 0xffff, 0},
       {0, 0, 0x40000000, 0x3fff0000}, true},
      {"lowest corner", M(1, 0, 0, 1), kUnboundedRect, false},
      {"negative entries", M(-1, 0, 0, -1, -5, 0), {F(-10), F(-10), 0, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Matrix::CanTransformRect(c.m, c.r), c.can) << c.name;
}

TEST(MatrixTest, InversionTable) {
  struct Case {
    const char* name;
    Matrix m;
    bool ok;
    Matrix inverse;
  } cases[] = {
      {"identity", M(1, 0, 0, 1), true, M(1, 0, 0, 1)},
      {"scale and move", M(2, 0, 0, 2, 4, 6), true, M(0.5, 0, 0, 0.5, -2, -3)},
      {"quarter turn", M(0, 1, -1, 0, 5, 7), true, M(0, -1, 1, 0, -7, 5)},
      // Scaled by 1/8 to 125.0: the inverse keeps the precision of 1/125.
      {"large scale is pre-scaled", M(1000, 0, 0, 1000, 1000, 0), true,
       {0x41, 0, 0, 0x41, -65500, 0}},
      {"small scale is pre-scaled", M(0.25, 0, 0, 0.25, 1, 0), true, M(4, 0, 0, 4, -4, 0)},
      {"all entries 3/65536", {3, 3, 3, 3, 0, 0}, false, {}},
      {"all entries zero", {0, 0, 0, 0, F(1), F(1)}, false, {}},
      {"singular", M(1, 2, 2, 4), false, {}},
      {"translation does not fit", M(0.5, 0, 0, 0.5, 20000, 0), false, {}},
      {"determinant difference does not fit", {kFixedMax, -0xffff, kFixedMax, 0xffff, 0, 0},
       false, {}},
  };
  for (const Case& c : cases) {
    // out is prefilled so that a failed inversion can be checked to leave it untouched.
    Matrix out{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Matrix::Invert(out, c.m), c.ok) << c.name;
    const Matrix untouched{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(out, c.ok ? c.inverse : untouched) << c.name;
  }
  EXPECT_TRUE(Matrix::IsSafelyInvertible(F(1), 0, 0, F(1)));
  EXPECT_TRUE(Matrix::IsSafelyInvertible(F(0.01), 0, 0, F(0.01)));
  // det = 100/65536, but the entries are above det × 32768.
  EXPECT_FALSE(Matrix::IsSafelyInvertible(F(100), F(100), F(100), F(100) + 1));
  EXPECT_TRUE(Matrix::IsSafelyInvertible(F(100), 0, 0, F(0.0001)));
  EXPECT_TRUE(Matrix::IsSafelyInvertible(0x1000000, 0, 0, 0x1000000));  // overflowed det
}

TEST(MatrixTest, InverseUndoesWellConditionedMatrices) {
  // Random matrices with entries in ±50. Those whose smaller scale is under 0.5 are skipped. For
  // the rest, m·inverse must be near the identity: within 200/65536 in the linear part, and within
  // 8000/65536 in the translation, whose error grows with translations of up to 50.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> entry(-50.0, 50.0);
  for (int i = 0; i < 2000; ++i) {
    const Matrix m = M(entry(random), entry(random), entry(random), entry(random),
                       entry(random), entry(random));
    Fixed big = 0, small = 0;
    Matrix::ScaleExtremes(m, big, small);
    if (small < F(0.5)) continue;  // ill-conditioned: the round trip is loose
    Matrix inverse;
    ASSERT_TRUE(Matrix::Invert(inverse, m));
    const Matrix round = Matrix::Concat(m, inverse);
    EXPECT_NEAR(round.a, kFixedOne, 200);
    EXPECT_NEAR(round.b, 0, 200);
    EXPECT_NEAR(round.c, 0, 200);
    EXPECT_NEAR(round.d, kFixedOne, 200);
    EXPECT_NEAR(round.e, 0, 8000);
    EXPECT_NEAR(round.f, 0, 8000);
  }
}

TEST(MatrixTest, AnInverseThatSucceedsIsTheInverse) {
  // Entries of every magnitude: whenever Invert reports success, its
  // entries are those of the true inverse (wrapped entries after the final
  // rescale came back as success for about 1 in 400 such matrices).
  std::mt19937 random(41);
  auto any = [&] {
    // Magnitudes up to 2^31 − 1 are shifted right by 0 to 30 bits and given a random sign; since v
    // never exceeds INT32_MAX, negating it cannot overflow.
    const Fixed v = static_cast<Fixed>(random() & 0x7fffffff) >> (random() % 31);
    return (random() & 1) != 0 ? v : -v;
  };
  int inverted = 0;
  for (int i = 0; i < 40000; ++i) {
    const Matrix m{any(), any(), any(), any(), any(), any()};
    Matrix inverse;
    if (!Matrix::Invert(inverse, m)) continue;
    ++inverted;
    const double a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, d = m.d / 65536.0;
    const double e = m.e / 65536.0, f = m.f / 65536.0;
    const double det = a * d - b * c;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The exact inverse comes from the 2 × 2 formula in doubles; its translation is −(e, f) mapped
    // through the inverse's linear part.
    const double exact[6] = {ia, ib, ic, id, -(e * ia + f * ic), -(e * ib + f * id)};
    const Fixed got[6] = {inverse.a, inverse.b, inverse.c, inverse.d, inverse.e, inverse.f};
    const double linear = std::max({std::abs(ia), std::abs(ib), std::abs(ic), std::abs(id)});
    for (int k = 0; k < 6; ++k) {
      // Nearly singular matrices lose much of their precision to the
      // 16.16 determinant (tens of per cent where it holds two or three
      // significant bits); a wrapped entry is off by 65536.0, at least
      // twice the largest entry that fits.
      // The translation also carries the linear part's last-place error
      // times the translation itself.
      const double slack = k < 4 ? 0.0 : (std::abs(e) + std::abs(f)) * 4.0 / 65536.0;
      // The allowed error is half the largest linear entry, plus the translation slack, plus 0.01.
      // Translation entries also get at least half their own exact value.
      const double scale = k < 4 ? linear : std::max(linear, std::abs(exact[k]));
      ASSERT_NEAR(got[k] / 65536.0, exact[k], scale * 0.5 + slack + 0.01)
          << i << " entry " << k << " of {" << m.a << ", " << m.b << ", " << m.c << ", " << m.d
          << ", " << m.e << ", " << m.f << "}";
    }
  }
  // Requires enough random matrices to invert for the checks above to mean something.
  EXPECT_GT(inverted, 1000);
}

// big and small are the two singular values. In most rows the nominal scale is their mean (3 and 2
// give 2.5), but where both are below one it is the smaller (0.5 and 0.25 give 0.25). With the raw
// entry 1, the mean of 1 and 0 comes out as 0.
TEST(MatrixTest, ScaleMeasures) {
  struct Case {
    const char* name;
    Matrix m;
    Fixed big, small, nominal;
  } cases[] = {
      {"rotation and scale", M(0, 2, -3, 0), F(3), F(2), F(2.5)},
      {"axis aligned", M(2, 0, 0, 0.5), F(2), F(0.5), F(1.25)},
      {"both below one", M(0.5, 0, 0, 0.25), F(0.5), F(0.25), F(0.25)},
      {"mirrored", M(-4, 0, 0, 1), F(4), F(1), F(2.5)},
      {"scaled down first", M(0, 20, -30, 0), F(30), F(20), F(25)},
      {"tiny entry", {0, 1, 0, 0, 0, 0}, 1, 0, 0},
      {"limits", {kFixedLowest, 0, 0, kFixedMax, 0, 0}, kFixedMax, kFixedMax, kFixedMax},
      // The larger singular value, about 46341.0, saturates; the smaller one
      // (0.7071) is below the precision left after scaling down by 4096.
      {"beyond the range", {kFixedMax, kFixedMax, 0, F(1), 0, 0}, kFixedMax, 0, 0x3fffffff},
  };
  for (const Case& c : cases) {
    // Outputs are prefilled with −1 so that an output left unwritten fails the check.
    Fixed big = -1, small = -1;
    Matrix::ScaleExtremes(c.m, big, small);
    EXPECT_EQ(big, c.big) << c.name;
    EXPECT_EQ(small, c.small) << c.name;
    EXPECT_EQ(Matrix::NominalScale(c.m), c.nominal) << c.name;
  }
  // A shear whose (E - G)² + 4F² exceeds the 16.16 range still gives the
  // singular values (their product is |det| = 3.5).
  Fixed big = 0, small = 0;
  Matrix::ScaleExtremes(M(7, 7, 7, 7.5), big, small);
  EXPECT_NEAR(big, F(14.2544), 64);
  EXPECT_NEAR(small, F(0.24554), 2048);
  // A rotated uniform scale keeps its scale.
  Matrix::ScaleExtremes(M(0.6 * 5, 0.8 * 5, -0.8 * 5, 0.6 * 5), big, small);
  EXPECT_NEAR(big, F(5), 8);
  EXPECT_NEAR(small, F(5), 8);
}

TEST(MatrixTest, AxisAlignedRectangleBoundsMatchTheFourCorners) {
  // Without rotation or shear the bounds come from two corners: they must
  // be what the four corners give, wrapping sums and flipped axes included.
  auto fourCorners = [](const Rect& r, const Matrix& m) {
    // The reference starts from an inverted rectangle so the first mapped corner sets all four
    // sides. It then widens by min and max over all four corners.
    Rect out{kFixedMax, kFixedMax, kFixedLowest, kFixedLowest};
    for (const Fixed x : {r.x0, r.x1}) {
      for (const Fixed y : {r.y0, r.y1}) {
        Fixed px = x, py = y;
        Matrix::TransformPointInPlace(m, px, py);
        out = {std::min(out.x0, px), std::min(out.y0, py), std::max(out.x1, px), std::max(out.y1, py)};
      }
    }
    return out;
  };
  struct Case {
    const char* name;
    Matrix m;
    Rect r;
  } cases[] = {
      {"scale and move", M(2, 0, 0, 3, 10, -4), {F(1), F(2), F(5), F(7)}},
      {"both axes flipped", M(-0.5, 0, 0, -2, 1, 1), {F(-3), F(4), F(6), F(9)}},
      {"rectangle given backwards", M(1.5, 0, 0, -1, 0, 792), {F(8), F(9), F(-2), F(1)}},
      {"one axis collapsed", M(0, 0, 0, 4), {F(1), F(1), F(2), F(2)}},
      {"sum wraps on one corner", {kFixedOne, 0, 0, kFixedOne, kFixedMax - F(1), 0}, {0, 0, F(2), F(1)}},
      {"products saturate", {kFixedMax, 0, 0, kFixedLowest, 0, 0}, {F(-300), F(-2), F(300), F(5)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matrix::TransformRectBounds(c.r, c.m), fourCorners(c.r, c.m)) << c.name;
  }
  std::mt19937 random(5);
  auto any = [&] { return static_cast<Fixed>(random()) >> (random() % 32); };
  for (int i = 0; i < 5000; ++i) {
    // Setting b and c to zero keeps the matrix axis-aligned, the only form the two-corner shortcut
    // handles.
    const Matrix m{any(), 0, 0, any(), any(), any()};
    const Rect r{any(), any(), any(), any()};
    ASSERT_EQ(Matrix::TransformRectBounds(r, m), fourCorners(r, m)) << i;
  }
}

TEST(MatrixTest, AnyMatrixIsSafe) {
  // Matrices come from documents: every operation must stay defined (the
  // sanitizer build checks) and give sane answers for any entries.
  std::mt19937 random(17);
  auto any = [&] { return static_cast<Fixed>(random()) >> (random() % 32); };
  for (int i = 0; i < 20000; ++i) {
    const Matrix m{any(), any(), any(), any(), any(), any()};
    Fixed big = -1, small = -1;
    Matrix::ScaleExtremes(m, big, small);
    EXPECT_GE(small, 0);
    EXPECT_GE(big, small);
    EXPECT_GE(Matrix::NominalScale(m), 0);
    Matrix inverse;
    // The results of Invert, Concat and RotateByViewRotation are discarded; only defined behaviour
    // is checked for them. Mapped bounds must be ordered only where CanTransformRect says yes.
    Matrix::Invert(inverse, m);
    const Rect r{any(), any(), any(), any()};
    if (Matrix::CanTransformRect(m, r)) {
      const Rect mapped = Matrix::TransformRectBounds(r, m);
      EXPECT_LE(mapped.x0, mapped.x1);
      EXPECT_LE(mapped.y0, mapped.y1);
    }
    Matrix::Concat(m, inverse);
    Matrix::RotateByViewRotation(90, m);
  }
}

// At 90 each entry pair (x, y) becomes (−y, x), and at 270 it becomes (y, −x). The table expects
// 30 to give the same result as 270.
TEST(MatrixTest, ViewRotation) {
  struct Case {
    int32_t rotation;
    Matrix identity, general;
  } cases[] = {
      {0, M(1, 0, 0, 1), M(1, 2, 3, 4, 5, 6)},
      {90, M(0, 1, -1, 0), M(-2, 1, -4, 3, -6, 5)},
      {180, M(-1, 0, 0, -1), M(-1, -2, -3, -4, -5, -6)},
      {270, M(0, -1, 1, 0), M(2, -1, 4, -3, 6, -5)},
      {30, M(0, -1, 1, 0), M(2, -1, 4, -3, 6, -5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matrix::RotateByViewRotation(c.rotation, kIdentityMatrix), c.identity)
        << c.rotation;
    EXPECT_EQ(Matrix::RotateByViewRotation(c.rotation, M(1, 2, 3, 4, 5, 6)), c.general)
        << c.rotation;
  }
}

// OptionalMatrix compares the matrices it points to by value: two absent ones are equal, absent
// and present differ, and separate objects with equal entries are equal.
TEST(MatrixTest, KeysCompareWhole) {
  const Matrix one = M(1, 0, 0, 1), other = M(2, 0, 0, 2), same = M(1, 0, 0, 1);
  EXPECT_TRUE(OptionalMatrix::Equals({}, {}));
  EXPECT_FALSE(OptionalMatrix::Equals({&one}, {}));
  EXPECT_FALSE(OptionalMatrix::Equals({}, {&one}));
  EXPECT_TRUE(OptionalMatrix::Equals({&one}, {&same}));
  EXPECT_FALSE(OptionalMatrix::Equals({&one}, {&other}));

  const MatrixRectKey key{{&one}, other, {0, 0, 1, 1}};
  EXPECT_TRUE(MatrixRectKey::Equals(key, {{&same}, other, {0, 0, 1, 1}}));
  EXPECT_FALSE(MatrixRectKey::Equals(key, {{}, other, {0, 0, 1, 1}}));
  EXPECT_FALSE(MatrixRectKey::Equals(key, {{&one}, one, {0, 0, 1, 1}}));
  EXPECT_FALSE(MatrixRectKey::Equals(key, {{&one}, other, {0, 0, 1, 2}}));

  // The sign key compares only the sign of each value. Positive, negative, zero, positive matches
  // {100, lowest, 0, 1}, but turning the zero into 1 makes the keys differ.
  const MatrixSignKey signs{{&one}, {1, -5, 0, kFixedMax}};
  EXPECT_TRUE(MatrixSignKey::Equals(signs, {{&same}, {100, kFixedLowest, 0, 1}}));
  EXPECT_FALSE(MatrixSignKey::Equals(signs, {{&same}, {1, -5, 1, 1}}));
  EXPECT_FALSE(MatrixSignKey::Equals(signs, {{}, {1, -5, 0, 1}}));
}

// The product scales by 2 then moves by (10, 0); its inverse halves and moves by −5. The rectangle
// 10–30 × 0–20 therefore maps back to 0–10 × 0–10.
TEST(InverseBoundsTest, BoundsUnderTheInverse) {
  InverseBounds bounds;
  bounds.first = M(2, 0, 0, 2);
  bounds.second = M(1, 0, 0, 1, 10, 0);
  bounds.rect = {F(10), 0, F(30), F(20)};
  bounds.UpdateInverse();
  EXPECT_EQ(bounds.product, M(2, 0, 0, 2, 10, 0));
  EXPECT_TRUE(bounds.inverseValid);
  EXPECT_EQ(bounds.inverse, M(0.5, 0, 0, 0.5, -5, 0));
  bounds.Recompute();
  EXPECT_EQ(bounds.bounds, (Rect{0, 0, F(10), F(10)}));

  // A rectangle the inverse cannot map without overflow: unbounded.
  bounds.rect = kUnboundedRect;
  bounds.Recompute();
  EXPECT_EQ(bounds.bounds, kUnboundedRectSymmetric);

  // No inverse: unbounded, in the symmetric form.
  bounds.first = M(1, 2, 2, 4);
  bounds.rect = {0, 0, F(1), F(1)};
  bounds.UpdateInverse();
  EXPECT_FALSE(bounds.inverseValid);
  bounds.Recompute();
  EXPECT_EQ(bounds.bounds, kUnboundedRectSymmetric);
}

}  // namespace
}  // namespace runtime
