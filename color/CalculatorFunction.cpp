/*
 * Parses a calculator function's text into nested procedures, runs them on an operand stack, and
 * holds the shared value rule, CalcCompute, that both the stack interpreter and the register form
 * call. Create opens the stream and Compile builds the procedure tree with CalcCompiler, then
 * tries the register form and keeps null when it does not apply. EvaluateFixed runs the register
 * form when there is one; otherwise RunProgram seeds the function's own stack with the inputs as
 * reals, CalcInterp executes the tree, and the outputs are popped. The sampled paths first try a
 * table built once, and Normalise maps outputs into the unit range when the Range goes beyond it.
 * Wrong kinds and bad syntax throw kMalformed; stack and value faults throw kOverflow.
 */
#include "color/CalculatorFunction.h"

#include "color/CalcOperators.h"
#include "color/CalcRegisterProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "color/FixedPow.h"
#include "streams/Lexer.h"
#include "streams/PdfCharClass.h"
#include "runtime/containers/ArenaVector.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "streams/ChainedStream.h"
#include "streams/FilterChainBuilder.h"

namespace color {

using runtime::Fixed;
using runtime::ObjectTag;

namespace {

// One entry of the table that Keyword searches in order; a name found neither here nor among the
// specially compiled words is kMalformed.
struct CalcKeyword {
  std::string_view name;
  CalcOp op;
};

// "sub", "true", "false", "if" and "ifelse" are compiled specially.
constexpr CalcKeyword kCalcKeywords[] = {
    {"abs", CalcOp::kAbs},         {"add", CalcOp::kAdd},       {"and", CalcOp::kAnd},
    {"atan", CalcOp::kAtan},       {"bitshift", CalcOp::kBitshift}, {"ceiling", CalcOp::kCeiling},
    {"copy", CalcOp::kCopy},       {"cos", CalcOp::kCos},       {"cvi", CalcOp::kCvi},
    {"cvr", CalcOp::kCvr},         {"div", CalcOp::kDiv},       {"dup", CalcOp::kDup},
    {"eq", CalcOp::kEq},           {"exch", CalcOp::kExch},     {"exp", CalcOp::kExp},
    {"floor", CalcOp::kFloor},     {"ge", CalcOp::kGe},         {"gt", CalcOp::kGt},
    {"idiv", CalcOp::kIdiv},       {"index", CalcOp::kIndex},   {"le", CalcOp::kLe},
    {"ln", CalcOp::kLn},           {"log", CalcOp::kLog},       {"lt", CalcOp::kLt},
    {"mod", CalcOp::kMod},         {"mul", CalcOp::kMul},       {"ne", CalcOp::kNe},
    {"neg", CalcOp::kNeg},         {"not", CalcOp::kNot},       {"or", CalcOp::kOr},
    {"pop", CalcOp::kPop},         {"roll", CalcOp::kRoll},     {"round", CalcOp::kRound},
    {"sin", CalcOp::kSin},         {"sqrt", CalcOp::kSqrt},     {"truncate", CalcOp::kTruncate},
    {"xor", CalcOp::kXor},
};

// The longest operator name ("bitshift", "truncate").
constexpr uint32_t kLongestCalcName = 8;
// ln 2 and log10 2 in 16.16.
constexpr int64_t kCalcLn2 = 45426;
constexpr int64_t kCalcLog10Of2 = 19728;
// sin, cos and atan take and give degrees, and this converts them to the radians that std::sin,
// std::cos and std::atan2 use.
constexpr double kCalcDegreesToRadians = 3.14159265358979323846 / 180.0;

// Neither returns: each throws, so a caller's code after a failed test is never reached.
[[noreturn]] void CalcMalformed() { runtime::ThrowRuntime(runtime::kMalformed); }
[[noreturn]] void CalcFault() { runtime::ThrowRuntime(runtime::kOverflow); }

// A boolean is stored as 1 or 0 in value, so tests elsewhere compare value against 0.
CalcValue CalcInteger(int32_t v) { return {ObjectTag::kInteger, v}; }
CalcValue CalcReal(Fixed v) { return {ObjectTag::kReal, v}; }
CalcValue CalcBoolean(bool v) { return {ObjectTag::kBoolean, v ? 1 : 0}; }
bool IsCalcNumber(const CalcValue& v) { return v.tag == ObjectTag::kInteger || v.tag == ObjectTag::kReal; }

// ceil(b) of a real as an integer; 32767 from 0x7FFF0001 up.
int32_t CalcCeiling(Fixed b) { return b >= 0x7FFF0001 ? 32767 : (b + 0xFFFF) >> 16; }

// a = b with exact mixed comparison.
bool CalcEqual(const CalcValue& a, const CalcValue& b) {
  // A boolean equals only a boolean; a boolean against a number is false rather than an error,
  // unlike the ordering tests.
  if (a.tag == ObjectTag::kBoolean || b.tag == ObjectTag::kBoolean) {
    return a.tag == b.tag && (a.value != 0) == (b.value != 0);
  }
  if (a.tag == b.tag) return a.value == b.value;
  // The mixed case converts the integer to a real and compares exactly; an integer outside plus or
  // minus 32767 has no real equal to it.
  const Fixed real = a.tag == ObjectTag::kReal ? a.value : b.value;
  const int32_t integer = a.tag == ObjectTag::kReal ? b.value : a.value;
  if (integer < -32767 || integer > 32767) return false;
  return real == runtime::FixedFromInt(integer);
}

// a >= b, exact.
bool CalcGreaterOrEqual(const CalcValue& a, const CalcValue& b) {
  if (!IsCalcNumber(a) || !IsCalcNumber(b)) CalcMalformed();
  if (a.tag == b.tag) return a.value >= b.value;
  // Against a whole b, a >= b holds exactly when floor(a) >= b, and a >> 16 is that floor: 2.5 >=
  // 2 is true. For an integer a, a >= b holds when a >= ceil(b): 2 >= 2.5 gives 2 >= 3, false.
  if (a.tag == ObjectTag::kReal) return (a.value >> 16) >= b.value;
  return a.value >= CalcCeiling(b.value);
}

// a > b, exact.
bool CalcGreater(const CalcValue& a, const CalcValue& b) {
  if (!IsCalcNumber(a) || !IsCalcNumber(b)) CalcMalformed();
  if (a.tag == b.tag) return a.value > b.value;
  // Real a beats whole b when ceil(a) > b: 2.5 > 2 gives 3 > 2, true, while 2.0 > 2 gives 2 > 2,
  // false. An integer a beats real b when a > floor(b).
  if (a.tag == ObjectTag::kReal) return CalcCeiling(a.value) > b.value;
  return a.value > (b.value >> 16);
}

Fixed CalcDegreesResult(double v) { return runtime::FixedFromFloat(v); }

// The operand of an integer operator: an integer, or a real that holds a
// whole number (floor, ceiling, round and truncate give reals, and
// programs feed them to mod and idiv), taken as cvi would convert it. A
// real with a fraction stays an error.
int32_t CalcWholeNumber(const CalcValue& v) {
  // A real with no fraction bits gives its integer part (3.0 gives 3); any other non-integer, a
  // boolean included, is kMalformed.
  if (v.tag == ObjectTag::kReal && (v.value & 0xFFFF) == 0) return v.value >> 16;
  if (v.tag != ObjectTag::kInteger) CalcMalformed();
  return v.value;
}

}  // namespace

Fixed CalcSineReal(Fixed degrees, bool cosine) {
  // Goes through double and back, so the result is rounded to the nearest real the fixed form
  // holds.
  const double radians = runtime::FixedToDouble(degrees) * kCalcDegreesToRadians;
  return CalcDegreesResult(cosine ? std::cos(radians) : std::sin(radians));
}

Fixed CalcAtanReals(Fixed num, Fixed den) {
  // atan of 0 over 0 has no angle and faults.
  if (num == 0 && den == 0) CalcFault();
  double degrees = std::atan2(static_cast<double>(num), static_cast<double>(den)) / kCalcDegreesToRadians;
  // atan2 gives -180 to 180 degrees; negatives are moved up by 360, so -90 becomes 270.
  if (degrees < 0) degrees += 360.0;
  const Fixed result = CalcDegreesResult(degrees);
  // Rounding into fixed point can land on exactly 360, which wraps to 0 so the result stays in [0,
  // 360).
  return result >= runtime::FixedFromInt(360) ? 0 : result;
}

// Takes operands already popped; a one-operand operator receives the same value as a and b and
// reads only a. Comparisons and logical operators check their own kinds here, and every fault
// throws.
CalcValue CalcCompute(CalcOp op, const CalcValue& a, const CalcValue& b) {
  switch (op) {
    case CalcOp::kEq:
      return CalcBoolean(CalcEqual(a, b));
    case CalcOp::kNe:
      return CalcBoolean(!CalcEqual(a, b));
    case CalcOp::kGe:
      return CalcBoolean(CalcGreaterOrEqual(a, b));
    case CalcOp::kGt:
      return CalcBoolean(CalcGreater(a, b));
    // le and lt are ge and gt with the operands exchanged.
    case CalcOp::kLe:
      return CalcBoolean(CalcGreaterOrEqual(b, a));
    case CalcOp::kLt:
      return CalcBoolean(CalcGreater(b, a));
    case CalcOp::kNot:
      // On a number, not is the bitwise complement of the whole number, so a real with a fraction
      // is kMalformed.
      if (a.tag == ObjectTag::kBoolean) return CalcBoolean(a.value == 0);
      return CalcInteger(~CalcWholeNumber(a));
    case CalcOp::kAnd:
    case CalcOp::kOr:
    case CalcOp::kXor: {
      // A boolean beside a number is kMalformed; two numbers combine bitwise as whole numbers.
      if (b.tag == ObjectTag::kBoolean || a.tag == ObjectTag::kBoolean) {
        if (a.tag != b.tag) CalcMalformed();
        const bool x = a.value != 0;
        const bool y = b.value != 0;
        return CalcBoolean(op == CalcOp::kAnd ? (x && y) : op == CalcOp::kOr ? (x || y) : (x != y));
      }
      const int32_t x = CalcWholeNumber(a);
      const int32_t y = CalcWholeNumber(b);
      return CalcInteger(op == CalcOp::kAnd ? (x & y) : op == CalcOp::kOr ? (x | y) : (x ^ y));
    }
    case CalcOp::kAdd:
      return CalcAdd(a, b);
    case CalcOp::kMul:
      return CalcMul(a, b);
    case CalcOp::kDiv: {
      // div gives a real even for two integers, both operands being converted first.
      const Fixed divisor = CalcAsReal(b);
      return CalcReal(CalcDivReals(CalcAsReal(a), divisor));
    }
    case CalcOp::kIdiv:
    case CalcOp::kMod: {
      // b is tested before a and before the zero test, in the interpreter's pop order, so both
      // paths raise the same error for the same operands.
      const int32_t y = CalcWholeNumber(b);
      const int32_t x = CalcWholeNumber(a);
      if (y == 0) CalcFault();
      // -2147483648 / -1 has no 32-bit quotient: it saturates, and the
      // remainder is 0.
      if (x == INT32_MIN && y == -1) return CalcInteger(op == CalcOp::kIdiv ? INT32_MAX : 0);
      // Division truncates toward zero and the remainder takes the dividend's sign: -7 3 idiv is
      // -2, -7 3 mod is -1.
      return CalcInteger(op == CalcOp::kIdiv ? x / y : x % y);
    }
    case CalcOp::kNeg:
    case CalcOp::kAbs:
      return CalcNegate(a, op == CalcOp::kNeg);
    case CalcOp::kCeiling:
    case CalcOp::kFloor:
    case CalcOp::kRound:
    case CalcOp::kTruncate:
    case CalcOp::kCvi: {
      // An integer passes through all five unchanged.
      if (a.tag == ObjectTag::kInteger) return a;
      const int64_t x = a.value;
      int64_t whole = x >> 16;  // floor
      if (op == CalcOp::kCeiling) whole = (x + 0xFFFF) >> 16;
      // Adding half before flooring rounds halves upward: 2.5 gives 3 and -2.5 gives -2.
      if (op == CalcOp::kRound) whole = (x + 0x8000) >> 16;
      // truncate and cvi round toward zero, which for a negative value is the ceiling.
      if ((op == CalcOp::kTruncate || op == CalcOp::kCvi) && x < 0) whole = (x + 0xFFFF) >> 16;
      if (op == CalcOp::kCvi) return CalcInteger(static_cast<int32_t>(whole));
      // The whole number goes back to a real, saturating where it lies beyond the real range.
      return CalcReal(SaturateFixed(whole * 65536));
    }
    case CalcOp::kCvr:
      // Integers beyond what a real holds saturate instead of wrapping.
      return CalcReal(CalcAsReal(a));
    case CalcOp::kSqrt:
      return CalcReal(CalcSqrtReal(CalcAsReal(a)));
    case CalcOp::kExp: {
      const Fixed e = CalcAsReal(b);
      const Fixed base = CalcAsReal(a);
      // A negative base with a fractional exponent has no real result and faults.
      if (base < 0 && (e & 0xFFFF) != 0) CalcFault();
      return CalcReal(FixedPow(base, e));
    }
    case CalcOp::kLn:
    case CalcOp::kLog: {
      const Fixed x = CalcAsReal(a);
      // No logarithm of zero or a negative number.
      if (x <= 0) CalcFault();
      // The logarithm is the FixedLog2 result scaled by the 16.16 factor, the product shifted back
      // down by 16 and saturated.
      const int64_t factor = op == CalcOp::kLn ? kCalcLn2 : kCalcLog10Of2;
      return CalcReal(SaturateFixed((int64_t{FixedLog2(x)} * factor) >> 16));
    }
    case CalcOp::kSin:
    case CalcOp::kCos:
      return CalcReal(CalcSineReal(CalcAsReal(a), op == CalcOp::kCos));
    case CalcOp::kAtan: {
      const Fixed den = CalcAsReal(b);
      return CalcReal(CalcAtanReals(CalcAsReal(a), den));
    }
    default:
      CalcMalformed();
  }
}


// Runs compiled procedures on a function's operand stack.
class CalcInterp {
 public:
  // Keeps no stack of its own: it works on the function's stack and depth, so values left by a run
  // stay there for RunProgram's and Run's callers.
  explicit CalcInterp(CalculatorFunction& function) : f_(function) {}

