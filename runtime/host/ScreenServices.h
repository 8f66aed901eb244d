#pragma once
// The screen as the library paints for it: bitmaps that finished pixels go
// into, the screen's density and the area left for the application.
#include <cstdint>

#include "runtime/host/HostRect.h"

namespace runtime {

class HostBitmap;

class ScreenServices {
 public:
  virtual ~ScreenServices() = default;

  // A bitmap of `width` by `height` pixels, or null.
  virtual HostBitmap* CreateBitmap(int32_t width, int32_t height) = 0;
  virtual void DestroyBitmap(HostBitmap* bitmap) = 0;
  // The screen's work area (less the input panel and the menu bar where
  // they take room) into `area` when not null; returns its bottom.
  virtual int32_t GetWorkArea(HostRect* area) = 0;
  // Pixels per inch of the screen.
  virtual int32_t GetScreenDpi() = 0;
};

}  // namespace runtime
