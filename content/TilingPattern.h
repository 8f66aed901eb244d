#pragma once
// A tiling pattern (PatternType 1) as read from its stream: the grid of its
// cells, its tiling type and the stream whose content draws a cell.
#include <cstdint>

#include "raster/TilingGrid.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/objects/ObjectHandle.h"

namespace content {

struct TilingPattern : raster::TilingGrid {
  int32_t tilingType = 1;
  // The pattern's stream: its dictionary, resources and content.
  runtime::ObjectHandle stream;

  // Reads the pattern. kMalformed for a missing or mistyped "PaintType",
  // a "PaintType" other than 1 or 2, a "TilingType" other than 1 to 3, a
  // missing or zero step, a missing "BBox" or a mistyped "Matrix".
  static TilingPattern Parse(const runtime::ObjectHandle& pattern, const runtime::Matrix& base);
};

}  // namespace content
