#pragma once
// The column sums of a block of rows and their means with 512-bit vectors,
// for the reduction of images down their rows: 64 samples a step where the
// 128-bit loops take 16. The sums are exact, so the means are those of the
// plain loops. On a processor without the vectors nothing is done.
#include <cstdint>

namespace raster {

// Adds the first samples of `row` to `sums` (or, for the first row of a
// block, sets them), a whole number of steps; returns how many were done.
// Neither side is read or written past `n`.
uint32_t AddRowToSumsWide(uint16_t* sums, const uint8_t* row, uint32_t n, bool firstRow);

// The first sums shifted down by `shift` into `out`, a whole number of
// steps; returns how many were done.
uint32_t MeansOfSumsWide(uint8_t* out, const uint16_t* sums, int32_t shift, uint32_t n);

}  // namespace raster
