/*
 * Writes rows of 4-byte device pixels into a host bitmap. For the bitmap's kind it chooses two
 * converters from the arena: one that steps 4 bytes per source pixel, and one with a column step
 * of 0 that repeats a single pixel for fills. Rows clips a block of rows to the layout in 64 bits,
 * and WriteRuns clips each run of one row and prefetches the next row. HostBitmapRowOutput shifts
 * device rows by its offsets and wraps each row in the bitmap's Begin and End.
 */
#include "raster/HostRowWriter.h"

#include <algorithm>

#include "runtime/memory/CacheHint.h"

namespace raster {

namespace {

// Three colour bytes, red at offset 2, in 4-byte pixels (or, with a column
// step of 0, one pixel repeated).
runtime::PixelFormatDesc BgrxRows(int32_t columnStep = 4) {
  runtime::PixelFormatDesc format;
  format.channelCount = 3;
  format.firstOffset = 2;
  // A channel step of -1 from offset 2 reads red at byte 2, green at byte 1 and blue at byte 0.
  format.channelStep = -1;
  format.columnStep = columnStep;
  return format;
}

// Bytes per target pixel: 2 for both RGB565 kinds, 3 for 24-bit BGR, 4 for every other kind.
int32_t BytesOfKind(int32_t kind) {
  if (kind == runtime::kHostRgb565 || kind == runtime::kHostRgb565Swapped) return 2;
  if (kind == runtime::kHostBgr24) return 3;
  return 4;
}

}  // namespace

HostRowWriter::HostRowWriter(runtime::ArenaAllocator& arena, int32_t kind) : kind_(kind) {
  const runtime::PixelFormatDesc format = BgrxRows(), one = BgrxRows(0);
  if (kind == runtime::kHostRgb565) {
    to565_ = OutputConverter565::Create(arena, format);
    fill565_ = OutputConverter565::Create(arena, one);
  } else if (kind == runtime::kHostRgb565Swapped) {
    to565_ = OutputConverter565::CreateSwapped(arena, format);
    fill565_ = OutputConverter565::CreateSwapped(arena, one);
  } else {
    // Every other kind goes to HostSpanConverter::Create; a kind it has no converter for leaves
    // both pointers null, so Writes() stays false.
    to888_ = HostSpanConverter::Create(arena, kind, format, false, false);
    fill888_ = HostSpanConverter::Create(arena, kind, one, false, false);
  }
}

void HostRowWriter::Write(const runtime::HostPixelLayout& layout, int32_t x, int32_t y, int32_t width,
                          int32_t count, const uint8_t* first, int64_t rowStep, int32_t phaseX,
                          int32_t phaseY) const {
  Rows(false, layout, x, y, width, count, first, rowStep, phaseX, phaseY);
}

void HostRowWriter::Fill(const runtime::HostPixelLayout& layout, int32_t x, int32_t y, int32_t width,
                         const uint8_t* pixel, int32_t phaseX, int32_t phaseY) const {
  Rows(true, layout, x, y, width, 1, pixel, 0, phaseX, phaseY);
}

void HostRowWriter::Rows(bool constant, const runtime::HostPixelLayout& layout, int32_t x, int32_t y,
                         int32_t width, int32_t count, const uint8_t* first, int64_t rowStep, int32_t phaseX,
                         int32_t phaseY) const {
  // A layout of another kind has a different pixel size than the converters write, so it is left
  // untouched.
  if (!Writes() || layout.kind != kind_ || layout.firstRow == nullptr) return;
  // The part of the rows inside the bitmap, in source coordinates.
  const int64_t i0 = std::max<int64_t>(0, -int64_t{x});
  // Example: x = -3 and width 10 into a layout 5 wide gives i0 = 3 and i1 = min(10, 8) = 5, so
  // source pixels 3 and 4 land in columns 0 and 1.
  const int64_t i1 = std::min<int64_t>(width, int64_t{layout.width} - x);
  const int64_t k0 = std::max<int64_t>(0, -int64_t{y});
  const int64_t k1 = std::min<int64_t>(count, int64_t{layout.height} - y);
  if (i0 >= i1 || k0 >= k1) return;
  const int64_t bytes = BytesOfKind(kind_);
  const OutputConverter565* to565 = constant ? fill565_ : to565_;
  const HostSpanConverter* to888 = constant ? fill888_ : to888_;
  for (int64_t k = k0; k < k1; ++k) {
    // A filled row always reads its one pixel; otherwise row k starts k row steps on and skips the
    // i0 clipped pixels of 4 bytes each.
    const uint8_t* source = constant ? first : first + k * rowStep + i0 * 4;
    uint8_t* row = layout.firstRow + (y + k) * layout.rowStride;
    // The span is handed over from its first target pixel, whose dither
    // position is p0.
    const int32_t p0 = static_cast<int32_t>(phaseX + i0), p1 = static_cast<int32_t>(phaseX + i1);
    const int32_t py = static_cast<int32_t>(phaseY + k);
    uint8_t* at = row + (x + i0) * bytes;
    if (to565 != nullptr) {
      // Passing p0 as both the span start and the target origin makes the converter write from
      // `at` itself.
      to565->ConvertSpan(p0, p1, py, source, p0, reinterpret_cast<uint16_t*>(at));
    } else {
      to888->ConvertSpan(p0, p1, py, source, p0, at);
    }
  }
}

void HostRowWriter::WriteRuns(const runtime::HostPixelLayout& layout, int32_t y, const RowRun* runs, uint32_t count,
                              int32_t offsetX, int32_t phaseX, int32_t phaseY) const {
  // Rows() cut to the layout, once for the row and then run by run.
  if (!Writes() || layout.kind != kind_ || layout.firstRow == nullptr || y < 0 || y >= layout.height) return;
  const int64_t bytes = BytesOfKind(kind_);
  uint8_t* row = layout.firstRow + int64_t{y} * layout.rowStride;
  for (uint32_t k = 0; k < count; ++k) {
    const RowRun& run = runs[k];
    const int64_t x = int64_t{run.x0} + offsetX;
    if (x < INT32_MIN || x > INT32_MAX) continue;
    const int64_t i0 = std::max<int64_t>(0, -x);
    // The run's own width is x1 - x0, cut as in Rows to the columns the layout has left.
    const int64_t i1 = std::min<int64_t>(run.x1 - run.x0, int64_t{layout.width} - x);
    if (i0 >= i1) continue;
    // The dither position follows the run's source column plus the phase, not its bitmap column,
    // so offsetX moves pixels without changing their dither.
    const auto px = static_cast<int32_t>(int64_t{run.x0} + phaseX);
    const int32_t p0 = static_cast<int32_t>(px + i0), p1 = static_cast<int32_t>(px + i1);
    const uint8_t* source = run.filled ? run.pixels : run.pixels + i0 * 4;
    uint8_t* at = row + (x + i0) * bytes;
    if (to565_ != nullptr) {
      (run.filled ? fill565_ : to565_)->ConvertSpan(p0, p1, phaseY, source, p0, reinterpret_cast<uint16_t*>(at));
    } else {
      (run.filled ? fill888_ : to888_)->ConvertSpan(p0, p1, phaseY, source, p0, at);
    }
  }
  // A paint's next row mostly covers the columns of this one: its bytes
  // are asked for now, while the paint works out that row.
  if (count != 0 && y + 1 < layout.height) {
    // The prefetch spans the row below, from the first run's start to the last run's end, clipped
    // to the layout.
    const int64_t x0 = std::max<int64_t>(0, int64_t{runs[0].x0} + offsetX);
    const int64_t x1 = std::min<int64_t>(layout.width, int64_t{runs[count - 1].x1} + offsetX);
    if (x0 < x1) runtime::PrefetchForWrite(row + layout.rowStride + x0 * bytes, static_cast<size_t>((x1 - x0) * bytes));
  }
}

void HostBitmapRowOutput::RowWritten(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixels) {
  Send(false, y, x0, x1, pixels);
}

void HostBitmapRowOutput::RowFilled(int32_t y, int32_t x0, int32_t x1, const uint8_t* pixel) {
  Send(true, y, x0, x1, pixel);
}

void HostBitmapRowOutput::Send(bool constant, int32_t y, int32_t x0, int32_t x1, const uint8_t* pixels) {
  // A row far outside the 32-bit range of bitmap positions shows nowhere.
  const int64_t x = int64_t{x0} + offsetX_, row = int64_t{y} + offsetY_;
  if (x < INT32_MIN || x > INT32_MAX || row < INT32_MIN || row > INT32_MAX) return;
  if (const runtime::HostPixelLayout* layout = bitmap_.Begin(0)) {
    const int32_t bx = static_cast<int32_t>(x), by = static_cast<int32_t>(row);
    // As in WriteRuns, dithering uses the device position plus the phase, independent of the
    // offsets.
    const int32_t px = static_cast<int32_t>(int64_t{x0} + phaseX_), py = static_cast<int32_t>(int64_t{y} + phaseY_);
    if (constant) {
      writer_.Fill(*layout, bx, by, x1 - x0, pixels, px, py);
    } else {
      writer_.Write(*layout, bx, by, x1 - x0, 1, pixels, 0, px, py);
    }
  }
  // End runs whether or not Begin returned a layout.
  bitmap_.End();
}

void HostBitmapRowOutput::RowRuns(int32_t y, const RowRun* runs, uint32_t count) {
  // The row is begun once for all its runs.
  const int64_t row = int64_t{y} + offsetY_;
  // An empty row, or one shifted past the 32-bit range, returns before Begin, so the bitmap is
  // never begun without a write.
  if (count == 0 || row < INT32_MIN || row > INT32_MAX) return;
  if (const runtime::HostPixelLayout* layout = bitmap_.Begin(0)) {
    writer_.WriteRuns(*layout, static_cast<int32_t>(row), runs, count, offsetX_, phaseX_,
                      static_cast<int32_t>(int64_t{y} + phaseY_));
  }
  bitmap_.End();
}

}  // namespace raster