  void Execute(const CalcProcedure& procedure);

 private:
  // Popping an empty stack, or pushing past kMaxOperands, is kOverflow.
  CalcValue Pop() {
    if (f_.depth_ == 0) CalcFault();
    return f_.stack_[--f_.depth_];
  }
  void Push(const CalcValue& v) {
    if (f_.depth_ >= CalculatorFunction::kMaxOperands) CalcFault();
    f_.stack_[f_.depth_++] = v;
  }
  // index, copy and roll require an integer tag; even a whole real is kMalformed here, unlike
  // PopWholeNumber.
  int32_t PopInteger() {
    const CalcValue v = Pop();
    if (v.tag != ObjectTag::kInteger) CalcMalformed();
    return v.value;
  }
  int32_t PopWholeNumber() { return WholeNumber(Pop()); }
  static int32_t WholeNumber(const CalcValue& v) { return CalcWholeNumber(v); }
  bool PopBoolean() {
    const CalcValue v = Pop();
    if (v.tag != ObjectTag::kBoolean) CalcMalformed();
    return v.value != 0;
  }
  CalcValue PopNumber() {
    const CalcValue v = Pop();
    if (!IsCalcNumber(v)) CalcMalformed();
    return v;
  }
  void Step(const CalcInstruction& instruction);
  void StackOp(CalcOp op);

