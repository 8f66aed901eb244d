#pragma once
// The instructions of a calculator program as the parser leaves them, and
// the value rule of each operator that takes operands, shared by the stack
// interpreter and the register program so that both compute alike.
#include <cstdint>

#include "color/CalculatorFunction.h"

namespace color {

enum class CalcOp : uint8_t {
  kPushInteger,
  kPushReal,
  kPushBoolean,
  kProcedure,  // a procedure literal not (yet) taken by if or ifelse
  kIf,
  kIfElse,
  kAbs,
  kAdd,
  kAnd,
  kAtan,
  kBitshift,
  kCeiling,
  kCopy,
  kCos,
  kCvi,
  kCvr,
  kDiv,
  kDup,
  kEq,
  kExch,
  kExp,
  kFloor,
  kGe,
  kGt,
  kIdiv,
  kIndex,
  kLe,
  kLn,
  kLog,
  kLt,
  kMod,
  kMul,
  kNe,
  kNeg,
  kNot,
  kOr,
  kPop,
  kRoll,
  kRound,
  kSin,
  kSqrt,
  kTruncate,
  kXor,
};

struct CalcInstruction {
  CalcOp op;
  int32_t value;                     // a literal
  const CalcProcedure* first;        // procedure literal, if, ifelse's then
  const CalcProcedure* second;       // ifelse's else
};

struct CalcProcedure {
  const CalcInstruction* code;
  uint32_t count;
};

// The result of `op` on its operands, `a` the deeper one (unary operators
// read `a` alone). The caller has checked that the operands of arithmetic
// and of the order comparisons are numbers; what is left is the values'
// own faults (a division by zero, a logarithm of zero: kOverflow), and
// kMalformed for a fraction where a whole number is asked (idiv, mod, the
// bitwise operators; `b` is tested first) or mixed kinds given to and, or
// and xor.
// Not for the stack operators, if, ifelse, literals or bitshift.
CalcValue CalcCompute(CalcOp op, const CalcValue& a, const CalcValue& b);

// A real operand's value: integers outside -32767..32767 saturate;
// kMalformed for a boolean.
Fixed CalcAsReal(const CalcValue& v);

}  // namespace color
