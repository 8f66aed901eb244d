#pragma once
// A block source's state saved between two of its blocks, from which a
// source of the same data resumes decoding there instead of from the
// start. Only the source that saved a state knows what it holds.
#include <cstdint>

#include "streams/CountedObject.h"

namespace streams {

class DecoderState : public CountedObject {
 public:
  using CountedObject::CountedObject;
  // The bytes the state holds, decoder tables and window included.
  virtual uint32_t MemorySize() const = 0;
};

using DecoderStateRef = Ref<DecoderState>;

}  // namespace streams
