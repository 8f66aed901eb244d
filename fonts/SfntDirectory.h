#pragma once
// Where the table directory of an sfnt font starts. A collection ("ttcf")
// holds several fonts; a PDF names none of them, so the first is taken,
// as other readers take it.
#include <cstdint>
#include <span>

namespace fonts {

// The offset of the first font's table directory (0 for a single font),
// checked to leave room for the directory's 12-byte header; false when a
// collection's header or first offset lies outside the data.
bool FirstSfntDirectory(std::span<const uint8_t> data, uint64_t& at);

}  // namespace fonts
