#include "platform/FontEngine.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/FontLibraries.h"
#include "platform/FontMemory.h"
#include "platform/ShapingLibrary.h"
#include "platform/WideText.h"

#ifdef FOLVANE_SANITIZE
// fontconfig keeps a few internal allocations it never frees; they are not
// ours to fix and would fail every leak check that draws text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace platform {
namespace {

std::mutex g_lock;

// The language fontconfig should cover for a character set, so that a CJK
// face name or charset finds a CJK font.
const char* LanguageOf(BYTE charset) {
  switch (charset) {
    case SHIFTJIS_CHARSET: return "ja";
    case HANGUL_CHARSET: return "ko";
    case GB2312_CHARSET: return "zh-cn";
    case CHINESEBIG5_CHARSET: return "zh-tw";
    default: return nullptr;
  }
}

const char* GenericFamily(BYTE pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN: return "serif";
    case FF_MODERN: return "monospace";
    default: return "sans-serif";
  }
}

// Runs a fontconfig match; gives the file and face index.
FontEngine::Matched Match(const FontLibraries& fonts, FcPattern* pattern) {
  fonts.ConfigSubstitute(nullptr, pattern, FcMatchPattern);
  fonts.DefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = fonts.FontMatch(nullptr, pattern, &result);
  FontEngine::Matched matched;
  if (match == nullptr) return matched;
  FcChar8* path = nullptr;
  int weight = FC_WEIGHT_REGULAR;
  matched.found = fonts.PatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
  if (matched.found) matched.file = reinterpret_cast<const char*>(path);
  fonts.PatternGetInteger(match, FC_INDEX, 0, &matched.index);
  fonts.PatternGetInteger(match, FC_WEIGHT, 0, &weight);
  matched.bold = weight >= FC_WEIGHT_DEMIBOLD;
  fonts.PatternDestroy(match);
  return matched;
}

// fontconfig's own start-up also parses every configuration file it ships
// but leaves unused (to describe them to configuration tools), close to
// half of its cost on a first page that needs a device font. The
// configuration in use is therefore loaded alone and made the current one;
// its font lists come from fontconfig's caches as before. Where that fails
// (no configuration file), fontconfig's own start-up with its built-in
// fallback runs instead.
void LoadConfiguration(const FontLibraries& fonts) {
  FcConfig* config = fonts.ConfigCreate();
  if (config != nullptr && fonts.ConfigParseAndLoad(config, nullptr, FcTrue) && fonts.ConfigSetCurrent(config)) {
    // The current configuration lives to the end of the process, as the
    // one fontconfig's own start-up makes does.
    return;
  }
  if (config != nullptr) fonts.ConfigDestroy(config);
  fonts.Init();
}

// fontconfig with its configuration loaded, started by the first request
// the disk cache cannot answer; null when it cannot be loaded.
const FontLibraries* StartedFontconfig() {
  static const FontLibraries* const started = [] {
    const FontLibraries* fonts = FontLibraries::LoadFontconfig();
    if (fonts != nullptr) LoadConfiguration(*fonts);
    return fonts;
  }();
  return started;
}

std::vector<std::string> Paths(const FontLibraries& fonts, FcStrList* list) {
  std::vector<std::string> paths;
  if (list == nullptr) return paths;
  while (const FcChar8* path = fonts.StrListNext(list)) paths.emplace_back(reinterpret_cast<const char*>(path));
  fonts.StrListDone(list);
  return paths;
}

// Every file and folder the current configuration's answers depend on, as
// fontconfig reports them (its font folders include each folder below a
// configured one), and fontconfig's own library.
std::vector<std::string> WatchedPaths(const FontLibraries& fonts) {
  std::vector<std::string> paths;
  for (auto list : {fonts.ConfigGetConfigFiles(nullptr), fonts.ConfigGetConfigDirs(nullptr),
                    fonts.ConfigGetFontDirs(nullptr)}) {
    for (std::string& path : Paths(fonts, list)) paths.push_back(std::move(path));
  }
  if (fonts.fontconfigFile != nullptr && fonts.fontconfigFile[0] == '/') paths.emplace_back(fonts.fontconfigFile);
  return paths;
}

