/*
 * Keeps decoded, reduced image rows in row blocks that are allocated only when a fill first writes
 * into them, and serves them back whole through Row or cut to a rectangle through KeptRowSource.
 * Fill and FillWithCoarser pull rows from row sources in order and copy each one into its block.
 * The cache keeps per-page and per-band draw marks on each entry: BeginPage, then BeginBand for
 * each band, then NoteDrawn for each draw. Cost reads those marks to weigh an entry at a purge.
 */
#include "raster/ReducedImageCache.h"

#include <algorithm>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"

namespace raster {

namespace {

// Height times rowBytes in 64 bits, so a large product cannot wrap; bounds with y1 <= y0 give 0.
uint64_t ImageBytes(const IntRect& bounds, uint32_t rowBytes) {
  const int64_t height = static_cast<int64_t>(bounds.y1) - bounds.y0;
  return height <= 0 ? 0 : static_cast<uint64_t>(height) * rowBytes;
}

}  // namespace

ReducedImage::ReducedImage(runtime::LibraryContext* context, const IntRect& bounds, uint32_t rowBytes,
                           Storage storage)
    : context_(context), blocks_(nullptr), blockCount_(0), rowsPerBlock_(1), bounds_(bounds), rowBytes_(rowBytes) {
  const uint64_t bytes = ImageBytes(bounds, rowBytes);
  // Keeping the total within 32 bits lets the height, block sizes and row offsets below all fit in
  // uint32_t.
  if (bytes == 0 || bytes > 0xFFFFFFFFu) runtime::ThrowRuntime(runtime::kMalformed);
  const uint32_t height = static_cast<uint32_t>(bytes / rowBytes);
  // For rowBytes 3000 and a height of 100, 65536 / 3000 gives 21 rows per block, and the count
  // below is (100 + 20) / 21 = 5. A row wider than kBlockBytes gives 0, which the clamp raises to
  // 1.
  rowsPerBlock_ = storage == Storage::kOneBlock ? height : std::clamp(kBlockBytes / rowBytes, 1u, height);
  blockCount_ = (height + rowsPerBlock_ - 1) / rowsPerBlock_;
  // Only the table of block pointers is allocated here. Null slots mark blocks that WritableRow
  // has not taken yet.
  blocks_ = static_cast<uint8_t**>(runtime::AllocOrThrow(context, blockCount_ * sizeof(uint8_t*)));
  std::fill_n(blocks_, blockCount_, nullptr);
}

ReducedImage::~ReducedImage() {
  for (uint32_t i = 0; i < blockCount_; ++i) context_->memory.Free(blocks_[i]);
  context_->memory.Free(blocks_);
}

const uint8_t* ReducedImage::Row(int32_t y) const {
  // Requires y0 <= y < y1, because the index is not checked against the block table.
  const uint32_t index = static_cast<uint32_t>(y - bounds_.y0);
  const uint8_t* block = blocks_[index / rowsPerBlock_];
  // Reading a block that no fill has reached throws instead of returning a pointer.
  if (block == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  return block + static_cast<uint64_t>(index % rowsPerBlock_) * rowBytes_;
}

uint8_t* ReducedImage::WritableRow(int32_t y) {
  const uint32_t index = static_cast<uint32_t>(y - bounds_.y0);
  uint8_t*& block = blocks_[index / rowsPerBlock_];
  if (block == nullptr) {
    // The last block holds what rows remain.
    const uint32_t height = static_cast<uint32_t>(bounds_.y1 - bounds_.y0);
    // With 21 rows per block and a height of 100, block 4 starts at row 84 and holds 100 - 84 = 16
    // rows.
    const uint32_t rows = std::min(rowsPerBlock_, height - index / rowsPerBlock_ * rowsPerBlock_);
    block = static_cast<uint8_t*>(runtime::AllocOrThrow(context_, rows * rowBytes_));
  }
  return block + static_cast<uint64_t>(index % rowsPerBlock_) * rowBytes_;
}

void ReducedImage::Fill(ImageRowSource& last) {
  // The source must match this image exactly, since rows are copied at full rowBytes_.
  if (!(last.Bounds() == bounds_) || last.RowBytes() != rowBytes_) runtime::ThrowRuntime(runtime::kMalformed);
  // Each row is pulled before its block is taken: a decode that frees its
  // buffers as rows come out has freed them by then.
  for (int32_t y = bounds_.y0; y < bounds_.y1; ++y) {
    const uint8_t* from = last.NextRow();
    std::copy_n(from, rowBytes_, WritableRow(y));
  }
}

void ReducedImage::FillWithCoarser(ImageRowSource& last, ReducedImage& coarser, ImageRowSource& coarserLast) {
  const IntRect& outer = coarser.bounds_;
  // Two of this image's rows a coarser row: a last coarser row over one
  // head block stands alone.
  if (!(last.Bounds() == bounds_) || last.RowBytes() != rowBytes_ || !(coarserLast.Bounds() == outer) ||
      coarserLast.RowBytes() != coarser.rowBytes_ || bounds_.y0 != 0 || outer.y0 != 0 ||
      outer.y1 != (bounds_.y1 + 1) / 2) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  for (int32_t y = 0; y < outer.y1; ++y) {
    const uint8_t* from = coarserLast.NextRow();
    std::copy_n(from, coarser.rowBytes_, coarser.WritableRow(y));
    // When bounds_.y1 is 5, the coarser image has 3 rows, and the bound k < 5 gives its row 2 only
    // row 4.
    for (int32_t k = 2 * y; k < 2 * y + 2 && k < bounds_.y1; ++k) {
      from = last.NextRow();
      std::copy_n(from, rowBytes_, WritableRow(k));
    }
  }
}

KeptRowSource::KeptRowSource(const ReducedImage& image, const IntRect& rect, int32_t bytesPerPixel)
    : image_(image), rect_(rect), offset_(0), rowBytes_(0), nextRow_(rect.y0) {
  const IntRect& bounds = image.Bounds();
  if (rect.IsEmpty() || rect.x0 < bounds.x0 || rect.y0 < bounds.y0 || rect.x1 > bounds.x1 || rect.y1 > bounds.y1 ||
      bytesPerPixel <= 0) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  const uint64_t offset = static_cast<uint64_t>(int64_t{rect.x0} - bounds.x0) * static_cast<uint32_t>(bytesPerPixel);
  const uint64_t bytes = static_cast<uint64_t>(int64_t{rect.x1} - rect.x0) * static_cast<uint32_t>(bytesPerPixel);
  if (offset + bytes > image.RowBytes()) runtime::ThrowRuntime(runtime::kMalformed);
  offset_ = static_cast<uint32_t>(offset);
  rowBytes_ = static_cast<uint32_t>(bytes);
}

const uint8_t* KeptRowSource::NextRow() {
  // Rows past the last one are never asked for by the chain; a caller that
  // does gets the last row again rather than a read past the data.
  const int32_t y = std::min(nextRow_, rect_.y1 - 1);
  // nextRow_ stops at y1, so repeated calls past the end stay on the last row.
  if (nextRow_ < rect_.y1) ++nextRow_;
  return image_.Row(y) + offset_;
}

bool ReducedImageCache::Keeps(uint64_t bytes) const {
  const runtime::MemoryContext& memory = cache_.Cache().Context()->memory;
  // With a hard limit of 9 MiB, the limit is 3 MiB. With no limit, it is 4 MiB. Zero bytes is
  // never kept.
  const uint64_t limit = memory.hardLimit == runtime::kNoLimit ? kMaxKeptBytes
                                                               : std::min(kMaxKeptBytes, memory.hardLimit / kShareOfBudget);
  return bytes > 0 && bytes <= limit;
}

void ReducedImageCache::BeginPage(bool banded) {
  banded_ = banded;
  bandTop_ = 0;
  for (runtime::CacheEntry* entry = cache_.Cache().First(); entry != nullptr; entry = runtime::CostCache::Next(entry)) {
    auto* image = static_cast<ReducedImage*>(entry->item);
    // Moves the this-page bit to the page-before bit and drops the old page-before bit, so 3
    // becomes 1 and then 0.
    image->drawnOnPages >>= 1;
    image->drawnInLaterBands = false;
  }
}

void ReducedImageCache::BeginBand(int32_t top) {
  ++band_;
  // Skips 0 on wrap, so no band ever equals a fresh image's drawnInBand of 0.
  if (band_ == 0) band_ = 1;
  bandBytes_ = 0;
  bandTop_ = top;
  for (runtime::CacheEntry* entry = cache_.Cache().First(); entry != nullptr; entry = runtime::CostCache::Next(entry)) {
    auto* image = static_cast<ReducedImage*>(entry->item);
    // An image whose lowest draw ends at or above this band's top has no later band left to draw
    // it.
    if (image->drawnInLaterBands && image->drawnToRow <= top) image->drawnInLaterBands = false;
  }
}

float ReducedImageCache::Cost(const void* item, uint64_t buildTicks, uint32_t byteSize, uint32_t age) {
  const float cost = runtime::CostCache::DefaultCost(item, buildTicks, byteSize, age);
  const auto* image = static_cast<const ReducedImage*>(item);
  // Images undrawn on both pages, or below 128 KiB, keep the default cost.
  if (image->drawnOnPages == 0 || byteSize < kWeighedFromBytes) return cost;
  return cost * (image->drawnInLaterBands ? kDrawnInLaterBandsWeight : kDrawnOnPageWeight);
}

uint32_t ReducedImageCache::ChargedBytes(const IntRect& bounds, uint32_t rowBytes) {
  const uint64_t bytes = ImageBytes(bounds, rowBytes) + sizeof(ReducedImage);
  // Clamped so that a charge near 4 GiB plus the object size still fits in 32 bits.
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

}  // namespace raster
