#pragma once
// Means of blocks of 2 to 32 RGB pixels along a row with wide vectors,
// for the reduction of photographs drawn small: each channel is split out
// of 96 bytes (32 pixels) by byte shuffles and summed four pixels at a
// time by multiply-add, where the 128-bit loops gather the same sums with
// shifts; where the processor has 512-bit byte permutes, blocks of two and
// four take those instead, which gather a block's samples in one step. The
// sums are exact, so the means are those of the plain loops. On a
// processor without the vectors nothing is done.
#include <cstdint>

namespace raster {

// Whole blocks of 2^shift pixels (shift 1 to 5) of `in` averaged into
// `out`, from the first block on; returns how many blocks were done. At
// least one whole block is always left, whose loop keeps every store
// within the row; none is done for another shift or without the vectors.
uint32_t ReduceRgbBlocksWide(const uint8_t* in, uint8_t* out, uint32_t blocks, int32_t shift);

// The same for blocks of 2^shift pixels into `fine` and of 2^(shift + 1)
// into `coarse` from one pass (shift 2 to 4); returns the pixels done,
// a whole number of coarse blocks, leaving at least one whole block of
// each.
uint32_t ReduceRgbTwinBlocksWide(const uint8_t* in, uint8_t* fine, uint8_t* coarse, uint32_t fineBlocks,
                                 uint32_t coarseBlocks, int32_t shift);

}  // namespace raster