int Ceil26(FT_Pos value) { return static_cast<int>((value + 63) >> 6); }

// Renders one glyph of a face, emboldened when the font asks for it.
GlyphImage RenderFaceGlyph(FT_Face face, FT_UInt index, bool embolden, int emSize) {
  GlyphImage image;
  if (::FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return image;
  if (embolden && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    ::FT_Outline_Embolden(&face->glyph->outline, std::max<FT_Pos>(32, emSize * 2));
  }
  if (::FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    image.left = face->glyph->bitmap_left;
    image.top = face->glyph->bitmap_top;
    image.width = static_cast<int>(bitmap.width);
    image.height = static_cast<int>(bitmap.rows);
    image.coverage.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int row = 0; row < image.height && bitmap.buffer != nullptr; ++row) {
      const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      std::copy_n(source, image.width, image.coverage.begin() + static_cast<ptrdiff_t>(row) * image.width);
    }
  }
  image.advance = static_cast<int>(std::lround(face->glyph->advance.x / 64.0));
  return image;
}

// What a kept glyph image takes: its pixels and its entry in a font's map.
template <class Key>
int64_t KeptGlyphBytes(const GlyphImage& image) {
  // A map entry is its key and value behind a tree node's colour and three
  // links.
  constexpr size_t kTreeNodeBytes = 4 * sizeof(void*);
  return static_cast<int64_t>(image.coverage.capacity() + sizeof(std::pair<const Key, GlyphImage>) + kTreeNodeBytes);
}

template <class Key>
const GlyphImage& Keep(std::map<Key, GlyphImage>& glyphs, Key key, GlyphImage image) {
  const auto [kept, added] = glyphs.emplace(key, std::move(image));
  // Another thread may have kept the same glyph while the lock was let go.
  if (added) CountFontBytes(KeptGlyphBytes<Key>(kept->second));
  return kept->second;
}

}  // namespace

SizedFont::~SizedFont() {
  for (const auto& [character, image] : glyphs_) CountFontBytes(-KeptGlyphBytes<char32_t>(image));
  for (const auto& [index, image] : indexedGlyphs_) CountFontBytes(-KeptGlyphBytes<uint32_t>(image));
  // A shaping font exists only once the shaping library was loaded.
  if (shapingFont_ != nullptr) ShapingLibrary::Load()->FontDestroy(static_cast<hb_font_t*>(shapingFont_));
  if (size_ != nullptr) ::FT_Done_Size(static_cast<FT_Size>(size_));
  // The font's reference; the engine keeps its own.
  if (face_ != nullptr) ::FT_Done_Face(static_cast<FT_Face>(face_));
}

void SizedFont::ActivateSize() const { ::FT_Activate_Size(static_cast<FT_Size>(size_)); }

bool SizedFont::HasGlyph(char32_t character) const {
  return ::FT_Get_Char_Index(static_cast<FT_Face>(face_), character) != 0;
}

const GlyphImage& SizedFont::Glyph(char32_t character) {
  std::lock_guard guard(g_lock);
  if (const auto it = glyphs_.find(character); it != glyphs_.end()) return it->second;
  const SizedFont* source = this;
  FT_UInt index = ::FT_Get_Char_Index(static_cast<FT_Face>(face_), character);
  std::shared_ptr<SizedFont> fallback;
  if (index == 0 && character >= 0x20) {
    g_lock.unlock();
    fallback = FontEngine::Get().Fallback(character, emSize_, bold_);
    g_lock.lock();
    if (fallback != nullptr && fallback.get() != this && fallback->HasGlyph(character)) {
      source = fallback.get();
      index = ::FT_Get_Char_Index(static_cast<FT_Face>(source->face_), character);
    }
  }
  source->ActivateSize();
  GlyphImage image = RenderFaceGlyph(static_cast<FT_Face>(source->face_), index, emboldenGlyphs_, emSize_);
  return Keep(glyphs_, character, std::move(image));
}

