#pragma once
// Inside the runtime only: the platform's handles behind the device-font
// handles, and an object selected into a drawing context for a scope.
#include "platform/Gdi.h"
#include "runtime/host/DeviceFonts.h"

namespace runtime {

inline platform::HDC PlatformDcOf(DeviceDc* dc) { return reinterpret_cast<platform::HDC>(dc); }
inline platform::HFONT PlatformFontOf(DeviceFontHandle* font) { return reinterpret_cast<platform::HFONT>(font); }

// Selects an object into a DC for the life of the holder and selects the
// previous one back, also when an error unwinds past it.
class DeviceGdiSelection {
 public:
  DeviceGdiSelection(platform::HDC dc, platform::HGDIOBJ object)
      : dc_(dc), previous_(platform::SelectObject(dc, object)) {}
  ~DeviceGdiSelection() {
    if (previous_ != nullptr) platform::SelectObject(dc_, previous_);
  }
  DeviceGdiSelection(const DeviceGdiSelection&) = delete;
  DeviceGdiSelection& operator=(const DeviceGdiSelection&) = delete;

 private:
  platform::HDC dc_;
  platform::HGDIOBJ previous_;
};

}  // namespace runtime
