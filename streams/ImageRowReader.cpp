/*
 * Checks an image's geometry, computes its packed row size, and hands out rows from a
 * ChainedStream over the decoded data. NextRow moves past the previous row only when the next one
 * is asked for, so a returned pointer can point straight into the stream. When fewer bytes than a
 * row remain, it copies them into a zero-filled short row allocated once. After that, it either
 * pads or throws. The destructor frees that row through the context.
 */
#include "streams/ImageRowReader.h"

#include <cstring>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"

namespace streams {
namespace {

uint32_t RowBytesFor(int64_t width, uint32_t bitsPerPixel) {
  if (width <= 0) runtime::ThrowRuntime(runtime::kMalformed);
  // For example, 4 bits × 3 components gives 12 bits per pixel, and a width of 3 gives (36 + 7) /
  // 8 = 5 bytes.
  uint64_t bytes = (static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8;
  if (bytes > ImageRowReader::kMaxRowBytes) runtime::ThrowRuntime(runtime::kOverflow);
  return static_cast<uint32_t>(bytes);
}

}  // namespace

ImageRowReader::ImageRowReader(LibraryContext* context, const ImageGeometry& geometry,
                               StreamRef stream)
    : context_(context) {
  // These bounds cap bits per pixel at 16 × 32 = 512, so the product in RowBytesFor cannot
  // overflow.
  if (geometry.height <= 0 || geometry.bitsPerComponent <= 0 || geometry.bitsPerComponent > 16 ||
      geometry.components <= 0 || geometry.components > 32) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  bitsPerPixel_ = static_cast<uint32_t>(geometry.bitsPerComponent * geometry.components);
  rowBytes_ = RowBytesFor(geometry.width, bitsPerPixel_);
  rect_ = ImageRect{0, 0, geometry.width, geometry.height};
  stream_ = MakeRef<ChainedStream>(context, std::move(stream));
}

ImageRowReader::~ImageRowReader() {
  if (shortRow_ != nullptr) {
    LibraryContext* owner = runtime::RequireContext(context_);
    owner->memory.Free(shortRow_);
  }
}

void ImageRowReader::SetRect(const ImageRect& rect) {
  // The size is computed before the rectangle is assigned, so a bad width throws with both left
  // unchanged. The stream position is not moved.
  rowBytes_ = RowBytesFor(rect.width, bitsPerPixel_);
  rect_ = rect;
}

void ImageRowReader::CopyAllRows(uint8_t* destination) {
  const ImageRect rect = Rect();
  const uint32_t size = RowBytes();
  if (rect.height <= 0) return;
  for (int32_t row = 0; row < rect.height; ++row) {
    std::memcpy(destination, NextRow(), size);
    destination += size;
  }
}

const uint8_t* ImageRowReader::NextRow() {
  if (shortRow_ != nullptr && padPastEnd_ && paddedRows_ < kMaxPaddedRows) {
    ++paddedRows_;
    // Cleared on every call, because the short row first held the last real bytes.
    std::memset(shortRow_, 0, rowBytes_);
    runtime::ChargeWork(context_, kWorkPerRow);
    return shortRow_;
  }
  // The previous row was handed out in place and is consumed only now.
  if (!firstRow_) stream_->Advance(rowBytes_);
  firstRow_ = false;
  const uint8_t* row;
  uint32_t available = stream_->EnsureContiguous(rowBytes_);
  if (available >= rowBytes_) {
    row = stream_->Cursor();
  } else {
    // A second short read means the padded row was already handed out.
    if (shortRow_ != nullptr) runtime::ThrowRuntime(runtime::kMalformed);
    shortRow_ = static_cast<uint8_t*>(runtime::AllocOrThrow(context_, rowBytes_));
    std::memset(shortRow_, 0, rowBytes_);
    // Only the bytes that exist are copied, and the rest of the row stays zero.
    if (available > 0) std::memcpy(shortRow_, stream_->Cursor(), available);
    row = shortRow_;
  }
  // Decoding a large image lets the other cooperative threads run.
  runtime::ChargeWork(context_, kWorkPerRow);
  return row;
}

}  // namespace streams