const GlyphImage& SizedFont::GlyphAt(uint32_t index) {
  std::lock_guard guard(g_lock);
  if (const auto it = indexedGlyphs_.find(index); it != indexedGlyphs_.end()) return it->second;
  ActivateSize();
  return Keep(indexedGlyphs_, index, RenderFaceGlyph(static_cast<FT_Face>(face_), index, emboldenGlyphs_, emSize_));
}

SizedFont& SizedFont::FontFor(char32_t character) {
  if (HasGlyph(character) || character < 0x20) return *this;
  // The engine keeps every font it made, so the reference stays valid.
  const std::shared_ptr<SizedFont> fallback = FontEngine::Get().Fallback(character, emSize_, bold_);
  return fallback != nullptr && fallback->HasGlyph(character) ? *fallback : *this;
}

void SizedFont::Shape(void* buffer) {
  const ShapingLibrary* shaping = ShapingLibrary::Load();
  if (shaping == nullptr) return;
  // Held while shaping: the shaper measures glyphs at the face's active
  // size, which another size of the same file may otherwise change.
  std::lock_guard guard(g_lock);
  ActivateSize();
  if (shapingFont_ == nullptr) {
    // Made with this size active: the shaping font takes its scale from it.
    hb_font_t* font = shaping->FtFontCreateReferenced(static_cast<FT_Face>(face_));
    shaping->FtFontSetLoadFlags(font, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL);
    shapingFont_ = font;
  }
  shaping->Shape(static_cast<hb_font_t*>(shapingFont_), static_cast<hb_buffer_t*>(buffer), nullptr, 0);
}

FontEngine& FontEngine::Get() {
  static FontEngine* engine = new FontEngine();  // lives to the end of the process
  return *engine;
}

FontEngine::FontEngine() {
  // FreeType's memory is counted: a CJK face alone takes more than a
  // megabyte of it (see FontMemory.h).
  FT_Library library = nullptr;
  if (::FT_New_Library(CountedFontMemory(), &library) != 0) return;
  ::FT_Add_Default_Modules(library);
  ::FT_Set_Default_Properties(library);
  library_ = library;
}

std::shared_ptr<SizedFont> FontEngine::Load(const std::string& file, int index, int emSize, int cellHeight,
                                            bool bold, bool emboldenGlyphs) {
  const std::string key = file + "#" + std::to_string(index) + "@" + std::to_string(emSize) + "/" +
                          std::to_string(cellHeight) + (emboldenGlyphs ? "b" : "");
  std::lock_guard guard(g_lock);
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
  if (library_ == nullptr) return nullptr;
  const std::string faceKey = file + "#" + std::to_string(index);
  FT_Face face = nullptr;
  if (const auto it = faces_.find(faceKey); it != faces_.end()) {
    face = static_cast<FT_Face>(it->second);
  } else {
    if (::FT_New_Face(static_cast<FT_Library>(library_), file.c_str(), index, &face) != 0) return nullptr;
    ::FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    faces_.emplace(faceKey, face);
  }
  FT_Size faceSize = nullptr;
  if (::FT_New_Size(face, &faceSize) != 0) return nullptr;
  ::FT_Reference_Face(face);
  std::shared_ptr<SizedFont> font(new SizedFont());
  font->face_ = face;
  font->size_ = faceSize;
  font->file_ = file;
  font->ActivateSize();
  int size = emSize;
  if (cellHeight > 0 && FT_IS_SCALABLE(face) && face->ascender - face->descender > 0) {
    // A cell height covers ascent and descent; the em is smaller.
    size = std::max(1, static_cast<int>(std::lround(static_cast<double>(cellHeight) * face->units_per_EM /
                                                    (face->ascender - face->descender))));
  }
  if (::FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::clamp(size, 1, 2000))) != 0 && face->num_fixed_sizes > 0) {
    ::FT_Select_Size(face, 0);
  }
  const FT_Size_Metrics& metrics = face->size->metrics;
  font->emSize_ = size;
  font->ascent_ = Ceil26(metrics.ascender);
  font->descent_ = Ceil26(-metrics.descender);
  font->maxWidth_ = Ceil26(metrics.max_advance);
  font->bold_ = bold || emboldenGlyphs;
  font->emboldenGlyphs_ = emboldenGlyphs;
  if (::FT_Load_Char(face, 'x', FT_LOAD_DEFAULT) == 0) {
    font->averageWidth_ = static_cast<int>(std::lround(face->glyph->advance.x / 64.0));
  }
  if (font->averageWidth_ <= 0) font->averageWidth_ = std::max(1, size / 2);
  cache_.emplace(key, font);
  return font;
}

