/*
 * Writes a pipeline node's output into a host bitmap, only where a band region has non-zero spans.
 * Each public writer picks a converter factory. The shared walk builds one converter per output
 * variant and cuts the region bounds down to the clip and to the node's shifted bounds. It then
 * goes row by row and span by span, asking the node for runs and converting each run with the
 * converter of the variant the node reports as current. The converters and the row collector are
 * allocated on the caller's arena inside one ArenaScope.
 */
#include "raster/RegionWriter.h"

#include <algorithm>

#include "raster/HostSpanConverter.h"
#include "raster/OutputConverter565.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/containers/ArenaVector.h"

namespace raster {

namespace {

// `r` moved by (dx, dy), each side kept within the 32-bit range.
IntRect ShiftedBounds(const IntRect& r, int32_t dx, int32_t dy) {
  // Adds in 64 bits and clamps: a side at INT32_MAX - 5 moved by 10 stays at INT32_MAX instead of
  // wrapping negative.
  auto move = [](int32_t v, int32_t d) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + d, INT32_MIN, INT32_MAX));
  };
  return {move(r.x0, dx), move(r.y0, dy), move(r.x1, dx), move(r.y1, dy)};
}

// The walk shared by every writer. `Converter` has ConvertSpan(x0, x1, y,
// source, origin, row) with the row as `Pixel*`; `make` builds one per
// output variant from its colour plane (null for a variant without one).
template <class Converter, class Pixel, class Make>
void WalkRegion(runtime::ArenaAllocator& arena, const RegionWrite& write, Make make) {
  PipelineNode* node = write.source;
  if (node == nullptr || write.region == nullptr) return;
  runtime::ArenaScope scope(arena);
  // Indexed by variant number, so the lookup by currentVariant in the span loop finds the matching
  // converter; a variant without a colour plane gets a null entry.
  runtime::ArenaVector<const Converter*> converters(arena, node->variantCount);
  for (uint32_t v = 0; v < node->variantCount; ++v) converters.PushBack(make(node->variants[v].colour));

  // Only bitmap pixels whose node pixel the node can produce are written:
  // a node over a device never reads past the device's planes.
  const IntRect& regionBounds = write.region->Bounds();
  const IntRect bounds =
      IntersectBounds(IntersectBounds(regionBounds, write.clip), ShiftedBounds(node->bounds, write.offsetX, write.offsetY));
  // An empty intersection returns before any collector is registered, so there is never an
  // unmatched Register.
  if (bounds.y0 >= bounds.y1 || bounds.x0 >= bounds.x1) return;

  RowCollector collector(arena);
  // A node that already has a collector keeps it; the same flag decides the Release at the end.
  const bool collect = node->collector == nullptr;
  if (collect) PipelineNode::Register(node, collector);
  // The collector counts node rows: with offsetY 10 and bounds.y0 25 it starts at node row 15.
  collector.BeginRow(bounds.y0 - write.offsetY);
  // The 64-bit product keeps a large row times stride from overflowing.
  uint8_t* row = write.firstRow + static_cast<int64_t>(bounds.y0) * write.rowStride;
  for (int32_t y = bounds.y0; y < bounds.y1; ++y) {
    // Both advance at the top of every row after the first, even for rows skipped below, so the
    // collector row and the row pointer stay in step with y.
    if (y != bounds.y0) {
      collector.NextRow();
      row += write.rowStride;
    }
    runtime::RegionBand band;
    if (!write.region->FindBand(y, band)) continue;
    int32_t x = bounds.x0;
    while (x < bounds.x1) {
      const runtime::RegionSpan* span = band.FindSpan(x);
      // The span ends at the band's next boundary or at the right bound, whichever comes first.
      const int32_t spanEnd = std::min(band.NextBoundary(x), bounds.x1);
      if (span == nullptr || span->value == 0) {
        x = spanEnd;
        continue;
      }
      while (x < spanEnd) {
        const int32_t nodeX = x - write.offsetX;
        // RunSpan takes node coordinates and returns how far in node x it got; this may be short
        // of the span end, in which case the loop asks again from there.
        const int32_t reached = node->RunSpan(nodeX, spanEnd - write.offsetX);
        if (reached <= nodeX) break;  // a node that makes no progress ends the span
        const int32_t runEnd = reached + write.offsetX;
        const Converter* converter = converters[node->currentVariant];
        const PixelPlane* plane = node->variants[node->currentVariant].colour;
        // A variant without a converter or a plane still moves x past its run, leaving those
        // bitmap pixels as they were.
        if (converter != nullptr && plane != nullptr) {
          // The plane row starts at rect.x0, so with nodeX 12, rect.x0 8 and columnStep 4, the
          // samples begin 16 bytes in.
          const uint8_t* pixels = plane->row + (static_cast<int64_t>(nodeX) - plane->rect.x0) * plane->format.columnStep;
          // The converter gets bitmap x and y with the node's samples, so the run is written at
          // bitmap position while it is read at node position.
          converter->ConvertSpan(x, runEnd, y, pixels, 0, reinterpret_cast<Pixel*>(row));
        }
        x = runEnd;
      }
      // After a break for no progress, this moves x to the span end, so the outer loop always
      // advances.
      x = std::max(x, spanEnd);
    }
  }
  if (collect) PipelineNode::Release(node, collector);
}

