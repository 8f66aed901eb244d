#pragma once
// SDL2, loaded when a window screen is first started rather than when the
// program starts. Linked directly, SDL2 and the fifty-odd libraries it
// needs (X11, Wayland, sound, D-Bus) were mapped and relocated by every
// run, headless ones and the probe included, where they made up a large
// part of a short run's time; only the SDL2 screen uses them.
#include <SDL2/SDL.h>

namespace platform {

// The SDL2 functions the window screen calls.
struct SdlLibrary {
  decltype(&::SDL_Init) Init;
  decltype(&::SDL_Quit) Quit;
  decltype(&::SDL_CreateWindow) CreateWindow;
  decltype(&::SDL_DestroyWindow) DestroyWindow;
  decltype(&::SDL_CreateRenderer) CreateRenderer;
  decltype(&::SDL_DestroyRenderer) DestroyRenderer;
  decltype(&::SDL_GetRendererOutputSize) GetRendererOutputSize;
  decltype(&::SDL_CreateTexture) CreateTexture;
  decltype(&::SDL_DestroyTexture) DestroyTexture;
  decltype(&::SDL_UpdateTexture) UpdateTexture;
  decltype(&::SDL_RenderClear) RenderClear;
  decltype(&::SDL_RenderCopy) RenderCopy;
  decltype(&::SDL_RenderPresent) RenderPresent;
  decltype(&::SDL_RenderReadPixels) RenderReadPixels;
  decltype(&::SDL_PumpEvents) PumpEvents;
  decltype(&::SDL_PeepEvents) PeepEvents;
  decltype(&::SDL_WaitEvent) WaitEvent;
  decltype(&::SDL_WaitEventTimeout) WaitEventTimeout;
  decltype(&::SDL_StartTextInput) StartTextInput;

  // The library with every function found, loaded on the first call and
  // kept for the rest of the run; null when SDL2 is not installed or lacks
  // one of them (the window screen then cannot start, as without a
  // display).
  static const SdlLibrary* Load();
};

}  // namespace platform
