/*
 * Maps PDF font names and descriptor flags to the twelve standard faces, each numbered as its
 * family's first index plus 1 for bold and 2 for slant, and serves each face's built-in widths and
 * descriptor record, with widths turned into Fixed fractions of the em.
 */
#include "fonts/StandardFonts.h"

#include <cstring>

#include "resources/StandardFontTables.h"

namespace fonts {

namespace {

struct StandardAlias {
  const char* name;
  int index;
};

// Several spellings share one index; matching is exact and case-sensitive, so "courier" or a name
// with a subset prefix is not found.
constexpr StandardAlias kStandardAliases[] = {
    {"Courier", 0},
    {"CourierNew", 0},
    {"Courier-Bold", 1},
    {"CourierNew,Bold", 1},
    {"Courier-Oblique", 2},
    {"CourierNew,Italic", 2},
    {"Courier-BoldOblique", 3},
    {"CourierNew,BoldItalic", 3},
    {"Helvetica", 4},
    {"Arial", 4},
    {"Helvetica-Bold", 5},
    {"Arial,Bold", 5},
    {"Helvetica-Oblique", 6},
    {"Arial,Italic", 6},
    {"Helvetica-BoldOblique", 7},
    {"Arial,BoldItalic", 7},
    {"Times-Roman", 8},
    {"TimesNewRoman", 8},
    {"TimesNewRomanPSMT", 8},
    {"Times-Bold", 9},
    {"TimesNewRoman,Bold", 9},
    {"Times-Italic", 10},
    {"TimesNewRoman,Italic", 10},
    {"Times-BoldItalic", 11},
    {"TimesNewRoman,BoldItalic", 11},
    {"Symbol", 12},
    {"ZapfDingbats", 13},
};

// Indexed by standard face 0-11, with fields in DescriptorRecord order (flags, stemV, capHeight,
// xHeight, italicAngle); the bold faces carry kFlagForceBold (0x40000) in their flags.
constexpr DescriptorRecord kStandardDescriptors[12] = {
    {0x23, 55, 572, 434, 0},       {0x40023, 93, 572, 434, 0},
    {0x63, 55, 572, 434, -11},     {0x40063, 93, 572, 434, -11},
    {0x20, 88, 718, 532, 0},       {0x40020, 140, 718, 532, 0},
    {0x60, 88, 718, 532, -12},     {0x40060, 140, 718, 532, -12},
    {0x22, 84, 662, 450, 0},       {0x40022, 139, 676, 461, 0},
    {0x62, 76, 653, 441, -15},     {0x40062, 121, 669, 462, -15},
};

}  // namespace

int StandardFontAlias(const char* name) {
  if (name == nullptr) return kNotStandard;
  for (const StandardAlias& alias : kStandardAliases) {
    if (std::strcmp(alias.name, name) == 0) return alias.index;
  }
  return kNotStandard;
}

int StandardFaceForName(std::string_view name) {
  const auto has = [name](std::string_view word) { return name.find(word) != std::string_view::npos; };
  // The first of each family's four faces: regular, bold, slanted, both.
  int family = 8;
  // Courier is tested first, so a name holding both "Mono" and "Sans" gets Courier; for example,
  // "Arial,BoldItalic" gives 4 + 1 + 2 = 7.
  if (has("Courier") || has("Mono")) {
    family = 0;
  } else if (has("Helvetica") || has("Arial") || has("Sans")) {
    family = 4;
  }
  const int bold = has("Bold") ? 1 : 0;
  const int slanted = has("Italic") || has("Oblique") ? 2 : 0;
  return family + bold + slanted;
}

int StandardFaceForDescriptor(uint32_t flags, std::string_view name) {
  // FixedPitch wins over Serif, and neither flag gives Helvetica; for example, flags 2 | 64
  // (Serif, Italic) with a plain name give 8 + 0 + 2 = 10, since % 4 keeps only the name's weight
  // and slant.
  const int family = (flags & kFlagFixedPitch) != 0 ? 0 : (flags & kFlagSerif) != 0 ? 8 : 4;
  const int named = StandardFaceForName(name) % 4;
  const int bold = (flags & kFlagForceBold) != 0 || (named & 1) != 0 ? 1 : 0;
  const int slanted = (flags & kFlagItalic) != 0 || (named & 2) != 0 ? 2 : 0;
  return family + bold + slanted;
}

bool DrawsBold(std::string_view name, uint32_t flags, int32_t stemV) {
  // The substitute draws a stem of 120 hardly heavier than the device's
  // regular letters and one of 140 (Helvetica-Bold's) as heavy as its bold
  // ones: the device turns bold between the two.
  constexpr int32_t kLeastBoldStem = 130;
  // A StemV of 130 counts as bold and 129 does not; a StemV of 0 on its own never does.
  return name.find("Bold") != std::string_view::npos || (flags & kFlagForceBold) != 0 || stemV >= kLeastBoldStem;
}

const uint16_t* GetStandardFontWidths(int index) {
  switch (index) {
    // Courier's four faces share one table; Helvetica regular and oblique (4, 6), ZapfDingbats and
    // any unlisted index fall to the default Helvetica table.
    case 0: case 1: case 2: case 3: return resources::kCourierWidths;
    case 5: case 7: return resources::kHelveticaBoldWidths;
    case 8: return resources::kTimesRomanWidths;
    case 9: return resources::kTimesBoldWidths;
    case 10: return resources::kTimesItalicWidths;
    case 11: return resources::kTimesBoldItalicWidths;
    case kStandardSymbol: return resources::kSymbolWidths;
    default: return resources::kHelveticaWidths;
  }
}

uint32_t StandardFontWidthCount(int index) {
  return index == kStandardSymbol ? resources::kSymbolGlyphCount : resources::kStandardGlyphCount;
}

void FillStandardWidths(const uint32_t (&glyphs)[256], int index, runtime::Fixed (&widths)[256]) {
  const uint16_t* table = GetStandardFontWidths(index);
  const uint32_t count = StandardFontWidthCount(index);
  for (int code = 0; code < 256; ++code) {
    // A code whose glyph index is at or past the table's count gets width 0 instead of a read
    // outside the table.
    widths[code] = glyphs[code] < count ? ThousandthsToFixed(table[glyphs[code]]) : 0;
  }
}

const DescriptorRecord& StandardDescriptor(int index) {
  // An index outside 0-11 gets record 4, the regular Helvetica one.
  return kStandardDescriptors[index >= 0 && index < 12 ? index : 4];
}

runtime::Fixed ThousandthsToFixed(int32_t thousandths) {
  // 2^32 / 1000 = 4294967.296: the integer part times it, then >> 16.
  return static_cast<runtime::Fixed>((int64_t{thousandths} * 4294967) >> 16);
}

}  // namespace fonts
