#pragma once
// A random-access byte store: asked for the bytes at an offset, it hands
// out one block that starts there (an empty block at or past the end).
#include <cstdint>
#include <span>

#include "streams/DataBlock.h"

namespace runtime {
class RangeAvailability;
}

namespace streams {

struct ByteRange {
  uint64_t start = 0;
  uint64_t end = 0;
};

class DataSource : public CountedObject {
 public:
  using CountedObject::CountedObject;

  virtual BlockRef GetBlock(uint64_t offset) = 0;
  virtual uint64_t Length() = 0;
  // A hint of the ranges that will be read next; the sources here only
  // drop it.
  virtual void RequestRanges(std::span<const ByteRange>) {}
  // A hint that the bytes of `range` will not be asked for again soon (a
  // reader took them once and keeps what it made of them): a source that
  // keeps copies of them may let those go. The sources here that keep
  // nothing drop it.
  virtual void ForgetRange(ByteRange) {}
  virtual uint32_t MemorySize() const = 0;
  // For a source whose bytes arrive over time (its reads may raise "data
  // not yet available"): the record of what has arrived, whose listeners
  // are told of every arrival. Null for a source that holds all its bytes.
  virtual runtime::RangeAvailability* Availability() { return nullptr; }
  // True once the bytes can no longer be read as they were when the source
  // was opened: a read failed, or the file behind it got shorter. A parse
  // that fails then says nothing of the document, only that its file is
  // gone.
  virtual bool Lost() { return false; }
};

using DataStoreRef = Ref<DataSource>;

}  // namespace streams
