#pragma once
// Where a page device hands each row of a paint as soon as the paint has
// written it, while the row is still in the cache. A screen bitmap fed this
// way is finished when the painting is, with no second pass over the whole
// page to convert it; a pixel painted again is simply sent again, so the
// bitmap ends with the conversion of each pixel's last value. Runs a paint
// left as they were are not sent.
#include <cstdint>

namespace raster {

// One run of a row handed over together with others: pixels x0 <= x < x1
// as written (`pixels` points at the 4 bytes of pixel x0) or, when
// `filled`, all set to one colour (`pixels` points at its blue, green and
// red bytes).
struct RowRun {
  int32_t x0;
  int32_t x1;
  const uint8_t* pixels;
  bool filled;
};

class DeviceRowOutput {
 public:
  // Device pixels x0 <= x < x1 of row y were just written: `pixels` points
  // at the 4 bytes (blue, green, red, alpha) of pixel x0, the rest follow.
  virtual void RowWritten(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixels) = 0;
  // Device pixels x0 <= x < x1 of row y were all just set to one colour:
  // `pixel` points at its blue, green and red bytes (the byte after them
  // is not the pixels' alpha).
  virtual void RowFilled(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixel) = 0;
  // The `count` runs of row y at `runs`, left to right and apart, as
  // RowWritten and RowFilled take them one by one; an output that sets up
  // a row before writing to it does so once for them all.
  virtual void RowRuns(int32_t y, const RowRun* runs, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
      const RowRun& run = runs[k];
      if (run.filled) {
        RowFilled(y, run.x0, run.x1, run.pixels);
      } else {
        RowWritten(y, run.x0, run.x1, run.pixels);
      }
    }
  }

 protected:
  ~DeviceRowOutput() = default;
};

}  // namespace raster
