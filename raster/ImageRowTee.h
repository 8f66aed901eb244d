#pragma once
// One head of image rows read by two chains: each reader hands on the
// head's rows from the first, and the tee keeps the last rows read from the
// head in a window, so that the reader that trails sees the rows the other
// one pulled. The image's stream is decoded once for both chains.
//
// A derived tee keeps in each slot of the window what it makes of a head
// row (two reductions of it, say), and gives each reader its part of the
// slot.
#include <cstdint>

#include "raster/ImageRowSource.h"

namespace raster {

class ImageRowTee {
 public:
  // `window` rows of the head are kept: a reader may trail the other by at
  // most that many rows. kMalformed for a window below 1; kOverflow when the
  // window's bytes pass the row buffers' limit.
  ImageRowTee(runtime::ArenaAllocator& arena, ImageRowSource* head, int32_t window);
  virtual ~ImageRowTee() = default;
  ImageRowTee(const ImageRowTee&) = delete;
  ImageRowTee& operator=(const ImageRowTee&) = delete;

  // The reader of index 0 or 1.
  ImageRowSource* Reader(int32_t index) { return &readers_[index & 1]; }

 protected:
  // Slots of `slotBytes` bytes, each filled by MakeRow; the readers deliver
  // the head's rows until SetReader says otherwise.
  ImageRowTee(runtime::ArenaAllocator& arena, ImageRowSource* head, int32_t window, uint32_t slotBytes);

  // Reader `index` delivers rows of `rowBytes` bytes from `offset` in each
  // slot, over `bounds` (which must outlive the tee).
  void SetReader(int32_t index, const IntRect* bounds, uint32_t rowBytes, uint32_t offset);
  // Fills a slot from the head's next row: a copy of it here.
  virtual void MakeRow(const uint8_t* row, uint8_t* slot);

 private:
  class Side final : public ImageRowSource {
   public:
    const uint8_t* NextRow() override;
    const IntRect& Bounds() const override { return *bounds; }
    uint32_t RowBytes() const override { return rowBytes; }

    ImageRowTee* tee = nullptr;
    const IntRect* bounds = nullptr;
    uint32_t rowBytes = 0;
    uint32_t offset = 0;
    int32_t next = 0;
  };

  // The slot of row `index` (from 0 at the head's first row), made from
  // the head when no reader has asked for it yet. kMalformed for a row past
  // the head's last one or one that has left the window.
  const uint8_t* Slot(int32_t index);

  ImageRowSource* head_;
  uint32_t slotBytes_;
  int32_t window_;
  int32_t height_;
  int32_t read_ = 0;  // rows read from the head so far
  uint8_t* slots_;
  Side readers_[2];
};

}  // namespace raster
