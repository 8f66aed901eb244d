/*
 * Gives the library off-screen bitmaps, the screen's DPI and the work area. The bitmaps are
 * OffscreenBitmap objects, created and deleted here, so DestroyBitmap must only get pointers that
 * CreateBitmap returned. The work area is the system's, less the input panel's height when the
 * panel is on and, on a Pocket PC, less the menu services' last bar height.
 */
#include "shell/ShellScreenServices.h"

#include "platform/Device.h"
#include "platform/Gdi.h"
#include "platform/HandheldShell.h"
#include "platform/Window.h"
#include "shell/Localization.h"
#include "shell/OffscreenBitmap.h"
#include "shell/ShellMenuServices.h"

namespace shell {

runtime::HostBitmap* ShellScreenServices::CreateBitmap(int32_t width, int32_t height) {
  return OffscreenBitmap::Create(width, height);
}

void ShellScreenServices::DestroyBitmap(runtime::HostBitmap* bitmap) {
  // Every bitmap handed out here is an off-screen bitmap.
  delete static_cast<OffscreenBitmap*>(bitmap);
}

int32_t ShellScreenServices::GetWorkArea(runtime::HostRect* area) {
  platform::RECT work{};
  platform::SystemParametersInfoW(platform::SPI_GETWORKAREA, 0, &work, 0);
  platform::InputPanelInfo panel{};
  panel.cbSize = platform::kDeviceInputPanelInfoSize;
  if (platform::InputPanelInfoRequest(platform::SPI_GETSIPINFO, 0, &panel, 0) &&
      (panel.fdwFlags & platform::SIPF_ON) != 0) {
    // Only the panel's height is taken off the bottom: for example, a work area with bottom 320
    // and an 80-pixel panel ends at 240.
    work.bottom -= panel.rcSipRect.bottom - panel.rcSipRect.top;
  }
  if (GetPlatformType() == kPlatformPocketPc) work.bottom -= menus_.MenuBarHeight();
  if (area != nullptr) *area = runtime::HostRect{work.left, work.top, work.right, work.bottom};
  // The bottom is returned even when area is null, so a caller may ask for that alone.
  return work.bottom;
}

int32_t ShellScreenServices::GetScreenDpi() {
  const platform::HDC screen = platform::GetDC(nullptr);
  const int dpi = platform::GetDeviceCaps(screen, platform::LOGPIXELSX);
  platform::ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace shell
