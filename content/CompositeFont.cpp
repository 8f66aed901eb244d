#include "content/CompositeFont.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "content/CMapParser.h"
#include "fonts/CffFont.h"
#include "fonts/EmbeddedProgram.h"
#include "fonts/FontError.h"
#include "fonts/GlyphList.h"
#include "fonts/PredefinedCMaps.h"
#include "content/StandardSubstitute.h"
#include "content/SubstituteGlyphLookup.h"
#include "pdf/FontCache.h"
#include "pdf/Document.h"
#include "pdf/StreamObject.h"
#include "resources/StandardFontTables.h"
#include "resources/TrueTypeTables.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/threads/Scheduler.h"

namespace content {

namespace {

using runtime::ObjectHandle;
using runtime::ObjectTag;

void CopySystemInfoText(char (&to)[64], std::string_view from) {
  const size_t n = std::min(from.size(), sizeof(to) - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// The decoder of the font's "Encoding": the identity, a predefined CMap of
// the collection, or an embedded CMap stream. Null for a name no table
// has.
fonts::CidCodeDecoderRef BuildCidDecoder(pdf::Document& document, const ObjectHandle& encoding, fonts::Collection collection,
                               bool& identity) {
  runtime::LibraryContext* context = document.Context();
  identity = false;
  if (encoding.Tag() == ObjectTag::kName) {
    const std::string_view name = encoding->AsName().View();
    if (fonts::IsIdentityCMapName(name)) {
      identity = true;
      return fonts::CidCodeDecoderRef::Adopt(context, fonts::CidCodeDecoder::Identity(context, name == "Identity-V" ? 1 : 0));
    }
    // A collection of 0 (a registry of its own) searches every table.
    const fonts::PredefinedCMap table = fonts::LookupPredefinedCMap(static_cast<int>(collection), name);
    if (!table) return fonts::CidCodeDecoderRef();
    fonts::CMapRef map = CMapParser::ParseBuiltin(context, table.data, table.length, fonts::CMapDestination::kCid,
                                           document.Fonts().CMapAllowance());
    return fonts::CidCodeDecoderRef::Adopt(context, fonts::CidCodeDecoder::FromCMap(context, std::move(map)));
  }
  if (pdf::StreamObject::IsStream(encoding.Value())) {
    streams::DataStreamRef data = pdf::StreamObject::OpenDataStream(document, encoding);
    fonts::CMapRef map = CMapParser::Parse(context, *data, fonts::CMapDestination::kCid, document.Fonts().CMapAllowance());
    return fonts::CidCodeDecoderRef::Adopt(context, fonts::CidCodeDecoder::FromCMap(context, std::move(map)));
  }
  fonts::ThrowMalformedFont();
}

// Codes tried between two work charges while a substitute face measures
// its glyphs.
constexpr uint32_t kSubstituteCodesPerCharge = 4096;
// A glyph that only the decoded CID names (a substitute in Macintosh glyph
// order).
constexpr uint32_t kSubstituteGlyphOfCid = 0xFFFFFFFF;

// A descriptor's "Flags", 32 (plain Latin text) when it has none.
uint32_t FlagsOf(const ObjectHandle& descriptor) {
  const ObjectHandle flags = runtime::Dictionary::Get(descriptor, "Flags");
  return static_cast<uint32_t>(flags.Tag() == ObjectTag::kInteger ? flags->AsInteger() : 32);
}

// The flags a font without a descriptor is taken to have: serif when its
// name is that of a serif CJK design (Mincho, Song, Ming, Batang, ...).
uint32_t FlagsOfName(const ObjectHandle& baseFont) {
  if (baseFont.Tag() != ObjectTag::kName) return 32;
  const std::string_view name = baseFont->AsName().View();
  for (const std::string_view word : {"Mincho", "Song", "Sun", "Ming", "Batang", "Myungjo", "Serif"}) {
    if (name.find(word) != std::string_view::npos) return 32 | 2;
  }
  return 32;
}

}  // namespace

fonts::CidCodeDecoder* CompositeFont::Decoder() const {
  auto* encoding = dynamic_cast<CidEncoding*>(encoding_);
  return encoding != nullptr ? &encoding->Decoder() : nullptr;
}

void CompositeFont::LoadFromDict(pdf::Document& document, ExternalCidFonts* external) {
  const ObjectHandle descendants = runtime::Dictionary::GetArray(dict_, "DescendantFonts");
  if (runtime::Array::Count(descendants) == 0) fonts::ThrowMalformedFont();
  const ObjectHandle descendant = runtime::Array::Get(descendants, 0);
  if (descendant.Tag() != ObjectTag::kDictionary) fonts::ThrowMalformedFont();

  // Some producers leave the descriptor out of a font they do not embed:
  // the collection and the name say enough to choose a face for it.
  const ObjectHandle descriptor = runtime::Dictionary::GetOptionalDict(descendant, "FontDescriptor");
  const bool embedded =
      !descriptor.IsNull() && fonts::EmbeddedProgram::FindEmbeddedProgram(document, *this, descriptor, false);

  const ObjectHandle systemInfo = runtime::Dictionary::GetDict(descendant, "CIDSystemInfo");
  const std::string_view registry = runtime::Dictionary::GetString(systemInfo, "Registry")->AsString().View();
  const std::string_view ordering = runtime::Dictionary::GetString(systemInfo, "Ordering")->AsString().View();
  // The supplement chooses nothing here, but a font without one (or with
  // one of the wrong type) is malformed.
  runtime::Dictionary::GetInteger(systemInfo, "Supplement");
  collection_ = fonts::CharacterCollection::Ordering(registry, ordering);

  trueTypeDescendant_ = runtime::Dictionary::GetName(descendant, "Subtype")->AsName().View() == "CIDFontType2";

  const ObjectHandle encodingEntry = runtime::Dictionary::Get(dict_, "Encoding");
  if (encodingEntry.IsNull()) fonts::ThrowMalformedFont();
  fonts::CidCodeDecoderRef decoder = BuildCidDecoder(document, encodingEntry, collection_, identity_);
  if (decoder.Get() == nullptr) {
    isUsable = 0;
    return;
  }
  decoder->Metrics().Read(descendant);
  fonts::CidCodeDecoder& codes = *decoder;
  CidEncoding* encoding = runtime::NewObject<CidEncoding>(context_, std::move(decoder));
  SetEncoding(encoding);
  CopySystemInfoText(encoding->registry, registry);
  CopySystemInfoText(encoding->ordering, ordering);

  // Without an embedded program: an external file of the font's own
  // name, else a device font of the collection, else the collection's
  // standard external file.
  {
    const ObjectHandle name = runtime::Dictionary::Get(descendant, "BaseFont");
    deviceBold = StandardSubstitute::DescribesBold(
        name.Tag() == ObjectTag::kName ? name->AsName().View() : std::string_view(), descriptor);
  }
  if (!embedded) {
    const ObjectHandle baseFont = runtime::Dictionary::Get(descendant, "BaseFont");
    if (external != nullptr && baseFont.Tag() == ObjectTag::kName) {
      program_ = external->Get(baseFont->AsName().View());
    }
    if (program_.Get() == nullptr) {
      const uint32_t flags = descriptor.IsNull() ? FlagsOfName(baseFont) : FlagsOf(descriptor);
      const bool sans = (flags & 2u) == 0;
      // The context's device context when it lends one.
      runtime::DeviceDc* const lent = context_->deviceDc;
      runtime::DeviceDc* const dc = lent != nullptr ? lent : runtime::CreateDeviceDc();
      const bool available = fonts::DeviceFontFace::Choose(dc, collection_, sans);
      if (dc != nullptr && dc != lent) runtime::DeleteDeviceDc(dc);
      if (available) {
        UseDeviceFont(registry, ordering, sans, encoding->IsVertical());
        return;
      }
      const char* first = StandardExternalFont(collection_, sans, false);
      const char* second = StandardExternalFont(collection_, sans, true);
      if (first != nullptr && external != nullptr) {
        program_ = external->Get(first);
        if (program_.Get() == nullptr && std::strcmp(first, second) != 0) program_ = external->Get(second);
      }
    }
    if (program_.Get() == nullptr) {
      // An embedded program that could not be read leaves its glyph
      // numbers meaningless, but a ToUnicode map still says what each
      // code shows: the substitute face draws those.
      if (descriptor.IsNull() || !UseSubstituteFace(document, descriptor, codes, programRejectedCopy == 0)) {
        isUsable = 0;
      }
      return;
    }
    // Shared through the file cache: not counted in this font's size.
    programIsShared = true;
  }
  if (auto* cff = dynamic_cast<fonts::CffFont*>(program_.Get())) cidKeyedProgram_ = cff->IsCidKeyed();

  const ObjectHandle map = runtime::Dictionary::Get(descendant, "CIDToGIDMap");
  if (trueTypeDescendant_) {
    bool mapStream = false;
    if (embedded && pdf::StreamObject::IsStream(map.Value())) {
      streams::DataStreamRef data = pdf::StreamObject::OpenDataStream(document, map);
      codes.SetCidToGidMap(*data);
      mapStream = true;
    } else if (!map.IsNull() && map.Tag() != ObjectTag::kName) {
      fonts::ThrowMalformedFont();
    }
    if (programRejectedCopy != 0 && identity_ && !mapStream) isUsable = 0;
  } else if (embedded && !cidKeyedProgram_ && pdf::StreamObject::IsStream(map.Value())) {
    // A CIDFontType0 whose program numbers its glyphs by index (a plain
    // CFF or Type 1 program, or TrueType) reaches them only through its
    // map: taking CIDs as indices would show other glyphs.
    streams::DataStreamRef data = pdf::StreamObject::OpenDataStream(document, map);
    codes.SetCidToGidMap(*data);
  }
}

bool CompositeFont::UseSubstituteFace(pdf::Document& document, const ObjectHandle& descriptor,
                                      const fonts::CidCodeDecoder& codes, bool byGlyphNumbers) {
  const ObjectHandle toUnicode = runtime::Dictionary::Get(dict_, "ToUnicode");
  unicode_ = SubstituteGlyphLookup::ParseToUnicode(document, toUnicode);
  if (unicode_) {
    substitute_ = SubstituteKind::kToUnicodeMap;
  } else if (toUnicode.Tag() == ObjectTag::kName && fonts::IsIdentityCMapName(toUnicode->AsName().View())) {
    // An identity ToUnicode says the codes are the characters themselves.
    substitute_ = SubstituteKind::kUnicodeCodes;
  } else if (byGlyphNumbers && trueTypeDescendant_ && identity_) {
    // CIDs that are glyph numbers of a TrueType font, read in the standard
    // Macintosh glyph order, which the common office fonts keep for their
    // first glyphs.
    substitute_ = SubstituteKind::kMacGlyphOrder;
  } else {
    return false;
  }
  // Each glyph's target advance: the widest of the codes that show it.
  // Codes of one or two bytes are tried (longer codes are not met in such
  // fonts). Only a standard glyph has a target width, and most codes of a
  // two-byte map show none, so a glyph the code alone names is found
  // before the code is decoded (its CID and width, the dearer part). A
  // ToUnicode map hands over only the codes it maps, with their
  // characters; the other kinds try every code.
  struct Widening {
    CompositeFont& font;
    const fonts::CidCodeDecoder& codes;
    fonts::MultipleMasterFont::TargetWidths widths = {};
    uint32_t tried = 0;

    void Widen(uint32_t code, uint32_t length, uint32_t glyph) {
      if (tried++ % kSubstituteCodesPerCharge == 0) runtime::ChargeWork(font.context_, runtime::kWorkCostLight);
      if (glyph != kSubstituteGlyphOfCid && (glyph == 0 || glyph >= resources::kStandardGlyphCount)) return;
      const uint8_t bytes[2] = {static_cast<uint8_t>(length == 1 ? code : code >> 8), static_cast<uint8_t>(code)};
      fonts::CidGlyph cid;
      if (codes.NextCode(bytes, bytes + length, &cid) != bytes + length) return;
      if (glyph == kSubstituteGlyphOfCid) glyph = font.SubstituteGlyph(bytes, length, cid.cid);
      if (glyph != 0) StandardSubstitute::WidenTarget(widths, glyph, cid.width);
    }
  } widening{*this, codes};
  if (substitute_ == SubstituteKind::kToUnicodeMap) {
    unicode_->VisitShortCodes(
        [](void* state, uint32_t code, uint32_t length, const fonts::CodeMapping& mapping) {
          static_cast<Widening*>(state)->Widen(code, length, SubstituteGlyphLookup::GlyphOfMapping(mapping));
        },
        &widening);
  } else {
    const bool byCid = substitute_ == SubstituteKind::kMacGlyphOrder;
    for (uint32_t length = 1; length <= 2; ++length) {
      // Glyph numbers come through the identity encoding, whose two-byte
      // code is its CID: only the codes below the Macintosh order's end
      // name a glyph, and decoding the other 65000 cost a first page
      // several times its drawing.
      const uint32_t codes = byCid && length == 2 ? static_cast<uint32_t>(std::size(resources::kMacStandardGlyphNames))
                                                  : 1u << (8 * length);
      for (uint32_t code = 0; code < codes; ++code) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(length == 1 ? code : code >> 8), static_cast<uint8_t>(code)};
        widening.Widen(code, length, byCid ? kSubstituteGlyphOfCid : SubstituteGlyph(bytes, length, 0));
      }
    }
  }
  StandardSubstitute::Instantiate(*this, descriptor, FlagsOf(descriptor), widening.widths);
  return true;
}

uint32_t CompositeFont::SubstituteGlyph(const uint8_t* code, uint32_t length, uint32_t cid) const {
  switch (substitute_) {
    case SubstituteKind::kToUnicodeMap: return SubstituteGlyphLookup::GlyphOfCode(*unicode_, code, length);
    case SubstituteKind::kUnicodeCodes:
      return length == 2 ? SubstituteGlyphLookup::StandardOrDeviceGlyph(fonts::CodeFromBytes(code, 2)) : 0;
    case SubstituteKind::kMacGlyphOrder:
      if (cid >= std::size(resources::kMacStandardGlyphNames)) return 0;
      return SubstituteGlyphLookup::StandardGlyph(fonts::GlyphNameUnicode(resources::kMacStandardGlyphNames[cid]));
    case SubstituteKind::kNone: break;
  }
  return 0;
}

void CompositeFont::KeepCodesOnly(pdf::Document& document) {
  if (!runtime::TryCatch(
          context_,
          [&] {
            const ObjectHandle encodingEntry = runtime::Dictionary::Get(dict_, "Encoding");
            if (encodingEntry.IsNull()) return;
            // No collection to narrow the search: a named CMap is looked for
            // in every table.
            fonts::CidCodeDecoderRef decoder = BuildCidDecoder(document, encodingEntry, fonts::Collection::kNone, identity_);
            if (decoder.Get() == nullptr) return;
            // Without a readable descendant every code takes the default width.
            const ObjectHandle descendants = runtime::Dictionary::Get(dict_, "DescendantFonts");
            if (descendants.Tag() == ObjectTag::kArray && runtime::Array::Count(descendants) > 0) {
              const ObjectHandle descendant = runtime::Array::Get(descendants, 0);
              if (descendant.Tag() == ObjectTag::kDictionary) decoder->Metrics().Read(descendant);
            }
            SetEncoding(runtime::NewObject<CidEncoding>(context_, std::move(decoder)));
          },
          runtime::TakeMalformed)) {
    SetEncoding(nullptr);
  }
}

const char* CompositeFont::StandardExternalFont(fonts::Collection collection, bool sans, bool alternative) {
  switch (collection) {
    case fonts::Collection::kJapan1: return sans != alternative ? "VantrelCidJa-Medium" : "VantrelCidJb-Regular";
    case fonts::Collection::kGB1: return "VantrelCidS-Light";
    case fonts::Collection::kCNS1: return "VantrelCidT-Light";
    case fonts::Collection::kKorea1: return "VantrelCidK-Medium";
    default: return nullptr;
  }
}

void CompositeFont::UseDeviceFont(std::string_view registry, std::string_view ordering, bool sans, bool vertical) {
  // The device draws Unicode characters: the collection's UCS2 map turns
  // CIDs into them.
  char name[160];
  const size_t length = registry.size() + ordering.size() + 6;
  if (length > sizeof(name)) {
    isUsable = 0;
    return;
  }
  std::memcpy(name, registry.data(), registry.size());
  name[registry.size()] = '-';
  std::memcpy(name + registry.size() + 1, ordering.data(), ordering.size());
  std::memcpy(name + registry.size() + 1 + ordering.size(), "-UCS2", 5);
  const fonts::PredefinedCMap table = fonts::LookupPredefinedCMap(static_cast<int>(collection_), std::string_view(name, length));
  if (!table) {
    isUsable = 0;
    return;
  }
  unicode_ = CMapParser::ParseBuiltin(context_, table.data, table.length, fonts::CMapDestination::kUnicode);
  program_ = runtime::CountedRef<fonts::FontProgram>::Adopt(context_,
                                                     fonts::DeviceFont::Create(context_, collection_, sans, vertical, deviceBold));
  deviceFont_ = true;
}

CompositeFont::~CompositeFont() {
  if (rasterizer_ != nullptr) runtime::DestroyAndFree(context_, rasterizer_);
}

const runtime::GlyphBitmapRecord* CompositeFont::GlyphBitmap(uint32_t glyph, const runtime::Matrix& glyphMatrix,
                                                             uint32_t phase, const runtime::IntRect& clip,
                                                             bool cached, runtime::ArenaAllocator& arena,
                                                             runtime::GlyphBitmapKeep* keep) {
  // Embedded and external programs draw through the glyph cache, as
  // simple fonts do.
  if (!deviceFont_) return fonts::ProgramFont::GlyphBitmap(glyph, glyphMatrix, phase, clip, cached, arena, keep);
  auto* device = static_cast<fonts::DeviceFont*>(program_.Get());
  if (device == nullptr || glyph > 0xFFFF) return nullptr;
  const runtime::Matrix linear{glyphMatrix.a, glyphMatrix.b, glyphMatrix.c, glyphMatrix.d, 0, 0};
  if (rasterizer_ == nullptr || !(rasterizerMatrix_ == linear)) {
    if (rasterizer_ != nullptr) runtime::DestroyAndFree(context_, rasterizer_);
    rasterizer_ = nullptr;
    rasterizer_ = runtime::NewObject<fonts::DeviceGlyphRasterizer>(context_, *device, linear);
    rasterizerMatrix_ = linear;
  }
  return rasterizer_->DrawGlyph(static_cast<uint16_t>(glyph), arena, &clip);
}

const uint8_t* CompositeFont::NextGlyph(const uint8_t* cursor, const uint8_t* end, runtime::GlyphInfo& out) {
  const fonts::CidCodeDecoder* decoder = Decoder();
  if (decoder == nullptr) return FontBase::NextGlyph(cursor, end, out);
  fonts::CidGlyph glyph;
  const uint8_t* next = decoder->NextCode(cursor, end, &glyph);
  out = runtime::GlyphInfo{};
  out.code = glyph.code;
  out.codeLength = static_cast<uint32_t>(next - cursor);
  out.glyph = glyph.glyph;
  // A CID-keyed program takes CIDs and finds their glyphs through its charset itself.
  if (deviceFont_) {
    // The CID's Unicode: its two bytes looked up in the UCS2 map; a pair
    // or a longer string draws its first unit.
    const uint8_t bytes[2] = {static_cast<uint8_t>(glyph.cid >> 8), static_cast<uint8_t>(glyph.cid)};
    const uint8_t* at = bytes;
    const fonts::CodeMapping mapping = unicode_->Lookup(&at, bytes + 2);
    out.glyph = mapping.HasUnits() ? static_cast<uint32_t>(*mapping.unitsBegin)
                                   : static_cast<uint32_t>(mapping.value) & 0xFFFFu;
  }
  // A substitute face shows the character the code stands for; a code
  // without one draws nothing.
  if (substitute_ != SubstituteKind::kNone) out.glyph = SubstituteGlyph(cursor, static_cast<uint32_t>(next - cursor), glyph.cid);
  out.wordSpace = glyph.wordSpace != 0;
  if (decoder->GetWMode() == 1) {
    out.advance = glyph.verticalAdvance;
    out.verticalOriginX = -glyph.positionX;
    out.verticalOriginY = -glyph.positionY;
  } else {
    out.advance = glyph.width;
  }
  return next;
}

}  // namespace content
