#include "content/ContentOps.h"

#include <new>

#include "content/ContentKeyword.h"
#include "content/ShowArrayOp.h"
#include "content/ShowSpacedStringOp.h"
#include "content/ShowStringOp.h"
#include "runtime/errors/SkipRecord.h"

// Text objects, text state and text-showing operators.
namespace content {

using runtime::Fixed;

namespace {

// The render mode that neither fills, strokes nor clips.
constexpr int32_t kInvisibleMode = 3;

}  // namespace

void ContentOps::TextOperator(ContentKeyword op, std::string_view keyword) {
  using enum ContentKeyword;
  switch (op) {
    case kBeginText:
      Record(kOpBeginText, kPageOrPath, 0);
      state_ = kText;
      textSaves_ = 0;
      break;
    case kEndText:
      // A path begun in the text object and never painted is dropped with
      // it, as one a Q leaves.
      if (pathInText_) {
        state_ = kText;
        pathInText_ = false;
      }
      if (state_ != kText) {
        // An ET with no text object open ends nothing: it is left out, and
        // the page goes on (other readers do the same).
        SkipOperator();
        break;
      }
      Record(kOpEndText, kText, 0);
      state_ = kPage;
      implicitText_ = false;
      textSaves_ = 0;
      break;
    case kCharSpacing: Record(kOpCharSpacing, kPageOrText, 1); break;
    case kWordSpacing: Record(kOpWordSpacing, kPageOrText, 1); break;
    case kLeading: Record(kOpLeading, kPageOrText, 1); break;
    case kRise: Record(kOpRise, kPageOrText, 1); break;
    case kScale: {
      CheckState(kPageOrText);
      Require(1);
      const Fixed operand = Number(1, 0);
      // 100 must give exactly 1.0; other values divide by 100 as 2^5/100 ×
      // 2^-5 to stay inside 32 bits.
      const Fixed scale = operand == runtime::FixedFromInt(100)
                              ? runtime::kFixedOne
                              : runtime::FixedMul(operand >> 5, 20971);
      const ProgramCursor start = Mark();
      program_.opcodes.PushBack(kOpHorizontalScale);
      PushWord(static_cast<uint32_t>(scale));
      Commit(kOpHorizontalScale, start);
      break;
    }
    case kFont: {
      CheckState(kPageOrText);
      Require(2);
      const ProgramCursor start = Mark();
      program_.opcodes.PushBack(kOpFont);
      PushName(NameOperand(2, 0).View());
      PushWord(static_cast<uint32_t>(Number(2, 1)));
      Commit(kOpFont, start);
      break;
    }
    case kRenderMode: {
      CheckState(kPageOrText);
      Require(1);
      int32_t mode = Integer(1, 0);
      // Out of range: a mode past the last shows nothing, as other readers
      // do (the last one would also clip everything after the text object
      // to these glyphs); a negative one fills.
      if (mode > 7) mode = kInvisibleMode;
      if (mode < 0) mode = 0;
      const ProgramCursor start = Mark();
      program_.opcodes.PushBack(kOpRenderMode);
      PushByte(static_cast<uint8_t>(mode));
      Commit(kOpRenderMode, start);
      break;
    }
    case kMoveText: OpenImplicitText(); Record(kOpMoveText, kText, 2); break;
    case kMoveTextLeading: OpenImplicitText(); Record(kOpMoveTextLeading, kText, 2); break;
    case kTextMatrix: OpenImplicitText(); Record(kOpTextMatrix, kText, 6); break;
    case kNextLine: OpenImplicitText(); Record(kOpNextLine, kText, 0); break;
    case kShow:
    case kShowArray:
    case kShowNextLine:
    case kShowSpaced: ShowText(keyword); break;
    default: break;
  }
}

void ContentOps::ShowText(std::string_view keyword) {
  OpenImplicitText();
  CheckState(kText);
  runtime::ArenaAllocator& arena = program_.Arena();
  RecordedObject* object;
  if (keyword == "TJ") {
    Require(1);
    object = new (arena.Alloc(sizeof(ShowArrayOp))) ShowArrayOp(arena, Operand(1, 0));
  } else if (keyword == "\"") {
    Require(3);
    object = new (arena.Alloc(sizeof(ShowSpacedStringOp)))
        ShowSpacedStringOp(arena, Operand(3, 2), Number(3, 0), Number(3, 1));
  } else {
    Require(1);
    object = new (arena.Alloc(sizeof(ShowStringOp)))
        ShowStringOp(arena, Operand(1, 0), keyword == "'");
  }
  RecordObject(object);
}

}  // namespace content
