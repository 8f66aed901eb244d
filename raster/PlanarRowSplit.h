#pragma once
// One row of interleaved pixels split into the planes of its channels, for
// the planar buffers images are sampled from. A photograph drawn small is
// split after its reduction, every row of it, so the common channel counts
// move sixteen pixels a step by byte shuffles where the processor has them.
#include <cstdint>

namespace raster {

// `width` pixels of `channels` bytes each at `row` into the planes at
// `destination`, `channelStep` bytes apart: plane c gets byte c of every
// pixel. Neither side is read or written past its `width` bytes or pixels.
void SplitRowIntoPlanes(const uint8_t* row, uint8_t* destination, int64_t channelStep, int64_t width,
                        int64_t channels);

}  // namespace raster
