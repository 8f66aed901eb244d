/*
 * Opens SDL2 with dlopen and fills SdlLibrary's function pointers by name through
 * FindLibrarySymbol. Load does this once, in a function-local static initializer that C++ runs
 * only once even with concurrent callers. Every later call returns the same pointer, or the same
 * null. A library that opens but lacks a function yields null, and its handle stays open.
 */
#include "platform/SdlLibrary.h"

#include <dlfcn.h>

#include "platform/LibrarySymbol.h"

namespace platform {

namespace {

// The run-time name of SDL2's library (its soname), stable across 2.x.
constexpr const char* kSdlLibraryName = "libSDL2-2.0.so.0";

// The && chain stops at the first name not found, so sdl may be partly filled; Load then returns
// null, so the partial table is never handed out.
bool FindAll(void* library, SdlLibrary& sdl) {
  return FindLibrarySymbol(library, "SDL_Init", sdl.Init) &&
         FindLibrarySymbol(library, "SDL_Quit", sdl.Quit) &&
         FindLibrarySymbol(library, "SDL_CreateWindow", sdl.CreateWindow) &&
         FindLibrarySymbol(library, "SDL_DestroyWindow", sdl.DestroyWindow) &&
         FindLibrarySymbol(library, "SDL_CreateRenderer", sdl.CreateRenderer) &&
         FindLibrarySymbol(library, "SDL_DestroyRenderer", sdl.DestroyRenderer) &&
         FindLibrarySymbol(library, "SDL_GetRendererOutputSize", sdl.GetRendererOutputSize) &&
         FindLibrarySymbol(library, "SDL_CreateTexture", sdl.CreateTexture) &&
         FindLibrarySymbol(library, "SDL_DestroyTexture", sdl.DestroyTexture) &&
         FindLibrarySymbol(library, "SDL_UpdateTexture", sdl.UpdateTexture) &&
         FindLibrarySymbol(library, "SDL_RenderClear", sdl.RenderClear) &&
         FindLibrarySymbol(library, "SDL_RenderCopy", sdl.RenderCopy) &&
         FindLibrarySymbol(library, "SDL_RenderPresent", sdl.RenderPresent) &&
         FindLibrarySymbol(library, "SDL_RenderReadPixels", sdl.RenderReadPixels) &&
         FindLibrarySymbol(library, "SDL_PumpEvents", sdl.PumpEvents) &&
         FindLibrarySymbol(library, "SDL_PeepEvents", sdl.PeepEvents) &&
         FindLibrarySymbol(library, "SDL_WaitEvent", sdl.WaitEvent) &&
         FindLibrarySymbol(library, "SDL_WaitEventTimeout", sdl.WaitEventTimeout) &&
         FindLibrarySymbol(library, "SDL_StartTextInput", sdl.StartTextInput);
}

}  // namespace

// sdl is a separate static so that the initializer can return its address. RTLD_NOW resolves every
// symbol at open, so missing dependencies fail here rather than at a later call. RTLD_LOCAL keeps
// SDL's symbols out of the global lookup.
const SdlLibrary* SdlLibrary::Load() {
  static SdlLibrary sdl;
  static const SdlLibrary* const loaded = [] () -> const SdlLibrary* {
    // Kept open for the rest of the run: SDL2 leaves threads and handlers
    // behind that unloading it would pull from under them.
    void* library = ::dlopen(kSdlLibraryName, RTLD_NOW | RTLD_LOCAL);
    // Null both when the soname is not found and when its dependencies fail to load.
    if (library == nullptr) return nullptr;
    return FindAll(library, sdl) ? &sdl : nullptr;
  }();
  return loaded;
}

}  // namespace platform
