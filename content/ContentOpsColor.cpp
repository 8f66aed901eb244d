/*
 * Turns colour operators into program records. Each case requires its operands, then writes an
 * opcode, a stroke-or-fill byte and the operands between Mark and Commit. Colour-space and shading
 * operators take one name. Gray, RGB and CMYK take 1, 3 or 4 numbers. The general colour operators
 * go through SetColorOperands, which may also take a trailing pattern name.
 */
#include "content/ContentOps.h"

#include "content/ContentKeyword.h"

// Colour operators: colour spaces, colours and shadings.
namespace content {

using runtime::ByteString;
using runtime::ObjectTag;
using runtime::ObjectValue;

void ContentOps::ColorOperator(ContentKeyword op) {
  using enum ContentKeyword;
  switch (op) {
    case kStrokeSpace:
    case kFillSpace: {
      CheckState(kGeneral);
      Require(1);
      const ProgramCursor start = Mark();
      program_.opcodes.PushBack(kOpColorSpace);
      // The byte is 1 for the stroke space and 0 for the fill space.
      PushByte(op == kStrokeSpace ? 1 : 0);
      PushName(NameOperand(1, 0).View());
      Commit(kOpColorSpace, start);
      break;
    }
    case kStrokeColor: SetColorOperands(ColorTarget::kStroke, kComponentsOnly); break;
    case kStrokeColorN: SetColorOperands(ColorTarget::kStroke, kMayNamePattern); break;
    case kFillColor: SetColorOperands(ColorTarget::kFill, kComponentsOnly); break;
    case kFillColorN: SetColorOperands(ColorTarget::kFill, kMayNamePattern); break;
    case kStrokeGray:
    case kFillGray:
    case kStrokeRgb:
    case kFillRgb:
    case kStrokeCmyk:
    case kFillCmyk: {
      CheckState(kGeneral);
      const bool stroke = op == kStrokeGray || op == kStrokeRgb ||
                          op == kStrokeCmyk;
      const bool gray = op == kStrokeGray || op == kFillGray;
      const bool rgb = op == kStrokeRgb || op == kFillRgb;
      // Component count follows the operator: gray 1, RGB 3, CMYK 4. For example, "rg" requires
      // three number operands and writes three of them.
      const uint32_t count = gray ? 1 : (rgb ? 3 : 4);
      const uint8_t code = gray ? kOpGray : (rgb ? kOpRgb : kOpCmyk);
      Require(count);
      const ProgramCursor start = Mark();
      program_.opcodes.PushBack(code);
      PushByte(stroke ? 1 : 0);
      PushNumbers(count);
      Commit(code, start);
      break;
    }
    case kShading: {
      Require(1);
      const ProgramCursor start = Mark();
      program_.opcodes.PushBack(kOpShading);
      PushName(NameOperand(1, 0).View());
      Commit(kOpShading, start);
      break;
    }
    default: break;
  }
}

void ContentOps::SetColorOperands(ColorTarget target, ColorOperands operands) {
  uint32_t count = operandCount_;
  const ByteString* pattern = nullptr;
  // Only the last operand, and only for the N forms, can be a pattern name. For example, "0.5 /P1
  // scn" gives the pattern P1 and a count of 1.
  if (operands == kMayNamePattern && count != 0 && operands_[count - 1].Is(ObjectTag::kName)) {
    pattern = &operands_[count - 1].AsName();
    --count;
  }
  // No colour has more components than a record holds: operands before
  // the newest of them are surplus.
  const uint32_t first = count > ColorRecord::kMaxComponents ? count - ColorRecord::kMaxComponents : 0;
  const ObjectValue* components = operands_ + first;
  count -= first;
  // Every component kept must be a number, or the page fails as malformed.
  for (uint32_t i = 0; i < count; ++i) {
    if (!components[i].IsNumber()) runtime::ThrowMalformed();
  }
  const ProgramCursor start = Mark();
  program_.opcodes.PushBack(kOpColor);
  // Bit 0 marks stroke and bit 1 marks a pattern, so a fill with a pattern writes 2.
  PushByte(static_cast<uint8_t>((target == ColorTarget::kStroke ? 1 : 0) | (pattern != nullptr ? 2 : 0)));
  if (pattern != nullptr) PushName(pattern->View());
  PushByte(static_cast<uint8_t>(count));
  for (uint32_t i = 0; i < count; ++i) PushWord(static_cast<uint32_t>(components[i].AsNumber()));
  Commit(kOpColor, start);
}

}  // namespace content
