#pragma once
// A recorded `TJ`: its strings copied and its numbers as adjustments.
#include "content/RecordedObject.h"
#include "raster/TextArrayElement.h"
#include "runtime/objects/ObjectValue.h"

namespace content {

class ShowArrayOp final : public RecordedObject {
 public:
  // `array` must be an array operand of integers, reals and strings; any
  // other operand or element is kMalformed, raised here while recording
  // rather than at playback.
  ShowArrayOp(runtime::ArenaAllocator& arena, const runtime::ObjectValue& array);

  void Play(ContentHandler& handler, uint32_t option) const override;
  uint32_t Kind() const override { return kShowArrayKind; }

  uint32_t count = 0;
  const raster::TextArrayElement* elements = nullptr;
  runtime::Rect bounds = kWholePlane;
};

}  // namespace content
