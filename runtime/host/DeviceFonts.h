#pragma once
// The device's own fonts: a request by face name, character set, height
// and escapement; a font made for it; a memory drawing context to select
// it into; the character set the device actually matched. Subsystems above
// the runtime ask for device fonts through these, never through the
// platform layer.
#include <cstdint>

namespace runtime {

// Character sets a request may ask for.
inline constexpr uint8_t kDefaultCharSet = 1;
inline constexpr uint8_t kShiftJisCharSet = 128;
inline constexpr uint8_t kHangulCharSet = 129;
inline constexpr uint8_t kGb2312CharSet = 134;
inline constexpr uint8_t kChineseBig5CharSet = 136;

// Face names hold this many units with the terminating zero.
inline constexpr uint32_t kDeviceFaceNameSize = 32;

struct DeviceFontRequest {
  // < 0: the character height in pixels; > 0: the cell height; 0: default.
  int32_t height = 0;
  // The text's direction in tenths of a degree, counter-clockwise.
  int32_t escapement = 0;
  uint8_t charSet = 0;
  // The stroke weight, 100 to 900 (400 regular, 700 bold); 0: default.
  int32_t weight = 0;
  char16_t faceName[kDeviceFaceNameSize] = {};
};

// A memory drawing context compatible with the screen.
struct DeviceDc;
// A device font made for a request.
struct DeviceFontHandle;

// Null when the device cannot make one.
DeviceDc* CreateDeviceDc();
void DeleteDeviceDc(DeviceDc* dc);

// Null when the device cannot make one.
DeviceFontHandle* CreateDeviceFont(const DeviceFontRequest& request);
void DeleteDeviceFont(DeviceFontHandle* font);

// The character set of the font the device matched for `font`, asked with
// it selected into `dc` (the previous font is selected back); false when
// the device cannot say.
bool GetDeviceFontCharSet(DeviceDc* dc, DeviceFontHandle* font, uint8_t* charSet);

}  // namespace runtime
