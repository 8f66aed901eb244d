// IF, ELSE and EIF, and the relative jumps, which spend the jump budget.
#include "fonts/TtInstructions.h"

namespace fonts::bytecode {

namespace {

// Skips forward from an IF or ELSE to its ELSE (when `toElse`) or EIF.
const uint8_t* SkipBranch(TTExecContext& c, const uint8_t* ip, bool toElse) {
  // Nested IFs raise the level so that only the matching ELSE or EIF ends the skip; NextOpcode
  // steps over push data so operand bytes are never read as opcodes.
  int level = 1;
  const uint8_t* p = NextOpcode(ip, c.end);
  while (p < c.end) {
    const uint8_t op = *p;
    if (op == 0x58) {
      ++level;
    } else if (op == 0x59) {
      if (--level == 0) return p + 1;
    } else if (op == 0x1B && toElse && level == 1) {
      return p + 1;
    }
    p = NextOpcode(p, c.end);
  }
  return c.Fail(kTtUnterminatedIf);
}

const uint8_t* Jump(TTExecContext& c, const uint8_t* ip, int32_t offset) {
  // Each jump spends one unit of the budget, so a backward loop ends once the budget is gone.
  if (c.jumpsLeft == 0) return c.Fail(kTtJumpBudget);
  --c.jumpsLeft;
  // Offsets count from the jump's own byte: at byte 10, offset -4 goes to byte 6.
  const int64_t target = (ip - c.base) + int64_t{offset};
  if (target < 0) return c.Fail(kTtJumpBeforeStart);
  // A target at or past the end finishes the program normally instead of failing.
  if (target >= c.end - c.base) return c.end;
  return c.base + target;
}

}  // namespace

const uint8_t* OpIf(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  if (Pop(c) != 0) return ip + 1;
  return SkipBranch(c, ip, true);
}

// An ELSE reached by running means its then-part ran, so everything up to the EIF is skipped.
const uint8_t* OpElse(TTExecContext& c, const uint8_t* ip) { return SkipBranch(c, ip, false); }
const uint8_t* OpEif(TTExecContext&, const uint8_t* ip) { return ip + 1; }

const uint8_t* OpJmpr(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(1);
  return Jump(c, ip, Pop(c));
}

const uint8_t* OpJrot(TTExecContext& c, const uint8_t* ip) {
  TT_NEED(2);
  // The condition is on top and the offset beneath it; 0x78 jumps on a true condition, the other
  // opcode on a false one.
  const int32_t condition = Pop(c), offset = Pop(c);
  const bool take = *ip == 0x78 ? condition != 0 : condition == 0;
  return take ? Jump(c, ip, offset) : ip + 1;
}

}  // namespace fonts::bytecode
