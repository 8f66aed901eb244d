#pragma once
// The round functions of the graphics state, the super round included.
#include <cstdint>

#include "fonts/TtExecContext.h"

namespace fonts::bytecode {

// Rounds a distance with the current round state; the sign never changes.
int32_t RoundDistance(const TTExecContext& c, int32_t d);
// Sets period, phase and threshold from a SROUND selector byte.
void SetSuperRound(TTExecContext& c, int32_t selector, int32_t gridPeriod);

}  // namespace fonts::bytecode
