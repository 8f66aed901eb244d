#pragma once
// HarfBuzz and FriBidi, loaded when a line of text first needs shaping or
// reordering rather than when the program starts. Linked directly, they and
// what HarfBuzz pulls in (GLib, Graphite, PCRE) were mapped and relocated
// by every run, the probe's included, for a few milliseconds each time;
// only text in a complex script uses them.
#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

namespace platform {

// The HarfBuzz and FriBidi functions the text layout calls.
struct ShapingLibrary {
  decltype(&::hb_buffer_create) BufferCreate;
  decltype(&::hb_buffer_destroy) BufferDestroy;
  decltype(&::hb_buffer_clear_contents) BufferClearContents;
  decltype(&::hb_buffer_add_utf32) BufferAddUtf32;
  decltype(&::hb_buffer_set_direction) BufferSetDirection;
  decltype(&::hb_buffer_guess_segment_properties) BufferGuessSegmentProperties;
  decltype(&::hb_buffer_get_glyph_infos) BufferGetGlyphInfos;
  decltype(&::hb_buffer_get_glyph_positions) BufferGetGlyphPositions;
  decltype(&::hb_shape) Shape;
  decltype(&::hb_ft_font_create_referenced) FtFontCreateReferenced;
  decltype(&::hb_ft_font_set_load_flags) FtFontSetLoadFlags;
  decltype(&::hb_font_destroy) FontDestroy;
  decltype(&::fribidi_get_bidi_types) GetBidiTypes;
  decltype(&::fribidi_get_bracket_types) GetBracketTypes;
  decltype(&::fribidi_get_par_embedding_levels_ex) GetParEmbeddingLevelsEx;

  // Both libraries with every function found, loaded on the first call and
  // kept for the rest of the run; null when either is missing or lacks one
  // of them (text is then laid out unshaped, in logical order).
  static const ShapingLibrary* Load();
};

}  // namespace platform
