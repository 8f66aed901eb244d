/*
 * Reads a 0/255 mask as runs: variant 1 (opaque) for nonzero bytes and variant 0 (zero) otherwise,
 * one variant per run.
 */
#include "raster/SolidMaskRuns.h"

namespace raster {

SolidMaskRuns::SolidMaskRuns(const PixelPlane& mask) : mask_(mask) {
  runs_[0] = PixelTriple{PixelPlane::Zero(), PixelPlane::Zero(), nullptr};
  runs_[1] = PixelTriple{PixelPlane::Opaque(), PixelPlane::Opaque(), nullptr};
  InitHeader(2, runs_, mask.rect, 0);
}

int32_t SolidMaskRuns::RunSpan(int32_t x, int32_t xEnd) {
  if (x >= xEnd) return xEnd;
  SpanCursor cursor = CursorAt(&mask_, x);
  const bool full = *cursor.Channel(0) != 0;
  int32_t reached = x + 1;
  // The run grows while bytes keep the first byte's zero or nonzero state; bytes 255, 255, 0 from
  // x end the run at x+2.
  for (cursor.Next(); reached < xEnd && (*cursor.Channel(0) != 0) == full; ++reached) cursor.Next();
  currentVariant = full ? 1 : 0;
  return reached;
}

}  // namespace raster
