/*
 * Converts view measures in pixels to points for the reflow column. For a view turned by 90 or 270
 * degrees, the width, bar, policy and scale are all taken from the other axis.
 */
#include "viewer/ReflowPageSizes.h"

#include <algorithm>

#include "viewer/PageLayout.h"

namespace viewer {

namespace {

// Pixels at `zoom` and `scale` (16.16 each) as points, at least a pixel's
// worth.
runtime::Fixed PixelsToPoints(int64_t pixels, runtime::Fixed zoom, runtime::Fixed scale) {
  // Pixels per point is the zoom clamped to its limits times the scale; the scale is held to at
  // least 1 in 16.16 units, so the divisor is never zero. Example: zoom 2.0 and scale 1.0 give 2
  // pixels per point, so 600 pixels become 300 points.
  const double perPoint =
      runtime::FixedToDouble(std::clamp(zoom, kMinZoom, kMaxZoom)) * runtime::FixedToDouble(std::max(scale, 1));
  return runtime::FixedFromFloat(static_cast<double>(std::max<int64_t>(pixels, 1)) / perPoint);
}

}  // namespace

namespace {

bool Turned(int32_t viewRotation) { return viewRotation == 90 || viewRotation == 270; }

}  // namespace

runtime::Fixed ReflowPageSizes::ColumnWidth(const PageLayoutParams& params, runtime::Fixed zoom,
                                            int32_t viewRotation) {
  const MarginPoint& view = params.view;
  const bool turned = Turned(viewRotation);
  const int32_t policy = turned ? view.horizontalPolicy : view.verticalPolicy;
  const int32_t across = turned ? view.horizontalBarHeight : view.verticalBarWidth;
  // The bar counts only when its policy is not kBarNever, and a negative bar size counts as zero.
  const int64_t bar = policy != kBarNever ? std::max(across, 0) : 0;
  const int64_t pixels =
      int64_t{turned ? view.height : view.width} - bar - CellGaps::GapTotal(params.layoutMode, 1) - 1;
  return PixelsToPoints(pixels, zoom, turned ? params.scaleY : params.scaleX);
}

runtime::Fixed ReflowPageSizes::ViewHeight(const PageLayoutParams& params, runtime::Fixed zoom,
                                           int32_t viewRotation) {
  const bool turned = Turned(viewRotation);
  return PixelsToPoints(turned ? params.view.width : params.view.height, zoom, turned ? params.scaleX : params.scaleY);
}

}  // namespace viewer
