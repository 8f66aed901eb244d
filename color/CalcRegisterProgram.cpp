#include "color/CalcRegisterProgram.h"

#include <algorithm>
#include <new>

#include "runtime/containers/ArenaVector.h"
#include "runtime/threads/Scheduler.h"

namespace color {

using runtime::ObjectTag;

// kCompute runs the shared value rule, which reads its operands' tags.
// The kinds after kJump take operands the compiler has shown to be reals
// (an integer literal beside a real becomes a real literal where the rule
// would convert it anyway): the rule's arm for reals, with no tag read.
// Comparisons a < b and a <= b are b > a and b >= a.
enum class CalcRegisterKind : uint8_t {
  kCompute,
  kMove,
  kJumpUnless,
  kJump,
  kAddReals,
  kMulReals,
  kNegReal,
  kAbsReal,
  kGreaterReals,
  kGreaterOrEqualReals,
  kEqualReals,
  kNotEqualReals,
  kSubReals,  // a neg into an add: first - second
  kDivReals,
  kSqrtReal,
  kSinReal,
  kCosReal,
  kAtanReals,
};

struct CalcRegisterOp {
  CalcRegisterKind kind;
  CalcOp op;          // kCompute: the operator
  uint16_t result;    // kCompute, kMove: the register written
  uint16_t first;     // the operand read (the deeper one of two), or the condition
  uint16_t second;    // kCompute: the other operand (the first again for one)
  uint32_t target;    // jumps: the next operation
};

enum class CalcKind : uint8_t { kNumber, kBoolean };

// What the compiler knows of a register: a number (an integer or a real,
// which may differ from run to run) or a boolean, its tag where every run
// gives the same (`known`), and its value when it holds a literal.
struct CalcRegisterFacts {
  CalcKind kind;
  ObjectTag tag;
  bool literal;
  int32_t value;
  bool known;
};

namespace {

uint32_t CalcOperandCount(CalcOp op) {
  switch (op) {
    case CalcOp::kAdd:
    case CalcOp::kMul:
    case CalcOp::kDiv:
    case CalcOp::kExp:
    case CalcOp::kAtan:
    case CalcOp::kIdiv:
    case CalcOp::kMod:
    case CalcOp::kEq:
    case CalcOp::kNe:
    case CalcOp::kGe:
    case CalcOp::kGt:
    case CalcOp::kLe:
    case CalcOp::kLt:
    case CalcOp::kAnd:
    case CalcOp::kOr:
    case CalcOp::kXor:
      return 2;
    case CalcOp::kAbs:
    case CalcOp::kNeg:
    case CalcOp::kCeiling:
    case CalcOp::kFloor:
    case CalcOp::kRound:
    case CalcOp::kTruncate:
    case CalcOp::kCvi:
    case CalcOp::kCvr:
    case CalcOp::kSqrt:
    case CalcOp::kLn:
    case CalcOp::kLog:
    case CalcOp::kSin:
    case CalcOp::kCos:
    case CalcOp::kNot:
      return 1;
    default:
      return 0;
  }
}

// and, or, xor and not: on booleans or on whole numbers.
bool CalcIsLogical(CalcOp op) {
  return op == CalcOp::kAnd || op == CalcOp::kOr || op == CalcOp::kXor || op == CalcOp::kNot;
}

// Whether the interpreter takes operands of these kinds for `op` without
// a kind error whatever their values, and the kind of the result. The
// values' own tests (a whole number for idiv, mod and the bitwise
// operators) stay with the shared value rule, which makes them in the
// interpreter's order.
bool CalcResultKind(CalcOp op, CalcKind a, CalcKind b, CalcKind& result) {
  const bool numbers = a == CalcKind::kNumber && b == CalcKind::kNumber;
  if (CalcIsLogical(op)) {
    result = a;
    return a == b;
  }
  switch (op) {
    case CalcOp::kEq:
    case CalcOp::kNe:
      result = CalcKind::kBoolean;
      return true;
    case CalcOp::kGe:
    case CalcOp::kGt:
    case CalcOp::kLe:
    case CalcOp::kLt:
      result = CalcKind::kBoolean;
      return numbers;
    default:
      result = CalcKind::kNumber;
      return numbers;
  }
}

bool CalcIsComparison(CalcOp op) {
  return op == CalcOp::kEq || op == CalcOp::kNe || op == CalcOp::kGe || op == CalcOp::kGt || op == CalcOp::kLe ||
         op == CalcOp::kLt;
}

// The tag every run gives `op`'s result on operands of tags `a` and `b`
// (`known` saying which are sure), as the shared value rule gives it; false
// where the operands' values decide (2 3 mul is a real, 300 300 mul an
// integer) or a tag is not known. For operators that take operands.
bool CalcResultTag(CalcOp op, ObjectTag a, bool knownA, ObjectTag b, bool knownB, ObjectTag& result) {
  const bool realA = knownA && a == ObjectTag::kReal, realB = knownB && b == ObjectTag::kReal;
  if (CalcIsComparison(op)) {
    result = ObjectTag::kBoolean;
    return true;
  }
  if (CalcIsLogical(op)) {
    // Booleans give a boolean, numbers an integer.
    result = a == ObjectTag::kBoolean ? ObjectTag::kBoolean : ObjectTag::kInteger;
    return knownA;
  }
  switch (op) {
    case CalcOp::kAdd:
      // Two integers add as integers, anything else as reals.
      result = realA || realB ? ObjectTag::kReal : ObjectTag::kInteger;
      return realA || realB || (knownA && knownB);
    case CalcOp::kMul:
      result = ObjectTag::kReal;
      return realA || realB;
    case CalcOp::kNeg:
    case CalcOp::kAbs:
    case CalcOp::kCeiling:
    case CalcOp::kFloor:
    case CalcOp::kRound:
    case CalcOp::kTruncate:
      // An integer comes back an integer, a real a real.
      result = a;
      return knownA;
    case CalcOp::kCvi:
    case CalcOp::kIdiv:
    case CalcOp::kMod:
      result = ObjectTag::kInteger;
      return true;
    default:  // div, exp, atan, cvr, sqrt, ln, log, sin, cos
      result = ObjectTag::kReal;
      return true;
  }
}

// The register kind that runs `op` on two reals without reading their
// tags, with `swap` set where the operands go the other way round;
// kCompute where there is none.
CalcRegisterKind CalcRealsKind(CalcOp op, bool& swap) {
  struct RealsKind {
    CalcOp op;
    CalcRegisterKind kind;
  };
  static constexpr RealsKind kRealsKinds[] = {
      {CalcOp::kAdd, CalcRegisterKind::kAddReals},
      {CalcOp::kMul, CalcRegisterKind::kMulReals},
      {CalcOp::kNeg, CalcRegisterKind::kNegReal},
      {CalcOp::kAbs, CalcRegisterKind::kAbsReal},
      {CalcOp::kGt, CalcRegisterKind::kGreaterReals},
      {CalcOp::kLt, CalcRegisterKind::kGreaterReals},
      {CalcOp::kGe, CalcRegisterKind::kGreaterOrEqualReals},
      {CalcOp::kLe, CalcRegisterKind::kGreaterOrEqualReals},
      {CalcOp::kEq, CalcRegisterKind::kEqualReals},
      {CalcOp::kNe, CalcRegisterKind::kNotEqualReals},
      {CalcOp::kDiv, CalcRegisterKind::kDivReals},
      {CalcOp::kSqrt, CalcRegisterKind::kSqrtReal},
      {CalcOp::kSin, CalcRegisterKind::kSinReal},
      {CalcOp::kCos, CalcRegisterKind::kCosReal},
      {CalcOp::kAtan, CalcRegisterKind::kAtanReals},
  };
  swap = op == CalcOp::kLt || op == CalcOp::kLe;
  for (const RealsKind& entry : kRealsKinds) {
    if (entry.op == op) return entry.kind;
  }
  return CalcRegisterKind::kCompute;
}

}  // namespace

// Walks the program once, keeping the stack as the registers it holds.
// Every method returns false where the program is one the register form
// does not take.
class CalcRegisterCompiler {
 public:
  explicit CalcRegisterCompiler(runtime::ArenaAllocator& arena)
      : context_(arena.Context()), code_(arena, 16), facts_(arena, 16), saved_(arena, 16) {}

