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

namespace fonts {

namespace {

struct UnicodeGlyph {
  uint16_t unicode;
  uint16_t glyph;
};

// The standard glyphs by the character they show, sorted for a binary
// search; built once from constant tables.
const std::array<UnicodeGlyph, resources::kStandardGlyphCount>& StandardGlyphsByUnicode() {
  static const std::array<UnicodeGlyph, resources::kStandardGlyphCount> table = [] {
    std::array<UnicodeGlyph, resources::kStandardGlyphCount> entries{};
    for (uint32_t g = 0; g < resources::kStandardGlyphCount; ++g) {
      entries[g] = {GlyphNameUnicode(resources::kStandardGlyphNames[g]), static_cast<uint16_t>(g)};
    }
    // Stable: of two names for one character (space and nbspace-like
    // duplicates), the earlier glyph wins.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const UnicodeGlyph& a, const UnicodeGlyph& b) { return a.unicode < b.unicode; });
    return entries;
  }();
  return table;
}

// The single character a mapping gives, or 0.
uint32_t SingleCharacter(const CodeMapping& mapping) {
  if (!mapping.HasUnits()) return static_cast<uint32_t>(mapping.value) & 0xFFFFu;
  return mapping.unitsEnd - mapping.unitsBegin == 1 ? static_cast<uint32_t>(*mapping.unitsBegin) : 0;
}

}  // namespace

CMapRef SubstituteGlyphLookup::ParseToUnicode(pdf::Document& document, const runtime::ObjectHandle& stream) {
  if (!pdf::StreamObject::IsStream(stream.Value())) return {};
  runtime::LibraryContext* context = stream.Context();
  CMapRef map;
  if (runtime::TryCatch(
          context,
          [&] {
            streams::DataStreamRef data = pdf::StreamObject::OpenDataStream(document, stream);
            map = CMapParser::Parse(context, *data, CMapDestination::kUnicode, document.Fonts().CMapAllowance());
          },
          [](const runtime::ErrorRecord& error) {
            return runtime::HandledIf(error.IsRuntime(runtime::kMalformed) || error.IsRuntime(runtime::kUnsupported));
          })) {
    return map;
  }
  return {};
}

uint32_t SubstituteGlyphLookup::StandardGlyph(uint32_t unicode) {
  if (unicode == 0 || unicode > 0xFFFF) return 0;
  const auto& table = StandardGlyphsByUnicode();
  const auto at = std::lower_bound(table.begin(), table.end(), unicode,
                                   [](const UnicodeGlyph& entry, uint32_t value) { return entry.unicode < value; });
  return at != table.end() && at->unicode == unicode ? at->glyph : 0;
}

uint32_t SubstituteGlyphLookup::StandardOrDeviceGlyph(uint32_t unicode) {
  if (const uint32_t glyph = StandardGlyph(unicode); glyph != 0) return glyph;
  return ProgramFont::DeviceGlyphOf(unicode);
}

uint32_t SubstituteGlyphLookup::GlyphOfCode(const CMap& toUnicode, const uint8_t* code, uint32_t length) {
  const uint8_t* at = code;
  const CodeMapping mapping = toUnicode.Lookup(&at, code + length);
  return at == code + length ? StandardOrDeviceGlyph(SingleCharacter(mapping)) : 0;
}

uint32_t SubstituteGlyphLookup::GlyphOfSimpleCode(const CMap& toUnicode, uint8_t code) {
  if (const uint32_t glyph = GlyphOfCode(toUnicode, &code, 1); glyph != 0) return glyph;
  const uint8_t wide[2] = {0, code};
  return GlyphOfCode(toUnicode, wide, 2);
}

}  // namespace fonts
