#pragma once
// How a font drawn by a descriptor-made substitute finds the substitute's
// glyph for a code when its encoding names none: through the characters
// its own ToUnicode map gives the code, matched against the standard glyph
// names' characters.
#include <cstdint>

#include "fonts/CMap.h"
#include "pdf/Document.h"
#include "runtime/objects/ObjectHandle.h"

namespace content {

class SubstituteGlyphLookup {
 public:
  // A ToUnicode stream as a Unicode map; empty when `stream` is no stream
  // or is malformed (the font then does without it).
  static fonts::CMapRef ParseToUnicode(pdf::Document& document, const runtime::ObjectHandle& stream);

  // The standard glyph index of a Unicode character; 0 (.notdef) for one
  // no standard glyph shows.
  static uint32_t StandardGlyph(uint32_t unicode);
  // The standard glyph of a character, or, for a character the standard
  // glyphs leave out, the device glyph that shows it
  // (ProgramFont::kDeviceGlyph); 0 for no character or a control code.
  static uint32_t StandardOrDeviceGlyph(uint32_t unicode);

  // The glyph (StandardOrDeviceGlyph) of what a ToUnicode map gives a
  // code: only a single character has one.
  static uint32_t GlyphOfMapping(const fonts::CodeMapping& mapping);
  // The glyph (StandardOrDeviceGlyph) of the code of exactly `length`
  // bytes at `code` through `toUnicode`: only a code mapped to a single
  // character has one.
  static uint32_t GlyphOfCode(const fonts::CMap& toUnicode, const uint8_t* code, uint32_t length);
  // The same for a simple font's one-byte code, which maps written with
  // two-byte codes give as 00 xx.
  static uint32_t GlyphOfSimpleCode(const fonts::CMap& toUnicode, uint8_t code);
};

}  // namespace content
