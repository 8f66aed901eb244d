#pragma once
// The reducing links of an image source chain: averaging blocks of 2^k
// pixels across and 2^k rows down, for images drawn at a fraction of their
// size. A partial block at the right or bottom edge repeats its last pixel
// (row) for the missing ones, so every output sample is a mean of 2^k
// values.
#include <cstdint>

#include "raster/ImageRowSource.h"
#include "raster/ImageRowTee.h"

namespace raster {

// The largest reduction shift: blocks of 32 pixels.
inline constexpr int32_t kMaxReductionShift = 5;

// [0, size) reduced by 2^shift: partial blocks at the end count whole.
inline int32_t ReducedSize(int32_t size, int32_t shift) {
  return static_cast<int32_t>((int64_t{size} + (int64_t{1} << shift) - 1) >> shift);
}

// A row of pixels in blocks of 2^shift across: the whole blocks, the
// pixels of a last part block (none: 0) and the reduced bounds.
// kMalformed for a shift outside 1..kMaxReductionShift.
struct BlocksAcross {
  BlocksAcross(const IntRect& in, int32_t shift);

  uint32_t whole;
  uint32_t remainder;
  IntRect bounds;
};

class BoxReduceXSource final : public ImageRowSource {
 public:
  // kMalformed for a shift outside 1..kMaxReductionShift.
  BoxReduceXSource(runtime::ArenaAllocator& arena, ImageRowSource* previous, int32_t shift, int32_t components);

  const uint8_t* NextRow() override;
  const IntRect& Bounds() const override { return blocks_.bounds; }
  uint32_t RowBytes() const override { return rowBytes_; }

 private:
  ImageRowSource* previous_;
  int32_t shift_;
  int32_t components_;
  BlocksAcross blocks_;
  uint32_t rowBytes_;
  uint8_t* row_;
};

// A row source's rows reduced across by 2^shift and by 2^(shift + 1) in
// one pass, for the two chains that fill a kept reduction and the next
// coarser one from one decode: each source row is read once, and where the
// block sums of the finer reduction add up to those of the coarser one
// they are taken once. Reader 0 delivers the rows BoxReduceXSource of
// `shift` would, reader 1 those of `shift` + 1; either may lead the other
// by at most `window` rows. kMalformed for a shift outside
// 1..kMaxReductionShift - 1, a window below 1 or rows shorter than their
// width.
class TwinReduceX final : public ImageRowTee {
 public:
  TwinReduceX(runtime::ArenaAllocator& arena, ImageRowSource* previous, int32_t shift, int32_t components,
              int32_t window);

 private:
  // The bytes of a slot: a finer row, then a coarser one (checking the
  // arguments first).
  static uint32_t SlotBytes(const ImageRowSource* previous, int32_t shift, int32_t components);
  void MakeRow(const uint8_t* row, uint8_t* slot) override;

  int32_t shift_;
  uint32_t components_;
  BlocksAcross fine_;
  BlocksAcross coarse_;
};

// 1-bit samples of one component unpacked and reduced across in one step:
// the bytes SampleUnpackSource with the same flags and then
// BoxReduceXSource give, a whole input byte at a time by table.
// kMalformed for a shift outside 1..kMaxReductionShift or a row shorter than its
// width.
class BitReduceXSource final : public ImageRowSource {
 public:
  BitReduceXSource(runtime::ArenaAllocator& arena, ImageRowSource* previous, int32_t shift, bool invertedDecode,
                   bool rawSamples);

  const uint8_t* NextRow() override;
  const IntRect& Bounds() const override { return blocks_.bounds; }
  uint32_t RowBytes() const override { return rowBytes_; }

 private:
  ImageRowSource* previous_;
  int32_t shift_;
  BlocksAcross blocks_;
  uint32_t rowBytes_;
  uint8_t values_[2];
  // For each input byte, its reduced bytes (first in the lowest byte) when
  // a block is less than a byte, else the sum of its samples.
  const uint32_t* table_;
  uint8_t* row_;
};

class BoxReduceYSource final : public ImageRowSource {
 public:
  BoxReduceYSource(runtime::ArenaAllocator& arena, ImageRowSource* previous, int32_t shift);

  const uint8_t* NextRow() override;
  const IntRect& Bounds() const override { return bounds_; }
  uint32_t RowBytes() const override { return rowBytes_; }

 private:
  ImageRowSource* previous_;
  int32_t shift_;
  uint32_t rowBytes_;
  int32_t nextInputRow_;
  IntRect bounds_;
  // Column sums of the block being read (at most 32 x 255 each).
  uint16_t* sums_;
  uint8_t* row_;
};

}  // namespace raster
