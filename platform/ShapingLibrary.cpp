#include "platform/ShapingLibrary.h"

#include <dlfcn.h>

#include "platform/LibrarySymbol.h"

namespace platform {

namespace {

// The run-time names (sonames) of the two libraries, stable across their
// current major versions.
constexpr const char* kHarfBuzzName = "libharfbuzz.so.0";
constexpr const char* kFriBidiName = "libfribidi.so.0";

bool FindHarfBuzz(void* library, ShapingLibrary& shaping) {
  return FindLibrarySymbol(library, "hb_buffer_create", shaping.BufferCreate) &&
         FindLibrarySymbol(library, "hb_buffer_destroy", shaping.BufferDestroy) &&
         FindLibrarySymbol(library, "hb_buffer_clear_contents", shaping.BufferClearContents) &&
         FindLibrarySymbol(library, "hb_buffer_add_utf32", shaping.BufferAddUtf32) &&
         FindLibrarySymbol(library, "hb_buffer_set_direction", shaping.BufferSetDirection) &&
         FindLibrarySymbol(library, "hb_buffer_guess_segment_properties", shaping.BufferGuessSegmentProperties) &&
         FindLibrarySymbol(library, "hb_buffer_get_glyph_infos", shaping.BufferGetGlyphInfos) &&
         FindLibrarySymbol(library, "hb_buffer_get_glyph_positions", shaping.BufferGetGlyphPositions) &&
         FindLibrarySymbol(library, "hb_shape", shaping.Shape) &&
         FindLibrarySymbol(library, "hb_ft_font_create_referenced", shaping.FtFontCreateReferenced) &&
         FindLibrarySymbol(library, "hb_ft_font_set_load_flags", shaping.FtFontSetLoadFlags) &&
         FindLibrarySymbol(library, "hb_font_destroy", shaping.FontDestroy);
}

bool FindFriBidi(void* library, ShapingLibrary& shaping) {
  return FindLibrarySymbol(library, "fribidi_get_bidi_types", shaping.GetBidiTypes) &&
         FindLibrarySymbol(library, "fribidi_get_bracket_types", shaping.GetBracketTypes) &&
         FindLibrarySymbol(library, "fribidi_get_par_embedding_levels_ex", shaping.GetParEmbeddingLevelsEx);
}

}  // namespace

const ShapingLibrary* ShapingLibrary::Load() {
  static ShapingLibrary shaping;
  static const ShapingLibrary* const loaded = [] () -> const ShapingLibrary* {
    // Kept open for the rest of the run: shaping fonts made from it live
    // as long as the font engine, which is never destroyed. HarfBuzz's
    // calls into FreeType reach the copy linked into the program, which
    // exports them, the one that made the faces it is handed.
    void* harfBuzz = ::dlopen(kHarfBuzzName, RTLD_NOW | RTLD_LOCAL);
    void* friBidi = ::dlopen(kFriBidiName, RTLD_NOW | RTLD_LOCAL);
    if (harfBuzz == nullptr || friBidi == nullptr) return nullptr;
    return FindHarfBuzz(harfBuzz, shaping) && FindFriBidi(friBidi, shaping) ? &shaping : nullptr;
  }();
  return loaded;
}

}  // namespace platform
