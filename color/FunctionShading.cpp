#include "color/FunctionShading.h"

#include <algorithm>

#include "runtime/threads/Scheduler.h"

namespace color {
namespace {

// Work units per evaluated pixel.
constexpr int32_t kFunctionPixelCost = 10000;

}  // namespace

FunctionShading::FunctionShading(const ShadingRenderContext& render, const ShadingDict& dict,
                                 const FunctionBasedParams& params)
    : SampledShadingSource(render.Setup(dict)), dict_(dict), colour_(render, dict_), params_(params) {
  if (!inverse_.SetFromProduct(params.matrix, render.ctm)) MarkEmpty();
}

void FunctionShading::Prepare() { colour_.PrepareForPixels(setup_.region); }

int32_t FunctionShading::ProduceRun(int32_t x, int32_t limit, bool& painted) {
  const int32_t step = ComponentStep(), pixelStep = PixelStep();
  const Fixed lowX = std::min(params_.x0, params_.x1), highX = std::max(params_.x0, params_.x1);
  const Fixed lowY = std::min(params_.y0, params_.y1), highY = std::max(params_.y0, params_.y1);
  double u = 0, v = 0;
  inverse_.MapCentre(x, Row(), u, v);
  // The row's points are mapped a piece at a time, and the painted ones
  // coloured together (their work charged with them), so that neither the
  // mapping nor the colour conversion runs a call per pixel.
  Fixed points[2 * ShadingColour::kRunPixels];
  int32_t end = x;
  while (end < limit) {
    const int32_t piece = std::min(ShadingColour::kRunPixels, limit - end);
    MapRowToFixed(u, v, inverse_.a, inverse_.b, piece, points);
    int32_t count = 0;
    for (; count < piece; ++count) {
      const Fixed pointX = points[2 * count], pointY = points[2 * count + 1];
      // The Domain's bounds belong to it.
      const bool inside = lowX <= pointX && pointX <= highX && lowY <= pointY && pointY <= highY;
      if (end + count == x) painted = inside;
      if (inside != painted) break;
    }
    if (painted && count > 0) {
      colour_.WritePixels(PixelAt(end), step, pixelStep, points, 2, count);
      runtime::ChargeWork(Context(), kFunctionPixelCost * count);
    }
    end += count;
    if (count < piece) break;
  }
  if (!painted) painted = OutsideRun(x, end);
  return end;
}

}  // namespace color
