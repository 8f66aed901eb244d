/*
 * Plays a content machine into a copy of the paint context clipped to a rectangle, cut to the
 * layer's bounds and any clip already held, then adds the renderer's operation count to the
 * caller's total.
 */
#include "paint/PaintInRect.h"

#include "content/ContentStream.h"
#include "raster/PixelRegion.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaScope.h"

namespace paint {

void PaintInRect(PaintContext& paint, content::ContentMachine& machine, const runtime::IntRect& rect,
                 const runtime::ObjectHandle* resources, PaintTarget* target, uint32_t& operations) {
  runtime::ArenaScope scope(*paint.arena);
  // Only the copy takes the narrowed region, so the caller's context keeps its clip.
  PaintContext inRect = paint;
  const raster::PixelRegion* area = raster::PixelRegion::FromRect(*paint.arena, raster::IntersectRects(rect, paint.layer->Bounds()));
  inRect.region = paint.region != nullptr ? raster::PixelRegion::Combine(*paint.arena, raster::RegionCombine::kIntersection,
                                                                       *paint.region, *area)
                                          : area;
  Renderer renderer(inRect, 0, resources, target);
  struct Counted {
    Renderer& renderer;
    uint32_t& operations;
    // Runs as the stack unwinds too, so an error thrown by Run still adds the operations played
    // before it.
    ~Counted() { operations += renderer.OperationCount(); }
  } counted{renderer, operations};
  content::ContentStream::Run(machine, renderer);
}

}  // namespace paint
