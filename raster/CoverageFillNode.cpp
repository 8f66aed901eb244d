#include "raster/CoverageFillNode.h"

namespace raster {

CoverageFillNode::CoverageFillNode(PipelineNode* lerp, PipelineNode* coverage, const PixelTriple& destination,
                                   const uint8_t* colour, const uint8_t* over)
    : lerp_(lerp), coverage_(coverage), destination_(destination), colour_(colour), over_(over) {
  pixel_[0] = colour[0];
  pixel_[1] = colour[1];
  pixel_[2] = colour[2];
  pixel_[3] = 255;
  InitHeader(lerp->variantCount, lerp->variants, lerp->bounds, lerp->mode);
}

PipelineNode* CoverageFillNode::WrapIfFill(runtime::ArenaAllocator& arena, PipelineNode* lerp,
                                           const PixelTriple& destination, PipelineNode* coverage, PipelineNode* from,
                                           PipelineNode* to) {
  if (coverage->variantCount != 3) return lerp;
  // The interpolation's table for these variants: empty runs pass the
  // destination through, full runs the colour, partial runs interpolate
  // the destination's pixels in place towards the colour.
  const PixelPlane* empty = coverage->variants[kEmpty].shape;
  const PixelPlane* full = coverage->variants[kFull].shape;
  const PixelPlane* partial = coverage->variants[kPartial].shape;
  // The partial runs' plane is looked at when a paint runs: a node that
  // forwards other converters' rows may show it only then.
  if (empty == nullptr || !empty->IsZeroConstant() || !PixelPlane::IsAbsentOrOpaque(full) || partial == nullptr)
    return lerp;
  if (from->variantCount != 1 || (from->mode & kSingleVariant) == 0 || to->variantCount != 1 ||
      (to->mode & kSingleVariant) == 0)
    return lerp;
  const PixelTriple& own = from->variants[0];
  const PixelTriple& colour = to->variants[0];
  if (!destination.IsInterleavedBgraNoShape() || destination.alpha->IsSharedConstant() || !own.IsInterleavedBgra() ||
      !PixelTriple::SameBuffers(destination, own) || !colour.IsOpaqueConstBgr())
    return lerp;
  return runtime::NewInArena<CoverageFillNode>(arena, lerp, coverage, destination,
                                               CursorAt(colour.colour, 0).pixel);
}

}  // namespace raster