  CalculatorFunction& f_;
};

void CalcInterp::Execute(const CalcProcedure& procedure) {
  // if and ifelse call back into Execute, so recursion is as deep as the procedures nest, which
  // the compiler bounds by kMaxNesting.
  for (uint32_t i = 0; i < procedure.count; ++i) Step(procedure.code[i]);
}

void CalcInterp::Step(const CalcInstruction& in) {
  switch (in.op) {
    case CalcOp::kPushInteger:
      return Push(CalcInteger(in.value));
    case CalcOp::kPushReal:
      return Push(CalcReal(in.value));
    case CalcOp::kPushBoolean:
      return Push(CalcBoolean(in.value != 0));
    // A procedure literal left in the code, one that no if or ifelse consumed, faults when
    // reached.
    case CalcOp::kProcedure:
      CalcFault();
    case CalcOp::kIf:
      // The condition must be a boolean and is popped whether or not the procedure runs.
      if (PopBoolean()) Execute(*in.first);
      return;
    case CalcOp::kIfElse:
      Execute(PopBoolean() ? *in.first : *in.second);
      return;
    // The value is shifted as unsigned: a positive shift goes left, a negative one right with zero
    // fill, and any shift beyond 31 either way gives 0.
    case CalcOp::kBitshift: {
      const int32_t shift = PopWholeNumber();
      const uint32_t v = static_cast<uint32_t>(PopWholeNumber());
      uint32_t result = 0;
      if (shift >= 0 && shift <= 31) result = v << shift;
      if (shift >= -31 && shift <= -1) result = v >> -shift;
      return Push(CalcInteger(static_cast<int32_t>(result)));
    }
    case CalcOp::kCopy:
    case CalcOp::kDup:
    case CalcOp::kExch:
    case CalcOp::kIndex:
    case CalcOp::kPop:
    case CalcOp::kRoll:
      return StackOp(in.op);
    case CalcOp::kNot: {
      const CalcValue v = Pop();
      // The value goes in twice because CalcCompute reads only a.
      return Push(CalcCompute(in.op, v, v));
    }
    case CalcOp::kAnd:
    case CalcOp::kOr:
    case CalcOp::kXor:
    case CalcOp::kEq:
    case CalcOp::kNe:
    case CalcOp::kGe:
    case CalcOp::kGt:
    case CalcOp::kLe:
    case CalcOp::kLt: {
      // These check their operands' kinds themselves.
      const CalcValue b = Pop();
      const CalcValue a = Pop();
      return Push(CalcCompute(in.op, a, b));
    }
    // Each operand is tested as it is popped, so a fraction in b is kMalformed even when nothing
    // lies under it to pop.
    case CalcOp::kIdiv:
    case CalcOp::kMod: {
      const CalcValue b = Pop();
      WholeNumber(b);
      const CalcValue a = Pop();
      WholeNumber(a);
      return Push(CalcCompute(in.op, a, b));
    }
    case CalcOp::kAdd:
    case CalcOp::kMul:
    case CalcOp::kDiv:
    case CalcOp::kExp:
    case CalcOp::kAtan: {
      // PopNumber rejects a boolean before CalcCompute runs.
      const CalcValue b = PopNumber();
      const CalcValue a = PopNumber();
      return Push(CalcCompute(in.op, a, b));
    }
    // The remaining one-operand numeric operators.
    default: {
      const CalcValue v = PopNumber();
      return Push(CalcCompute(in.op, v, v));
    }
  }
}

void CalcInterp::StackOp(CalcOp op) {
  CalcValue* stack = f_.stack_;
  switch (op) {
    case CalcOp::kDup: {
      const CalcValue v = Pop();
      Push(v);
      return Push(v);
    }
    case CalcOp::kExch: {
      const CalcValue b = Pop();
      const CalcValue a = Pop();
      Push(b);
      return Push(a);
    }
    case CalcOp::kPop:
      Pop();
      return;
    case CalcOp::kIndex: {
      const int32_t n = PopInteger();
      // A negative index is kMalformed; one reaching past the bottom is kOverflow.
      if (n < 0) CalcMalformed();
      if (static_cast<uint32_t>(n) >= f_.depth_) CalcFault();
      return Push(stack[f_.depth_ - 1 - static_cast<uint32_t>(n)]);
    }
    case CalcOp::kCopy: {
      const int32_t n = PopInteger();
      // A count of zero or less copies nothing, its operand already popped.
      if (n <= 0) return;
      if (static_cast<uint32_t>(n) > f_.depth_) CalcFault();
      const uint32_t first = f_.depth_ - static_cast<uint32_t>(n);
      for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) Push(stack[first + i]);
      return;
    }
    default: {  // roll
      const int32_t j = PopInteger();
      const int32_t n = PopInteger();
      if (n < 1) CalcMalformed();
      if (static_cast<uint32_t>(n) > f_.depth_) CalcFault();
      if (n == 1) return;
      // j places toward the top: the element at the top moves j places
      // down (cyclically), which is a right rotation of the n elements.
      const int32_t shift = ((j % n) + n) % n;
      // With a b c on top, 3 1 roll gives shift 1 and c a b; 3 -1 roll gives shift 2 and b c a.
      CalcValue* first = stack + f_.depth_ - static_cast<uint32_t>(n);
      std::rotate(first, first + (n - shift), first + n);
      return;
    }
  }
}

