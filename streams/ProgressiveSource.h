#pragma once
// A source whose bytes arrive over time, as a download delivers them. A
// read of bytes that have not arrived raises "data not yet available"
// (dataio, 0), which readers pass on like a cancellation and try again
// once more bytes are there; the ranges readers ask for (and the page a
// read waited on) arrive before the rest of the file.
//
//   auto source = MakeRef<ProgressiveSource>(context, file);
//   source->Availability()->Listen(&listener);   // told of each arrival
//   source->Arrive(4096);                        // the next bytes are here
#include <cstdint>
#include <span>

#include "runtime/containers/RecordVector.h"
#include "runtime/threads/RangeAvailability.h"
#include "streams/DataSource.h"

namespace streams {

class ProgressiveSource final : public DataSource {
 public:
  // Serves the bytes of `complete` as they arrive; none have at first.
  // Positions are kept as 32-bit range sets: a longer file is cut at 2 GB,
  // as the file source cuts it.
  ProgressiveSource(LibraryContext* context, DataStoreRef complete);

  BlockRef GetBlock(uint64_t offset) override;
  uint64_t Length() override { return length_; }
  void RequestRanges(std::span<const ByteRange> ranges) override;
  uint32_t MemorySize() const override;
  runtime::RangeAvailability* Availability() override { return &availability_; }

  // The next `count` bytes arrive: the wanted ranges first, in file order,
  // then the first bytes not yet there; the listeners are told. Returns
  // how many arrived (0 once the whole file is there).
  uint32_t Arrive(uint32_t count);
  bool Complete() const;
  // Every range readers asked for, as they gave it (not cut to the file).
  // Test seam: tests check which byte ranges readers asked the network for.
  std::span<const ByteRange> Requested() const { return requested_.Records(); }

 private:
  DataStoreRef complete_;
  uint64_t length_;
  runtime::RangeAvailability availability_;
  runtime::RecordVector<ByteRange> requested_;
};

}  // namespace streams