  bool Start(uint32_t inputs) {
    for (uint32_t i = 0; i < inputs; ++i) {
      if (!Push(NewRegister({CalcKind::kNumber, ObjectTag::kReal, false, 0, true}))) return false;
    }
    return true;
  }

  bool Procedure(const CalcProcedure& procedure) {
    for (uint32_t i = 0; i < procedure.count; ++i) {
      if (!Instruction(procedure.code[i])) return false;
    }
    return true;
  }

  CalcRegisterProgram* Finish(runtime::ArenaAllocator& arena, uint32_t inputs, uint32_t outputs) {
    if (depth_ < outputs) return nullptr;
    auto* program = new (arena.Alloc(sizeof(CalcRegisterProgram))) CalcRegisterProgram();
    auto* outputRegisters = static_cast<uint16_t*>(arena.Alloc(sizeof(uint16_t) * (outputs + 1)));
    for (uint32_t j = 0; j < outputs; ++j) {
      const uint16_t r = stack_[depth_ - outputs + j];
      if (facts_[r].kind != CalcKind::kNumber) return nullptr;
      outputRegisters[j] = r;
    }
    auto* registers = static_cast<CalcValue*>(arena.Alloc(sizeof(CalcValue) * facts_.Size()));
    for (uint32_t r = 0; r < facts_.Size(); ++r) registers[r] = {facts_[r].tag, facts_[r].value};
    uint32_t read = 0;
    auto note = [&](uint32_t r) {
      if (r < inputs && r < 32) read |= 1u << r;
    };
    for (uint32_t i = 0; i < code_.Size(); ++i) {
      const CalcRegisterOp& op = code_[i];
      if (op.kind == CalcRegisterKind::kJump) continue;
      note(op.first);
      if (op.kind != CalcRegisterKind::kMove && op.kind != CalcRegisterKind::kJumpUnless) note(op.second);
    }
    for (uint32_t j = 0; j < outputs; ++j) note(outputRegisters[j]);
    program->code_ = code_.Elements().data();
    program->count_ = code_.Size();
    program->registers_ = registers;
    program->outputRegisters_ = outputRegisters;
    program->inputs_ = inputs;
    program->outputs_ = outputs;
    program->readInputs_ = read;
    return program;
  }

