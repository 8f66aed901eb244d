#include "fonts/SfntDirectory.h"

namespace fonts {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

bool FirstSfntDirectory(std::span<const uint8_t> data, uint64_t& at) {
  at = 0;
  if (data.size() < 12) return false;
  if (BigEndian32(data.data()) != 0x74746366u) return true;  // "ttcf"
  // Header: tag, version, font count, then one offset per font.
  if (data.size() < 16 || BigEndian32(data.data() + 8) == 0) return false;
  const uint64_t first = BigEndian32(data.data() + 12);
  if (first < 16 || first > data.size() || data.size() - first < 12) return false;
  at = first;
  return true;
}

}  // namespace fonts
