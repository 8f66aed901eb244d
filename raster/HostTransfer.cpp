/*
 * Writes a pipeline node's pixels into a host bitmap over a region, either by plain store or by
 * exclusive or, with the writer chosen from the bitmap's pixel kind. PaintNode and PaintNodeXor
 * both go through Transfer, which opens the bitmap with Begin, fills one RegionWrite with the
 * region, offsets, source, clip and row layout, and closes the bitmap with End through a scoped
 * cleanup. FillColour cuts a rectangle to a region and paints a solid colour node through
 * PaintNode; FillWhite first reads the bitmap's size to build that region.
 */
#include "raster/HostTransfer.h"

#include <algorithm>

#include "raster/ConstantSources.h"
#include "raster/RegionWriter.h"
#include "runtime/errors/ScopedCleanup.h"

namespace raster {

namespace {

void Transfer(runtime::HostBitmap& target, runtime::ArenaAllocator& arena, const runtime::Region& region,
              int32_t offsetX, int32_t offsetY, PipelineNode* node, uintptr_t argument, bool exclusiveOr) {
  // The cleanup is registered right after Begin, so End runs on every way out below, including the
  // early return and a thrown error.
  const runtime::HostPixelLayout* layout = target.Begin(argument);
  // The bitmap access ends when the transfer returns or an error passes.
  runtime::ScopedCleanup access(arena.Context(), [&target] { target.End(); });
  // Without a layout or pixel rows there is nothing to write into, but End still runs.
  if (layout == nullptr || layout->firstRow == nullptr) return;
  RegionWrite write;
  write.region = &region;
  write.offsetX = offsetX;
  write.offsetY = offsetY;
  write.source = node;
  // Clipping to the bitmap's own size drops any part of the region's spans that lies outside it.
  write.clip = {0, 0, layout->width, layout->height};
  write.firstRow = layout->firstRow;
  write.rowStride = layout->rowStride;
  // The 565 kinds have separate writers for swapped byte order; the three 24- and 32-bit kinds
  // share one exclusive-or writer that takes the kind.
  switch (layout->kind) {
    case runtime::kHostRgb565:
      exclusiveOr ? RegionWriter565::WriteXor(arena, write) : RegionWriter565::Write(arena, write);
      break;
    case runtime::kHostRgb565Swapped:
      exclusiveOr ? RegionWriter565::WriteXorSwapped(arena, write) : RegionWriter565::WriteSwapped(arena, write);
      break;
    case runtime::kHostBgr24:
    case runtime::kHostBgrx32:
    case runtime::kHostXrgb32:
      if (exclusiveOr) {
        RegionRowWriter::WriteXor(arena, layout->kind, write);
      } else if (layout->kind == runtime::kHostBgr24) {
        RegionRowWriter::Write24(arena, write);
      } else if (layout->kind == runtime::kHostBgrx32) {
        RegionRowWriter::Write32BGRX(arena, write);
      } else {
        RegionRowWriter::Write32XRGB(arena, write);
      }
      break;
    default:
      break;  // a layout no writer knows: nothing is written
  }
}

}  // namespace

void HostTransfer::PaintNode(runtime::HostBitmap& target, runtime::ArenaAllocator& arena, const runtime::Region& region,
                             int32_t offsetX, int32_t offsetY, PipelineNode* node, uintptr_t argument) {
  Transfer(target, arena, region, offsetX, offsetY, node, argument, false);
}

void HostTransfer::PaintNodeXor(runtime::HostBitmap& target, runtime::ArenaAllocator& arena,
                                const runtime::Region& region, int32_t offsetX, int32_t offsetY,
                                PipelineNode* node, uintptr_t argument) {
  Transfer(target, arena, region, offsetX, offsetY, node, argument, true);
}

void HostTransfer::FillColour(runtime::HostBitmap& target, runtime::ArenaAllocator& arena, const runtime::Region& region,
                              const IntRect& rect, runtime::Fixed c1, runtime::Fixed c2, runtime::Fixed c3) {
  runtime::Region area(arena.Context());
  area.FromRect(rect);
  // The intersection is written back into `area`, so only pixels in both the rectangle and the
  // region are painted.
  runtime::Region::Combine(area, area, region, runtime::RegionOp::kIntersection);
  PipelineNode* colour = SolidColorSource::FromRgbFixed(arena, c1, c2, c3);
  // With zero offsets, bitmap pixel (x, y) takes the node's pixel (x, y).
  PaintNode(target, arena, area, 0, 0, colour);
}

void HostTransfer::FillWhite(runtime::HostBitmap& target, runtime::ArenaAllocator& arena, const IntRect& rect) {
  // The bitmap is opened here only to read its size and is closed again at once, because
  // FillColour opens it again through Transfer.
  const runtime::HostPixelLayout* layout = target.Begin(0);
  const IntRect whole = layout != nullptr ? IntRect{0, 0, layout->width, layout->height} : IntRect{};
  target.End();
  runtime::Region region(arena.Context());
  region.FromRect(whole);
  // kFixedOne in each component is full intensity in 16.16.
  FillColour(target, arena, region, rect, runtime::kFixedOne, runtime::kFixedOne, runtime::kFixedOne);
}

}  // namespace raster
