#pragma once
// A sequential producer of blocks: each fetch hands out the next block, and
// an empty block means the end. Once at its end a source keeps returning
// empty blocks until it is restarted.
#include <cstdint>

#include "streams/DataBlock.h"
#include "streams/DecoderState.h"

namespace streams {

class BlockSource : public CountedObject {
 public:
  using CountedObject::CountedObject;

  virtual BlockRef FetchBlock() = 0;
  // Goes back to the start; filters pass the position on to their source.
  virtual void Restart(uint64_t position) = 0;
  virtual bool AtEnd() const = 0;
  virtual uint32_t MemorySize() const = 0;
  // Whether a reader may fetch blocks before it needs them: not where a
  // fetch moves something else along (an inline image's content stream,
  // which must stand after the image's data and no further).
  virtual bool MayReadAhead() const { return true; }

  // The state between the block last fetched and the next one, for a
  // later ResumeState; empty where the source cannot save one (most
  // filters, and any at their end). Allocation failures give none.
  virtual DecoderStateRef SaveState() { return {}; }
  // Goes back (or ahead) to a state this source's kind saved over the same
  // data; false, with the source unchanged, where it cannot.
  virtual bool ResumeState(const DecoderState&) { return false; }
  // For raw data: where the next block begins, and a move there (false
  // past the end). Sources that cannot seek say false to both.
  virtual bool Tell(uint64_t&) const { return false; }
  virtual bool SeekTo(uint64_t) { return false; }
};

using StreamRef = Ref<BlockSource>;

}  // namespace streams
