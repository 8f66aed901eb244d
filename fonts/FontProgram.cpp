/*
 * Geometry helpers of font programs: the oversampling factors a glyph matrix gets, the glyph
 * matrix built from a text-to-device matrix, a single scale for any matrix, and a guarded glyph
 * call for drawing. GlyphPhaseSteps hands GlyphOversampling the matrix in thousandths, so its
 * thresholds amount to scales of 1500 and 2000 device units per text unit.
 */
#include "fonts/FontProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/errors/ErrorTrap.h"

namespace fonts {

OversamplingFactors FontProgram::GlyphOversampling(const Matrix& m) const {
  // Only an axis-aligned matrix gets more than 1 by 1: b zero gives x the factor, otherwise a zero
  // (a quarter turn) gives y the factor. 0x18000 is 1.5 and 0x20000 is 2.0 in 16.16, so a scale of
  // 1.2 gives 4 and 1.8 gives 2.
  const int64_t big = std::max({std::llabs(m.a), std::llabs(m.b), std::llabs(m.c), std::llabs(m.d)});
  auto factor = [big]() { return big < 0x18000 ? 4 : (big < 0x20000 ? 2 : 1); };
  if (m.b == 0) return {factor(), 1};
  if (m.a == 0) return {1, factor()};
  return {1, 1};
}

namespace {

// The matrix divided by 1000, more closely than a product with the 16.16
// value of 0.001 would.
Matrix ThousandthOf(const Matrix& m) {
  // Shifting by 8 first keeps the product in range; 16777 over 2^24 is about 1/1000, so 1000.0
  // comes out near 1.0.
  auto div = [](Fixed v) { return runtime::FixedMul(v >> 8, 16777); };
  return {div(m.a), div(m.b), div(m.c), div(m.d), div(m.e), div(m.f)};
}

}  // namespace

Matrix FontProgram::GlyphSpaceMatrix(const Matrix& matrix) const {
  const Matrix fontMatrix = FontMatrix();
  if (IsFontUnitScale(fontMatrix)) return ThousandthOf(matrix);
  return Matrix::Concat(fontMatrix, matrix);
}

OversamplingFactors GlyphPhaseSteps(const FontProgram& font, const Matrix& textToDevice) {
  return font.GlyphOversampling(ThousandthOf(textToDevice));
}

bool IsFontUnitScale(const Matrix& m) {
  return m.a == 65 && m.b == 0 && m.c == 0 && m.d == 65 && m.e == 0 && m.f == 0;
}

Fixed GeometricScale(const Matrix& m) {
  // A uniform scale, flipped or not, returns |a| exactly; otherwise a 2.0 and d 0.5 give
  // determinant 1.0 and so 65536, with the products taken in double.
  if (m.b == 0 && m.c == 0 && std::llabs(m.a) == std::llabs(m.d)) {
    return static_cast<Fixed>(std::min<int64_t>(std::llabs(m.a), runtime::kFixedMax));
  }
  const double det = (static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c) / 65536.0 /
                     65536.0;
  const double s = std::sqrt(std::fabs(det)) * 65536.0;
  return static_cast<Fixed>(std::min(s, 2147483647.0));
}

void FontProgram::DrawableGlyph(uint32_t glyph, const Matrix& matrix, runtime::ArenaVector<FixedPoint>& points,
                                runtime::ArenaAllocator& work, Matrix& orientation) {
  // Points a glyph appended before failing are erased back to this count, so no half outline is
  // drawn.
  const uint32_t before = points.Size();
  const bool drawn = runtime::TryCatch(
      context_, [&] { Glyph(glyph, matrix, points, work, orientation); },
      [](const runtime::ErrorRecord& error) {
        if (runtime::IsCancelOrNoDataError(error) || error.IsRuntime(runtime::kOutOfMemory)) return runtime::kPassOn;
        runtime::NoteSkipped(error);
        return runtime::kHandled;
      });
  if (!drawn) points.EraseRange(before, points.Size());
}

}  // namespace fonts
