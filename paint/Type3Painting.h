#pragma once
// Type 3 glyphs in the painter: the coverage painter the font layer runs
// glyph procedures through. A painting font source hands it to the Type 3
// fonts it makes (content::DocumentFontSource).
#include "content/GlyphProcedurePainter.h"

namespace paint {

// The glyph-procedure painter; it keeps no state, so one serves every
// document and thread, and it lives as long as the process.
content::GlyphProcedurePainter& Type3GlyphPainter();

// The render mode a Type 3 glyph is drawn in: its procedure paints as it
// likes, so the stroking modes draw as the filling ones.
inline unsigned char Type3RenderMode(unsigned char mode) {
  switch (mode) {
    case 1:
    case 2: return 0;
    case 5:
    case 6: return 4;
    default: return mode;
  }
}

}  // namespace paint
