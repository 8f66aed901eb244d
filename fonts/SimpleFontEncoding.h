#pragma once
// The encodings and widths of simple fonts: which glyph of the program
// each one-byte code shows ("Encoding", "BaseEncoding", "Differences", the
// program's own encoding) and each code's advance ("FirstChar",
// "LastChar", "Widths", "MissingWidth" or the built-in standard widths).
// Malformed entries raise kMalformed.
#include <cstdint>

#include "fonts/CodeGlyphTable.h"
#include "fonts/FontProgram.h"
#include "fonts/NamedEncodings.h"
#include "runtime/objects/ObjectHandle.h"

namespace fonts {

class SimpleFontEncoding {
 public:
  // Fills the glyph indices of `table` from the font dictionary and the
  // program: by name for name-keyed programs, through the program's code
  // table (and "Differences" against its glyph names) for TrueType.
  // With `deviceGlyphs`, a code whose glyph name the program does not have
  // shows the name's character as a device glyph (ProgramFont::kDeviceGlyph):
  // for substitutes, whose glyph set is smaller than the font's.
  static void ReadEncoding(CodeGlyphTable& table, const runtime::ObjectHandle& dict,
                           FontProgram& program, bool symbolic, bool deviceGlyphs = false);
  // Name-keyed lookup of every code against a glyph-name list (`program`
  // may be null: then its built-in encoding is absent).
  static void ApplyDifferences(CodeGlyphTable& table, const char* const* glyphNames,
                               uint32_t glyphCount, const runtime::ObjectHandle& dict,
                               FontProgram* program, bool symbolic, bool deviceGlyphs = false);
  // Whether a font without a usable program may be drawn by a substitute:
  // always when non-symbolic; a symbolic one only with a named encoding or
  // an encoding dictionary without "Differences".
  static bool CanSubstitute(const runtime::ObjectHandle& dict, bool symbolic);
  // Widths of FirstChar..LastChar from "Widths", `missing` elsewhere. With
  // `scale` 65 the integer part of each element is divided by 1000, else
  // the element is multiplied by `scale`.
  // The codes "Widths" gives (FirstChar to LastChar, as far as an array of
  // `count` entries reaches); malformed values raise kMalformed.
  struct CodeRange {
    int64_t first = 0;
    int64_t last = -1;
  };
  static CodeRange WidthsRange(const runtime::ObjectHandle& dict, uint32_t count);
  static void ReadWidths(CodeGlyphTable& table, const runtime::ObjectHandle& dict,
                         runtime::Fixed missing, runtime::Fixed scale);
  // Built-in widths of standard index `index` for a program's glyphs,
  // matched by glyph name; a glyph the table does not name gets `missing`.
  static void StandardWidthsByName(CodeGlyphTable& table, int index, FontProgram& program,
                                   runtime::Fixed missing);
};

}  // namespace fonts