 private:
  bool Instruction(const CalcInstruction& in) {
    switch (in.op) {
      case CalcOp::kPushInteger:
        return Push(NewRegister({CalcKind::kNumber, ObjectTag::kInteger, true, in.value, true}));
      case CalcOp::kPushReal:
        return Push(NewRegister({CalcKind::kNumber, ObjectTag::kReal, true, in.value, true}));
      case CalcOp::kPushBoolean:
        return Push(NewRegister({CalcKind::kBoolean, ObjectTag::kBoolean, true, in.value != 0 ? 1 : 0, true}));
      case CalcOp::kIf:
        return Branch(*in.first, nullptr);
      case CalcOp::kIfElse:
        return Branch(*in.first, in.second);
      case CalcOp::kDup:
        return depth_ >= 1 && Push(stack_[depth_ - 1]);
      case CalcOp::kExch:
        if (depth_ < 2) return false;
        std::swap(stack_[depth_ - 1], stack_[depth_ - 2]);
        return true;
      case CalcOp::kPop:
        if (depth_ < 1) return false;
        --depth_;
        return true;
      case CalcOp::kIndex: {
        int32_t n = 0;
        if (!PopLiteralInteger(n) || n < 0 || static_cast<uint32_t>(n) >= depth_) return false;
        return Push(stack_[depth_ - 1 - static_cast<uint32_t>(n)]);
      }
      case CalcOp::kCopy: {
        int32_t n = 0;
        if (!PopLiteralInteger(n)) return false;
        if (n <= 0) return true;
        if (static_cast<uint32_t>(n) > depth_) return false;
        const uint32_t first = depth_ - static_cast<uint32_t>(n);
        for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
          if (!Push(stack_[first + i])) return false;
        }
        return true;
      }
      case CalcOp::kRoll: {
        int32_t j = 0, n = 0;
        if (!PopLiteralInteger(j) || !PopLiteralInteger(n)) return false;
        if (n < 1 || static_cast<uint32_t>(n) > depth_) return false;
        const int32_t shift = ((j % n) + n) % n;
        uint16_t* first = stack_ + depth_ - static_cast<uint32_t>(n);
        std::rotate(first, first + (n - shift), first + n);
        return true;
      }
      default:
        return Compute(in.op);
    }
  }

