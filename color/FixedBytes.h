#pragma once
// Many 16.16 values quantised to bytes at once, each as ClampedFixedToByte
// quantises one: the last step of the colour of a row of shaded pixels.
#include <cstdint>

#include "runtime/geometry/Fixed.h"

namespace color {

// `values` and `bytes` do not overlap.
void ClampedFixedToBytes(const runtime::Fixed* __restrict values, int32_t count, uint8_t* __restrict bytes);

}  // namespace color
