#include "streams/ChainedStream.h"

#include "runtime/errors/CleanupHolder.h"

namespace streams {

// Registered while the source fetches: an error passing through leaves no
// half-filled buffer behind and makes the next fetch start over.
struct ChainedStream::FetchGuard : public runtime::CleanupHolder<FetchGuard> {
  explicit FetchGuard(ChainedStream* stream) : stream_(stream) { Hold(stream->Context()); }
  ~FetchGuard() { Release(); }
  // A fetch that ends normally keeps its buffers.
  void Release() { LeaveChain(); }
  void ReleaseOnUnwind() {
    stream_->restartPending_ = true;
    stream_->ResetBuffers();
    LeaveChain();
  }

  ChainedStream* stream_;
};

ChainedStream::ChainedStream(LibraryContext* context, StreamRef source)
    : DataStream(context, 0), source_(std::move(source)) {}

BlockRef ChainedStream::FetchBlock() {
  FetchGuard guard(this);

  uint64_t wanted = NextFetchPosition();
  if (restartPending_ || wanted < sourcePosition_) {
    restartPending_ = false;
    source_->Restart(0);
    sourcePosition_ = 0;
  }
  // A block source cannot seek: read through to the wanted position.
  BlockRef block;
  for (;;) {
    block = source_->FetchBlock();
    uint32_t count = CountOf(block);
    if (count == 0 || sourcePosition_ + count > wanted) break;
    sourcePosition_ += count;
  }
  uint32_t count = CountOf(block);
  if (count > 0) {
    auto offset = static_cast<uint32_t>(wanted - sourcePosition_);
    sourcePosition_ += count;
    if (offset > 0) block = MakeWindow(Context(), block, offset);
  }
  return block;
}

}  // namespace streams
