/*
 * Lists the fonts that pages use and the glyphs one page shows. PrintFonts gathers font
 * dictionaries from page resources and from forms nested up to kMaxFormDepth, each once, keyed by
 * object number, generation and start position. It loads each through one DocumentFontSource and
 * prints a line with its id, BaseFont, Subtype, embedded-file key and how it is drawn. PrintGlyphs
 * plays a page into GlyphListing, a LoggingHandler whose text operators record each shown code
 * with its font, glyph, advance and Unicode. A load error is printed on its font's line; a
 * playback error follows the listing.
 */
#include "tools/probe/FontsCommand.h"
#include "tools/probe/ErrorText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/LoggingHandler.h"
#include "fonts/CffFont.h"
#include "content/CompositeFont.h"
#include "content/DocumentFontSource.h"
#include "content/FontUnicode.h"
#include "fonts/MultipleMasterFont.h"
#include "content/SimpleFont.h"
#include "pdf/Document.h"
#include "pdf/PageTree.h"
#include "pdf/StreamObject.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "tools/probe/OpsCommand.h"

namespace probe {

namespace {

using runtime::ObjectHandle;
using runtime::ObjectTag;

// Forms nested deeper than 8 below the page resources are not searched, which also bounds the
// recursion when forms refer to each other.
constexpr int kMaxFormDepth = 8;

// "direct" for a dictionary with no container record, else "NUM GEN".
std::string ObjectId(const ObjectHandle& dict) {
  const runtime::ContainerRecord* record = dict->AsDictionary().Record();
  if (record == nullptr) return "direct";
  return std::to_string(record->objectNumber) + " " + std::to_string(record->generation);
}

std::string NameOr(const ObjectHandle& dict, const char* key, const char* fallback) {
  const ObjectHandle value = runtime::Dictionary::Get(dict, key);
  // A missing value, or one that is not a name, gives `fallback`.
  return value.Tag() == ObjectTag::kName ? std::string(value->AsName().View()) : fallback;
}

// The font dictionaries of a resource dictionary and of its forms, each
// once, in the order found.
void CollectFonts(const ObjectHandle& resources, int depth, std::vector<ObjectHandle>& out,
                  std::set<std::string>& seen) {
  // Depth 0 is the page's own resources; each form adds 1.
  if (resources.Tag() != ObjectTag::kDictionary || depth > kMaxFormDepth) return;
  const ObjectHandle fonts = runtime::Dictionary::Get(resources, "Font");
  if (fonts.Tag() == ObjectTag::kDictionary) {
    for (runtime::DictionaryIterator it(fonts); !it.AtEnd(); it.Next()) {
      const ObjectHandle font = it.GetEntry().value;
      if (font.Tag() != ObjectTag::kDictionary) continue;
      const runtime::ContainerRecord* record = font->AsDictionary().Record();
      // An indirect font is keyed as "12 0@3456", so the same object met through several pages or
      // forms is kept once. A direct font's key takes out.size(); since out grows with each kept
      // font, each direct font gets a fresh key and is always listed.
      const std::string key = record != nullptr ? ObjectId(font) + "@" + std::to_string(record->startPosition)
                                                : "direct" + std::to_string(out.size());
      if (seen.insert(key).second) out.push_back(font);
    }
  }
  const ObjectHandle xobjects = runtime::Dictionary::Get(resources, "XObject");
  if (xobjects.Tag() != ObjectTag::kDictionary) return;
  for (runtime::DictionaryIterator it(xobjects); !it.AtEnd(); it.Next()) {
    const ObjectHandle form = it.GetEntry().value;
    // Only form XObjects are followed; images and other subtypes are skipped.
    if (form.Tag() != ObjectTag::kDictionary || NameOr(form, "Subtype", "") != "Form") continue;
    CollectFonts(runtime::Dictionary::Get(form, "Resources"), depth + 1, out, seen);
  }
}

// The multiple-master source is shown as "substitute"; any source not named here prints as "none".
const char* SourceName(content::SimpleFont::Source source) {
  switch (source) {
    case content::SimpleFont::Source::kEmbedded: return "embedded";
    case content::SimpleFont::Source::kBuiltin: return "builtin";
    case content::SimpleFont::Source::kMultipleMaster: return "substitute";
    default: return "none";
  }
}

// Which program key the descriptor fills, if any ("-" for none).
std::string EmbeddedKey(const ObjectHandle& font) {
  const ObjectHandle descriptor = runtime::Dictionary::Get(font, "FontDescriptor");
  if (descriptor.Tag() != ObjectTag::kDictionary) return "-";
  // The first of these keys, in this order, whose value is a stream.
  for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
    if (pdf::StreamObject::IsStream(runtime::Dictionary::Get(descriptor, key).Value())) return key;
  }
  return "-";
}

void PrintFontLine(pdf::Document& document, content::DocumentFontSource& source, const ObjectHandle& font) {
  runtime::LibraryContext* context = document.Context();
  std::string line = ObjectId(font) + " " + NameOr(font, "BaseFont", "-") + " " +
                     NameOr(font, "Subtype", "-") + " file=" + EmbeddedKey(font);
  // An error while loading is appended to the line, so the font's line is still printed.
  runtime::CatchAllExceptCancel(
      context,
      [&] {
        runtime::CountedRef<runtime::FontBase> loaded = source.FindFont(font);
        // Composite fonts are tested first; their drawn kinds come from their own flags, not from
        // SimpleFont's source.
        if (auto* composite = dynamic_cast<content::CompositeFont*>(loaded.Get())) {
          line += std::string(" drawn=") +
                  (!composite->isUsable          ? "none"
                   : composite->UsesDeviceFont()     ? "device"
                   : composite->UsesSubstituteFace() ? "substitute"
                                                     : "embedded");
          if (composite->programRejected) line += " rejected";
          // The character collection is printed as the integer value of its enumeration.
          line += std::string(" collection=") + std::to_string(static_cast<int>(composite->CharacterCollectionOf()));
          if (composite->WritesVertically()) line += " vertical";
          return;
        }
        auto* simple = dynamic_cast<content::SimpleFont*>(loaded.Get());
        // A font that is neither composite nor simple prints as "drawn=other".
        if (simple == nullptr) {
          line += " drawn=other";
          return;
        }
        line += std::string(" drawn=") + (simple->isUsable ? SourceName(simple->DrawnBy()) : "none");
        if (simple->programRejected) line += " rejected";
        // Only a multiple-master program adds its face and stemV.
        if (auto* mm = dynamic_cast<fonts::MultipleMasterFont*>(simple->ProgramOrNull())) {
          line += std::string(" face=") + (mm->IsSerif() ? "serif" : "sans") +
                  " stemV=" + std::to_string(mm->Record().stemV);
        }
      },
      [&](const runtime::ErrorRecord& failure) { line += " " + ErrorText(failure); });
  std::printf("%s\n", line.c_str());
}

// Accepts only a whole decimal number from 1 to the page count. "3" gives index 2, while "0", "3x"
// and "" are rejected; a document of 0 pages rejects every number.
bool ParsePage(pdf::Document& document, const char* page, int32_t* index) {
  const int32_t count = pdf::PageTree::CountPages(document);
  char* stop = nullptr;
  const long number = std::strtol(page, &stop, 10);
  if (stop == page || *stop != '\0' || number < 1 || number > count) {
    std::fprintf(stderr, "probe: no page %s (the document has %d)\n", page, count);
    return false;
  }
  *index = static_cast<int32_t>(number - 1);
  return true;
}

// The Unicode of one decoded code as "U+XXXX" items joined by commas; "-"
// for none.
std::string UnicodeText(const runtime::DecodedChar& decoded) {
  char item[16];
  std::string text;
  // Each UTF-16 unit is its own item, so a surrogate pair prints as "U+D83D,U+DE00".
  if (decoded.HasUnits()) {
    for (const char16_t* u = decoded.unitsBegin; u != decoded.unitsEnd; ++u) {
      std::snprintf(item, sizeof(item), "U+%04X", unsigned{*u});
      text += (text.empty() ? "" : ",") + std::string(item);
    }
    return text;
  }
  // A code point of 0 counts as no Unicode.
  if (decoded.codePoint == 0) return "-";
  std::snprintf(item, sizeof(item), "U+%04X", decoded.codePoint);
  return item;
}

// Logs every shown code instead of the operations, with its glyph, its
// advance and its Unicode.
class GlyphListing final : public content::LoggingHandler {
 public:
  // Keeps the document for its context and a cache that builds one Unicode map per font
  // dictionary.
  GlyphListing(runtime::LibraryContext* context, const content::PlaySetup& info,
               const ObjectHandle* resources)
      : LoggingHandler(context, info, resources), document_(*info.document), maps_(context) {}

