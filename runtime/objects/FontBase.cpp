/*
 * Maps a font's ascent and descent through a matrix, and gives back a FontHold's count, destroying
 * the font when that count reaches zero.
 */
#include "runtime/objects/FontBase.h"

#include "runtime/memory/TransientBlocks.h"

namespace runtime {

void FontBase::GetExtentLine(FixedPoint* top, FixedPoint* bottom, const Matrix& matrix) const {
  *top = FixedPoint{0, ascent};
  *bottom = FixedPoint{0, descent};
  Matrix::TransformPointInPlace(matrix, top->x, top->y);
  Matrix::TransformPointInPlace(matrix, bottom->x, bottom->y);
}

void FontHold::Drop(LibraryContext* context, FontBase* font) {
  if (font != nullptr && font->refCount.Down()) DestroyAndFree(context, font);
}

}  // namespace runtime
