#include "content/FontUnicode.h"

#include <cstring>

#include "content/CMapParser.h"
#include "content/CompositeFont.h"
#include "content/FontDict.h"
#include "fonts/GlyphList.h"
#include "fonts/PredefinedCMaps.h"
#include "fonts/ProgramFont.h"
#include "fonts/SimpleCodeMap.h"
#include "content/SubstituteGlyphLookup.h"
#include "fonts/ToUnicodeMap.h"
#include "fonts/TrueTypeFont.h"
#include "fonts/Type0UnicodeMap.h"
#include "fonts/UnlistedGlyphNames.h"
#include "pdf/FontCache.h"
#include "pdf/StreamObject.h"
#include "resources/UnicodeTables.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/TransientBlocks.h"

namespace content {
namespace {

using runtime::ObjectHandle;
using runtime::ObjectTag;

template <class Map>
fonts::UnicodeMapRef Own(runtime::LibraryContext* context, Map* map) {
  return fonts::UnicodeMapRef::Adopt(context, map);
}

// The ToUnicode stream's map over the encoding's, or an empty holder when
// the stream is malformed (the encoding then serves alone).
fonts::UnicodeMapRef ToUnicodeOf(pdf::Document& document, const ObjectHandle& stream, bool simple,
                          fonts::UnicodeMapRef encoding) {
  fonts::CMapRef map = SubstituteGlyphLookup::ParseToUnicode(document, stream);
  if (!map) return fonts::UnicodeMapRef();
  runtime::LibraryContext* context = stream.Context();
  return Own(context,
             runtime::NewObject<fonts::ToUnicodeMap>(context, std::move(map), simple, std::move(encoding)));
}

// The map a simple font's program gives: its built-in encoding's glyph
// names, the identity for a symbolic code-keyed program, else the
// fallback.
fonts::UnicodeMapRef FromProgram(pdf::Document& document, const ObjectHandle& fontDict,
                          std::string_view subtype) {
  runtime::LibraryContext* context = fontDict.Context();
  fonts::SimpleCodeMap* built = nullptr;
  const bool programFont = subtype == "Type1" || subtype == "MMType1" || subtype == "TrueType";
  if (programFont) {
    runtime::CatchAllExceptCancel(context, [&] {
      DocumentFontFactory factory;
      runtime::CountedRef<runtime::FontBase> font =
          document.Fonts().GetOrCreate(document, fontDict, factory);
      if (!font || !font->isUsable || font->IsType3()) return;
      // Simple fonts of these Subtypes are program fonts.
      fonts::FontProgram* program = static_cast<fonts::ProgramFont*>(font.Get())->ProgramOrNull();
      if (program == nullptr) return;
      if (program->KeyKind() == fonts::GlyphKeyKind::kNames) {
        const char* const* names = program->BuiltinEncoding();
        if (names != nullptr) built = fonts::SimpleCodeMap::FromGlyphNames(context, names);
      } else if (program->KeyKind() == fonts::GlyphKeyKind::kCodes && font->isSymbolic) {
        built = fonts::SimpleCodeMap::Identity(context);
      }
    });
  }
  return Own(context, built != nullptr ? built : fonts::SimpleCodeMap::Fallback(context));
}

// Codes that `values` leaves without Unicode take it from the glyph names
// of the program's built-in encoding, for a name-keyed program. Fonts
// whose Differences rest on no named encoding often show such codes (TeX
// fonts keep their ligatures below 32, where the default table has none).
void FillFromProgramNames(pdf::Document& document, const ObjectHandle& fontDict, std::string_view subtype,
                          uint16_t* values) {
  if (subtype != "Type1" && subtype != "MMType1") return;
  runtime::CatchAllExceptCancel(fontDict.Context(), [&] {
    DocumentFontFactory factory;
    runtime::CountedRef<runtime::FontBase> font = document.Fonts().GetOrCreate(document, fontDict, factory);
    if (!font || !font->isUsable || font->IsType3()) return;
    fonts::FontProgram* program = static_cast<fonts::ProgramFont*>(font.Get())->ProgramOrNull();
    if (program == nullptr || program->KeyKind() != fonts::GlyphKeyKind::kNames) return;
    const char* const* names = program->BuiltinEncoding();
    if (names == nullptr) return;
    for (int code = 0; code < 256; ++code) {
      if (values[code] == 0 && names[code] != nullptr) values[code] = fonts::GlyphNameUnicode(names[code]);
    }
  });
}

// A block from the context's memory, freed unless released.
struct OwnedTable {
  runtime::LibraryContext* context;
  uint16_t* values;
  OwnedTable(runtime::LibraryContext* c, uint16_t* taken) : context(c), values(taken) {}
  OwnedTable(runtime::LibraryContext* c, uint32_t count)
      : context(c), values(static_cast<uint16_t*>(runtime::AllocOrThrow(c, count * sizeof(uint16_t)))) {
    std::memset(values, 0, count * sizeof(uint16_t));
  }
  ~OwnedTable() {
    if (values != nullptr) context->memory.Free(values);
  }
  uint16_t* Release() {
    uint16_t* taken = values;
    values = nullptr;
    return taken;
  }
};

// Each glyph's Unicode read back through the program's Unicode "cmap":
// the lowest code point that maps to the glyph, private-use values (which
// say nothing of the text) left out. `byGlyph`, empty, receives one value
// per glyph; false, leaving it empty, when the program has no such map or
// nothing maps.
bool GlyphUnicodeFromCmap(fonts::TrueTypeFont* program, OwnedTable& byGlyph) {
  if (program == nullptr || !program->HasCmap()) return false;
  const uint32_t glyphs = program->GlyphCount();
  if (glyphs == 0 || glyphs > 0x10000) return false;
  OwnedTable table(byGlyph.context, glyphs);
  bool any = false;
  for (uint32_t unicode = 0x20; unicode < 0xFFFF; ++unicode) {
    if (unicode == 0xD800) unicode = 0xF900;  // surrogates and the private-use area
    const uint32_t glyph = program->UnicodeToGlyph(unicode);
    if (glyph == 0 || glyph >= glyphs || table.values[glyph] != 0) continue;
    table.values[glyph] = static_cast<uint16_t>(unicode);
    any = true;
  }
  if (!any) return false;
  byGlyph.values = table.Release();
  return true;
}

// Codes whose Differences name the glyph list does not know (`unlisted`)
// take the character the evidence shows, and otherwise keep none:
// - an embedded TrueType program's glyph for the code, which the painter
//   draws (found by the name in the program's "post" table, or else by
//   the code), read back through the program's own Unicode "cmap": the
//   font itself says which character that glyph is;
// - names whose numbers are the very codes they sit at ("c065" at 65), in
//   a font that declares the standard Latin set: the character of the
//   encoding the Differences rest on (`base`) at that code.
// Names that number glyphs in another order (a subset's, the original
// font's) say nothing of the text and stay unmapped.
void MapUnlistedNames(pdf::Document& document, const ObjectHandle& fontDict, std::string_view subtype,
                      const uint16_t* base, const fonts::UnlistedName (&unlisted)[256], uint16_t (&values)[256]) {
  bool any = false;
  for (const fonts::UnlistedName& name : unlisted) any = any || name.present;
  if (!any) return;
  runtime::LibraryContext* context = fontDict.Context();
  if (subtype == "TrueType") {
    runtime::CatchAllExceptCancel(context, [&] {
      DocumentFontFactory factory;
      runtime::CountedRef<runtime::FontBase> font = document.Fonts().GetOrCreate(document, fontDict, factory);
      if (!font || !font->isUsable || font->IsType3()) return;
      const auto* simple = static_cast<fonts::ProgramFont*>(font.Get());
      auto* program = dynamic_cast<fonts::TrueTypeFont*>(simple->ProgramOrNull());
      const fonts::CodeGlyphTable* table = simple->Table();
      OwnedTable byGlyph(context, static_cast<uint16_t*>(nullptr));
      if (table == nullptr || !GlyphUnicodeFromCmap(program, byGlyph)) return;
      const uint32_t glyphs = program->GlyphCount();
      for (int code = 0; code < 256; ++code) {
        const uint32_t glyph = table->glyphs[code];
        if (unlisted[code].present && glyph != 0 && glyph < glyphs) values[code] = byGlyph.values[glyph];
      }
    });
  }
  if (!fonts::DeclaredNonsymbolic(fontDict) || !fonts::NamesNumberTheirCodes(unlisted)) return;
  for (int code = 0; code < 256; ++code) {
    if (unlisted[code].Numbers(code) && values[code] == 0) values[code] = base[code];
  }
}

fonts::UnicodeMapRef SimpleFontMap(pdf::Document& document, const ObjectHandle& fontDict,
                            std::string_view subtype) {
  runtime::LibraryContext* context = fontDict.Context();
  const ObjectHandle encoding = runtime::Dictionary::Get(fontDict, "Encoding");
  if (encoding.Tag() == ObjectTag::kName) {
    if (const uint16_t* table = fonts::StandardEncodingByName(encoding->AsName().View())) {
      return Own(context, fonts::SimpleCodeMap::New(context, table, true));
    }
  } else if (encoding.Tag() == ObjectTag::kDictionary) {
    const ObjectHandle base = runtime::Dictionary::Get(encoding, "BaseEncoding");
    const uint16_t* table =
        base.Tag() == ObjectTag::kName ? fonts::StandardEncodingByName(base->AsName().View()) : nullptr;
    const ObjectHandle differences = runtime::Dictionary::Get(encoding, "Differences");
    if (differences.Tag() == ObjectTag::kArray) {
      const bool namesAreKeys = subtype == "Type3";
      uint16_t base[256];
      std::memcpy(base, table != nullptr ? table : resources::kWinAnsiEncodingUnicode, sizeof(base));
      if (table == nullptr) FillFromProgramNames(document, fontDict, subtype, base);
      uint16_t values[256];
      std::memcpy(values, base, sizeof(values));
      fonts::UnlistedName unlisted[256];
      fonts::LongCodeTexts longTexts(context);
      fonts::SimpleCodeMap::ApplyDifferences(values, differences, namesAreKeys, &unlisted, &longTexts);
      if (!namesAreKeys) MapUnlistedNames(document, fontDict, subtype, base, unlisted, values);
      return Own(context, fonts::SimpleCodeMap::New(context, values, true, std::move(longTexts)));
    }
    if (table != nullptr) return Own(context, fonts::SimpleCodeMap::New(context, table, true));
  }
  return FromProgram(document, fontDict, subtype);
}

// Each CID's Unicode read back through the font's embedded TrueType
// program: the CID's glyph (through the CIDToGIDMap) and the lowest code
// point that the program's Unicode "cmap" maps to that glyph (private-use
// values, which say nothing of the text, left out). Null when the font has
// no such program, or nothing maps.
uint16_t* CidUnicodeFromProgram(pdf::Document& document, const ObjectHandle& fontDict, uint32_t* count) {
  runtime::LibraryContext* context = fontDict.Context();
  uint16_t* table = nullptr;
  *count = 0;
  runtime::CatchAllExceptCancel(context, [&] {
    DocumentFontFactory factory;
    runtime::CountedRef<runtime::FontBase> font = document.Fonts().GetOrCreate(document, fontDict, factory);
    auto* composite = font ? dynamic_cast<CompositeFont*>(font.Get()) : nullptr;
    if (composite == nullptr || !composite->isUsable || !composite->IsTrueTypeDescendant() ||
        composite->UsesDeviceFont()) {
      return;
    }
    auto* program = dynamic_cast<fonts::TrueTypeFont*>(composite->ProgramOrNull());
    const fonts::CidCodeDecoder* decoder = composite->Decoder();
    OwnedTable byGlyph(context, static_cast<uint16_t*>(nullptr));
    if (decoder == nullptr || !GlyphUnicodeFromCmap(program, byGlyph)) return;
    const uint32_t glyphs = program->GlyphCount();
    // CIDs are two bytes; the table ends after the last CID with a value.
    constexpr uint32_t kCids = 0x10000;
    OwnedTable byCid(context, kCids);
    uint32_t used = 0;
    for (uint32_t cid = 0; cid < kCids; ++cid) {
      const uint32_t glyph = decoder->GlyphOfCid(cid);
      if (glyph == 0 || glyph >= glyphs || byGlyph.values[glyph] == 0) continue;
      byCid.values[cid] = byGlyph.values[glyph];
      used = cid + 1;
    }
    if (used == 0) return;
    *count = used;
    table = byCid.Release();
  });
  return table;
}

fonts::UnicodeMapRef CompositeFontMap(pdf::Document& document, const ObjectHandle& fontDict,
                               CMapCache& cmaps) {
  runtime::LibraryContext* context = fontDict.Context();
  const ObjectHandle encoding = runtime::Dictionary::GetRequired(fontDict, "Encoding");
  char buffer[96];
  fonts::Collection collection = fonts::Collection::kNone;
  const std::string_view ucs2Name =
      FontUnicode::UcsCMapName(fontDict, buffer, sizeof(buffer), &collection);
  const int selector = static_cast<int>(collection);
  bool unicode = collection != fonts::Collection::kNone && fonts::LookupPredefinedCMap(selector, ucs2Name);
  fonts::CMapRef codes;
  if (encoding.Tag() == ObjectTag::kName) {
    const std::string_view name = encoding->AsName().View();
    // An encoding outside the collection has no Unicode through it; its
    // codes are still split by it when it is built in.
    unicode = unicode && fonts::CMapPairAvailable(name, ucs2Name, selector);
    if (!fonts::IsIdentityCMapName(name)) codes = cmaps.Get(0, name, fonts::CMapDestination::kCid);
  } else if (pdf::StreamObject::IsStream(encoding.Value())) {
    streams::DataStreamRef data = pdf::StreamObject::OpenDataStream(document, encoding);
    codes = CMapParser::Parse(context, *data, fonts::CMapDestination::kCid, document.Fonts().CMapAllowance());
  } else {
    runtime::ThrowMalformed();
  }
  fonts::CMapRef ucs2;
  if (unicode) ucs2 = cmaps.Get(selector, ucs2Name, fonts::CMapDestination::kUnicode);
  if (ucs2) {
    return Own(context, runtime::NewObject<fonts::Type0UnicodeMap>(context, std::move(codes), std::move(ucs2)));
  }
  // No collection to read the CIDs by (an Identity ordering, typically):
  // the embedded program's own map from Unicode to glyphs, read backwards.
  uint32_t count = 0;
  uint16_t* cidUnicode = CidUnicodeFromProgram(document, fontDict, &count);
  OwnedTable owned{context, cidUnicode};
  fonts::Type0UnicodeMap* map =
      runtime::NewObject<fonts::Type0UnicodeMap>(context, std::move(codes), fonts::CMapRef(), context, cidUnicode, count);
  owned.Release();
  return Own(context, map);
}

}  // namespace

std::string_view FontUnicode::UcsCMapName(const ObjectHandle& fontDict, char* buffer,
                                          uint32_t size, fonts::Collection* collection) {
  *collection = fonts::Collection::kNone;
  const ObjectHandle descendants = runtime::Dictionary::Get(fontDict, "DescendantFonts");
  if (descendants.Tag() != ObjectTag::kArray || runtime::Array::Count(descendants) == 0) return {};
  const ObjectHandle descendant = runtime::Array::Get(descendants, 0);
  if (descendant.Tag() != ObjectTag::kDictionary) return {};
  const ObjectHandle info = runtime::Dictionary::Get(descendant, "CIDSystemInfo");
  if (info.Tag() != ObjectTag::kDictionary) return {};
  const ObjectHandle registry = runtime::Dictionary::Get(info, "Registry");
  const ObjectHandle ordering = runtime::Dictionary::Get(info, "Ordering");
  if (registry.Tag() != ObjectTag::kString || ordering.Tag() != ObjectTag::kString) return {};
  const std::string_view r = registry->AsString().View();
  const std::string_view o = ordering->AsString().View();
  constexpr std::string_view kSuffix = "-UCS2";
  if (r.size() + 1 + o.size() + kSuffix.size() > size) return {};
  *collection = fonts::CharacterCollection::Ordering(r, o);
  uint32_t at = 0;
  for (char c : r) buffer[at++] = c;
  buffer[at++] = '-';
  for (char c : o) buffer[at++] = c;
  for (char c : kSuffix) buffer[at++] = c;
  return {buffer, at};
}

fonts::UnicodeMapRef FontUnicode::Parse(pdf::Document& document, const ObjectHandle& fontDict,
                                 CMapCache& cmaps) {
  const ObjectHandle subtypeValue = runtime::Dictionary::GetName(fontDict, "Subtype");
  const std::string_view subtype = subtypeValue->AsName().View();
  const bool composite = subtype == "Type0";
  auto encodingMap = [&] {
    return composite ? CompositeFontMap(document, fontDict, cmaps)
                     : SimpleFontMap(document, fontDict, subtype);
  };
  const ObjectHandle toUnicode = runtime::Dictionary::Get(fontDict, "ToUnicode");
  if (pdf::StreamObject::IsStream(toUnicode.Value())) {
    // The encoding's map fills the codes ToUnicode leaves out; a font whose
    // encoding is broken still has its ToUnicode.
    fonts::UnicodeMapRef encoding;
    runtime::CatchAllExceptCancel(fontDict.Context(), [&] { encoding = encodingMap(); });
    if (fonts::UnicodeMapRef map = ToUnicodeOf(document, toUnicode, !composite, encoding)) return map;
    if (encoding) return encoding;
  }
  return encodingMap();
}

fonts::UnicodeMapRef UnicodeMapCache::Get(pdf::Document& document, const ObjectHandle& fontDict) {
  const pdf::FontCache::Key key = pdf::FontCache::KeyOf(fontDict);
  return cache_.Get(key, [&] {
    fonts::UnicodeMapRef map = FontUnicode::Parse(document, fontDict, cmaps_);
    const uint32_t size = map->ByteSize();
    return runtime::ObjectCache<fonts::UnicodeMap, pdf::FontCache::Key>::Built{std::move(map), size};
  });
}

}  // namespace content