  bool Compute(CalcOp op) {
    const uint32_t operands = CalcOperandCount(op);
    if (operands == 0 || depth_ < operands) return false;
    uint16_t second = stack_[depth_ - 1];
    uint16_t first = operands == 2 ? stack_[depth_ - 2] : second;
    CalcKind kind;
    if (!CalcResultKind(op, facts_[first].kind, facts_[second].kind, kind)) return false;
    depth_ -= operands;
    ObjectTag tag = ObjectTag::kReal;
    const bool known =
        CalcResultTag(op, facts_[first].tag, facts_[first].known, facts_[second].tag, facts_[second].known, tag);
    bool swap = false;
    CalcRegisterKind registerKind = CalcRealsKind(op, swap);
    if (registerKind != CalcRegisterKind::kCompute && !Reals(op, first, second)) {
      registerKind = CalcRegisterKind::kCompute;
      swap = false;
    }
    if (swap) std::swap(first, second);
    // A run sets the tag where the compiler does not know it.
    const uint32_t result = NewRegister({kind, tag, false, 0, known});
    if (result > UINT16_MAX) return false;
    if (registerKind == CalcRegisterKind::kAddReals && first != second && FoldNegation(second)) {
      code_[code_.Size() - 1] = {CalcRegisterKind::kSubReals, op, static_cast<uint16_t>(result), first, second, 0};
      return Push(result);
    }
    if (!Emit({registerKind, op, static_cast<uint16_t>(result), first, second, 0})) return false;
    return Push(result);
  }

  // Whether `negated`, an add's second operand, is the result of the
  // operation just emitted, a neg of a real that nothing else reads (as
  // sub leaves it): then that operation becomes the subtraction, and
  // `negated` its operand. The add's operands are off the stack, and its
  // first is another register.
  bool FoldNegation(uint16_t& negated) {
    if (code_.Size() == 0) return false;
    const CalcRegisterOp& last = code_[code_.Size() - 1];
    if (last.kind != CalcRegisterKind::kNegReal || last.result != negated) return false;
    for (uint32_t i = 0; i < depth_; ++i) {
      if (stack_[i] == negated) return false;
    }
    negated = last.first;
    return true;
  }

  // Whether both operands of `op` are reals on every run, an integer
  // literal beside a real replaced by the real the shared rule converts it
  // to. Comparisons take only literals a real holds exactly, and short of
  // the largest (whose ceiling the rule saturates).
  bool Reals(CalcOp op, uint16_t& first, uint16_t& second) {
    const auto real = [&](uint16_t r) { return facts_[r].known && facts_[r].tag == ObjectTag::kReal; };
    if (real(first) && real(second)) return true;
    if (!real(first) && !real(second)) return false;
    uint16_t& other = real(first) ? second : first;
    const CalcRegisterFacts facts = facts_[other];
    if (!facts.literal || facts.tag != ObjectTag::kInteger) return false;
    if (CalcIsComparison(op) && (facts.value < -32766 || facts.value > 32766)) return false;
    const uint32_t converted =
        NewRegister({CalcKind::kNumber, ObjectTag::kReal, true, runtime::FixedFromIntSat(facts.value), true});
    if (converted > UINT16_MAX) return false;
    other = static_cast<uint16_t>(converted);
    return true;
  }

