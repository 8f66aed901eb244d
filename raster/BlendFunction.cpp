/*
 * Chooses, for each separable blend mode, the stage class a compositing node uses and builds that
 * node in the arena. StageClassFor reads a table holding two classes per mode, and
 * BlendCompositor::Create passes that class to CompositorNode::CreateBlend.
 */
#include "raster/BlendFunction.h"

#include "runtime/errors/ErrorTrap.h"

namespace raster {
namespace {

using C = BlendStageClass;
// Per mode 1..11: the class in an additive space, then in a subtractive one.
constexpr C kStageClasses[11][2] = {
    {C::kMultiply, C::kScreen},           {C::kScreen, C::kMultiply},
    {C::kOverlay, C::kOverlayComplement}, {C::kDarken, C::kLighten},
    {C::kLighten, C::kDarken},            {C::kColorDodge, C::kColorBurn},
    {C::kColorBurn, C::kColorDodge},      {C::kHardLight, C::kHardLightComplement},
    {C::kSoftLight, C::kSoftLightComplement}, {C::kDifference, C::kDifferenceComplement},
    {C::kExclusion, C::kExclusionComplement},
};

}  // namespace

BlendStageClass BlendCompositor::StageClassFor(int32_t mode, bool subtractive) {
  // Modes outside 1..11 throw kMalformed here, unlike BlendFunction::Create, which returns null
  // for them.
  if (mode < kBlendMultiply || mode > kBlendExclusion) runtime::ThrowRuntime(runtime::kMalformed);
  // Mode 1 is row 0. For example, kBlendColorDodge (6) in a subtractive space reads row 5, column
  // 1, which is kColorBurn.
  return kStageClasses[mode - 1][subtractive ? 1 : 0];
}

PipelineNode* BlendCompositor::Create(runtime::ArenaAllocator& arena, int32_t mode, const RasterColorSpace& space,
                                      const PixelTriple& destination, PipelineNode* backdrop,
                                      PipelineNode* source) {
  return CompositorNode::CreateBlend(arena, StageClassFor(mode, space.IsSubtractive()), destination, backdrop,
                                     source);
}

BlendFunction* BlendFunction::Create(runtime::ArenaAllocator& arena, int32_t mode) {
  // Rejecting these modes here means a BlendFunction's mode always passes StageClassFor's check
  // later.
  if (mode < kBlendMultiply || mode > kBlendExclusion) return nullptr;
  return runtime::NewInArena<BlendFunction>(arena, mode);
}

}  // namespace raster