namespace {

// Builds the program from the text, one token at a time.
class CalcCompiler {
 public:
  CalcCompiler(runtime::ArenaAllocator& arena, streams::DataStream& text) : arena_(arena), text_(text) {}

  // Keeps a stack of open bodies; each opening brace pushes one, each closing brace closes the
  // innermost, and closing the outermost returns the program.
  const CalcProcedure* Compile() {
    while (streams::Lexer::SkipWhiteSpaceAndComments(text_)) {
      const uint8_t c = *text_.Cursor();
      if (c == '{') {
        text_.Advance(1);
        // Deeper nesting is kMalformed, which bounds the recursion of the interpreter and of the
        // register compiler's branches.
        if (depth_ >= CalculatorFunction::kMaxNesting) CalcMalformed();
        open_[depth_++] = new (arena_.Alloc(sizeof(Body))) Body{runtime::ArenaVector<CalcInstruction>(arena_, 10)};
        continue;
      }
      if (c == '}') {
        text_.Advance(1);
        if (depth_ == 0) CalcMalformed();
        const CalcProcedure* closed = Close(*open_[--depth_]);
        if (depth_ == 0) return closed;  // the rest of the stream is not read
        // An inner procedure becomes a literal instruction in its parent, to be taken by the if or
        // ifelse that follows it.
        Append({CalcOp::kProcedure, 0, closed, nullptr});
        continue;
      }
      // A token before the first opening brace faults.
      if (depth_ == 0) CalcFault();
      // A sign, a point or a digit starts a number; any other character starts a keyword.
      if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
        const runtime::ObjectValue number = streams::Lexer::ParseNumberToken(text_);
        if (number.Is(ObjectTag::kInteger) || number.Is(ObjectTag::kOverflowedNumber)) {
          // An integer beyond 32 bits reads as the nearest one (so that
          // -2147483648, whose digits alone overflow, is exact).
          Append({CalcOp::kPushInteger, number.AsInteger(), nullptr, nullptr});
        } else if (number.Is(ObjectTag::kReal)) {
          Append({CalcOp::kPushReal, number.fixedReal, nullptr, nullptr});
        } else {
          CalcMalformed();
        }
        continue;
      }
      Keyword();
    }
    // The data ended before the outermost procedure closed.
    CalcMalformed();
  }

