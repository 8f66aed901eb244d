#pragma once
// One head of image rows read by two chains: each reader hands on the
// head's rows from the first, and the tee keeps the last rows read from the
// head in a window, so that the reader that trails sees the rows the other
// one pulled. The image's stream is decoded once for both chains.
#include <cstdint>

#include "raster/ImageRowSource.h"

namespace raster {

class ImageRowTee {
 public:
  // `window` rows of the head are kept: a reader may trail the other by at
  // most that many rows. kMalformed for a window below 1; kOverflow when the
  // window's bytes pass the row buffers' limit.
  ImageRowTee(runtime::ArenaAllocator& arena, ImageRowSource* head, int32_t window);

  // The reader of index 0 or 1.
  ImageRowSource* Reader(int32_t index) { return &readers_[index & 1]; }

 private:
  class Side final : public ImageRowSource {
   public:
    const uint8_t* NextRow() override;
    const IntRect& Bounds() const override { return tee_->head_->Bounds(); }
    uint32_t RowBytes() const override { return tee_->rowBytes_; }

    ImageRowTee* tee_ = nullptr;
    int32_t next_ = 0;
  };

  // Row `index` (from 0 at the head's first row), read from the head when
  // no reader has asked for it yet. kMalformed for a row past the head's
  // last one or one that has left the window.
  const uint8_t* Row(int32_t index);

  ImageRowSource* head_;
  uint32_t rowBytes_;
  int32_t window_;
  int32_t height_;
  int32_t read_ = 0;  // rows read from the head so far
  uint8_t* rows_;
  Side readers_[2];
};

}  // namespace raster
