/*
 * Builds substitute glyph sources. ForIndex makes a MultipleMasterFont from a standard face's
 * built-in descriptor and widths, or loads the embedded Symbol CFF program. ReadDescriptor fills a
 * font's code table, derives per-glyph widths and descriptor values, and installs a
 * MultipleMasterFont built from them as the font's program.
 */
#include "fonts/StandardSubstitute.h"

#include <algorithm>

#include "fonts/CffFont.h"
#include "fonts/MultipleMasterFont.h"
#include "fonts/SimpleFontEncoding.h"
#include "fonts/StandardFonts.h"
#include "resources/StandardFontTables.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/memory/TransientBlocks.h"

namespace fonts {

namespace {

// The integer part of a descriptor number, held to [low, high].
int32_t DescriptorInteger(const runtime::ObjectHandle& descriptor, const char* key, int32_t fallback,
                          int32_t low, int32_t high) {
  const runtime::Fixed value =
      runtime::Dictionary::GetNumberOr(descriptor, key, fallback * runtime::kFixedOne);
  // The division truncates toward zero before the clamp, so 680.9 gives 680 and -0.5 gives 0.
  return std::clamp<int32_t>(value / runtime::kFixedOne, low, high);
}

}  // namespace

runtime::CountedRef<FontProgram> StandardSubstitute::ForIndex(runtime::LibraryContext* context,
                                                              int index) {
  if (index == kStandardSymbol) {
    return runtime::CountedRef<FontProgram>::Adopt(
        context, runtime::NewObject<CffFont>(
                     context, context,
                     std::span<const uint8_t>(resources::kSymbolProgram, resources::kSymbolProgramSize),
                     true));
  }
  // ZapfDingbats (13), kNotStandard and negative indices get an empty reference.
  if (index < 0 || index >= kStandardSymbol) return {};
  MultipleMasterFont::TargetWidths widths;
  std::copy(GetStandardFontWidths(index), GetStandardFontWidths(index) + resources::kStandardGlyphCount,
            widths);
  return runtime::CountedRef<FontProgram>::Adopt(
      context, runtime::NewObject<MultipleMasterFont>(context, context, StandardDescriptor(index), widths));
}

bool StandardSubstitute::ReadDescriptor(ProgramFont& font, const runtime::ObjectHandle& descriptor) {
  // Without a descriptor, the font is left untouched.
  if (descriptor.IsNull()) return false;
  CodeGlyphTable& table = font.InstallCodeTable();
  // Differences are resolved against the standard glyph names, so the table's glyphs are standard
  // glyph indices, which the width loop below relies on.
  SimpleFontEncoding::ApplyDifferences(table, resources::kStandardGlyphNames,
                                       resources::kStandardGlyphCount, font.Dict(), nullptr, false);
  const int32_t missing = DescriptorInteger(descriptor, "MissingWidth", 0, -32768, 32767);
  SimpleFontEncoding::ReadWidths(table, font.Dict(), ThousandthsToFixed(missing), 65);

  // Each glyph's advance: the widest of the codes that show it.
  MultipleMasterFont::TargetWidths widths = {};
  for (int c = 0; c < 256; ++c) {
    // Rounded: the exact thousandths of the widths read above (truncating
    // would turn 500 into 499).
    const int64_t thousandths = (int64_t{table.widths[c]} * 1000 + 0x8000) >> 16;
    // A negative width becomes 0, and a width above 65535 is held at 65535.
    const uint16_t width = static_cast<uint16_t>(std::clamp<int64_t>(thousandths, 0, 0xFFFF));
    const uint32_t glyph = table.glyphs[c];
    // Glyphs outside the standard set are dropped, and a glyph that no code shows keeps width 0.
    if (glyph < resources::kStandardGlyphCount && width > widths[glyph]) widths[glyph] = width;
  }

  DescriptorRecord record;
  record.flags = static_cast<uint32_t>(runtime::Dictionary::GetInteger(descriptor, "Flags"));
  // A missing CapHeight takes 680, a missing StemV takes 130, and a missing XHeight takes 0.
  record.capHeight = static_cast<uint16_t>(DescriptorInteger(descriptor, "CapHeight", 680, 0, 0xFFFF));
  record.stemV = static_cast<uint16_t>(DescriptorInteger(descriptor, "StemV", 130, 0, 0xFFFF));
  record.xHeight = static_cast<uint16_t>(DescriptorInteger(descriptor, "XHeight", 0, 0, 0xFFFF));
  // An angle leaning back (positive) is drawn upright.
  record.italicAngle = static_cast<int16_t>(DescriptorInteger(descriptor, "ItalicAngle", 0, -32768, 0));
  runtime::LibraryContext* context = font.Context();
  // The new instance replaces whatever program the font held before.
  font.Program() = runtime::CountedRef<FontProgram>::Adopt(
      context, runtime::NewObject<MultipleMasterFont>(context, context, record, widths));
  return true;
}

}  // namespace fonts
