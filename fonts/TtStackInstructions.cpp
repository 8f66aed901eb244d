// Stack manipulation and the push instructions that read their values
// from the instruction stream.
#include "fonts/TtInstructions.h"

#include <algorithm>
#include <utility>

namespace fonts::bytecode {

const uint8_t* OpStack(TTExecContext& c, const uint8_t* ip) {
  switch (*ip) {
    // Pushes a copy of the top value.
    case 0x20: TT_NEED(1); TT_ROOM(1); Push(c, c.stack[c.sp - 1]); break;
    case 0x21: TT_NEED(1); --c.sp; break;
    case 0x22: c.sp = 0; break;
    case 0x23: TT_NEED(2); std::swap(c.stack[c.sp - 1], c.stack[c.sp - 2]); break;
    // Pushes the depth as it was before this push.
    case 0x24: TT_ROOM(1); Push(c, static_cast<int32_t>(c.sp)); break;
    case 0x25: {
      TT_NEED(1);
      const int32_t k = c.stack[c.sp - 1];
      // The top value k counts down from the element just below it and is replaced by a copy of
      // that element: k = 1 copies the value directly beneath k, and k may be at most sp - 1.
      if (k <= 0 || static_cast<uint32_t>(k) > c.sp - 1) return c.Fail(kTtBadStackIndex);
      c.stack[c.sp - 1] = c.stack[c.sp - 1 - static_cast<uint32_t>(k)];
      break;
    }
    case 0x26: {
      TT_NEED(1);
      const int32_t k = Pop(c);
      // k is popped first; the element k places from the top (1 being the top itself) is moved to
      // the top, and the values above it slide down one place.
      if (k <= 0 || static_cast<uint32_t>(k) > c.sp) return c.Fail(kTtBadStackIndex);
      const uint32_t at = c.sp - static_cast<uint32_t>(k);
      const int32_t v = c.stack[at];
      std::copy(c.stack + at + 1, c.stack + c.sp, c.stack + at);
      c.stack[c.sp - 1] = v;
      break;
    }
    default: {  // ROLL
      TT_NEED(3);
      // The third value from the top rotates to the top: a b c becomes b c a.
      const int32_t a = c.stack[c.sp - 3];
      c.stack[c.sp - 3] = c.stack[c.sp - 2];
      c.stack[c.sp - 2] = c.stack[c.sp - 1];
      c.stack[c.sp - 1] = a;
      break;
    }
  }
  return ip + 1;
}

const uint8_t* OpPush(TTExecContext& c, const uint8_t* ip) {
  const uint8_t op = *ip;
  const uint8_t* p = ip + 1;
  uint32_t count;
  bool words;
  // These two opcodes read the count from the next byte; the others carry count - 1 in their low
  // three bits, and those from 0xB8 up push words, so 0xB9 pushes two words read from four bytes.
  if (op == 0x40 || op == 0x41) {
    if (p >= c.end) return c.Fail(kTtInvalidOpcode);
    count = *p++;
    words = op == 0x41;
  } else {
    words = op >= 0xB8;
    count = (op & 7) + 1u;
  }
  const uint64_t bytes = uint64_t{count} * (words ? 2 : 1);
  // All the data must lie before the end of the program, and the stack must have room for every
  // value, before anything is pushed.
  if (bytes > static_cast<uint64_t>(c.end - p)) return c.Fail(kTtInvalidOpcode);
  TT_ROOM(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (words) {
      // Words are read big-endian and sign-extended; bytes are pushed unsigned.
      Push(c, static_cast<int16_t>((p[0] << 8) | p[1]));
      p += 2;
    } else {
      Push(c, *p++);
    }
  }
  // Execution resumes after the pushed data.
  return p;
}

}  // namespace fonts::bytecode
