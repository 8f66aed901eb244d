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
  // Painted pixels wait in `points` and are coloured a few dozen at a time
  // (their work charged with them), so that the colour conversion runs
  // over a row of pixels rather than one call per pixel.
  Fixed points[2 * ShadingColour::kRunPixels];
  int32_t waiting = 0;
  auto flush = [&](int32_t end) {
    if (waiting == 0) return;
    colour_.WritePixels(PixelAt(end - waiting), step, pixelStep, points, 2, waiting);
    runtime::ChargeWork(Context(), kFunctionPixelCost * waiting);
    waiting = 0;
  };
  int32_t end = x;
  for (; end < limit; ++end, u += inverse_.a, v += inverse_.b) {
    const Fixed point[2] = {RoundToFixed(u), RoundToFixed(v)};
    // The Domain's bounds belong to it.
    const bool inside = lowX <= point[0] && point[0] <= highX && lowY <= point[1] && point[1] <= highY;
    if (end == x) painted = inside;
    if (inside != painted) break;
    if (inside) {
      points[2 * waiting] = point[0];
      points[2 * waiting + 1] = point[1];
      if (++waiting == ShadingColour::kRunPixels) flush(end + 1);
    }
  }
  flush(end);
  if (!painted) painted = OutsideRun(x, end);
  return end;
}

}  // namespace color