  // if (otherwise null) or ifelse: the condition's jump, each way's code,
  // and where the two ways leave different registers at a stack position,
  // moves into a register that follows either way.
  bool Branch(const CalcProcedure& then, const CalcProcedure* otherwise) {
    // Branches nest as deep as the parser allows, each a few frames here:
    // on a small thread stack the interpreter runs the program instead.
    if (runtime::StackNearlyExhausted(context_)) return false;
    if (depth_ < 1 || facts_[stack_[depth_ - 1]].kind != CalcKind::kBoolean) return false;
    const uint16_t condition = stack_[--depth_];
    const uint32_t before = Save();
    const uint32_t jumpToOtherwise = code_.Size();
    if (!Emit({CalcRegisterKind::kJumpUnless, CalcOp::kIf, 0, condition, 0, 0})) return false;
    if (!Procedure(then)) return false;
    const uint32_t afterThen = Save();
    const uint32_t jumpOverOtherwise = code_.Size();
    if (!Emit({CalcRegisterKind::kJump, CalcOp::kIf, 0, 0, 0, 0})) return false;
    code_[jumpToOtherwise].target = code_.Size();
    Restore(before);
    if (otherwise != nullptr && !Procedure(*otherwise)) return false;
    // The stack left by the way not taken, and by `then`.
    const uint32_t depth = saved_[afterThen];
    if (depth != depth_) return false;
    const uint16_t* thenStack = &saved_[afterThen + 1];
    uint16_t merged[CalcRegisterProgram::kMaxDepth];
    for (uint32_t i = 0; i < depth; ++i) {
      merged[i] = stack_[i];
      if (thenStack[i] == stack_[i]) continue;
      const CalcRegisterFacts& thenFacts = facts_[thenStack[i]];
      const CalcRegisterFacts& otherwiseFacts = facts_[stack_[i]];
      if (thenFacts.kind != otherwiseFacts.kind) return false;
      const bool known = thenFacts.known && otherwiseFacts.known && thenFacts.tag == otherwiseFacts.tag;
      const uint32_t shared =
          NewRegister({otherwiseFacts.kind, known ? otherwiseFacts.tag : ObjectTag::kReal, false, 0, known});
      if (shared > UINT16_MAX) return false;
      merged[i] = static_cast<uint16_t>(shared);
      if (!Emit({CalcRegisterKind::kMove, CalcOp::kIf, merged[i], stack_[i], 0, 0})) return false;
    }
    const uint32_t jumpToEnd = code_.Size();
    if (!Emit({CalcRegisterKind::kJump, CalcOp::kIf, 0, 0, 0, 0})) return false;
    code_[jumpOverOtherwise].target = code_.Size();
    for (uint32_t i = 0; i < depth; ++i) {
      if (merged[i] == stack_[i]) continue;
      if (!Emit({CalcRegisterKind::kMove, CalcOp::kIf, merged[i], thenStack[i], 0, 0})) return false;
    }
    code_[jumpToEnd].target = code_.Size();
    std::copy(merged, merged + depth, stack_);
    saved_.EraseRange(before, saved_.Size());
    return true;
  }

  // The stack, kept on saved_ (its depth, then its registers); returns
  // where. Branches nest, and each restores or drops what it saved.
  uint32_t Save() {
    const uint32_t at = saved_.Size();
    saved_.PushBack(static_cast<uint16_t>(depth_));
    for (uint32_t i = 0; i < depth_; ++i) saved_.PushBack(stack_[i]);
    return at;
  }
  void Restore(uint32_t at) {
    depth_ = saved_[at];
    for (uint32_t i = 0; i < depth_; ++i) stack_[i] = saved_[at + 1 + i];
  }

  bool PopLiteralInteger(int32_t& value) {
    if (depth_ < 1) return false;
    const CalcRegisterFacts& facts = facts_[stack_[depth_ - 1]];
    if (!facts.literal || facts.tag != ObjectTag::kInteger) return false;
    --depth_;
    value = facts.value;
    return true;
  }

  bool Push(uint32_t r) {
    if (depth_ >= CalcRegisterProgram::kMaxDepth || r > UINT16_MAX) return false;
    stack_[depth_++] = static_cast<uint16_t>(r);
    return true;
  }

  // The new register's number; past kMaxRegisters, a number Push and the
  // callers refuse.
  uint32_t NewRegister(const CalcRegisterFacts& facts) {
    if (facts_.Size() >= CalcRegisterProgram::kMaxRegisters) return UINT16_MAX + 1u;
    facts_.PushBack(facts);
    return facts_.Size() - 1;
  }

  bool Emit(const CalcRegisterOp& op) {
    if (code_.Size() >= CalcRegisterProgram::kMaxOperations) return false;
    code_.PushBack(op);
    return true;
  }

  runtime::LibraryContext* context_;
  runtime::ArenaVector<CalcRegisterOp> code_;
  runtime::ArenaVector<CalcRegisterFacts> facts_;
  runtime::ArenaVector<uint16_t> saved_;
  uint16_t stack_[CalcRegisterProgram::kMaxDepth] = {};
  uint32_t depth_ = 0;
};

