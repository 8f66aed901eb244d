/*
 * Finds the standard glyph for a code of a font drawn by a descriptor-made substitute, using the
 * character that the font's ToUnicode map gives that code. ParseToUnicode reads the map and
 * absorbs malformed or unsupported streams. GlyphOfSimpleCode tries the one-byte code first, then
 * its 00 xx form. GlyphOfCode accepts a lookup only when it uses exactly the code's bytes,
 * GlyphOfMapping keeps only single-character results, and StandardOrDeviceGlyph tries a standard
 * glyph before the device glyph. Every call shares one character index, built the first time it is
 * needed.
 */
#include "content/SubstituteGlyphLookup.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "content/CMapParser.h"
#include "fonts/GlyphList.h"
#include "fonts/ProgramFont.h"
#include "pdf/FontCache.h"
#include "pdf/StreamObject.h"
#include "resources/StandardFontTables.h"
#include "runtime/errors/ErrorTrap.h"

namespace content {

namespace {

struct UnicodeGlyph {
  uint16_t unicode;
  uint16_t glyph;
};

// The standard glyphs by the character they show, sorted for a binary
// search, and the 256-character blocks that hold any (a substitute face
// asks for every character of a two-byte map, nearly all in none); built
// once from constant tables.
struct StandardGlyphIndex {
  std::array<UnicodeGlyph, resources::kStandardGlyphCount> entries{};
  std::array<uint64_t, 4> blocks{};  // bit n: block n (characters n * 256 ...)

  // blocks[unicode >> 14] picks one of four words, each covering 16384 characters, and bit
  // (unicode >> 8) & 63 picks a 256-character block within it: U+2014 is word 0, bit 32.
  bool MayHold(uint32_t unicode) const { return ((blocks[unicode >> 14] >> ((unicode >> 8) & 63)) & 1) != 0; }
};

const StandardGlyphIndex& StandardGlyphsByUnicode() {
  static const StandardGlyphIndex table = [] {
    StandardGlyphIndex index;
    for (uint32_t g = 0; g < resources::kStandardGlyphCount; ++g) {
      const uint16_t unicode = fonts::GlyphNameUnicode(resources::kStandardGlyphNames[g]);
      index.entries[g] = {unicode, static_cast<uint16_t>(g)};
      // Sets the bit of the block that holds this glyph's character, using the same arithmetic
      // MayHold reads with.
      index.blocks[unicode >> 14] |= uint64_t{1} << ((unicode >> 8) & 63);
    }
    // Stable: of two names for one character (space and nbspace-like
    // duplicates), the earlier glyph wins.
    std::stable_sort(index.entries.begin(), index.entries.end(),
                     [](const UnicodeGlyph& a, const UnicodeGlyph& b) { return a.unicode < b.unicode; });
    return index;
  }();
  return table;
}

// The single character a mapping gives, or 0.
uint32_t SingleCharacter(const fonts::CodeMapping& mapping) {
  // With no units, the mapping's value is the character, cut to its low 16 bits.
  if (!mapping.HasUnits()) return static_cast<uint32_t>(mapping.value) & 0xFFFFu;
  // Several units, such as a ligature's, give no single character and therefore 0.
  return mapping.unitsEnd - mapping.unitsBegin == 1 ? static_cast<uint32_t>(*mapping.unitsBegin) : 0;
}

}  // namespace

fonts::CMapRef SubstituteGlyphLookup::ParseToUnicode(pdf::Document& document, const runtime::ObjectHandle& stream) {
  if (!pdf::StreamObject::IsStream(stream.Value())) return {};
  runtime::LibraryContext* context = stream.Context();
  fonts::CMapRef map;
  if (runtime::TryCatch(
          context,
          [&] {
            streams::DataStreamRef data = pdf::StreamObject::OpenDataStream(document, stream);
            map = CMapParser::Parse(context, *data, fonts::CMapDestination::kUnicode, document.Fonts().CMapAllowance());
          },
          [](const runtime::ErrorRecord& error) {
            // Only malformed or unsupported data is absorbed; any other error passes on to the
            // caller.
            return runtime::HandledIf(error.IsRuntime(runtime::kMalformed) || error.IsRuntime(runtime::kUnsupported));
          })) {
    return map;
  }
  return {};
}

uint32_t SubstituteGlyphLookup::StandardGlyph(uint32_t unicode) {
  // Besides ruling out no character, the 0xFFFF bound keeps MayHold's word index within its four
  // entries.
  if (unicode == 0 || unicode > 0xFFFF) return 0;
  const StandardGlyphIndex& table = StandardGlyphsByUnicode();
  if (!table.MayHold(unicode)) return 0;
  const auto at = std::lower_bound(table.entries.begin(), table.entries.end(), unicode,
                                   [](const UnicodeGlyph& entry, uint32_t value) { return entry.unicode < value; });
  // lower_bound lands on the first entry of that character, which the stable sort made the
  // earliest glyph.
  return at != table.entries.end() && at->unicode == unicode ? at->glyph : 0;
}

uint32_t SubstituteGlyphLookup::StandardOrDeviceGlyph(uint32_t unicode) {
  // 0 from StandardGlyph means no standard glyph, so the device glyph is tried next.
  if (const uint32_t glyph = StandardGlyph(unicode); glyph != 0) return glyph;
  return fonts::ProgramFont::DeviceGlyphOf(unicode);
}

uint32_t SubstituteGlyphLookup::GlyphOfMapping(const fonts::CodeMapping& mapping) {
  return StandardOrDeviceGlyph(SingleCharacter(mapping));
}

uint32_t SubstituteGlyphLookup::GlyphOfCode(const fonts::CMap& toUnicode, const uint8_t* code, uint32_t length) {
  const uint8_t* at = code;
  const fonts::CodeMapping mapping = toUnicode.Lookup(&at, code + length);
  // Lookup advances `at`; unless it stops exactly at the code's end, the code mapped partly or
  // overran and gets no glyph.
  return at == code + length ? GlyphOfMapping(mapping) : 0;
}

uint32_t SubstituteGlyphLookup::GlyphOfSimpleCode(const fonts::CMap& toUnicode, uint8_t code) {
  if (const uint32_t glyph = GlyphOfCode(toUnicode, &code, 1); glyph != 0) return glyph;
  // Maps written with two-byte codes hold a simple font's code as 00 followed by the byte.
  const uint8_t wide[2] = {0, code};
  return GlyphOfCode(toUnicode, wide, 2);
}

}  // namespace content
