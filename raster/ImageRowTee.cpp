/*
 * Feeds two readers from one head of rows through a ring of `window` slots, each filled by MakeRow
 * from one head row. Readers start as copies of the head, with its bounds and row bytes at offset
 * 0, until a derived tee calls SetReader. Slot reads head rows only when the leading reader asks
 * for them, so each head row is read once.
 */
#include "raster/ImageRowTee.h"

#include <cstring>

#include "runtime/errors/ErrorTrap.h"

namespace raster {

ImageRowTee::ImageRowTee(runtime::ArenaAllocator& arena, ImageRowSource* head, int32_t window)
    : ImageRowTee(arena, head, window, head->RowBytes()) {}

ImageRowTee::ImageRowTee(runtime::ArenaAllocator& arena, ImageRowSource* head, int32_t window, uint32_t slotBytes)
    : head_(head), slotBytes_(slotBytes), window_(window), height_(0), slots_(nullptr) {
  const IntRect& bounds = head->Bounds();
  const int64_t height = int64_t{bounds.y1} - bounds.y0;
  if (window < 1 || height < 0 || height > INT32_MAX) runtime::ThrowRuntime(runtime::kMalformed);
  height_ = static_cast<int32_t>(height);
  slots_ = AllocRowBuffer(arena, uint64_t{slotBytes_} * static_cast<uint32_t>(window));
  for (Side& reader : readers_) {
    reader.tee = this;
    reader.bounds = &bounds;
    reader.rowBytes = head->RowBytes();
  }
}

void ImageRowTee::SetReader(int32_t index, const IntRect* bounds, uint32_t rowBytes, uint32_t offset) {
  if (uint64_t{offset} + rowBytes > slotBytes_) runtime::ThrowRuntime(runtime::kMalformed);
  Side& reader = readers_[index & 1];
  reader.bounds = bounds;
  reader.rowBytes = rowBytes;
  reader.offset = offset;
}

void ImageRowTee::MakeRow(const uint8_t* row, uint8_t* slot) { std::memcpy(slot, row, slotBytes_); }

const uint8_t* ImageRowTee::Slot(int32_t index) {
  // With a window of 3 after 5 head rows, rows 2 to 4 remain in slots 2, 0 and 1; asking for row 1
  // throws.
  if (index < 0 || index >= height_ || index < read_ - window_) runtime::ThrowRuntime(runtime::kMalformed);
  while (read_ <= index) {
    MakeRow(head_->NextRow(), slots_ + uint64_t{slotBytes_} * static_cast<uint32_t>(read_ % window_));
    ++read_;
  }
  return slots_ + uint64_t{slotBytes_} * static_cast<uint32_t>(index % window_);
}

const uint8_t* ImageRowTee::Side::NextRow() { return tee->Slot(next++) + offset; }

}  // namespace raster
