#pragma once
// How a Type 3 font has its glyph procedures drawn as coverage: the font
// layer sits below the painter, so the painter implements this interface
// and the font is given it when it is created (through the font source).
// A font without one (text extraction alone) never runs its procedures.
#include <cstdint>

#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/Rect.h"

namespace content {

class Type3Font;

class GlyphProcedurePainter {
 public:
  // Plays glyph `glyph` (1 .. the font's glyph count) of `font` with
  // `placement` (glyph space to device pixels) as its matrix, into the
  // coverage of the device pixels `box` (one byte a pixel, row by row,
  // zeroed by the caller). The glyph's shape is drawn; its colours are
  // not. Errors of the procedure pass on.
  virtual void PaintCoverage(Type3Font& font, uint32_t glyph, const runtime::Matrix& placement,
                             const runtime::IntRect& box, uint8_t* coverage) = 0;

 protected:
  ~GlyphProcedurePainter() = default;
};

}  // namespace content
