#pragma once
// The instruction handlers of the bytecode interpreter, one per opcode
// family; the dispatch table maps each opcode to one of them. A handler
// gets the context and the opcode's address and answers where the run
// goes on (the program's end after an error).
#include <cstdint>

#include "fonts/TtExecContext.h"
#include "fonts/TtProjection.h"
#include "fonts/TtRounding.h"

namespace fonts::bytecode {

// Vectors and ISECT
const uint8_t* OpSvtca(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpVectorToLine(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpVectorFromStack(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpGetVector(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpSfvtpv(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpSdpvtl(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpIsect(TTExecContext& c, const uint8_t* ip);

// Reference points, zones, loop, rounding state and parameters
const uint8_t* OpSrp(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpSzp(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpSloop(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpRoundState(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpSround(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpParameter(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpFlip(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpInstctrl(TTExecContext& c, const uint8_t* ip);

// Flow
const uint8_t* OpIf(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpElse(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpEif(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpJmpr(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpJrot(TTExecContext& c, const uint8_t* ip);

// Stack and pushes
const uint8_t* OpStack(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpPush(TTExecContext& c, const uint8_t* ip);

// Storage and control values
const uint8_t* OpStorage(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpCvt(TTExecContext& c, const uint8_t* ip);

// Measuring
const uint8_t* OpMeasure(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpAdvance(TTExecContext& c, const uint8_t* ip);

// Arithmetic, logic and rounding
const uint8_t* OpLogic(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpArith(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpRound(TTExecContext& c, const uint8_t* ip);

// Functions and instruction definitions
const uint8_t* OpFdef(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpIdef(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpCall(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpEndf(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpUndefined(TTExecContext& c, const uint8_t* ip);

// Moving single points, alignment and flags
const uint8_t* OpMdrp(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpMirp(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpMdap(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpMiap(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpMsirp(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpAlignrp(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpAlignpts(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpUtp(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpFlippt(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpFlipRange(TTExecContext& c, const uint8_t* ip);

// Shifts
const uint8_t* OpShp(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpShc(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpShz(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpShpix(TTExecContext& c, const uint8_t* ip);

// Interpolation
const uint8_t* OpIp(TTExecContext& c, const uint8_t* ip);
const uint8_t* OpIup(TTExecContext& c, const uint8_t* ip);

// Deltas
const uint8_t* OpDelta(TTExecContext& c, const uint8_t* ip);

}  // namespace fonts::bytecode
