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
         FindLibrarySymbol(library, "FcFontMatch", fonts.FontMatch);
}

}  // namespace

const FontLibraries* FontLibraries::Load() {
  static FontLibraries fonts;
  static const FontLibraries* const loaded = [] () -> const FontLibraries* {
    // Kept open for the rest of the run: faces made from it live as long as
    // the font engine, which is never destroyed.
    void* freeType = ::dlopen(kFreeTypeName, RTLD_NOW | RTLD_LOCAL);
    void* fontconfig = ::dlopen(kFontconfigName, RTLD_NOW | RTLD_LOCAL);
    if (freeType == nullptr || fontconfig == nullptr) return nullptr;
    return FindFreeType(freeType, fonts) && FindFontconfig(fontconfig, fonts) ? &fonts : nullptr;
  }();
  return loaded;
}

}  // namespace platform
