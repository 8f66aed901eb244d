#pragma once
// A calculator program turned once into operations on numbered registers,
// for the functions run at every pixel (tint transforms of images, shading
// functions). Where the interpreter pushes, pops, checks each operand's
// kind and dispatches each instruction, this form has settled the stack at
// compile time: dup, exch, pop, index, copy and roll cost nothing, a
// literal is a register set once, and what is left is one call of the
// operator's value rule (the interpreter's own) per operator. Branches
// become jumps, their results moved into shared registers where the two
// ways differ.
//
// Only programs whose stack depth, and whether each value is a number or a
// boolean, are the same whatever the inputs are taken: a branch that
// leaves a different stack, an operand of index, copy or roll that is not
// a literal, a boolean where a number is asked or the reverse, or a
// bitshift, and the program is left to the interpreter. Whether a number
// is an integer or a real may change from run to run (2 3 mul is a real,
// 300 300 mul an integer): each register holds its value's tag, and the
// shared rule reads it. Where the compiler shows an operator's operands to
// be reals on every run (the inputs, and what arithmetic on reals gives),
// the commonest operators and the costly ones (add, sub, mul, div, neg,
// abs, the comparisons, sqrt, sin, cos, atan) run the rule's arm for reals
// without reading a tag. So the faults left are the values' own (a
// division by zero, a fraction given to idiv), raised as the interpreter
// raises them.
#include <cstdint>

#include "color/CalcOperators.h"
#include "runtime/memory/ArenaAllocator.h"

namespace color {

struct CalcRegisterOp;

class CalcRegisterProgram {
 public:
  // Deeper static stacks are left to the interpreter, which keeps the
  // compiler's saved states small.
  static constexpr uint32_t kMaxDepth = 64;
  // Longer programs, or more registers, are left to the interpreter.
  static constexpr uint32_t kMaxOperations = 4096;
  static constexpr uint32_t kMaxRegisters = 4096;

  // The register form of `program` on `inputs` reals leaving `outputs`
  // numbers, in `arena`; null when the program is not one this form takes
  // (see above). kOutOfMemory when the arena is exhausted.
  static CalcRegisterProgram* Compile(runtime::ArenaAllocator& arena, const CalcProcedure& program, uint32_t inputs,
                                      uint32_t outputs);

  // What the interpreter gives: the outputs, an integer as a real. The
  // values' faults are raised as the interpreter raises them.
  void Run(const Fixed* inputs, Fixed* outputs);

  // Whether the outputs may depend on input `input`: false when nothing
  // reads it (a program that pops it first).
  bool Reads(uint32_t input) const { return input >= 32 || ((readInputs_ >> input) & 1) != 0; }

 private:
  friend class CalcRegisterCompiler;

  const CalcRegisterOp* code_ = nullptr;
  uint32_t count_ = 0;
  CalcValue* registers_ = nullptr;  // inputs first, then literals (set once), then results
  const uint16_t* outputRegisters_ = nullptr;
  uint32_t inputs_ = 0;
  uint32_t outputs_ = 0;
  uint32_t readInputs_ = 0;  // bit i: input i is read
};

}  // namespace color