template <class Describe>
FontEngine::Matched FontEngine::MatchOnce(const std::string& key, Describe&& describe) {
  {
    std::lock_guard guard(g_lock);
    if (const auto it = matches_.find(key); it != matches_.end()) return it->second;
  }
  Matched matched;
  if (!diskMatches_.Find(key, &matched)) {
    const FontLibraries* fonts = StartedFontconfig();
    if (fonts != nullptr) {
      FcPattern* pattern = fonts->PatternCreate();
      describe(*fonts, pattern);
      fonts->PatternAddBool(pattern, FC_SCALABLE, FcTrue);
      matched = Match(*fonts, pattern);
      fonts->PatternDestroy(pattern);
      diskMatches_.Keep(key, matched, WatchedPaths(*fonts), Paths(*fonts, fonts->ConfigGetCacheDirs(nullptr)));
    }
  }
  std::lock_guard guard(g_lock);
  return matches_.emplace(key, matched).first->second;
}

std::shared_ptr<SizedFont> FontEngine::Open(const LOGFONTW& font, int dpi) {
  if (library_ == nullptr) return nullptr;
  const std::string face = Utf8FromWide(std::u16string_view(font.lfFaceName, WideLength(font.lfFaceName) < LF_FACESIZE
                                                                                 ? WideLength(font.lfFaceName)
                                                                                 : LF_FACESIZE));
  const char* const generic = GenericFamily(font.lfPitchAndFamily);
  const bool wantBold = font.lfWeight >= 600;
  const char* const language = LanguageOf(font.lfCharSet);
  // Every part of the request the match depends on, and nothing else; the
  // face name (any text) comes last, so that no two requests share a key.
  const std::string key = std::string(generic) + (wantBold ? 'b' : 'r') + (font.lfItalic ? 'i' : 'u') +
                          (language != nullptr ? language : "") + '\n' + face;
  const Matched matched = MatchOnce(key, [&](const FontLibraries& fonts, FcPattern* pattern) {
    if (!face.empty()) fonts.PatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    fonts.PatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    fonts.PatternAddInteger(pattern, FC_WEIGHT, wantBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fonts.PatternAddInteger(pattern, FC_SLANT, font.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (language != nullptr) fonts.PatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
  });
  if (!matched.found) return nullptr;
  const int defaultSize = std::max(1, 13 * dpi / 96);
  const int height = std::clamp<LONG>(font.lfHeight, -2000, 2000);
  const int emSize = height < 0 ? -height : (height == 0 ? defaultSize : 0);
  return Load(matched.file, matched.index, emSize, height > 0 ? height : 0, matched.bold, wantBold && !matched.bold);
}

std::shared_ptr<SizedFont> FontEngine::Fallback(char32_t character, int emSize, bool bold) {
  if (library_ == nullptr) return nullptr;
  // Keys of their own: no generic family name starts with this byte.
  const std::string key = "\x01" + std::to_string(static_cast<uint32_t>(character));
  const Matched matched = MatchOnce(key, [&](const FontLibraries& fonts, FcPattern* pattern) {
    FcCharSet* characters = fonts.CharSetCreate();
    fonts.CharSetAddChar(characters, character);
    fonts.PatternAddCharSet(pattern, FC_CHARSET, characters);  // holds its own reference
    fonts.CharSetDestroy(characters);
    fonts.PatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  });
  if (!matched.found) return nullptr;
  return Load(matched.file, matched.index, emSize, 0, matched.bold || bold, false);
}

}  // namespace platform
