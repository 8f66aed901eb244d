#include "raster/ImageRowTee.h"

#include <cstring>

#include "runtime/errors/ErrorTrap.h"

namespace raster {

ImageRowTee::ImageRowTee(runtime::ArenaAllocator& arena, ImageRowSource* head, int32_t window)
    : head_(head), rowBytes_(head->RowBytes()), window_(window), height_(0), rows_(nullptr) {
  const IntRect& bounds = head->Bounds();
  const int64_t height = int64_t{bounds.y1} - bounds.y0;
  if (window < 1 || height < 0 || height > INT32_MAX) runtime::ThrowRuntime(runtime::kMalformed);
  height_ = static_cast<int32_t>(height);
  rows_ = AllocRowBuffer(arena, uint64_t{rowBytes_} * static_cast<uint32_t>(window));
  for (Side& reader : readers_) reader.tee_ = this;
}

const uint8_t* ImageRowTee::Row(int32_t index) {
  if (index < 0 || index >= height_ || index < read_ - window_) runtime::ThrowRuntime(runtime::kMalformed);
  while (read_ <= index) {
    std::memcpy(rows_ + uint64_t{rowBytes_} * static_cast<uint32_t>(read_ % window_), head_->NextRow(), rowBytes_);
    ++read_;
  }
  return rows_ + uint64_t{rowBytes_} * static_cast<uint32_t>(index % window_);
}

const uint8_t* ImageRowTee::Side::NextRow() { return tee_->Row(next_++); }

}  // namespace raster
