#pragma once
// Clipping paths gathered into one clip: rectangles on whole pixels stay a
// pixel region; the first other path clips through its own coverage; from
// the second on, the coverages are multiplied into a one-byte mask over the
// region of interest, unless one of them is whole over every paintable
// pixel (the product is then the other) or both are rectangles off the
// pixel grid (their product is left to each paint).
#include <cstdint>
#include <span>

#include "raster/PipelineNode.h"
#include "raster/PixelRegion.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/StrokeStyle.h"

namespace raster {

class ClipAccumulator {
 public:
  ClipAccumulator(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const PixelRegion& interest);

  // Adds one clipping path (the FixedPoint list of StoredPath, mapped by
  // `matrix` into device space) under the even-odd rule or non-zero.
  void AddPath(std::span<const runtime::FixedPoint> points, const runtime::Matrix& matrix, bool evenOdd);
  // Adds a clip that is already a coverage node (the clip in force, to be
  // intersected with the paths that follow).
  void AddCoverage(PipelineNode* coverage);
  // Adds the area a stroke of the path would paint (stroke-as-clip): the
  // stroke's outline clips exactly as it would fill.
  void AddStroke(std::span<const runtime::FixedPoint> points, const runtime::StrokeStyle& style,
                 const runtime::Matrix& matrix);

  // The clip node (null while only rectangles were added) and the region.
  PipelineNode* ClipNode() const { return clipNode_; }
  const PixelRegion& ClipRegion() const { return *clipRegion_; }
  // Test seam: tests check whether a clip needed a mask and how many paths it holds.
  bool HasMask() const { return mask_ != nullptr; }
  // The arena the clip's nodes and the points of its paths live in.
  runtime::ArenaAllocator& Arena() const { return arena_; }
  int PathCount() const { return pathCount_; }

 private:
  runtime::LibraryContext* context_;
  runtime::ArenaAllocator& arena_;
  const PixelRegion& interest_;
  PipelineNode* clipNode_ = nullptr;
  const PixelRegion* clipRegion_;
  PixelPlane* mask_ = nullptr;
  int pathCount_ = 0;
};

// The whole-pixel rectangle a path describes in device space, if it is one:
// a single sub-path of four distinct corners on whole pixels whose sides
// alternate horizontal and vertical and enclose a non-empty area.
bool PathIsPixelRectangle(std::span<const runtime::FixedPoint> points, const runtime::Matrix& matrix,
                          IntRect& out);

// The pixels wholly inside the path when it is a device rectangle off the
// pixel grid or on it (as PathIsPixelRectangle sees a rectangle); empty for
// any other path.
IntRect RectanglePathInterior(std::span<const runtime::FixedPoint> points, const runtime::Matrix& matrix);

}  // namespace raster
