/*
 * Runs a program's bytecode: a compile-time table maps every opcode byte to a handler, and a loop
 * calls the handler for each byte until the program ends or an error is recorded. Each step costs
 * one unit of the instruction budget, and at the end of a called body the loop either repeats it
 * while its frame has passes left or returns to the caller. Execute builds the context over a
 * shared instance state, and the three entry points reset parts of that state first. Glyph runs
 * start from the defaults the control-value run saves, and the font program run clears every
 * function definition before running.
 */
#include "fonts/TtInterpreter.h"

#include "fonts/TtInstructions.h"

namespace fonts {

namespace bytecode {

namespace {

// Wrapping the array in a struct lets the constexpr builder return it by value.
struct TtDispatch {
  TtHandler handlers[256];
};

constexpr TtDispatch MakeDispatch() {
  TtDispatch d{};
  // Every byte gets a handler, so bytes not named below go to OpUndefined and no slot is left
  // empty.
  for (auto& h : d.handlers) h = OpUndefined;
  for (int op = 0x00; op <= 0x05; ++op) d.handlers[op] = OpSvtca;
  for (int op = 0x06; op <= 0x09; ++op) d.handlers[op] = OpVectorToLine;
  d.handlers[0x0A] = d.handlers[0x0B] = OpVectorFromStack;
  d.handlers[0x0C] = d.handlers[0x0D] = OpGetVector;
  d.handlers[0x0E] = OpSfvtpv;
  d.handlers[0x0F] = OpIsect;
  d.handlers[0x10] = d.handlers[0x11] = d.handlers[0x12] = OpSrp;
  for (int op = 0x13; op <= 0x16; ++op) d.handlers[op] = OpSzp;
  d.handlers[0x17] = OpSloop;
  d.handlers[0x18] = d.handlers[0x19] = d.handlers[0x3D] = d.handlers[0x7A] = d.handlers[0x7C] =
      d.handlers[0x7D] = OpRoundState;
  d.handlers[0x76] = d.handlers[0x77] = OpSround;
  d.handlers[0x1A] = d.handlers[0x1D] = d.handlers[0x1E] = d.handlers[0x1F] = OpParameter;
  d.handlers[0x5E] = d.handlers[0x5F] = d.handlers[0x7E] = d.handlers[0x85] = d.handlers[0x8D] = OpParameter;
  d.handlers[0x4F] = d.handlers[0x7F] = OpParameter;
  d.handlers[0x4D] = d.handlers[0x4E] = OpFlip;
  d.handlers[0x8E] = OpInstctrl;
  d.handlers[0x1B] = OpElse;
  d.handlers[0x1C] = OpJmpr;
  d.handlers[0x78] = d.handlers[0x79] = OpJrot;
  d.handlers[0x58] = OpIf;
  d.handlers[0x59] = OpEif;
  for (int op = 0x20; op <= 0x26; ++op) d.handlers[op] = OpStack;
  d.handlers[0x8A] = OpStack;
  d.handlers[0x40] = d.handlers[0x41] = OpPush;
  for (int op = 0xB0; op <= 0xBF; ++op) d.handlers[op] = OpPush;
  d.handlers[0x2A] = d.handlers[0x2B] = OpCall;
  d.handlers[0x2C] = OpFdef;
  d.handlers[0x2D] = OpEndf;
  d.handlers[0x89] = OpIdef;
  d.handlers[0x42] = d.handlers[0x43] = OpStorage;
  d.handlers[0x44] = d.handlers[0x45] = d.handlers[0x70] = OpCvt;
  for (int op = 0x46; op <= 0x4C; ++op) d.handlers[op] = OpMeasure;
  d.handlers[0x88] = OpMeasure;
  d.handlers[0x27] = OpAlignpts;
  d.handlers[0x28] = OpAdvance;
  d.handlers[0x29] = OpUtp;
  d.handlers[0x2E] = d.handlers[0x2F] = OpMdap;
  d.handlers[0x30] = d.handlers[0x31] = OpIup;
  d.handlers[0x32] = d.handlers[0x33] = OpShp;
  d.handlers[0x34] = d.handlers[0x35] = OpShc;
  d.handlers[0x36] = d.handlers[0x37] = OpShz;
  d.handlers[0x38] = OpShpix;
  d.handlers[0x39] = OpIp;
  d.handlers[0x3A] = d.handlers[0x3B] = OpMsirp;
  d.handlers[0x3C] = OpAlignrp;
  d.handlers[0x3E] = d.handlers[0x3F] = OpMiap;
  d.handlers[0x80] = OpFlippt;
  d.handlers[0x81] = d.handlers[0x82] = OpFlipRange;
  for (int op = 0xC0; op <= 0xDF; ++op) d.handlers[op] = OpMdrp;
  for (int op = 0xE0; op <= 0xFF; ++op) d.handlers[op] = OpMirp;
  d.handlers[0x5D] = d.handlers[0x71] = d.handlers[0x72] = OpDelta;
  d.handlers[0x73] = d.handlers[0x74] = d.handlers[0x75] = OpDelta;
  for (int op = 0x50; op <= 0x57; ++op) d.handlers[op] = OpLogic;
  d.handlers[0x5A] = d.handlers[0x5B] = d.handlers[0x5C] = OpLogic;
  for (int op = 0x60; op <= 0x67; ++op) d.handlers[op] = OpArith;
  d.handlers[0x8B] = d.handlers[0x8C] = OpArith;
  for (int op = 0x68; op <= 0x6F; ++op) d.handlers[op] = OpRound;
  d.handlers[0x86] = d.handlers[0x87] = OpSdpvtl;
  d.handlers[0x7B] = OpEndf;
  return d;
}

// Built at compile time; the raw opcode byte always fits its 256 entries.
constexpr TtDispatch kTtDispatch = MakeDispatch();

void RunInstructions(TTExecContext& c, const uint8_t* ip) {
  for (;;) {
    // Checked before every step, so an error from a handler or the budget stops the run at once.
    if (c.error != 0) return;
    if (ip >= c.end) {
      // The end at depth 0 finishes the top-level program; deeper, it ends a called body.
      if (c.depth == 0) return;
      TtCallFrame& f = c.frames[c.depth - 1];
      if (f.loopsLeft > 0) {
        // Every pass of a LOOPCALL costs an instruction, so that an empty
        // body repeated many times stays within the budget.
        if (c.instructionsLeft == 0) {
          c.error = kTtJumpBudget;
          return;
        }
        --c.instructionsLeft;
        --f.loopsLeft;
        ip = f.bodyStart;
        continue;
      }
      // Returning restores the caller's program bounds and resumes after the call.
      c.base = f.base;
      c.end = f.end;
      ip = f.returnIp;
      --c.depth;
      continue;
    }
    // Running out of budget ends the run with kTtJumpBudget instead of looping forever.
    if (c.instructionsLeft == 0) {
      c.error = kTtJumpBudget;
      return;
    }
    --c.instructionsLeft;
    // The handler returns the next address, so the current one is saved for error reporting.
    const uint8_t* at = ip;
    ip = kTtDispatch.handlers[*ip](c, ip);
    if (c.error != 0) {
      // The offset is relative to c.base, the start of the program whose bounds are current.
      c.st.errorOpcode = *at;
      c.st.errorOffset = static_cast<uint32_t>(at - c.base);
    }
  }
}

}  // namespace

}  // namespace bytecode

uint32_t TTInterp::Execute(TtInstanceState& state, GlyphZone* glyphZone, const uint8_t* program, uint32_t length,
                           TtProgramKind kind, bool unscaledUsable) {
  // A missing or empty program is not run and reports no error.
  if (program == nullptr || length == 0) return 0;
  bytecode::TTExecContext c(state);
  // Zone 0 is always the instance's twilight zone, bounded by its point count.
  c.zones[0] = &state.twilight;
  c.zoneLimit[0] = state.twilightCount;
  // The font and control-value programs have no glyph: their zone 1 is
  // empty, and each run gets its own so that nothing one run writes there
  // can reach another.
  GlyphZone emptyZone;
  c.zones[1] = glyphZone != nullptr ? glyphZone : &emptyZone;
  c.zoneLimit[1] = glyphZone != nullptr ? glyphZone->Limit() : 0;
  c.stack = state.stack;
  c.capacity = state.stackCapacity;
  c.base = program;
  c.end = program + length;
  c.kind = kind;
  // Both budgets are refilled from the state at the start of each run.
  c.jumpsLeft = state.jumpBudget;
  c.instructionsLeft = state.instructionBudget;
  c.unscaledUsable = unscaledUsable;
  // Picks the projection and move functions for the context's vectors before any handler calls
  // them.
  bytecode::ComputeFunctions(c);
  bytecode::RunInstructions(c, program);
  return c.error;
}

uint32_t TTInterp::RunFontProgram(TtInstanceState& state) {
  // Resetting every function definition keeps definitions from an earlier font program run from
  // surviving.
  state.current = TtGraphicsState{};
  for (uint32_t i = 0; i < state.functionCount; ++i) state.functions[i] = TtFunctionDef{};
  return Execute(state, nullptr, state.fpgm, state.fpgmLength, TtProgramKind::kFpgm, false);
}

uint32_t TTInterp::RunControlValueProgram(TtInstanceState& state) {
  state.defaults = TtGraphicsState{};
  // Instruction control is cleared and all twilight points zeroed, so the run does not depend on
  // earlier ones.
  state.instructionControl = 0;
  for (uint32_t i = 0; i < state.twilightCount; ++i) {
    GlyphZone& t = state.twilight;
    t.curX[i] = t.curY[i] = t.refX[i] = t.refY[i] = t.unscaledX[i] = t.unscaledY[i] = 0;
    t.touch[i] = 0;
    t.onCurve[i] = 0;
  }
  state.current = state.defaults;
  const uint32_t error = Execute(state, nullptr, state.prep, state.prepLength, TtProgramKind::kPrep, false);
  // Unless the program set bit 2, its graphics state becomes the defaults for later glyph runs;
  // with bit 2 set the defaults stay at their reset values.
  if ((state.instructionControl & 2) == 0) state.defaults = state.current;
  return error;
}

uint32_t TTInterp::RunGlyphProgram(TtInstanceState& state, GlyphZone& zone, const uint8_t* program,
                                   uint32_t length, bool unscaledUsable) {
  // The defaults are copied even when bit 1 then skips the program, which returns no error.
  state.current = state.defaults;
  if ((state.instructionControl & 1) != 0) return 0;
  return Execute(state, &zone, program, length, TtProgramKind::kGlyph, unscaledUsable);
}

}  // namespace fonts
