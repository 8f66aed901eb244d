#pragma once
// Filling a row with one repeated 4-byte pattern: a page row with one pixel
// or an RGB565 row with the dithered pair of one colour.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace raster {

static_assert(sizeof(wchar_t) == 4, "the wide-character fill stores 4-byte units");

// Writes `count` copies of the 4 bytes at `pattern` from `out` on, for
// rows that are read back as bytes only (the page's pixel planes). The C
// library's wide-character fill stores at the widest width the processor
// has; a plain loop of 16-byte stores is bound by their count on long rows.
inline void FillBytePixels32(uint8_t* out, const uint8_t* pattern, size_t count) {
  if (reinterpret_cast<uintptr_t>(out) % alignof(wchar_t) == 0 && count >= 16) {
    wchar_t unit;
    std::memcpy(&unit, pattern, 4);
    std::wmemset(reinterpret_cast<wchar_t*>(out), unit, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) std::memcpy(out + 4 * i, pattern, 4);
}

// Writes `count` copies of the 4 bytes at `pattern` from `out` on, for rows
// of any element type (RGB565 words): byte copies only, 64 bytes at a time.
inline void FillWords32(void* out, const uint8_t* pattern, size_t count) {
  auto* bytes = static_cast<uint8_t*>(out);
  size_t total = 4 * count;
  uint8_t block[64];
  for (size_t i = 0; i < sizeof block; i += 4) std::memcpy(block + i, pattern, 4);
  // Long rows are written in whole cache lines, since a store across two
  // lines costs two: one block up to the first line's start, the rest from
  // there. In a 4-byte aligned row the line starts a whole number of units
  // on, so the blocks after it overlap the first in phase.
  const size_t misalignment = reinterpret_cast<uintptr_t>(bytes) % sizeof block;
  if (total >= 2 * sizeof block && misalignment % 4 == 0 && misalignment != 0) {
    std::memcpy(bytes, block, sizeof block);
    bytes += sizeof block - misalignment;
    total -= sizeof block - misalignment;
  }
  for (; total >= sizeof block; total -= sizeof block, bytes += sizeof block) std::memcpy(bytes, block, sizeof block);
  std::memcpy(bytes, block, total);
}

}  // namespace raster
