#pragma once
// What a page view is laid out with besides the window and the document:
// the screen's resolution and scale, the turn, the zoom, the layout mode
// and how far ahead of a scroll pages are drawn.
#include <cstdint>

#include "runtime/geometry/Fixed.h"
#include "viewer/PageLayoutParams.h"
#include "viewer/ZoomState.h"

namespace viewer {

struct PageViewSettings {
  int32_t dpi = 0;
  // A screen whose pixels are not square has a scale of its own along
  // each axis (device pixels per point, 16.16).
  runtime::Fixed scaleX = 0, scaleY = 0;
  // The view's turn in degrees.
  int32_t rotation = 0;
  // The document's largest page, swapped on every quarter turn.
  runtime::Fixed largestWidth = 0, largestHeight = 0;
  ZoomState zoom;
  int32_t layoutMode = kLayoutContinuous;
  // Lead margins by scroll direction (left, up, right, down): the one of
  // the last line scroll's direction, or those of a pen drag's.
  int32_t leadMargins[4] = {};
};

}  // namespace viewer
