// Function and instruction definitions and the calls that run them.
#include "fonts/TtInstructions.h"

namespace fonts::bytecode {

namespace {

// Kind 1 is the font program; any other kind resolves to "prep".
const uint8_t* ProgramBase(const TTExecContext& c, uint8_t kind) {
  return kind == 1 ? c.st.fpgm : c.st.prep;
}

// Scans to the 0x2D end marker, recording the body as an offset and length from the current base;
// a nested definition opcode or the end of the bytes fails. The result points past the marker, so
// the body is stepped over, not run.
const uint8_t* Define(TTExecContext& c, const uint8_t* ip, uint32_t& offset, uint32_t& length) {
  const uint8_t* p = NextOpcode(ip, c.end);
  const uint8_t* body = p;
  while (p < c.end) {
    if (*p == 0x2D) {
      offset = static_cast<uint32_t>(body - c.base);
      length = static_cast<uint32_t>(p - body);
      return p + 1;
    }
    if (*p == 0x2C || *p == 0x89) break;
    p = NextOpcode(p, c.end);
  }
  return c.Fail(kTtUnterminatedDefinition);
}

uint8_t CurrentKind(const TTExecContext& c) {
  // Definitions made inside a called function belong to the program the
  // function came from.
  if (c.base == c.st.fpgm && c.st.fpgm != nullptr) return 1;
  return 0;
}

const uint8_t* Call(TTExecContext& c, const uint8_t* returnIp, uint32_t offset, uint32_t length, uint8_t kind,
                    uint32_t loops) {
  // A loop count of zero falls straight through past the call.
  if (loops == 0) return returnIp;
  // Each pass costs an instruction: a count the budget could never pay
  // ends the run at once.
  if (loops > c.instructionsLeft) return c.Fail(kTtJumpBudget);
  // Nesting is bounded both by the fixed frame array and by the instance's call budget.
  if (c.depth >= kMaxCallDepth || c.depth >= c.st.callBudget) return c.Fail(kTtCallBudget);
  const uint8_t* program = ProgramBase(c, kind);
  const uint32_t programLength = kind == 1 ? c.st.fpgmLength : c.st.prepLength;
  // The body must lie inside the program it was defined in; a missing program counts as undefined.
  if (program == nullptr || uint64_t{offset} + length > programLength) return c.Fail(kTtUndefinedFunction);
  TtCallFrame& f = c.frames[c.depth++];
  f.returnIp = returnIp;
  f.base = c.base;
  f.end = c.end;
  f.bodyStart = program + offset;
  f.bodyEnd = program + offset + length;
  // loopsLeft counts the passes after this first one: a count of 3 leaves 2.
  f.loopsLeft = loops - 1;
  // The base becomes the whole program, so offsets of definitions made inside this body count from
  // the program start; end stops at the body's end.
  c.base = program;
  c.end = f.bodyEnd;
  return f.bodyStart;
}

}  // namespace

const uint8_t* OpFdef(TTExecContext& c, const uint8_t* ip) {
  // Definitions are accepted only while the setup programs run, never from a glyph program.
  if (c.kind == TtProgramKind::kGlyph) return c.Fail(kTtFdefOutsideSetup);
  TT_NEED(1);
  const int32_t n = Pop(c);
  if (n < 0 || static_cast<uint32_t>(n) >= c.st.functionCount) return c.Fail(kTtBadFunction);
  uint32_t offset = 0, length = 0;
  const uint8_t* next = Define(c, ip, offset, length);
  // On failure, next is the end pointer that Fail returned.
  if (c.error != 0) return next;
  // Defining a number again overwrites its entry.
  c.st.functions[n] = {offset, length, CurrentKind(c)};
  return next;
}

const uint8_t* OpIdef(TTExecContext& c, const uint8_t* ip) {
  if (c.kind == TtProgramKind::kGlyph) return c.Fail(kTtIdefOutsideSetup);
  TT_NEED(1);
  const int32_t opcode = Pop(c);
  if (opcode < 0 || opcode > 255) return c.Fail(kTtBadIdefOpcode);
  TtInstructionDef* slot = nullptr;
  // An opcode that is already defined reuses its slot; otherwise a new one is taken while capacity
  // lasts.
  for (uint32_t i = 0; i < c.st.instructionDefCount; ++i) {
    if (c.st.instructionDefs[i].opcode == opcode) slot = &c.st.instructionDefs[i];
  }
  if (slot == nullptr) {
    if (c.st.instructionDefCount >= c.st.instructionDefCapacity) return c.Fail(kTtIdefTableFull);
    slot = &c.st.instructionDefs[c.st.instructionDefCount++];
  }
  uint32_t offset = 0, length = 0;
  const uint8_t* next = Define(c, ip, offset, length);
  if (c.error != 0) return next;
  *slot = {offset, length, CurrentKind(c), static_cast<uint8_t>(opcode)};
  return next;
}

const uint8_t* OpCall(TTExecContext& c, const uint8_t* ip) {
  uint32_t loops = 1;
  TT_NEED(1);
  const int32_t n = Pop(c);
  if (*ip == 0x2A) {
    TT_NEED(1);
    const int32_t count = Pop(c);
    // A count of zero or below pops both operands and then does nothing.
    loops = count > 0 ? static_cast<uint32_t>(count) : 0;
  }
  if (n < 0 || static_cast<uint32_t>(n) >= c.st.functionCount) return c.Fail(kTtBadFunction);
  const TtFunctionDef& f = c.st.functions[n];
  // Entries of kind 2 are refused as undefined.
  if (f.kind == 2) return c.Fail(kTtUndefinedFunction);
  return Call(c, ip + 1, f.offset, f.length, f.kind, loops);
}

// The end marker is only valid where Define steps past it; reached by running, it fails.
const uint8_t* OpEndf(TTExecContext& c, const uint8_t*) { return c.Fail(kTtInvalidOpcode); }

// An opcode with no built-in handler runs a matching instruction definition as a one-pass call
// that returns just past the opcode.
const uint8_t* OpUndefined(TTExecContext& c, const uint8_t* ip) {
  for (uint32_t i = 0; i < c.st.instructionDefCount; ++i) {
    const TtInstructionDef& d = c.st.instructionDefs[i];
    if (d.opcode == *ip && d.kind != 2) return Call(c, ip + 1, d.offset, d.length, d.kind, 1);
  }
  return c.Fail(kTtInvalidOpcode);
}

}  // namespace fonts::bytecode
