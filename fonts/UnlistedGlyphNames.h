#pragma once
// Glyph names outside the glyph list in a simple font's Differences, and
// when such a name still tells the character of its code. Producers that
// subset fonts name glyphs by numbers ("g18", "G43", "c065", "a123"): most
// often the glyph's index in the original font or the subset, which says
// nothing of the character, and sometimes the character code itself. A
// number counts as the code only when every such name of the array (two at
// least) equals the code it sits at; the font must then also say that its
// glyphs are the standard Latin set (Nonsymbolic), since a symbolic font's
// glyph at a code may be any character at all.
#include <cstdint>
#include <string_view>

#include "runtime/objects/ObjectHandle.h"

namespace fonts {

// What an unlisted name may tell: its number after a prefix of letters,
// read as decimal digits and as hexadecimal digits (-1 when the name is
// not of that form).
struct UnlistedName {
  bool present = false;
  int32_t decimal = -1;
  int32_t hex = -1;

  static UnlistedName Read(std::string_view name);
  // The name's number, in either reading, is `code`.
  bool Numbers(int32_t code) const { return present && (decimal == code || hex == code); }
};

// Whether the numbered names of `names` (one per code) are their codes:
// at least two are numbered, and every numbered one equals its code, all
// in decimal or all in hexadecimal.
bool NamesNumberTheirCodes(const UnlistedName (&names)[256]);

// Whether a simple font's descriptor says its glyphs are the standard
// Latin set: "Flags" with Nonsymbolic and without Symbolic.
bool DeclaredNonsymbolic(const runtime::ObjectHandle& fontDict);

}  // namespace fonts