CalcRegisterProgram* CalcRegisterProgram::Compile(runtime::ArenaAllocator& arena, const CalcProcedure& program,
                                                  uint32_t inputs, uint32_t outputs) {
  CalcRegisterCompiler compiler(arena);
  if (!compiler.Start(inputs) || !compiler.Procedure(program)) return nullptr;
  return compiler.Finish(arena, inputs, outputs);
}

void CalcRegisterProgram::Run(const Fixed* inputs, Fixed* outputs) {
  CalcValue* r = registers_;
  for (uint32_t i = 0; i < inputs_; ++i) r[i] = {ObjectTag::kReal, inputs[i]};
  for (uint32_t pc = 0; pc < count_;) {
    const CalcRegisterOp& op = code_[pc++];
    switch (op.kind) {
      case CalcRegisterKind::kCompute:
        // The commonest operators without the call and second dispatch.
        switch (op.op) {
          case CalcOp::kAdd:
            r[op.result] = CalcAdd(r[op.first], r[op.second]);
            break;
          case CalcOp::kMul:
            r[op.result] = CalcMul(r[op.first], r[op.second]);
            break;
          case CalcOp::kNeg:
          case CalcOp::kAbs:
            r[op.result] = CalcNegate(r[op.first], op.op == CalcOp::kNeg);
            break;
          default:
            r[op.result] = CalcCompute(op.op, r[op.first], r[op.second]);
            break;
        }
        break;
      case CalcRegisterKind::kAddReals:
        r[op.result] = {ObjectTag::kReal, runtime::FixedAddSat(r[op.first].value, r[op.second].value)};
        break;
      case CalcRegisterKind::kMulReals:
        r[op.result] = {ObjectTag::kReal, CalcMulReals(r[op.first].value, r[op.second].value)};
        break;
      case CalcRegisterKind::kNegReal:
        r[op.result] = {ObjectTag::kReal, runtime::NegateSat(r[op.first].value)};
        break;
      case CalcRegisterKind::kAbsReal:
        r[op.result] = {ObjectTag::kReal, runtime::AbsSat(r[op.first].value)};
        break;
      case CalcRegisterKind::kGreaterReals:
        r[op.result] = {ObjectTag::kBoolean, r[op.first].value > r[op.second].value ? 1 : 0};
        break;
      case CalcRegisterKind::kGreaterOrEqualReals:
        r[op.result] = {ObjectTag::kBoolean, r[op.first].value >= r[op.second].value ? 1 : 0};
        break;
      case CalcRegisterKind::kEqualReals:
        r[op.result] = {ObjectTag::kBoolean, r[op.first].value == r[op.second].value ? 1 : 0};
        break;
      case CalcRegisterKind::kNotEqualReals:
        r[op.result] = {ObjectTag::kBoolean, r[op.first].value != r[op.second].value ? 1 : 0};
        break;
      case CalcRegisterKind::kSubReals:
        r[op.result] = {ObjectTag::kReal, runtime::FixedAddSat(r[op.first].value, runtime::NegateSat(r[op.second].value))};
        break;
      case CalcRegisterKind::kDivReals:
        r[op.result] = {ObjectTag::kReal, CalcDivReals(r[op.first].value, r[op.second].value)};
        break;
      case CalcRegisterKind::kSqrtReal:
        r[op.result] = {ObjectTag::kReal, CalcSqrtReal(r[op.first].value)};
        break;
      case CalcRegisterKind::kSinReal:
      case CalcRegisterKind::kCosReal:
        r[op.result] = {ObjectTag::kReal, CalcSineReal(r[op.first].value, op.kind == CalcRegisterKind::kCosReal)};
        break;
      case CalcRegisterKind::kAtanReals:
        r[op.result] = {ObjectTag::kReal, CalcAtanReals(r[op.first].value, r[op.second].value)};
        break;
      case CalcRegisterKind::kMove:
        r[op.result] = r[op.first];
        break;
      case CalcRegisterKind::kJumpUnless:
        if (r[op.first].value == 0) pc = op.target;
        break;
      case CalcRegisterKind::kJump:
        pc = op.target;
        break;
    }
  }
  for (uint32_t j = 0; j < outputs_; ++j) outputs[j] = CalcAsReal(r[outputRegisters_[j]]);
}

}  // namespace color
