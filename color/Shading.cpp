/*
 * Builds the paint stage for a shading dictionary. Create resolves the object, checks its
 * ShadingType and parses the dictionary, returning null when no space marks anything. Types 1 to 3
 * go through BuildSampled, which checks the functions' arity and then constructs and prepares the
 * rasteriser in the target's arena. Types 4 to 7 go to MeshShadings. Setup gathers the region,
 * matrix, bounding box and a background converted to target bytes.
 */
#include "color/Shading.h"

#include "color/AxialShading.h"
#include "color/ColorContext.h"
#include "color/FunctionShading.h"
#include "color/MeshShadings.h"
#include "color/RadialShading.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {
namespace {

using runtime::ObjectHandle;

template <class Rasteriser, class Params>
raster::PipelineNode* BuildSampled(const ShadingRenderContext& render, const ShadingDict& dict,
                                   const Params& params, uint32_t inputs) {
  // Types 1 to 3 are defined by their functions.
  dict.functions.CheckArity(dict.Components(), inputs);
  // Built first, then prepared: a throw while preparing finds a whole
  // object that its arena scope destroys.
  auto* shading = runtime::NewInArena<Rasteriser>(*render.target.arena, render, dict, params);
  shading->Prepare();
  return raster::ShadingSource::TakeStage(shading);
}

}  // namespace

// Copies the render target and dictionary fields that every rasteriser shares into one raster
// setup.
raster::ShadingSetup ShadingRenderContext::Setup(const ShadingDict& dict) const {
  raster::ShadingSetup setup;
  setup.context = target.context;
  setup.arena = target.arena;
  setup.region = region;
  setup.ctm = ctm;
  setup.components = target.space ? target.space->ComponentCount() : 0;
  setup.hasBBox = dict.hasBBox;
  setup.bbox = dict.bbox;
  // A background is kept only when both spaces exist and the target has 1 to
  // raster::kMaxComponents components, so the byte array cannot overflow.
  if (dict.hasBackground && dict.space && target.space && setup.components >= 1 &&
      static_cast<size_t>(setup.components) <= raster::kMaxComponents) {
    const Fixed* out = dict.background;
    Fixed converted[ShadingDict::kMaxComponents];
    // An Indexed source goes through the converter even when it equals the target space.
    if (!dict.space->Equals(*target.space) || dict.space->IsIndexed()) {
      ColorConverterPtr converter = dict.space->MakeConverterFixed(*target.space, target.intent, 0, false);
      // A converter that could not be made is reported as kOutOfMemory.
      if (!converter) runtime::ThrowRuntime(runtime::kOutOfMemory);
      converter->ConvertPixel(converted, 1, dict.background, 1);
      out = converted;
    }
    for (int32_t c = 0; c < setup.components; ++c) setup.background[c] = ClampedFixedToByte(out[c]);
    setup.hasBackground = true;
  }
  return setup;
}

raster::PipelineNode* Shading::Create(const ShadingTarget& target, const runtime::IntRect& region,
                                      const runtime::Matrix& ctm, uint32_t targetWord, bool ignoreBackground,
                                      const ObjectHandle& resources, const ObjectHandle& shading) {
  const ObjectHandle dictionary = shading.Resolved();
  if (!dictionary->Is(runtime::ObjectTag::kDictionary) || target.colors == nullptr || target.arena == nullptr)
    runtime::ThrowRuntime(runtime::kMalformed);
  const int32_t type = runtime::Dictionary::GetInteger(dictionary, "ShadingType");
  // The type is checked before any parsing, so an unknown type fails as kMalformed.
  if (type < 1 || type > 7) runtime::ThrowRuntime(runtime::kMalformed);

  ShadingRenderContext render{target, region, ctm, targetWord, 0};
  ShadingDict dict;
  ShadingReader::ParseDict(dict, *target.colors, ignoreBackground, resources, dictionary);
  // A space that resolves to nothing (a Pattern), or whose colorants are
  // all "None", paints nothing.
  if (!dict.space || !target.space || dict.space->MarksNothing()) return nullptr;
  switch (type) {
    case 1:
      // The last argument is the number of function inputs: 2 for function-based shadings, 1 for
      // axial and radial.
      return BuildSampled<FunctionShading>(render, dict, ShadingReader::ReadFunctionBased(dictionary), 2);
    case 2:
      return BuildSampled<AxialShading>(render, dict, ShadingReader::ReadAxial(dictionary), 1);
    case 3:
      return BuildSampled<RadialShading>(render, dict, ShadingReader::ReadRadial(dictionary), 1);
    // Only 4 to 7 reach here, after the range check above.
    default:
      return MeshShadings::Build(render, dict, type, dictionary);
  }
}

}  // namespace color
