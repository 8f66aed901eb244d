#pragma once
// Copies of bytes and of text into an arena, for values that must outlive
// the store they were read from.
#include <cstdint>
#include <string_view>

#include "runtime/memory/ArenaAllocator.h"

namespace runtime {

// Copies `bytes` into the arena in storage rounded up to a multiple of 8;
// null for none.
const uint8_t* CopyToArena(ArenaAllocator& arena, const uint8_t* bytes, uint32_t count);

// A copy of `text` with its terminating zero in (length + 8) rounded down
// to a multiple of 8 bytes of the arena, so the empty text takes 8.
const char* CopyCString(ArenaAllocator& arena, std::string_view text);

}  // namespace runtime
