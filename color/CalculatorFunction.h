#pragma once
// FunctionType 4: a program in the PostScript calculator language, parsed
// once into lists of instructions and run on an operand stack of integers,
// reals (16.16) and booleans for each evaluation.
#include <cstdint>

#include "color/CalculatorTable.h"
#include "color/PdfFunction.h"
#include "runtime/objects/ObjectValue.h"
#include "streams/DataStream.h"

namespace color {

struct CalcProcedure;
class CalcRegisterProgram;

// One operand: an integer, a real (Fixed) or a boolean.
struct CalcValue {
  runtime::ObjectTag tag;
  int32_t value;
};

class CalculatorFunction final : public PdfFunction {
 public:
  // Procedures nest at most this deep; the interpreter recurses once per
  // level, so a crafted program cannot exhaust the stack.
  static constexpr uint32_t kMaxNesting = 64;
  // Operands beyond this many are a stack overflow (kOverflow).
  static constexpr uint32_t kMaxOperands = 256;

  CalculatorFunction(runtime::LibraryContext* context, const runtime::ObjectHandle& domain,
                     const runtime::ObjectHandle& range);

  // Reads the program from the stream `dictionary` through `opener`.
  // kMalformed for a malformed program or odd Domain or Range lengths;
  // kOverflow for a token outside the outermost braces.
  static PdfFunctionRef Create(runtime::LibraryContext* context, const runtime::ObjectHandle& domain,
                               const runtime::ObjectHandle& range,
                               const runtime::ObjectHandle& dictionary, streams::StreamOpener* opener);
  // Compiles `text` (the stream's bytes); for Create and tests.
  void Compile(streams::DataStream& text);

  // Pushes the inputs as reals, runs the program and pops n results into
  // `outputs`, last output first; an integer result becomes a real. The
  // operand stack starts empty each time.
  void EvaluateFixed(const Fixed* inputs, Fixed* outputs);
  // The byte form's outputs before their conversion to bytes: as
  // EvaluateFixed, then normalised by the Range pairs when a Range leaves
  // [0, 1].
  void EvaluateUnit(const Fixed* inputs, Fixed* outputs);
  // The same two forms for callers that evaluate at every pixel: read from
  // the function's table where it holds (see CalculatorTable), else run
  // the program. The table is made on the first such call and kept, or
  // found unusable then and never tried again, so a point gets the same
  // colour whichever part of the page is drawn first.
  void EvaluateSampledFixed(const Fixed* inputs, Fixed* outputs);
  void EvaluateSampledUnit(const Fixed* inputs, Fixed* outputs);
  // Whether the program runs in its register form (for tests).
  // Test seam: tests check which programs take the register form.
  bool Compiled() const { return registers_ != nullptr; }
  // Whether the outputs may depend on input `input`: false only where the
  // register form shows that nothing reads it.
  bool ReadsInput(uint32_t input) const;
  // Whether the table was made (for tests).
  const CalculatorTable* Table() const { return tableState_ == TableState::kReady ? &table_ : nullptr; }
  uint32_t ByteSize() const override { return PdfFunction::ByteSize() + table_.ByteSize(); }
  // Runs the program on `operands` (pushed in order) and leaves the whole
  // stack in `result` (bottom first, at most `capacity`); returns the
  // stack's depth. For tests of single operators.
  uint32_t Run(const CalcValue* operands, uint32_t count, CalcValue* result, uint32_t capacity);

 private:
  uint32_t SelfSize() const override { return sizeof(*this); }
  void Normalise(Fixed* outputs) const;
  void RunProgram(const Fixed* inputs);
  Fixed PopNumberAsFixed();

  const CalcProcedure* program_ = nullptr;
  // The program's register form (see CalcRegisterProgram), which
  // EvaluateFixed runs where it exists; null leaves the interpreter.
  CalcRegisterProgram* registers_ = nullptr;
  CalcValue* stack_ = nullptr;
  uint32_t depth_ = 0;
  // (Range minimum, 1 / (maximum - minimum)) per output, or null.
  Fixed* normalisation_ = nullptr;
  // The table is made between runs of the program, which may yield to
  // another cooperative thread: that thread runs the program meanwhile.
  enum class TableState : uint8_t { kUntried, kBuilding, kReady, kUnusable };
  TableState tableState_ = TableState::kUntried;
  CalculatorTable table_;

  friend class CalcInterp;
};

}  // namespace color
