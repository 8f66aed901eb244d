// DELTAP and DELTAC: per-size exceptions to points and control values.
#include "fonts/TtInstructions.h"

#include <algorithm>

#include "fonts/TtFixedMath.h"

namespace fonts::bytecode {

const uint8_t* OpDelta(TTExecContext& c, const uint8_t* ip) {
  const uint8_t op = *ip;
  TT_NEED(1);
  // Fewer pairs than announced: the pairs there are are applied.
  const int32_t announced = Pop(c);
  // Each pair takes two entries, so the count is cut to half the stack: 5 announced over 6 entries
  // applies 3 pairs, and a negative count applies none.
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(announced, c.sp / 2));
  const bool isPoint = op == 0x5D || op == 0x71 || op == 0x72;
  // The opcode picks the band added to the delta base: 0, 16 or 32 pixels per em.
  const int32_t range = (op == 0x5D || op == 0x73) ? 0 : ((op == 0x71 || op == 0x74) ? 16 : 32);
  const int32_t ppem = CurrentPpem(c);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t target = Pop(c), argument = Pop(c);
    // The high nibble is the size within the band: base 9, band 16 and argument 0x3F target 28
    // ppem.
    const int32_t size = c.gs.deltaBase + range + ((argument & 0xF0) >> 4);
    if (size != ppem) continue;
    // The low nibble maps 0..15 to steps -8..-1 and 1..8, skipping zero, in units of
    // 1/2^deltaShift pixel: 0xF gives 8, and with shift 3 that is 8 * 64 / 8 = 64, one pixel.
    int32_t step = (argument & 0xF) - 8;
    if (step >= 0) ++step;
    step = step * 64 / (1 << c.gs.deltaShift);
    if (isPoint) {
      if (!c.PointOk(0, target)) return c.Fail(kTtBadPoint);
      c.move(c, c.Zone(0), static_cast<uint32_t>(target), step);
    } else {
      // A control value index past the table fails; pairs already applied stay.
      if (target < 0 || static_cast<uint32_t>(target) >= c.st.cvtCount) return c.Fail(kTtBadCvt);
      WriteCvt(c, static_cast<uint32_t>(target), AddSaturated(ReadCvt(c, static_cast<uint32_t>(target)), step));
    }
  }
  return ip + 1;
}

}  // namespace fonts::bytecode
