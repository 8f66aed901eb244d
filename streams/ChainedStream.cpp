#include "streams/ChainedStream.h"

#include "runtime/errors/ScopedCleanup.h"
#include "runtime/errors/ErrorTrap.h"

namespace streams {

namespace {
// What a saved decoder is expected to take: a deflate decoder's tables
// and its 32 KB window.
constexpr uint64_t kSavedStateBytes = 48 * 1024;
}  // namespace

ChainedStream::ChainedStream(LibraryContext* context, StreamRef source)
    : DataStream(context, 0), source_(std::move(source)) {}

BlockRef ChainedStream::FetchBlock() {
  // An error passing through the fetch leaves no half-filled buffer behind
  // and makes the next fetch start over; a fetch that ends normally keeps
  // its buffers.
  runtime::ScopedCleanup fetch(Context(), runtime::UnwindOnly{}, [this] {
    restartPending_ = true;
    ResetBuffers();
  });

  uint64_t wanted = NextFetchPosition();
  if (restartPending_ || wanted < sourcePosition_) {
    restartPending_ = false;
    if (!ResumeBefore(wanted, 0)) {
      source_->Restart(0);
      sourcePosition_ = 0;
    }
  } else if (wanted - sourcePosition_ >= ResumePoints::kSaveDistance) {
    ResumeBefore(wanted, sourcePosition_);
  }
  // A block source cannot seek: read through to the wanted position.
  const uint64_t from = sourcePosition_;
  BlockRef block;
  for (;;) {
    SavePointIfFar(from, wanted);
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

bool ChainedStream::ResumeBefore(uint64_t wanted, uint64_t after) {
  if (!points_) return false;
  // No point is saved at position 0, so "after" 0 leaves out none.
  const ResumePoints::Point* point = points_->Before(wanted, after);
  if (point == nullptr) return false;
  if (source_->ResumeState(*point->state)) {
    sourcePosition_ = point->position;
    return true;
  }
  // The source may have gone back to its start on the way: it starts over.
  points_->Drop(point);
  source_->Restart(0);
  sourcePosition_ = 0;
  return false;
}

void ChainedStream::SavePointIfFar(uint64_t from, uint64_t wanted) {
  // Saved just before the block that holds the wanted position.
  if (!points_ || wanted - sourcePosition_ >= kBlockCapacity || sourcePosition_ - from < ResumePoints::kSaveDistance ||
      points_->HasNear(sourcePosition_) || !points_->HasRoom(kSavedStateBytes)) {
    return;
  }
  DecoderStateRef state;
  // A point only saves time: without memory for it, reading goes on.
  if (!runtime::TryCatch(Context(), [&] { state = source_->SaveState(); }, runtime::TakeAllButCancel)) return;
  points_->Add(sourcePosition_, std::move(state));
}

}  // namespace streams