 private:
  struct Body {
    runtime::ArenaVector<CalcInstruction> code;
  };

  void Append(const CalcInstruction& instruction) { open_[depth_ - 1]->code.PushBack(instruction); }

  const CalcProcedure* Close(Body& body) {
    // The procedure points at the body's vector storage in the arena; the body is never appended
    // to after closing, because its slot is refilled with a new Body.
    auto* procedure = new (arena_.Alloc(sizeof(CalcProcedure))) CalcProcedure{body.code.Elements().data(), body.code.Size()};
    return procedure;
  }

  // The last instruction of the open procedure as a procedure literal,
  // removed; kMalformed when it is none.
  const CalcProcedure* TakeProcedure() {
    runtime::ArenaVector<CalcInstruction>& code = open_[depth_ - 1]->code;
    if (code.Size() == 0 || code[code.Size() - 1].op != CalcOp::kProcedure) CalcMalformed();
    const CalcProcedure* procedure = code[code.Size() - 1].first;
    code.EraseRange(code.Size() - 1, code.Size());
    return procedure;
  }

  // A name longer than the longest operator is kMalformed without reading the rest of it.
  void Keyword() {
    char name[kLongestCalcName + 1];
    uint32_t length = 0;
    while (text_.Fill(false) && !streams::IsTokenEnd(*text_.Cursor())) {
      if (length == kLongestCalcName) CalcMalformed();
      name[length++] = static_cast<char>(*text_.Cursor());
      text_.Advance(1);
    }
    const std::string_view word(name, length);
    if (word == "true" || word == "false") return Append({CalcOp::kPushBoolean, word == "true" ? 1 : 0, nullptr, nullptr});
    if (word == "sub") {
      // sub compiles as neg then add, which the register compiler folds back into one subtraction
      // of reals.
      Append({CalcOp::kNeg, 0, nullptr, nullptr});
      return Append({CalcOp::kAdd, 0, nullptr, nullptr});
    }
    // if takes the procedure literal just before it, so the braces must come directly before the
    // keyword.
    if (word == "if") return Append({CalcOp::kIf, 0, TakeProcedure(), nullptr});
    if (word == "ifelse") {
      // The later literal is the otherwise procedure, so it is taken first.
      const CalcProcedure* otherwise = TakeProcedure();
      const CalcProcedure* then = TakeProcedure();
      return Append({CalcOp::kIfElse, 0, then, otherwise});
    }
    for (const CalcKeyword& keyword : kCalcKeywords) {
      if (keyword.name == word) return Append({keyword.op, 0, nullptr, nullptr});
    }
    CalcMalformed();
  }

