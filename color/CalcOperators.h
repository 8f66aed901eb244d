#pragma once
// The instructions of a calculator program as the parser leaves them, and
// the value rule of each operator that takes operands, shared by the stack
// interpreter and the register program so that both compute alike.
#include <cstdint>

#include "color/CalculatorFunction.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/geometry/Fixed.h"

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
inline Fixed CalcAsReal(const CalcValue& v) {
  if (v.tag == runtime::ObjectTag::kReal) return v.value;
  if (v.tag != runtime::ObjectTag::kInteger) runtime::ThrowRuntime(runtime::kMalformed);
  return runtime::FixedFromIntSat(v.value);
}

// The rules of the commonest operators, inline for the register program's
// loop; CalcCompute gives the same.
inline CalcValue CalcAdd(const CalcValue& a, const CalcValue& b) {
  using runtime::ObjectTag;
  if (a.tag == ObjectTag::kInteger && b.tag == ObjectTag::kInteger) {
    const int64_t sum = int64_t{a.value} + b.value;
    return {ObjectTag::kInteger, static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum)};
  }
  return {ObjectTag::kReal, runtime::FixedAddSat(CalcAsReal(a), CalcAsReal(b))};
}

// The product of two reals, rounded down and saturated.
inline Fixed CalcMulReals(Fixed a, Fixed b) { return SaturateFixed((static_cast<int64_t>(a) * b) >> 16); }

inline CalcValue CalcMul(const CalcValue& a, const CalcValue& b) {
  using runtime::ObjectTag;
  if (a.tag == ObjectTag::kInteger && b.tag == ObjectTag::kInteger) {
    const int64_t product = int64_t{a.value} * b.value;
    if (product == 0) return {ObjectTag::kReal, 0};
    // A product a real can hold is a real (2 3 mul is 6.0); a larger one
    // stays an integer, saturated, instead of wrapping.
    if (product >= -32767 && product <= 32767) {
      return {ObjectTag::kReal, runtime::FixedFromInt(static_cast<int32_t>(product))};
    }
    return {ObjectTag::kInteger,
            static_cast<int32_t>(product > INT32_MAX ? INT32_MAX : product < INT32_MIN ? INT32_MIN : product)};
  }
  return {ObjectTag::kReal, CalcMulReals(CalcAsReal(a), CalcAsReal(b))};
}

// The rules of operators on reals, shared with CalcCompute; kOverflow
// where the interpreter raises it.
inline Fixed CalcDivReals(Fixed dividend, Fixed divisor) {
  const int64_t magnitudeA = dividend < 0 ? -int64_t{dividend} : dividend;
  const int64_t magnitudeB = divisor < 0 ? -int64_t{divisor} : divisor;
  if (magnitudeB < runtime::kFixedOne && magnitudeA > ((int64_t{runtime::kFixedMax} * magnitudeB) >> 16)) {
    runtime::ThrowRuntime(runtime::kOverflow);
  }
  return runtime::FixedDiv(dividend, divisor);
}

inline Fixed CalcSqrtReal(Fixed x) {
  if (x < 0) runtime::ThrowRuntime(runtime::kOverflow);
  return runtime::FixedSqrt(x);
}

// sin or cos of `degrees`.
Fixed CalcSineReal(Fixed degrees, bool cosine);
// The angle of (den, num) in degrees, [0, 360).
Fixed CalcAtanReals(Fixed num, Fixed den);

// neg, or abs when `always` is false (a value not below zero stays).
inline CalcValue CalcNegate(const CalcValue& v, bool always) {
  using runtime::ObjectTag;
  if (!always && v.value >= 0) return v;
  if (v.tag == ObjectTag::kInteger) return {ObjectTag::kInteger, v.value == INT32_MIN ? INT32_MAX : -v.value};
  return {ObjectTag::kReal, runtime::NegateSat(v.value)};
}

}  // namespace color
