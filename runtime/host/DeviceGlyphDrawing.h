#pragma once
// One UTF-16 unit drawn by the device in one of its fonts: white on a
// transparent background into a 24-bit bitmap with a pixel of margin on
// every side, so that the first byte of each pixel is the glyph's
// coverage. The bitmap lives as long as the drawing.
//
//   runtime::DeviceGlyphDrawing drawing(dc, font, u'\u3042', false, 1024);
//   if (drawing.Drawn()) ... drawing.Pixels()[drawing.Stride() * (y + 1) + 3 * (x + 1)] ...
#include <cstddef>
#include <cstdint>

#include "runtime/host/DeviceFonts.h"

namespace runtime {

class DeviceGlyphDrawing {
 public:
  // Draws `unit` with `font` selected into `dc`. The cell is the unit's
  // black box width (its advance set back by the left side bearing) when
  // the device gives the character's widths and `vertical` is false, the
  // font's widest character otherwise, by its ascent plus descent; both
  // within [1, sizeLimit]. Vertical text starts at the cell's right edge.
  DeviceGlyphDrawing(DeviceDc* dc, DeviceFontHandle* font, uint16_t unit, bool vertical, int32_t sizeLimit);
  ~DeviceGlyphDrawing();
  DeviceGlyphDrawing(const DeviceGlyphDrawing&) = delete;
  DeviceGlyphDrawing& operator=(const DeviceGlyphDrawing&) = delete;

  // False when the device could not measure or draw the unit.
  bool Drawn() const { return drawn_; }
  // The cell, without the margin.
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The font's descent in pixels.
  int32_t Descent() const { return descent_; }
  // From the pen position to the cell's left edge, in pixels: the unit's
  // left side bearing when the cell is its black box, else 0. An opening
  // bracket sits in the right half of its em, and its cell starts there.
  int32_t LeftBearing() const { return leftBearing_; }
  // The bitmap's rows, top first, each Stride() bytes of 3-byte pixels.
  const uint8_t* Pixels() const { return pixels_; }
  size_t Stride() const { return stride_; }

 private:
  DeviceDc* dc_;
  void* previousFont_ = nullptr;
  void* bitmap_ = nullptr;
  void* previousBitmap_ = nullptr;
  const uint8_t* pixels_ = nullptr;
  size_t stride_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t descent_ = 0;
  int32_t leftBearing_ = 0;
  bool drawn_ = false;
};

}  // namespace runtime