  runtime::ArenaAllocator& arena_;
  streams::DataStream& text_;
  Body* open_[CalculatorFunction::kMaxNesting] = {};
  uint32_t depth_ = 0;
};

}  // namespace

// Keeps each output's low bound and 1 / (high - low) only when some range leaves [0, 1]: a range
// [0, 2] stores 0 and 0.5.
CalculatorFunction::CalculatorFunction(runtime::LibraryContext* context, const runtime::ObjectHandle& domain,
                                       const runtime::ObjectHandle& range)
    : PdfFunction(context, kCalculator, 4096, 1024) {
  ReadDomainAndRange(domain, range, false);
  // The operand stack is allocated once and reused by every run.
  stack_ = static_cast<CalcValue*>(arena_.Alloc(sizeof(CalcValue) * kMaxOperands));
  bool normalise = false;
  for (uint32_t j = 0; j < outputs_; ++j) {
    if (range_[2 * j] < 0 || range_[2 * j + 1] > runtime::kFixedOne) normalise = true;
  }
  if (normalise) {
    normalisation_ = AllocateFixed(2 * outputs_);
    for (uint32_t j = 0; j < outputs_; ++j) {
      normalisation_[2 * j] = range_[2 * j];
      normalisation_[2 * j + 1] =
          runtime::FixedDiv(runtime::kFixedOne, SaturateFixed(int64_t{range_[2 * j + 1]} - range_[2 * j]));
    }
  }
}

