/*
 * Rounds distances by the graphics state's round state; SetSuperRound derives from a selector byte
 * the period, phase and threshold that RoundDistance reads for any state other than the named
 * ones.
 */
#include "fonts/TtRounding.h"

#include <algorithm>

namespace fonts::bytecode {

int32_t RoundDistance(const TTExecContext& c, int32_t d) {
  const TtGraphicsState& g = c.gs;
  // Rounding works on the 64-bit magnitude and then restores the sign, so kGrid takes -95 to -((95
  // + 32) & -64) = -64, and kHalfGrid turns a zero distance into 32.
  const int64_t m = d < 0 ? -int64_t{d} : int64_t{d};
  int64_t r;
  switch (g.round) {
    case TtRoundState::kGrid: r = (m + 32) & -64; break;
    case TtRoundState::kHalfGrid: r = (m & -64) + 32; break;
    case TtRoundState::kDoubleGrid: r = (m + 16) & -32; break;
    case TtRoundState::kDownToGrid: r = m & -64; break;
    case TtRoundState::kUpToGrid: r = (m + 63) & -64; break;
    case TtRoundState::kOff: return d;
    // Super round: a negative sum before the phase is added counts as 0; period 64, phase 0 and
    // threshold 32 give the same results as kGrid, for example 95 becomes (127 / 64) * 64 = 64.
    default: {
      const int64_t period = std::max(g.period, 1);
      r = ((m - g.phase + g.threshold) / period) * period;
      if (m - g.phase + g.threshold < 0) r = 0;
      r += g.phase;
      break;
    }
  }
  if (r < 0) r = 0;
  // The magnitude of INT32_MIN can round to more than INT32_MAX, hence the clamp.
  r = std::min<int64_t>(r, INT32_MAX);
  return d < 0 ? -static_cast<int32_t>(r) : static_cast<int32_t>(r);
}

void SetSuperRound(TTExecContext& c, int32_t selector, int32_t gridPeriod) {
  TtGraphicsState& g = c.gs;
  switch ((selector >> 6) & 3) {
    case 0: g.period = gridPeriod / 2; break;
    case 1: g.period = gridPeriod; break;
    case 2: g.period = gridPeriod * 2; break;
    default: g.period = 999; break;
  }
  switch ((selector >> 4) & 3) {
    case 0: g.phase = 0; break;
    case 1: g.phase = (g.period + 2) / 4; break;
    case 2: g.phase = (g.period + 1) / 2; break;
    default: g.phase = (g.period * 3 + 2) / 4; break;
  }
  const int32_t t = selector & 15;
  // t = 0 gives period - 1; otherwise the threshold is (t - 4) eighths of the period, so period 64
  // with t = 8 gives (4 * 64 + 4) >> 3 = 32.
  g.threshold = t == 0 ? g.period - 1 : ((t - 4) * g.period + 4) >> 3;
}

}  // namespace fonts::bytecode
