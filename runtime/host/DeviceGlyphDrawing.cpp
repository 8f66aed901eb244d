/*
 * Renders one character through the platform into a fresh 24-bit bitmap and keeps a pointer to its
 * pixels. The constructor selects the font and then the bitmap into the caller's DC. The
 * destructor selects back the previous objects and deletes the bitmap. Any failure returns early
 * with drawn_ left false.
 */
#include "runtime/host/DeviceGlyphDrawing.h"

#include <algorithm>
#include <cstring>

#include "platform/Gdi.h"
#include "runtime/host/DeviceGdi.h"

namespace runtime {

DeviceGlyphDrawing::DeviceGlyphDrawing(DeviceDc* dc, DeviceFontHandle* font, uint16_t unit, bool vertical,
                                       int32_t sizeLimit)
    : dc_(dc) {
  const platform::HDC handle = PlatformDcOf(dc);
  // Stored before any early return, so that the destructor can select the old font back.
  previousFont_ = platform::SelectObject(handle, PlatformFontOf(font));
  platform::TEXTMETRICW metrics{};
  if (!platform::GetTextMetricsW(handle, &metrics)) return;
  platform::ABC abc{};
  const bool haveAbc = !vertical && platform::GetCharABCWidths(handle, unit, unit, &abc);
  // Clamped in 64 bits: a zero or negative black-box width still gets a one-pixel cell.
  const int32_t width =
      std::clamp<int64_t>(haveAbc ? int64_t{abc.abcB} : int64_t{metrics.tmMaxCharWidth}, 1, sizeLimit);
  const int32_t height = std::clamp<int64_t>(int64_t{metrics.tmAscent} + metrics.tmDescent, 1, sizeLimit);

  platform::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(platform::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width + 2;
  // A negative height makes the bitmap top-down, so Pixels() starts at the top row; the +2 adds
  // the one-pixel margin on each side.
  info.bmiHeader.biHeight = -(height + 2);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = platform::BI_RGB;
  void* bits = nullptr;
  bitmap_ = platform::CreateDIBSection(handle, &info, platform::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap_ == nullptr || bits == nullptr) return;
  // Rows are padded to 4 bytes: width 5 gives 7 pixels, 21 bytes, rounded up to 24.
  const size_t stride = (static_cast<size_t>(width + 2) * 24 + 31) / 32 * 4;
  std::memset(bits, 0, stride * static_cast<size_t>(height + 2));
  previousBitmap_ = platform::SelectObject(handle, bitmap_);
  platform::POINT previousOrigin{};
  // Moving the origin by (1, 1) puts the cell inside the margin; the old origin is restored right
  // after drawing.
  platform::SetViewportOrgEx(handle, 1, 1, &previousOrigin);
  // White on a transparent background: the first byte of a pixel is then
  // the glyph's coverage.
  platform::SetTextColor(handle, platform::RGB(255, 255, 255));
  platform::SetBkMode(handle, platform::TRANSPARENT);
  // With ABC widths, the pen moves left by the left bearing so the black box starts at column 0:
  // abcA 3 draws at x = -3.
  const int x = haveAbc ? -abc.abcA : (vertical ? width : 0);
  const platform::RECT area{0, 0, width, height};
  const platform::WCHAR text = static_cast<platform::WCHAR>(unit);
  drawn_ = platform::ExtTextOutW(handle, x, 0, platform::ETO_CLIPPED, &area, &text, 1, nullptr);
  platform::SetViewportOrgEx(handle, previousOrigin.x, previousOrigin.y, nullptr);
  pixels_ = static_cast<const uint8_t*>(bits);
  stride_ = stride;
  width_ = width;
  height_ = height;
  descent_ = metrics.tmDescent;
  leftBearing_ = haveAbc ? static_cast<int32_t>(std::clamp<int64_t>(abc.abcA, -sizeLimit, sizeLimit)) : 0;
}

DeviceGlyphDrawing::~DeviceGlyphDrawing() {
  const platform::HDC handle = PlatformDcOf(dc_);
  if (previousBitmap_ != nullptr) platform::SelectObject(handle, previousBitmap_);
  if (bitmap_ != nullptr) platform::DeleteObject(bitmap_);
  if (previousFont_ != nullptr) platform::SelectObject(handle, previousFont_);
}

}  // namespace runtime
