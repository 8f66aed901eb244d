#pragma once
// Glyph names to Unicode: the published glyph list, searched in place, and
// for names outside it the usual naming conventions: "uniXXXX…" (groups of
// four digits) and "uXXXX" to "uXXXXXX" spell their values, a ligature
// names its components joined by "_" ("f_f_i"), and a suffix after a
// period (a variant of the character, "a.sc") does not count.
#include <cstdint>
#include <string_view>

namespace fonts {

// The most UTF-16 units a glyph name's text keeps; a longer text (a
// ligature of many components) is cut there.
inline constexpr uint32_t kGlyphNameUnits = 8;

// The Unicode value of a glyph name when it is one character of the basic
// plane: the list's value, or what the conventions spell. A ligature of
// Latin letters that has a presentation form ("f_i", "uni00660069") gives
// that form, which text folding unfolds again. 0 for a name that gives
// no character, or more than one.
uint16_t GlyphNameUnicode(std::string_view name);

// The text of a glyph name as UTF-16 units in `units`; returns their
// count, 0 when the name gives no character. A name the list knows gives
// its one value; a name outside it may give several units (a ligature
// with no presentation form, a character beyond the basic plane).
uint32_t GlyphNameText(std::string_view name, char16_t (&units)[kGlyphNameUnits]);

// The one value that stands for a glyph name's text (as GlyphNameText
// gives it): its character when it is one of the basic plane, the
// presentation form of a Latin ligature, or 0.
uint16_t GlyphTextUnicode(const char16_t (&units)[kGlyphNameUnits], uint32_t count);

}  // namespace fonts
