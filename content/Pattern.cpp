/*
 * Turns a fill or stroke in a Pattern colour space into a PatternPaint. SetupPaint looks the
 * pattern name up in the "Pattern" resources and returns a plain colour, a parsed tiling pattern
 * or a shading with its matrix. Highlight adjusts output components in place.
 */
#include "content/Pattern.h"

#include <algorithm>

#include "pdf/ArrayReaders.h"
#include "pdf/ResourceScope.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace content {

namespace {
// 0.2 in 16.16.
constexpr runtime::Fixed kHighlightLift = 13107;
}  // namespace

PatternPaint Pattern::SetupPaint(const PatternRequest& request) {
  PatternPaint paint;
  // With no pattern space, no name or no resources, the default kPlain paint is returned.
  if (!request.patternSpace || !request.hasPatternName || request.resources == nullptr) return paint;
  const runtime::ObjectHandle pattern = pdf::Resources::Lookup(*request.resources, "Pattern", request.name);
  if (pattern.Tag() != runtime::ObjectTag::kDictionary) return paint;
  const int32_t type = runtime::Dictionary::GetInteger(pattern, "PatternType");
  if (type == 1) {
    const int32_t paintType = runtime::Dictionary::GetInteger(pattern, "PaintType");
    // An uncoloured tiling pattern (PaintType 2) needs an underlying space to paint in.
    if (paintType == 2 && !request.hasUnderlying) runtime::ThrowRuntime(runtime::kMalformed);
    paint.tiling = TilingPattern::Parse(pattern, request.base);
    paint.kind = PatternPaint::Kind::kTiling;
    return paint;
  }
  if (type != 2) runtime::ThrowRuntime(runtime::kMalformed);
  // A shading pattern's "ExtGState" is not applied.
  const runtime::ObjectHandle matrixValue = runtime::Dictionary::GetOptionalArray(pattern, "Matrix");
  // A missing Matrix means the identity, so the shading lies in the base space.
  const runtime::Matrix m = matrixValue.IsNull() ? runtime::Matrix{} : pdf::ReadMatrixArray(matrixValue);
  int32_t overflow = 0;
  // The pattern matrix is composed with the base transform, never with the current one; an
  // overflowing product is kOverflow.
  paint.matrix = runtime::Matrix::ConcatChecked(m, request.base, overflow);
  if (overflow != 0) runtime::ThrowRuntime(runtime::kOverflow);
  paint.shading = runtime::Dictionary::GetDict(pattern, "Shading");
  paint.kind = PatternPaint::Kind::kShading;
  return paint;
}

void Pattern::Highlight(runtime::Fixed* components, uint32_t count, bool colourOutput) {
  for (uint32_t i = 0; i < count; ++i) {
    // Example: 0.5 (32768) becomes 45875, about 0.7, on a colour output, and 16384 (0.25)
    // otherwise; 0.9 caps at 65536.
    components[i] = colourOutput ? std::min<runtime::Fixed>(runtime::FixedAddSat(components[i], kHighlightLift),
                                                             runtime::kFixedOne)
                                 : components[i] / 2;
  }
}

}  // namespace content
