// Comparisons, logic, arithmetic on 26.6 values and rounding.
#include "fonts/TtInstructions.h"

#include <algorithm>

#include "fonts/TtFixedMath.h"

namespace fonts::bytecode {

// Comparisons and logic work in place: the result, 1 or 0, overwrites the left operand's slot, so
// two-operand ops shrink the stack by one and the one-operand ops keep its size.
const uint8_t* OpLogic(TTExecContext& c, const uint8_t* ip) {
  const uint8_t op = *ip;
  if (op == 0x56 || op == 0x57 || op == 0x5C) {
    TT_NEED(1);
    int32_t& v = c.stack[c.sp - 1];
    if (op == 0x5C) {
      v = v == 0 ? 1 : 0;
    } else {
      // The value is rounded by the current round state first; masking with 127 leaves the last
      // whole-pixel bit, so 64 means odd: 3.0 px (192) & 127 = 64 is odd, 2.0 px (128) gives 0.
      const bool odd = (RoundDistance(c, v) & 127) == 64;
      v = (op == 0x56) == odd ? 1 : 0;
    }
    return ip + 1;
  }
  TT_NEED(2);
  const int32_t b = Pop(c);
  int32_t& a = c.stack[c.sp - 1];
  switch (op) {
    case 0x50: a = a < b; break;
    case 0x51: a = a <= b; break;
    case 0x52: a = a > b; break;
    case 0x53: a = a >= b; break;
    case 0x54: a = a == b; break;
    case 0x55: a = a != b; break;
    case 0x5A: a = (a != 0 && b != 0); break;
    default: a = (a != 0 || b != 0); break;
  }
  return ip + 1;
}

const uint8_t* OpArith(TTExecContext& c, const uint8_t* ip) {
  const uint8_t op = *ip;
  if (op >= 0x64 && op <= 0x67) {
    TT_NEED(1);
    int32_t& v = c.stack[c.sp - 1];
    switch (op) {
      case 0x64: v = AbsSaturated(v); break;
      case 0x65: v = NegSaturated(v); break;
      // Clearing the six fraction bits floors toward minus infinity: -1 (1/64 below zero) becomes
      // -64.
      case 0x66: v &= -64; break;
      // Ceiling to a whole pixel, held at the last whole pixel below INT32_MAX so that large
      // values cannot wrap.
      default: v = static_cast<int32_t>(std::min<int64_t>((int64_t{v} + 63) & -64, INT32_MAX & -64)); break;
    }
    return ip + 1;
  }
  TT_NEED(2);
  const int32_t b = Pop(c);
  int32_t& a = c.stack[c.sp - 1];
  switch (op) {
    case 0x60: a = AddSaturated(a, b); break;
    case 0x61: a = SubSaturated(a, b); break;
    case 0x62: {
      if (b == 0) return c.Fail(kTtDivideByZero);
      // The dividend is scaled by 64 in 64 bits to keep the quotient in 26.6: 2.0 / 1.0 is 128 *
      // 64 / 64 = 128.
      a = SaturateTo32((int64_t{a} * 64) / b);
      break;
    }
    case 0x63: a = MulF26Dot6(a, b); break;
    case 0x8B: a = std::max(a, b); break;
    default: a = std::min(a, b); break;
  }
  return ip + 1;
}

const uint8_t* OpRound(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  int32_t& v = c.stack[c.sp - 1];
  // Opcodes above 0x6B still need an operand here but leave it unchanged.
  if (*ip <= 0x6B) v = RoundDistance(c, v);
  return ip + 1;
}

}  // namespace fonts::bytecode
