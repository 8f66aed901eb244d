/*
 * Reads a tiling pattern's dictionary into the grid that tiles its cells. Parse checks PaintType
 * and TilingType, requires nonzero steps, and shifts the pattern matrix's translation using the
 * steps. It then composes the result with `base` in doubles and rounds back to fixed point.
 */
#include "content/TilingPattern.h"

#include "pdf/ArrayReaders.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace content {

using runtime::FixedToDouble;

TilingPattern TilingPattern::Parse(const runtime::ObjectHandle& pattern, const runtime::Matrix& base) {
  using runtime::Dictionary;
  TilingPattern result;
  const runtime::ObjectHandle matrixValue = Dictionary::GetOptionalArray(pattern, "Matrix");
  const runtime::Matrix m = matrixValue.IsNull() ? runtime::Matrix{} : pdf::ReadMatrixArray(matrixValue);
  const int32_t paintType = Dictionary::GetInteger(pattern, "PaintType");
  result.tilingType = Dictionary::GetInteger(pattern, "TilingType");
  // A missing entry reads as a value outside these ranges, so it is rejected here as well.
  if (paintType < 1 || paintType > 2 || result.tilingType < 1 || result.tilingType > 3) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  result.xStep = Dictionary::GetNumberOr(pattern, "XStep", 0);
  result.yStep = Dictionary::GetNumberOr(pattern, "YStep", 0);
  // An absent step reads as the fallback 0 and so fails with a zero one.
  if (result.xStep == 0 || result.yStep == 0) runtime::ThrowRuntime(runtime::kMalformed);
  const runtime::Matrix normalised = NormaliseTranslation(m, result.xStep, result.yStep);
  // The normalised matrix, then the base transform, in doubles so that a
  // large base does not wrap.
  const double na = FixedToDouble(normalised.a), nb = FixedToDouble(normalised.b);
  const double nc = FixedToDouble(normalised.c), nd = FixedToDouble(normalised.d);
  const double ne = FixedToDouble(normalised.e), nf = FixedToDouble(normalised.f);
  const double ba = FixedToDouble(base.a), bb = FixedToDouble(base.b), bc = FixedToDouble(base.c);
  const double bd = FixedToDouble(base.d), be = FixedToDouble(base.e), bf = FixedToDouble(base.f);
  // Row-vector composition, normalised then base: a normalised translation of (10, 0) under a base
  // scale of 2 moved by (5, 5) gives e = 10 * 2 + 5 = 25.
  result.matrix = runtime::Matrix{runtime::FixedFromFloatRounded(na * ba + nb * bc),      runtime::FixedFromFloatRounded(na * bb + nb * bd),
                                  runtime::FixedFromFloatRounded(nc * ba + nd * bc),      runtime::FixedFromFloatRounded(nc * bb + nd * bd),
                                  runtime::FixedFromFloatRounded(ne * ba + nf * bc + be), runtime::FixedFromFloatRounded(ne * bb + nf * bd + bf)};
  result.bbox = pdf::ReadRectArray(Dictionary::GetArray(pattern, "BBox"));
  // PaintType 2 draws cells in the colour given at use; 1 keeps the stream's own colours.
  result.uncoloured = paintType == 2;
  result.stream = pattern;
  return result;
}

}  // namespace content
