#pragma once
// The memory the device-font engine holds: FreeType's faces, sizes and
// working memory, and the glyph images kept for drawing. On the device the
// system's font engine holds these outside the program's process; here they
// are the program's own, beside its heap's budget, so they are counted for
// a check of the whole process (FontBytesPeak in Gdi.h).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYSTEM_H

#include <cstdint>

namespace platform {

// FreeType's allocator for the engine's library: the C heap, with every
// block counted.
FT_Memory CountedFontMemory();

// Adds (or, negative, takes away) bytes the engine holds outside FreeType.
void CountFontBytes(int64_t bytes);

}  // namespace platform
