// The storage area and the control value table.
#include "fonts/TtInstructions.h"

namespace fonts::bytecode {

const uint8_t* OpStorage(TTExecContext& c, const uint8_t* ip) {
  if (*ip == 0x42) {
    TT_NEED(2);
    // The value is on top with the index beneath it, and both are popped.
    const int32_t v = Pop(c), i = Pop(c);
    if (i < 0 || static_cast<uint32_t>(i) >= c.st.storageCount) return c.Fail(kTtBadStorage);
    c.st.storage[i] = v;
  } else {
    TT_NEED(1);
    // A read leaves the stack depth unchanged: the index on top is replaced by the stored value.
    const int32_t i = c.stack[c.sp - 1];
    if (i < 0 || static_cast<uint32_t>(i) >= c.st.storageCount) return c.Fail(kTtBadStorage);
    c.stack[c.sp - 1] = c.st.storage[i];
  }
  return ip + 1;
}

const uint8_t* OpCvt(TTExecContext& c, const uint8_t* ip) {
  if (*ip == 0x45) {
    TT_NEED(1);
    // As with storage reads, the index on top is replaced in place by the value.
    const int32_t i = c.stack[c.sp - 1];
    if (i < 0 || static_cast<uint32_t>(i) >= c.st.cvtCount) return c.Fail(kTtBadCvt);
    c.stack[c.sp - 1] = ReadCvt(c, static_cast<uint32_t>(i));
    return ip + 1;
  }
  TT_NEED(2);
  const int32_t v = Pop(c), i = Pop(c);
  if (i < 0 || static_cast<uint32_t>(i) >= c.st.cvtCount) return c.Fail(kTtBadCvt);
  if (*ip == 0x44) {
    WriteCvt(c, static_cast<uint32_t>(i), v);
  } else {  // WCVTF: font units
    // This value is in font units: it is scaled by whichever axis scale has the larger 16.16
    // factor and stored directly, without going through WriteCvt.
    const AxisScale& s = c.st.xScale.scale >= c.st.yScale.scale ? c.st.xScale : c.st.yScale;
    c.st.cvt[i] = s.Apply(v);
  }
  return ip + 1;
}

}  // namespace fonts::bytecode
