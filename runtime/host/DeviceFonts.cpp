/*
 * Maps the device-font calls onto the platform's drawing interface. The opaque DC and font handles
 * are the platform handles cast. A request is copied into a logical font. The matched character
 * set is read from the text metrics, with the font selected in only for that query.
 */
#include "runtime/host/DeviceFonts.h"

#include <cstring>

#include "platform/Gdi.h"
#include "runtime/host/DeviceGdi.h"

namespace runtime {

// The face-name size and character-set values must equal the platform's, because requests are
// copied across field by field and the face name byte for byte.
static_assert(kDeviceFaceNameSize == static_cast<uint32_t>(platform::LF_FACESIZE));
static_assert(kDefaultCharSet == platform::DEFAULT_CHARSET && kShiftJisCharSet == platform::SHIFTJIS_CHARSET &&
              kHangulCharSet == platform::HANGUL_CHARSET && kGb2312CharSet == platform::GB2312_CHARSET &&
              kChineseBig5CharSet == platform::CHINESEBIG5_CHARSET);

DeviceDc* CreateDeviceDc() { return reinterpret_cast<DeviceDc*>(platform::CreateCompatibleDC(nullptr)); }

void DeleteDeviceDc(DeviceDc* dc) { platform::DeleteDC(PlatformDcOf(dc)); }

DeviceFontHandle* CreateDeviceFont(const DeviceFontRequest& request) {
  platform::LOGFONTW logical{};
  logical.lfHeight = request.height;
  logical.lfEscapement = request.escapement;
  logical.lfCharSet = request.charSet;
  logical.lfWeight = request.weight;
  static_assert(sizeof(logical.lfFaceName) == sizeof(request.faceName));
  std::memcpy(logical.lfFaceName, request.faceName, sizeof(logical.lfFaceName));
  return reinterpret_cast<DeviceFontHandle*>(platform::CreateFontIndirectW(&logical));
}

void DeleteDeviceFont(DeviceFontHandle* font) { platform::DeleteObject(PlatformFontOf(font)); }

bool GetDeviceFontCharSet(DeviceDc* dc, DeviceFontHandle* font, uint8_t* charSet) {
  platform::TEXTMETRICW metrics{};
  bool answered = false;
  {
    // The selection ends at the closing brace, so the previous font is back before the result is
    // read.
    DeviceGdiSelection selection(PlatformDcOf(dc), PlatformFontOf(font));
    answered = platform::GetTextMetricsW(PlatformDcOf(dc), &metrics);
  }
  if (answered) *charSet = metrics.tmCharSet;
  return answered;
}

}  // namespace runtime
