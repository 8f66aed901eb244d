#include "color/FixedBytes.h"

#include <algorithm>

#include "color/ColorConverter.h"

namespace color {

// The widest vectors the processor has are chosen when the program loads;
// the values are whole numbers, so every choice gives the same bytes.
#if defined(__x86_64__)
#define FIXED_BYTES_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define FIXED_BYTES_WIDE_VECTORS
#endif

FIXED_BYTES_WIDE_VECTORS void ClampedFixedToBytes(const runtime::Fixed* __restrict values, int32_t count,
                                                  uint8_t* __restrict bytes) {
  // Blocks of a fixed length, which the compiler quantises a vector at a
  // time, then the rest.
  constexpr int32_t kBlock = 16;
  int32_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (int32_t k = 0; k < kBlock; ++k) {
      // ClampedFixedToByte written as a minimum, a maximum and a
      // subtraction of the comparison, which vectors do in one step each.
      const int32_t v = std::min(std::max(values[i + k], 0), runtime::kFixedOne);
      bytes[i + k] = static_cast<uint8_t>((v - (v >= 0x8000 ? 1 : 0)) >> 8);
    }
  }
  for (; i < count; ++i) bytes[i] = ClampedFixedToByte(values[i]);
}

}  // namespace color
