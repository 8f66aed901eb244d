#pragma once
// Opens a font program file of unknown kind (a CFF program, bare or in an
// OpenType wrapper, a Type 1 program, or an sfnt with TrueType outlines),
// telling the kinds apart with the same rules as embedded programs.
#include <cstdint>
#include <span>

#include "fonts/FontProgram.h"

namespace fonts {

// Opens a program of any of the three kinds; kMalformed when the data
// is of none of them or malformed. The caller releases it with
// DestroyAndFree.
FontProgram* OpenSniffedFontProgram(runtime::LibraryContext* context, std::span<const uint8_t> data);

}  // namespace fonts
