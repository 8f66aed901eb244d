#include "platform/FontLibraries.h"

#include <dlfcn.h>

#include "platform/LibrarySymbol.h"

namespace platform {

namespace {

// The run-time names (sonames) of the two libraries, stable across their
// current major versions.
constexpr const char* kFreeTypeName = "libfreetype.so.6";
constexpr const char* kFontconfigName = "libfontconfig.so.1";

bool FindFreeType(void* library, FontLibraries& fonts) {
  return FindLibrarySymbol(library, "FT_Init_FreeType", fonts.InitFreeType) &&
         FindLibrarySymbol(library, "FT_New_Face", fonts.NewFace) &&
         FindLibrarySymbol(library, "FT_Done_Face", fonts.DoneFace) &&
         FindLibrarySymbol(library, "FT_Reference_Face", fonts.ReferenceFace) &&
         FindLibrarySymbol(library, "FT_New_Size", fonts.NewSize) &&
         FindLibrarySymbol(library, "FT_Done_Size", fonts.DoneSize) &&
         FindLibrarySymbol(library, "FT_Activate_Size", fonts.ActivateSize) &&
         FindLibrarySymbol(library, "FT_Select_Charmap", fonts.SelectCharmap) &&
         FindLibrarySymbol(library, "FT_Set_Pixel_Sizes", fonts.SetPixelSizes) &&
         FindLibrarySymbol(library, "FT_Select_Size", fonts.SelectSize) &&
         FindLibrarySymbol(library, "FT_Load_Char", fonts.LoadChar) &&
         FindLibrarySymbol(library, "FT_Load_Glyph", fonts.LoadGlyph) &&
         FindLibrarySymbol(library, "FT_Get_Char_Index", fonts.GetCharIndex) &&
         FindLibrarySymbol(library, "FT_Outline_Embolden", fonts.OutlineEmbolden) &&
         FindLibrarySymbol(library, "FT_Render_Glyph", fonts.RenderGlyph);
}

bool FindFontconfig(void* library, FontLibraries& fonts) {
  return FindLibrarySymbol(library, "FcInit", fonts.Init) &&
         FindLibrarySymbol(library, "FcConfigCreate", fonts.ConfigCreate) &&
         FindLibrarySymbol(library, "FcConfigDestroy", fonts.ConfigDestroy) &&
         FindLibrarySymbol(library, "FcConfigParseAndLoad", fonts.ConfigParseAndLoad) &&
         FindLibrarySymbol(library, "FcConfigSetCurrent", fonts.ConfigSetCurrent) &&
         FindLibrarySymbol(library, "FcPatternCreate", fonts.PatternCreate) &&
         FindLibrarySymbol(library, "FcPatternDestroy", fonts.PatternDestroy) &&
         FindLibrarySymbol(library, "FcPatternAddString", fonts.PatternAddString) &&
         FindLibrarySymbol(library, "FcPatternAddInteger", fonts.PatternAddInteger) &&
         FindLibrarySymbol(library, "FcPatternAddBool", fonts.PatternAddBool) &&
         FindLibrarySymbol(library, "FcPatternAddCharSet", fonts.PatternAddCharSet) &&
         FindLibrarySymbol(library, "FcPatternGetString", fonts.PatternGetString) &&
         FindLibrarySymbol(library, "FcPatternGetInteger", fonts.PatternGetInteger) &&
         FindLibrarySymbol(library, "FcCharSetCreate", fonts.CharSetCreate) &&
         FindLibrarySymbol(library, "FcCharSetAddChar", fonts.CharSetAddChar) &&
         FindLibrarySymbol(library, "FcCharSetDestroy", fonts.CharSetDestroy) &&
         FindLibrarySymbol(library, "FcConfigSubstitute", fonts.ConfigSubstitute) &&
         FindLibrarySymbol(library, "FcDefaultSubstitute", fonts.DefaultSubstitute) &&
         FindLibrarySymbol(library, "FcFontMatch", fonts.FontMatch) &&
         FindLibrarySymbol(library, "FcConfigGetConfigFiles", fonts.ConfigGetConfigFiles) &&
         FindLibrarySymbol(library, "FcConfigGetConfigDirs", fonts.ConfigGetConfigDirs) &&
         FindLibrarySymbol(library, "FcConfigGetFontDirs", fonts.ConfigGetFontDirs) &&
         FindLibrarySymbol(library, "FcConfigGetCacheDirs", fonts.ConfigGetCacheDirs) &&
         FindLibrarySymbol(library, "FcStrListNext", fonts.StrListNext) &&
         FindLibrarySymbol(library, "FcStrListDone", fonts.StrListDone);
}

// Filled in two steps: FreeType's members by Load(), fontconfig's by
// LoadFontconfig(); each step's static initialisation orders it before its
// readers.
FontLibraries g_fonts{};

}  // namespace

const FontLibraries* FontLibraries::Load() {
  static const FontLibraries* const loaded = [] () -> const FontLibraries* {
    // Kept open for the rest of the run: faces made from it live as long as
    // the font engine, which is never destroyed.
    void* freeType = ::dlopen(kFreeTypeName, RTLD_NOW | RTLD_LOCAL);
    if (freeType == nullptr) return nullptr;
    return FindFreeType(freeType, g_fonts) ? &g_fonts : nullptr;
  }();
  return loaded;
}

const FontLibraries* FontLibraries::LoadFontconfig() {
  static const FontLibraries* const loaded = [] () -> const FontLibraries* {
    if (Load() == nullptr) return nullptr;
    void* fontconfig = ::dlopen(kFontconfigName, RTLD_NOW | RTLD_LOCAL);
    if (fontconfig == nullptr) return nullptr;
    if (!FindFontconfig(fontconfig, g_fonts)) return nullptr;
    Dl_info info{};
    g_fonts.fontconfigFile = ::dladdr(reinterpret_cast<void*>(g_fonts.Init), &info) != 0 && info.dli_fname != nullptr
                                 ? info.dli_fname
                                 : "";
    return &g_fonts;
  }();
  return loaded;
}

}  // namespace platform
