#pragma once
// Rows of finished device pixels (4 bytes: blue, green, red, unused) written
// into a host bitmap of any pixel kind: RGB565 through the 2×2 ordered
// dither, 24 and 32 bits as they are. The dither phase follows a position
// of the writer's choosing (the pixel's place in the page), so that parts
// of one picture written at different times dither as one.
#include <cstdint>

#include "raster/DeviceRowOutput.h"
#include "raster/HostSpanConverter.h"
#include "raster/OutputConverter565.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/host/HostBitmap.h"

namespace raster {

class HostRowWriter {
 public:
  // The converter of `kind` comes from `arena`, which must outlive the
  // writer. A kind outside 1 to 5 writes nothing.
  HostRowWriter(runtime::ArenaAllocator& arena, int32_t kind);

  bool Writes() const { return to565_ != nullptr || to888_ != nullptr; }

  // Writes `count` rows of `width` pixels (row k at first + k × rowStep)
  // to (x, y) of `layout`, cut to the layout. Source pixel (i, k) dithers
  // as position (phaseX + i, phaseY + k).
  void Write(const runtime::HostPixelLayout& layout, int32_t x, int32_t y, int32_t width, int32_t count,
             const uint8_t* first, int64_t rowStep, int32_t phaseX, int32_t phaseY) const;
  // The same for one row of `width` pixels all equal to the one at `pixel`.
  void Fill(const runtime::HostPixelLayout& layout, int32_t x, int32_t y, int32_t width, const uint8_t* pixel,
            int32_t phaseX, int32_t phaseY) const;
  // Runs of one source row to row y of `layout`, each as Write or Fill
  // would take it: run k to x = runs[k].x0 + offsetX, dithering from
  // position runs[k].x0 + phaseX (phaseY for the row). Runs whose x is
  // beyond the 32-bit range show nowhere.
  void WriteRuns(const runtime::HostPixelLayout& layout, int32_t y, const RowRun* runs, uint32_t count,
                 int32_t offsetX, int32_t phaseX, int32_t phaseY) const;

 private:
  void Rows(bool constant, const runtime::HostPixelLayout& layout, int32_t x, int32_t y, int32_t width,
            int32_t count, const uint8_t* first, int64_t rowStep, int32_t phaseX, int32_t phaseY) const;

  int32_t kind_;
  const OutputConverter565* to565_ = nullptr;
  const HostSpanConverter* to888_ = nullptr;
  // The converters of one repeated pixel.
  const OutputConverter565* fill565_ = nullptr;
  const HostSpanConverter* fill888_ = nullptr;
};

// A page device's rows written into a host bitmap as the device paints
// them. Device pixel (x, y) goes to bitmap pixel (x + offsetX, y + offsetY),
// cut to the bitmap, and dithers as position (x + phaseX, y + phaseY). Each
// row is written between its own Begin and End, so that the bitmap is free
// whenever the painting waits.
class HostBitmapRowOutput final : public DeviceRowOutput {
 public:
  HostBitmapRowOutput(const HostRowWriter& writer, runtime::HostBitmap& bitmap, int32_t offsetX, int32_t offsetY,
                      int32_t phaseX, int32_t phaseY)
      : writer_(writer), bitmap_(bitmap), offsetX_(offsetX), offsetY_(offsetY), phaseX_(phaseX), phaseY_(phaseY) {}

  void RowWritten(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixels) override;
  void RowFilled(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixel) override;
  void RowRuns(int32_t y, const RowRun* runs, uint32_t count) override;

 private:
  void Send(bool constant, int32_t y, int32_t x0, int32_t x1, const uint8_t* pixels);

  const HostRowWriter& writer_;
  runtime::HostBitmap& bitmap_;
  int32_t offsetX_, offsetY_, phaseX_, phaseY_;
};

}  // namespace raster