  void ShowText(std::span<const uint8_t> bytes, const runtime::Rect&) override {
    ListCodes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // Only the string elements are listed; the numeric elements of the array are skipped.
  void ShowTextArray(std::span<const raster::TextArrayElement> elements, const runtime::Rect&) override {
    for (const raster::TextArrayElement& element : elements) {
      if (element.IsString()) {
        ListCodes(element.payload.string->Bytes(), element.payload.string->length);
      }
    }
  }
  const std::string& Lines() const { return lines_; }

 private:
  void ListCodes(const uint8_t* bytes, uint32_t count) {
    // The current font of the graphics state when the operator is played.
    runtime::FontBase* font = State().font.Get();
    auto* program = dynamic_cast<fonts::ProgramFont*>(font);
    // Without a program font, a single line gives the byte count of the string.
    if (program == nullptr) {
      lines_ += "nofont " + std::to_string(count) + "\n";
      return;
    }
    const std::string prefix = ObjectId(program->Dict()) + " " + NameOr(program->Dict(), "BaseFont", "-") + " ";
    fonts::FontProgram* glyphs = program->ProgramOrNull();
    // Glyph names are used only when the program exists and the font is usable; otherwise
    // nameCount is 0 and every glyph prints as "#N".
    const char* const* names = glyphs != nullptr && program->isUsable ? glyphs->GlyphNames() : nullptr;
    const uint32_t nameCount = names != nullptr ? glyphs->GlyphCount() : 0;
    const uint8_t* end = bytes + count;
    // A font whose map cannot be built shows no Unicode.
    fonts::UnicodeMapRef map;
    // Failure here leaves `map` empty, and each code's Unicode then prints as "-".
    runtime::CatchAllExceptCancel(document_.Context(),
                                  [&] { map = maps_.Get(document_, program->Dict()); });
    for (const uint8_t* at = bytes; at < end;) {
      runtime::DecodedChar decoded;
      // The font's NextGlyph sets how far `at` moves per code; `start` keeps the code's first byte
      // for the CID lookup below.
      if (map) map->NextChar(&decoded, at, end);
      runtime::GlyphInfo record;
      const uint8_t* start = at;
      at = font->NextGlyph(at, end, record);
      std::string glyph = record.glyph < nameCount && names[record.glyph] != nullptr
                              ? std::string(names[record.glyph])
                              : "#" + std::to_string(record.glyph);
      // CID-keyed programs are listed by CID, as mutool numbers them.
      auto* composite = dynamic_cast<content::CompositeFont*>(font);
      auto* cff = dynamic_cast<fonts::CffFont*>(glyphs);
      // For a CID-keyed CFF program in a composite font, the decoder re-reads the code from
      // `start`, and its CID replaces the glyph name.
      if (composite != nullptr && composite->Decoder() != nullptr && cff != nullptr && cff->IsCidKeyed()) {
        fonts::CidGlyph cid;
        composite->Decoder()->NextCode(start, end, &cid);
        glyph = "#" + std::to_string(cid.cid);
      }
      // The advance is 16.16 fixed; scaled to thousandths, 32768 becomes 500.
      const long advance = std::lround(record.advance * 1000.0 / 65536.0);
      // Line: font id, BaseFont, code, glyph, advance, Unicode.
      lines_ += prefix + std::to_string(record.code) + " " + glyph + " " + std::to_string(advance) + " " +
                UnicodeText(decoded) + "\n";
    }
  }

  pdf::Document& document_;
  content::UnicodeMapCache maps_;
  std::string lines_;
};

}  // namespace

// With no page, every page is scanned; `seen` spans all pages, so a font shared by many pages
// prints once.
int PrintFonts(pdf::Document& document, const char* page) {
  int32_t first = 0;
  int32_t end = pdf::PageTree::CountPages(document);
  if (page != nullptr) {
    if (!ParsePage(document, page, &first)) return 1;
    end = first + 1;
  }
  std::vector<ObjectHandle> found;
  std::set<std::string> seen;
  for (int32_t i = first; i < end; ++i) CollectFonts(LoadPage(document, i).resources, 0, found, seen);
  content::DocumentFontSource source(document);
  for (const ObjectHandle& font : found) PrintFontLine(document, source, font);
  return 0;
}

// Returns 0 even when playback fails; the error line follows the glyphs listed before it.
int PrintGlyphs(pdf::Document& document, const char* page) {
  int32_t index = 0;
  if (!ParsePage(document, page, &index)) return 1;
  runtime::LibraryContext* context = document.Context();
  const PageEntry entry = LoadPage(document, index);
  content::DocumentFontSource source(document);
  content::PlaySetup info;
  info.document = &document;
  info.fonts = &source;
  // The handler resolves fonts through `source` and names through the page's resources.
  GlyphListing handler(context, info, &entry.resources);
  std::string error;
  PlayPageInto(document, entry, handler, error);
  std::fputs(handler.Lines().c_str(), stdout);
  if (!error.empty()) std::printf("error: %s\n", error.c_str());
  return 0;
}

}  // namespace probe
