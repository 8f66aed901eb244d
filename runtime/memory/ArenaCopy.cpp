/*
 * Copies bytes and text into arena storage whose size is always a multiple of 8.
 */
#include "runtime/memory/ArenaCopy.h"

#include <cstring>

namespace runtime {

const uint8_t* CopyToArena(ArenaAllocator& arena, const uint8_t* bytes, uint32_t count) {
  if (count == 0) return nullptr;
  auto* copy = static_cast<uint8_t*>(arena.Alloc((size_t{count} + 7) & ~size_t{7}));
  std::memcpy(copy, bytes, count);
  return copy;
}

const char* CopyCString(ArenaAllocator& arena, std::string_view text) {
  // A text of length 5 asks for 13 & ~7 = 8 bytes, room for its five characters and the zero.
  auto* copy = static_cast<char*>(arena.Alloc((text.size() + 8) & ~size_t{7}));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace runtime
