#pragma once
// Filling a row with one repeated 4-byte pattern: a page row with one pixel
// or an RGB565 row with the dithered pair of one colour. The C library's
// wide-character fill is a store of 4-byte units tuned to the widest
// stores the processor has; a plain loop of 8- or 16-byte stores is bound
// by their count on long rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace raster {

static_assert(sizeof(wchar_t) == 4, "the wide-character fill stores 4-byte units");

// Writes `count` copies of the 4 bytes at `pattern` from `out` on.
inline void FillWords32(void* out, const uint8_t* pattern, size_t count) {
  if (reinterpret_cast<uintptr_t>(out) % alignof(wchar_t) == 0 && count >= 16) {
    wchar_t unit;
    std::memcpy(&unit, pattern, 4);
    std::wmemset(static_cast<wchar_t*>(out), unit, count);
    return;
  }
  auto* bytes = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < count; ++i) std::memcpy(bytes + 4 * i, pattern, 4);
}

}  // namespace raster