PdfFunctionRef CalculatorFunction::Create(runtime::LibraryContext* context, const runtime::ObjectHandle& domain,
                                          const runtime::ObjectHandle& range,
                                          const runtime::ObjectHandle& dictionary,
                                          streams::StreamOpener* opener) {
  // With no way to open the stream there is no program text, so this is kMalformed.
  if (opener == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  streams::Ref<CalculatorFunction> function = streams::MakeRef<CalculatorFunction>(context, domain, range);
  auto text = streams::MakeRef<streams::ChainedStream>(context, opener->OpenStream(dictionary));
  function->Compile(*text);
  return function;
}

void CalculatorFunction::Compile(streams::DataStream& text) {
  program_ = CalcCompiler(arena_, text).Compile();
  // Cleared first, so an error caught during the register compile leaves the interpreter in use.
  registers_ = nullptr;
  // Without the register form the interpreter gives the same values, only
  // slower: running out of memory here loses nothing.
  runtime::TryCatch(
      arena_.Context(),
      [&] { registers_ = CalcRegisterProgram::Compile(arena_, *program_, inputs_, outputs_); },
      runtime::TakeAllButCancel);
}

bool CalculatorFunction::ReadsInput(uint32_t input) const {
  // Without the register form every input counts as read.
  return registers_ == nullptr || registers_->Reads(input);
}

void CalculatorFunction::RunProgram(const Fixed* inputs) {
  if (program_ == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  // Whatever an earlier run left behind is dropped.
  depth_ = 0;
  // Inputs are pushed in order, so input 0 lies deepest.
  for (uint32_t i = 0; i < inputs_; ++i) stack_[depth_++] = CalcReal(inputs[i]);
  CalcInterp(*this).Execute(*program_);
}

// An integer result comes back as a real; an empty stack is kOverflow.
Fixed CalculatorFunction::PopNumberAsFixed() {
  if (depth_ == 0) runtime::ThrowRuntime(runtime::kOverflow);
  return CalcAsReal(stack_[--depth_]);
}

void CalculatorFunction::EvaluateFixed(const Fixed* inputs, Fixed* outputs) {
  if (registers_ != nullptr) {
    registers_->Run(inputs, outputs);
    return;
  }
  RunProgram(inputs);
  // The last output is on top, so the outputs are filled from last to first.
  for (uint32_t j = outputs_; j-- > 0;) outputs[j] = PopNumberAsFixed();
}

void CalculatorFunction::EvaluateUnit(const Fixed* inputs, Fixed* outputs) {
  EvaluateFixed(inputs, outputs);
  Normalise(outputs);
}

void CalculatorFunction::EvaluateSampledFixed(const Fixed* inputs, Fixed* outputs) {
  if (tableState_ == TableState::kUntried) {
    // The state is set before Build runs, so a call arriving while it is kBuilding skips the table
    // and evaluates directly.
    tableState_ = TableState::kBuilding;
    runtime::LibraryContext* context = arena_.Context();
    bool built = false;
    const bool finished = runtime::TryCatch(
        context, [&] { built = table_.Build(context, *this); },
        [&](const runtime::ErrorRecord& error) {
          table_.Clear();
          // A program that faults at a grid point may never fault where
          // the pixels are: it runs at each of them, as without a table.
          // Anything else (cancellation, memory) goes on, and the next
          // draw tries again.
          const bool fault = error.IsRuntime(runtime::kMalformed) || error.IsRuntime(runtime::kOverflow);
          tableState_ = fault ? TableState::kUnusable : TableState::kUntried;
          return runtime::HandledIf(fault);
        });
    // A build that returns false marks the table unusable, and every later call evaluates
    // directly.
    if (finished) tableState_ = built ? TableState::kReady : TableState::kUnusable;
  }
  // A table that declines an input falls through to direct evaluation.
  if (tableState_ == TableState::kReady && table_.Evaluate(inputs, outputs)) return;
  EvaluateFixed(inputs, outputs);
}

void CalculatorFunction::EvaluateSampledUnit(const Fixed* inputs, Fixed* outputs) {
  EvaluateSampledFixed(inputs, outputs);
  Normalise(outputs);
}

void CalculatorFunction::Normalise(Fixed* outputs) const {
  if (normalisation_ == nullptr) return;
  for (uint32_t j = 0; j < outputs_; ++j) {
    // Subtracts the low bound, then multiplies by the stored scale: a range [-1, 1] stores -1 and
    // 0.5, so an output of 0 becomes 0.5.
    const Fixed shifted = SaturateFixed(int64_t{outputs[j]} - normalisation_[2 * j]);
    outputs[j] = SaturateFixed((static_cast<int64_t>(shifted) * normalisation_[2 * j + 1]) >> 16);
  }
}

// Runs on any operands given and returns the full final depth; at most capacity values are copied,
// bottom first, so the return value may exceed what was written.
uint32_t CalculatorFunction::Run(const CalcValue* operands, uint32_t count, CalcValue* result,
                                 uint32_t capacity) {
  if (program_ == nullptr || count > kMaxOperands) runtime::ThrowRuntime(runtime::kMalformed);
  depth_ = 0;
  for (uint32_t i = 0; i < count; ++i) stack_[depth_++] = operands[i];
  CalcInterp(*this).Execute(*program_);
  for (uint32_t i = 0; i < depth_ && i < capacity; ++i) result[i] = stack_[i];
  return depth_;
}

}  // namespace color
