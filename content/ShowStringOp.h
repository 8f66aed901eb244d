#pragma once
// A recorded `Tj` or `'`: the string's bytes and, for `'`, a move to the
// next line first.
#include "content/RecordedObject.h"
#include "runtime/objects/ObjectValue.h"

namespace content {

class ShowStringOp final : public RecordedObject {
 public:
  // `text` must be a string operand: kMalformed otherwise.
  ShowStringOp(runtime::ArenaAllocator& arena, const runtime::ObjectValue& text,
               bool nextLineFirst);

  void Play(ContentHandler& handler, uint32_t option) const override;
  uint32_t Kind() const override { return kShowStringKind; }

  const uint8_t* bytes = nullptr;
  uint32_t count = 0;
  bool nextLineFirst = false;
  // The text's box as handlers get it: the whole plane, no box being
  // worked out when it is recorded.
  runtime::Rect bounds = kWholePlane;
};

}  // namespace content
