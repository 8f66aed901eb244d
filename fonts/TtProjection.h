#pragma once
// Distances along the projection and dual projection vectors, moves
// along the freedom vector, and the control values and pixel size seen
// along the projection when the pixels are not square.
#include <cstdint>

#include "fonts/TtExecContext.h"

namespace fonts::bytecode {

// Chooses the project and move functions for the current vectors (fast
// forms for the axis-aligned cases) and the control-value ratio.
void ComputeFunctions(TTExecContext& c);
// Moves a point's reference position along the freedom vector (twilight
// set-ups).
void MoveReference(TTExecContext& c, GlyphZone& z, uint32_t p, int32_t d);

int32_t CurrentPpem(const TTExecContext& c);
int32_t ReadCvt(const TTExecContext& c, uint32_t i);
void WriteCvt(TTExecContext& c, uint32_t i, int32_t v);

}  // namespace fonts::bytecode
