#pragma once
// Where a page device hands each row of a paint as soon as the paint has
// written it, while the row is still in the cache. A screen bitmap fed this
// way is finished when the painting is, with no second pass over the whole
// page to convert it; a pixel painted again is simply sent again, so the
// bitmap ends with the conversion of each pixel's last value. Runs a paint
// left as they were are not sent.
#include <cstdint>

namespace raster {

class DeviceRowOutput {
 public:
  // Device pixels x0 <= x < x1 of row y were just written: `pixels` points
  // at the 4 bytes (blue, green, red, alpha) of pixel x0, the rest follow.
  virtual void RowWritten(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixels) = 0;
  // Device pixels x0 <= x < x1 of row y were all just set to one colour:
  // `pixel` points at its blue, green and red bytes (the byte after them
  // is not the pixels' alpha).
  virtual void RowFilled(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixel) = 0;

 protected:
  ~DeviceRowOutput() = default;
};

}  // namespace raster
