#pragma once
// The substitutes of fonts without a usable embedded program: the built-in
// programs of the standard fonts, and the multiple-master instance made
// from a font descriptor.
#include "fonts/CMap.h"
#include "fonts/FontProgram.h"
#include "fonts/MultipleMasterFont.h"
#include "fonts/ProgramFont.h"
#include "pdf/Document.h"
#include "runtime/objects/CountedRef.h"
#include "runtime/objects/ObjectHandle.h"

namespace content {

class StandardSubstitute {
 public:
  // The glyph source of a standard index: the multiple-master instance of
  // the built-in descriptor for 0-11, the built-in Symbol program for 12,
  // the built-in dingbats program for 13; none for any other index.
  static runtime::CountedRef<fonts::FontProgram> ForIndex(runtime::LibraryContext* context, int index);
  // Builds the encoding, the widths and a multiple-master instance of
  // `font` from its descriptor; false when there is no descriptor (or no
  // multiple-master face to instantiate). With `toUnicode`, a code that map
  // gives a character of a standard glyph shows that glyph, whatever the
  // encoding names. A font without "Widths" takes those of the standard
  // face its descriptor's flags choose; a code whose character no standard
  // glyph shows is drawn through the device's font.
  static bool ReadDescriptor(fonts::ProgramFont& font, const runtime::ObjectHandle& descriptor,
                             const fonts::CMap* toUnicode = nullptr);
  // Raises the target advance of standard glyph `glyph` to `width` (a
  // Fixed fraction of the em) when that is wider.
  static void WidenTarget(fonts::MultipleMasterFont::TargetWidths& widths, uint32_t glyph, runtime::Fixed width);
  // Makes the multiple-master instance of `descriptor` (with its `flags`)
  // and `widths` the program of `font`.
  static void Instantiate(fonts::ProgramFont& font, const runtime::ObjectHandle& descriptor, uint32_t flags,
                          const fonts::MultipleMasterFont::TargetWidths& widths);
  // Whether a font of that BaseFont name and descriptor (null for none) is
  // bold, for the device's font that draws the letters the substitute has
  // not: its name, its ForceBold flag or its StemV says so.
  static bool DescribesBold(std::string_view name, const runtime::ObjectHandle& descriptor);
};

}  // namespace content