// `choose` is the 565 factory, with byte order and mode fixed at compile time; the exclusive-or
// factories below also get whether the plane is a zero constant.
template <OutputConverter565* (*choose)(runtime::ArenaAllocator&, const PixelFormatDesc&)>
void Write565(runtime::ArenaAllocator& arena, const RegionWrite& write) {
  WalkRegion<OutputConverter565, uint16_t>(arena, write, [&](const PixelPlane* plane) -> const OutputConverter565* {
    return plane == nullptr ? nullptr : choose(arena, plane->format);
  });
}

template <OutputConverter565* (*choose)(runtime::ArenaAllocator&, const PixelFormatDesc&, bool)>
void WriteXor565(runtime::ArenaAllocator& arena, const RegionWrite& write) {
  WalkRegion<OutputConverter565, uint16_t>(arena, write, [&](const PixelPlane* plane) -> const OutputConverter565* {
    return plane == nullptr ? nullptr : choose(arena, plane->format, plane->IsZeroConstant());
  });
}

// `kind` selects the host pixel layout, and `exclusiveOr` decides whether the converter stores or
// combines.
void Write888(runtime::ArenaAllocator& arena, int32_t kind, bool exclusiveOr, const RegionWrite& write) {
  WalkRegion<HostSpanConverter, uint8_t>(arena, write, [&](const PixelPlane* plane) -> const HostSpanConverter* {
    if (plane == nullptr) return nullptr;
    return HostSpanConverter::Create(arena, kind, plane->format, exclusiveOr, plane->IsZeroConstant());
  });
}

}  // namespace

void RegionWriter565::Write(runtime::ArenaAllocator& arena, const RegionWrite& write) {
  Write565<&OutputConverter565::Create>(arena, write);
}
void RegionWriter565::WriteSwapped(runtime::ArenaAllocator& arena, const RegionWrite& write) {
  Write565<&OutputConverter565::CreateSwapped>(arena, write);
}
void RegionWriter565::WriteXor(runtime::ArenaAllocator& arena, const RegionWrite& write) {
  WriteXor565<&OutputConverter565::CreateXor>(arena, write);
}
void RegionWriter565::WriteXorSwapped(runtime::ArenaAllocator& arena, const RegionWrite& write) {
  WriteXor565<&OutputConverter565::CreateXorSwapped>(arena, write);
}

void RegionRowWriter::Write24(runtime::ArenaAllocator& arena, const RegionWrite& write) {
  Write888(arena, runtime::kHostBgr24, false, write);
}
void RegionRowWriter::Write32BGRX(runtime::ArenaAllocator& arena, const RegionWrite& write) {
  Write888(arena, runtime::kHostBgrx32, false, write);
}
void RegionRowWriter::Write32XRGB(runtime::ArenaAllocator& arena, const RegionWrite& write) {
  Write888(arena, runtime::kHostXrgb32, false, write);
}
void RegionRowWriter::WriteXor(runtime::ArenaAllocator& arena, int32_t kind, const RegionWrite& write) {
  Write888(arena, kind, true, write);
}

}  // namespace raster
