#pragma once
// "FlateDecode" over zlib's inflate. zlib's memory comes from the memory
// context and is counted per filter, so that caches holding a decoder see
// its state. Corrupt or truncated data ends the data quietly where it
// went wrong; only exhausted memory is an error.
#include <zlib.h>

#include "streams/FilterBase.h"

namespace streams {

class FlateFilter final : public FilterBase {
 public:
  // Throws kOutOfMemory when zlib runs out of memory while starting and
  // kOverflow when it refuses to start for any other reason.
  FlateFilter(LibraryContext* context, StreamRef source);
  ~FlateFilter() override;

  uint32_t Decode(uint8_t* buffer, uint32_t capacity) override;
  void Restart(uint64_t position) override;
  uint32_t MemorySize() const override;
  // A copy of the decoder (its window included, some 40 KB) with the
  // place in the raw data it stands at; only over raw data, which can
  // seek.
  DecoderStateRef SaveState() override;
  bool ResumeState(const DecoderState& state) override;

 private:
  class SavedState;

  static voidpf ZlibAlloc(voidpf opaque, uInt items, uInt size);
  static void ZlibFree(voidpf opaque, voidpf address);
  // Leaves the stream's checksum unchecked (and uncomputed).
  void SkipChecksum();

  z_stream stream_{};
  uint64_t zlibBytes_ = 0;
};

}  // namespace streams
