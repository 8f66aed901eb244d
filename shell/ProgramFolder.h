#pragma once
// The folder of the running program: where its help pages and its font
// resources (Resources\CIDFont) lie beside it.
#include "shell/WString.h"

namespace shell {

// The program's device folder, with its closing separator; empty when the
// program's path cannot be read.
void GetProgramFolder(WString& folder);
// Points the font layer's resource files at the program's folder. Called
// once at start, before any document is opened.
void UseProgramFontResources();

}  // namespace shell
