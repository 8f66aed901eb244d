#pragma once
// FreeType and fontconfig as the font engine calls them. FreeType is linked
// into the program (see platform/CMakeLists.txt): a run touches its code
// only once it draws with a device font. fontconfig is loaded when a font
// request is first asked of it rather than when the program starts: linked
// directly, it and what it pulls in (expat) were mapped and relocated by
// every run, and a run whose requests the match cache on disk answers never
// loads it (nor parses its configuration).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

namespace platform {

// The fontconfig functions the font engine calls.
struct FontLibraries {
  decltype(&::FcInit) Init;
  decltype(&::FcConfigCreate) ConfigCreate;
  decltype(&::FcConfigDestroy) ConfigDestroy;
  decltype(&::FcConfigParseAndLoad) ConfigParseAndLoad;
  decltype(&::FcConfigSetCurrent) ConfigSetCurrent;
  decltype(&::FcPatternCreate) PatternCreate;
  decltype(&::FcPatternDestroy) PatternDestroy;
  decltype(&::FcPatternAddString) PatternAddString;
  decltype(&::FcPatternAddInteger) PatternAddInteger;
  decltype(&::FcPatternAddBool) PatternAddBool;
  decltype(&::FcPatternAddCharSet) PatternAddCharSet;
  decltype(&::FcPatternGetString) PatternGetString;
  decltype(&::FcPatternGetInteger) PatternGetInteger;
  decltype(&::FcCharSetCreate) CharSetCreate;
  decltype(&::FcCharSetAddChar) CharSetAddChar;
  decltype(&::FcCharSetDestroy) CharSetDestroy;
  decltype(&::FcConfigSubstitute) ConfigSubstitute;
  decltype(&::FcDefaultSubstitute) DefaultSubstitute;
  decltype(&::FcFontMatch) FontMatch;
  decltype(&::FcConfigGetConfigFiles) ConfigGetConfigFiles;
  decltype(&::FcConfigGetConfigDirs) ConfigGetConfigDirs;
  decltype(&::FcConfigGetFontDirs) ConfigGetFontDirs;
  decltype(&::FcConfigGetCacheDirs) ConfigGetCacheDirs;
  decltype(&::FcStrListNext) StrListNext;
  decltype(&::FcStrListDone) StrListDone;
  // The file fontconfig was loaded from (its version steers its answers).
  const char* fontconfigFile;

  // fontconfig's functions, loaded on the first call and kept for the rest
  // of the run; null when it is missing or lacks one of them. FreeType is
  // linked in and called directly.
  static const FontLibraries* LoadFontconfig();
};

}  // namespace platform
