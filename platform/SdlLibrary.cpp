#include "platform/SdlLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

// The run-time name of SDL2's library (its soname), stable across 2.x.
constexpr const char* kSdlLibraryName = "libSDL2-2.0.so.0";

template <class Function>
bool Find(void* library, const char* name, Function& out) {
  void* symbol = ::dlsym(library, name);
  out = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

bool FindAll(void* library, SdlLibrary& sdl) {
  return Find(library, "SDL_Init", sdl.Init) && Find(library, "SDL_Quit", sdl.Quit) &&
         Find(library, "SDL_CreateWindow", sdl.CreateWindow) && Find(library, "SDL_DestroyWindow", sdl.DestroyWindow) &&
         Find(library, "SDL_CreateRenderer", sdl.CreateRenderer) &&
         Find(library, "SDL_DestroyRenderer", sdl.DestroyRenderer) &&
         Find(library, "SDL_GetRendererOutputSize", sdl.GetRendererOutputSize) &&
         Find(library, "SDL_CreateTexture", sdl.CreateTexture) &&
         Find(library, "SDL_DestroyTexture", sdl.DestroyTexture) &&
         Find(library, "SDL_UpdateTexture", sdl.UpdateTexture) && Find(library, "SDL_RenderClear", sdl.RenderClear) &&
         Find(library, "SDL_RenderCopy", sdl.RenderCopy) && Find(library, "SDL_RenderPresent", sdl.RenderPresent) &&
         Find(library, "SDL_RenderReadPixels", sdl.RenderReadPixels) &&
         Find(library, "SDL_PumpEvents", sdl.PumpEvents) && Find(library, "SDL_PeepEvents", sdl.PeepEvents) &&
         Find(library, "SDL_WaitEvent", sdl.WaitEvent) && Find(library, "SDL_WaitEventTimeout", sdl.WaitEventTimeout) &&
         Find(library, "SDL_StartTextInput", sdl.StartTextInput);
}

}  // namespace

const SdlLibrary* SdlLibrary::Load() {
  static SdlLibrary sdl;
  static const SdlLibrary* const loaded = [] () -> const SdlLibrary* {
    // Kept open for the rest of the run: SDL2 leaves threads and handlers
    // behind that unloading it would pull from under them.
    void* library = ::dlopen(kSdlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    return FindAll(library, sdl) ? &sdl : nullptr;
  }();
  return loaded;
}

}  // namespace platform
