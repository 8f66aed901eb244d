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

void FunctionShading::Prepare() {
  colour_.PrepareForPixels(setup_.region);
  // Rows keep the columns' work when the first input changes only along a
  // row and the second only down a column.
  const SampledFunction* function = dict_.functions.SingleSampled(static_cast<uint32_t>(dict_.Components()));
  if (function != nullptr && inverse_.b == 0 && inverse_.c == 0 && colour_.TakesSourceBytes() &&
      !setup_.region.IsEmpty())
    columns_.Prepare(Context(), Arena(), *function, setup_.region.x1 - setup_.region.x0);
}

int32_t FunctionShading::ProduceColumnRun(int32_t x, int32_t limit, double u, double v) {
  // The pixels a clip's edge covers in part come as runs of their own: too
  // short to gain from the kept columns, and they would only start them
  // over.
  constexpr int32_t kShortestRun = 16;
  if (limit - x < kShortestRun) return x;
  // The row's second coordinate is the same at every pixel.
  Fixed first[2];
  double pointU = u, pointV = v;
  MapRowToFixed(pointU, pointV, inverse_.a, inverse_.b, 1, first);
  const Fixed lowX = std::min(params_.x0, params_.x1), highX = std::max(params_.x0, params_.x1);
  const Fixed lowY = std::min(params_.y0, params_.y1), highY = std::max(params_.y0, params_.y1);
  if (!(lowX <= first[0] && first[0] <= highX && lowY <= first[1] && first[1] <= highY)) return x;
  const int32_t end = columns_.InsideRun(x, limit, u, inverse_.a, lowX, highX);
  const int32_t step = ComponentStep(), pixelStep = PixelStep();
  // Four times the general path's piece: the row's pieces each cost a call
  // into the quantiser and the converter.
  constexpr int32_t kBytes = 4 * ShadingColour::kSpanValues;
  const int32_t most = kBytes / dict_.Components();
  uint8_t bytes[kBytes];
  for (int32_t at = x; at < end;) {
    const int32_t count = std::min(most, end - at);
    columns_.RowBytes(first[1], at - x, count, bytes);
    colour_.WriteSourceBytes(PixelAt(at), step, pixelStep, bytes, count);
    runtime::ChargeWork(Context(), kFunctionPixelCost * count);
    at += count;
  }
  return end;
}

int32_t FunctionShading::ProduceRun(int32_t x, int32_t limit, bool& painted) {
  const int32_t step = ComponentStep(), pixelStep = PixelStep();
  const Fixed lowX = std::min(params_.x0, params_.x1), highX = std::max(params_.x0, params_.x1);
  const Fixed lowY = std::min(params_.y0, params_.y1), highY = std::max(params_.y0, params_.y1);
  double u = 0, v = 0;
  inverse_.MapCentre(x, Row(), u, v);
  if (columns_.IsReady()) {
    const int32_t end = ProduceColumnRun(x, limit, u, v);
    if (end > x) {
      painted = true;
      return end;
    }
  }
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
