/*
 * Holds the machinery shared by decoding filters. RefillSource feeds a subclass's Decode from the
 * source's blocks. FillBlock packs Decode's output into inline blocks and keeps the last byte of
 * each non-final block back for the next one. SavePlace records the source offset of the first
 * unconsumed byte together with the held-back byte. ResumePlace seeks the source there and
 * restores that byte.
 */
#include "streams/FilterBase.h"

namespace streams {

FilterBase::FilterBase(LibraryContext* context, StreamRef source)
    : BlockSource(context), source_(std::move(source)) {}

bool FilterBase::RefillSource() {
  // After the source has returned an empty block, it is not fetched again.
  if (sourceDone_) return false;
  sourceBlock_ = source_->FetchBlock();
  uint32_t count = CountOf(sourceBlock_);
  if (count == 0) {
    sourceDone_ = true;
    sourceBlock_.Reset();
    sourceCursor_ = sourceEnd_ = nullptr;
    return false;
  }
  sourceCursor_ = sourceBlock_->Data();
  sourceEnd_ = sourceCursor_ + count;
  return true;
}

BlockRef FilterBase::FillBlock() {
  if (end_ && StopAtEnd()) return MakeEmptyBlock(Context());
  Ref<InlineBlock> block = MakeRef<InlineBlock>(Context());
  uint8_t* out = block->Bytes();
  uint32_t count = 0;
  for (;;) {
    // The held-back byte leads the block, and Decode fills the remaining space.
    if (heldBack_ >= 0) {
      out[0] = static_cast<uint8_t>(heldBack_);
      heldBack_ = -1;
      count = 1 + Decode(out + 1, kBlockCapacity - 1);
    } else {
      count = Decode(out, kBlockCapacity);
    }
    // Once Decode has set end_, the block is final and keeps every byte.
    if (end_) break;
    // A single byte is held back and decoding continues; a count of zero without end_ also loops.
    if (count == 1) {
      heldBack_ = out[0];
      continue;
    }
    if (count > 1) break;
  }
  if (!end_) {
    // For example, 100 decoded bytes give a 99-byte block, and byte 99 starts the next block.
    --count;
    heldBack_ = out[count];
  }
  block->SetCount(count);
  return block;
}

void FilterBase::Restart(uint64_t position) {
  source_->Restart(position);
  sourceBlock_.Reset();
  sourceCursor_ = sourceEnd_ = nullptr;
  heldBack_ = -1;
  end_ = false;
  sourceDone_ = false;
}

bool FilterBase::SavePlace(Place& place) const {
  if (end_ || sourceDone_) return false;
  uint64_t next = 0;
  if (!source_->Tell(next)) return false;
  // For example, if the next fetch is at 8192 with 300 bytes unread, the place is 7892.
  const auto unread = static_cast<uint64_t>(sourceEnd_ - sourceCursor_);
  if (unread > next) return false;
  place.sourceOffset = next - unread;
  place.heldBack = heldBack_;
  return true;
}

bool FilterBase::ResumePlace(const Place& place) {
  // heldBack must be -1 (no byte held) or a byte value from 0 to 255.
  if (place.heldBack < -1 || place.heldBack > 255 || !source_->SeekTo(place.sourceOffset)) return false;
  sourceBlock_.Reset();
  sourceCursor_ = sourceEnd_ = nullptr;
  heldBack_ = place.heldBack;
  end_ = false;
  sourceDone_ = false;
  return true;
}

uint32_t FilterBase::MemorySize() const {
  uint32_t size = 88 + source_->MemorySize();
  if (sourceBlock_) size += sourceBlock_->MemorySize();
  return size;
}

}  // namespace streams
