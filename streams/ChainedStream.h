#pragma once
// The buffered stream over a block source (decoded streams, images,
// fonts, content). Stream positions count from the source's first byte.
#include "streams/BlockSource.h"
#include "streams/DataStream.h"
#include "streams/ResumePoints.h"

namespace streams {

class ChainedStream final : public DataStream {
 public:
  ChainedStream(LibraryContext* context, StreamRef source);

  BlockRef FetchBlock() override;
  // Test seam: tests check that a reset waits for the next read to restart the source.
  bool RestartPending() const { return restartPending_; }
  // Decoder states of this stream's data, kept by whoever opens the data
  // again: this stream resumes from them and adds to them.
  void UseResumePoints(ResumePointsRef points) { points_ = std::move(points); }

 private:
  // Moves the source to the saved point nearest before `wanted` that lies
  // past `after`; false when there is none (or it cannot be resumed).
  bool ResumeBefore(uint64_t wanted, uint64_t after);
  // Saves the source's state at sourcePosition_ when reading through to
  // `wanted` from `from` is long and no point stands near.
  void SavePointIfFar(uint64_t from, uint64_t wanted);

  StreamRef source_;
  // The offset of the next block the source will deliver.
  uint64_t sourcePosition_ = 0;
  // Set when an error interrupted a fetch: the source's position is then
  // unknown, so the next fetch restarts it.
  bool restartPending_ = false;
  ResumePointsRef points_;
};

}  // namespace streams
