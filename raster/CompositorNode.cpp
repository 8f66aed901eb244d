/*
 * Builds compositing nodes in the arena. Each public maker hands its inputs to one CompositingNode
 * together with a stage maker, which picks the stage class for each combination of the inputs'
 * variants. Some makers also pass a level rule that can put a pass-through in place of a stage
 * when the first input's shape plane is a shared constant; the lerp, mask and union makers do, and
 * the blend, normal and other fixed compositors don't. Mask and union nodes are bounded by both
 * inputs' overlap, the others are unbounded. CreateLerp also offers its node to CoverageFillNode,
 * which may wrap it for in-place fills.
 */
#include "raster/CompositorNode.h"

#include "raster/CoverageFillNode.h"

namespace raster {
namespace {

using Arena = runtime::ArenaAllocator;
using LevelMaker = CompositingNode::LevelMaker;

// The arena is passed twice: once to allocate the node and once as the node's own constructor
// argument. By default there is no level rule and the area is unbounded.
PipelineNode* Build(Arena& arena, const PixelTriple& destination, PipelineNode* first, PipelineNode* second,
                    PipelineNode* third, StageMaker make, LevelMaker level = nullptr,
                    const IntRect& area = kUnboundedPixels) {
  return runtime::NewInArena<CompositingNode>(arena, arena, destination, first, second, third, make, level, area);
}

// The record of one plane three times: everything zero or everything opaque.
StageEntry* Constant(StageContext& stage, const PixelPlane* plane) {
  // One plane as shape, alpha and colour lets a variant whose result is all zero or all opaque
  // skip per-pixel work.
  return runtime::NewInArena<PassThroughStage>(stage.arena, stage.outputs, PixelTriple{plane, plane, plane});
}

// Multiplying by an absent or opaque shape changes nothing, so the source (input 1) passes
// through, and a zero shape zeroes every plane. Null leaves the choice to MakeMask.
StageEntry* MaskLevel(StageContext& stage, PipelineNode* const* inputs) {
  const PixelPlane* mask = stage.first->shape;
  if (PixelPlane::IsAbsentOrOpaque(mask)) return PassThroughStage::CreateForRecords(stage.arena, stage.outputs, inputs[1]);
  if (mask->IsZeroConstant()) return Constant(stage, PixelPlane::Zero());
  return nullptr;
}

StageEntry* MakeMask(StageContext& stage) {
  // The constant-mask stage wins when it applies; MaskStage is the general case.
  return ConstantMaskStage::Applies(stage) ? MakeStage<ConstantMaskStage>(stage) : MakeStage<MaskStage>(stage);
}

// The mirror of MaskLevel: uniting with an opaque shape is opaque everywhere, and uniting with a
// zero shape leaves the source (input 1) as it is.
StageEntry* UnionLevel(StageContext& stage, PipelineNode* const* inputs) {
  const PixelPlane* mask = stage.first->shape;
  if (PixelPlane::IsAbsentOrOpaque(mask)) return Constant(stage, PixelPlane::Opaque());
  if (mask->IsZeroConstant()) return PassThroughStage::CreateForRecords(stage.arena, stage.outputs, inputs[1]);
  return nullptr;
}

StageEntry* MakeUnion(StageContext& stage) {
  return ShapeUnion1Stage::Applies(stage) ? MakeStage<ShapeUnion1Stage>(stage) : MakeStage<ShapeUnionStage>(stage);
}

// Interpolation by a mask whose run is a shared constant needs no stage:
// where it is empty the destination passes through, where it is full the
// result does. Coverage and clip masks both skip their empty and full runs.
StageEntry* LerpLevel(StageContext& stage, PipelineNode* const* inputs) {
  const PixelPlane* mask = stage.first->shape;
  // Input 2 is `to`, input 1 is `from`, as CreateLerp and CreateClipLerp pass them.
  if (PixelPlane::IsAbsentOrOpaque(mask)) return PassThroughStage::CreateForRecords(stage.arena, stage.outputs, inputs[2]);
  if (mask->IsZeroConstant()) return PassThroughStage::CreateForRecords(stage.arena, stage.outputs, inputs[1]);
  return nullptr;
}

// The first CanUse that holds wins, so the order runs from the narrowest case (a clear source) to
// NormalStage, which is taken when none applies.
StageEntry* MakeNormal(StageContext& stage) {
  if (NormalClearSourceStage::CanUse(stage)) return MakeStage<NormalClearSourceStage>(stage);
  if (NormalOpaqueSourceStage::CanUse(stage)) return MakeStage<NormalOpaqueSourceStage>(stage);
  return NormalInterleavedStage::CanUse(stage) ? MakeStage<NormalInterleavedStage>(stage)
                                               : MakeStage<NormalStage>(stage);
}

StageEntry* MakeLerp(StageContext& stage) {
  // The fast variants in a fixed order; the general stage always applies.
  if (LerpInterleavedStage::CanUseInterleaved(stage)) return MakeStage<LerpInterleavedStage>(stage);
  if (LerpToColourStage::CanUse(stage)) return MakeStage<LerpToColourStage>(stage);
  if (LerpToColourConstMaskStage::CanUse(stage)) return MakeStage<LerpToColourConstMaskStage>(stage);
  return MakeStage<LerpSingleMaskStage>(stage);
}

// Indexed by BlendStageClass, so the entries must stay in the enum's order and number
// kBlendStageClassCount.
constexpr StageMaker kBlendMakers[kBlendStageClassCount] = {
    &MakeStage<MultiplyStage>,          &MakeStage<ScreenStage>,
    &MakeStage<OverlayStage>,           &MakeStage<DarkenStage>,
    &MakeStage<LightenStage>,           &MakeStage<ColorDodgeStage>,
    &MakeStage<ColorBurnStage>,         &MakeStage<HardLightStage>,
    &MakeStage<SoftLightStage>,         &MakeStage<DifferenceStage>,
    &MakeStage<ExclusionStage>,         &MakeStage<OverlayComplementStage>,
    &MakeStage<HardLightComplementStage>, &MakeStage<SoftLightComplementStage>,
    &MakeStage<DifferenceComplementStage>, &MakeStage<ExclusionComplementStage>,
};

}  // namespace

PipelineNode* CompositorNode::CreateBackdropRemoval(Arena& arena, const PixelTriple& destination,
                                                    PipelineNode* backdrop, PipelineNode* groupResult) {
  return Build(arena, destination, backdrop, groupResult, nullptr, &MakeStage<BackdropRemovalStage>);
}
PipelineNode* CompositorNode::CreateColourOver(Arena& arena, const PixelTriple& destination,
                                               PipelineNode* backdrop, PipelineNode* source) {
  return Build(arena, destination, backdrop, source, nullptr, &MakeStage<ColourOverStage>);
}
PipelineNode* CompositorNode::CreateShapeAlphaUnion(Arena& arena, const PixelTriple& destination,
                                                    PipelineNode* backdrop, PipelineNode* source) {
  return Build(arena, destination, backdrop, source, nullptr, &MakeStage<ShapeAlphaUnionStage>);
}
PipelineNode* CompositorNode::CreateNormal(Arena& arena, const PixelTriple& destination,
                                           PipelineNode* backdrop, PipelineNode* source) {
  return Build(arena, destination, backdrop, source, nullptr, &MakeNormal);
}
PipelineNode* CompositorNode::CreateAlphaUnion(Arena& arena, const PixelTriple& destination,
                                               PipelineNode* parent, PipelineNode* device) {
  return Build(arena, destination, parent, device, nullptr, &MakeStage<AlphaUnionStage>);
}
PipelineNode* CompositorNode::CreateBlend(Arena& arena, BlendStageClass stageClass,
                                          const PixelTriple& destination, PipelineNode* backdrop,
                                          PipelineNode* source) {
  // The cast indexes kBlendMakers directly, so `stageClass` must be one of the enum's sixteen
  // values.
  return Build(arena, destination, backdrop, source, nullptr, kBlendMakers[static_cast<int>(stageClass)]);
}
PipelineNode* CompositorNode::CreateLerp(Arena& arena, const PixelTriple& destination, PipelineNode* mask,
                                         PipelineNode* from, PipelineNode* to) {
  // The mask is the first input, so LerpLevel judges the mask's shape; `from` and `to` become
  // inputs 1 and 2.
  PipelineNode* lerp = Build(arena, destination, mask, from, to, &MakeLerp, &LerpLevel);
  // A path's coverage filling with one colour in place is painted row by
  // row in one pass when the driver can.
  return CoverageFillNode::WrapIfFill(arena, lerp, destination, mask, from, to);
}
PipelineNode* CompositorNode::CreateClipLerp(Arena& arena, const PixelTriple& destination, PipelineNode* mask,
                                             PipelineNode* from, PipelineNode* to) {
  // The same node as CreateLerp, but never wrapped as a coverage fill.
  return Build(arena, destination, mask, from, to, &MakeLerp, &LerpLevel);
}

PipelineNode* PipelineStage::Create(runtime::ArenaAllocator& arena, const PixelTriple& destination,
                                    PipelineNode* mask, PipelineNode* source) {
  // Bounded to where the mask's and the source's bounds overlap.
  return Build(arena, destination, mask, source, nullptr, &MakeMask, &MaskLevel,
               IntersectBounds(mask->bounds, source->bounds));
}
PipelineNode* PipelineStage::CreateUnion(runtime::ArenaAllocator& arena, const PixelTriple& destination,
                                         PipelineNode* mask, PipelineNode* source) {
  return Build(arena, destination, mask, source, nullptr, &MakeUnion, &UnionLevel,
               IntersectBounds(mask->bounds, source->bounds));
}

}  // namespace raster
