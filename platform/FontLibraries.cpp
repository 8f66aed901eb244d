/*
 * Loads fontconfig at run time and fills one process-wide table, g_fonts, with the functions the
 * font engine calls. LoadFontconfig does the work inside a function-local static, so the first
 * caller opens the library and resolves every symbol, and every later caller gets the same
 * pointer. When the library or any symbol is missing, the result is null, even though g_fonts may
 * already be partly filled.
 */
#include "platform/FontLibraries.h"

#include <dlfcn.h>

#include "platform/LibrarySymbol.h"

namespace platform {

namespace {

// The run-time name (soname) of fontconfig, stable across its current
// major version.
constexpr const char* kFontconfigName = "libfontconfig.so.1";

// Each lookup runs only if the one before it succeeded, so the first missing symbol ends the
// search and returns false.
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

// Filled once by LoadFontconfig(), whose static initialisation orders it
// before its readers.
FontLibraries g_fonts{};

}  // namespace

const FontLibraries* FontLibraries::LoadFontconfig() {
  // The initializer runs once, even with concurrent first callers. A null result is kept too, so a
  // failed load is never retried.
  static const FontLibraries* const loaded = [] () -> const FontLibraries* {
    // RTLD_NOW resolves all of the library's symbols here, so a missing dependency fails now
    // rather than at a later call. RTLD_LOCAL keeps its symbols out of other lookups.
    void* fontconfig = ::dlopen(kFontconfigName, RTLD_NOW | RTLD_LOCAL);
    if (fontconfig == nullptr) return nullptr;
    if (!FindFontconfig(fontconfig, g_fonts)) return nullptr;
    Dl_info info{};
    // dladdr maps FcInit back to the shared object that defines it. The name stays valid because
    // the library is never unloaded. An empty string means dladdr found no file.
    g_fonts.fontconfigFile = ::dladdr(reinterpret_cast<void*>(g_fonts.Init), &info) != 0 && info.dli_fname != nullptr
                                 ? info.dli_fname
                                 : "";
    return &g_fonts;
  }();
  return loaded;
}

}  // namespace platform
