#include "raster/ClipAccumulator.h"

#include <algorithm>

#include "raster/CompositorNode.h"
#include "raster/PathEdges.h"
#include "raster/PaintObject.h"
#include "raster/PipelineDriver.h"
#include "raster/PlaneSource.h"
#include "raster/StrokeDriver.h"

namespace raster {

namespace {

// The device rectangle a path describes, if it is one: a single sub-path
// of four distinct corners whose sides alternate horizontal and vertical
// and enclose a non-empty area. `out` in 16.16 device coordinates.
bool PathIsRectangle(std::span<const runtime::FixedPoint> points, const runtime::Matrix& matrix,
                     runtime::Rect& out) {
  // One sub-path: a move, lines, and at most closes after them.
  runtime::FixedPoint corners[5];
  int count = 0;
  bool closed = false;
  for (size_t i = 0; i < points.size(); ++i) {
    const int kind = StoredPath::KindOf(points[i]);
    if (kind == 3) {
      closed = true;
      continue;
    }
    if (closed || (kind == 0) != (i == 0) || kind == 2) return false;
    runtime::FixedPoint p = StoredPath::Coordinates(points[i]);
    runtime::Matrix::TransformPointInPlace(matrix, p.x, p.y);
    if (count > 0 && p == corners[count - 1]) continue;
    if (count == 5) return false;
    corners[count++] = p;
  }
  if (count == 5 && corners[4] == corners[0]) count = 4;
  if (count != 4) return false;
  // Sides alternate horizontal and vertical, either way round, and enclose
  // an area: corners 0 and 2 are opposite, 1 and 3 the two others.
  const runtime::FixedPoint a = corners[0], b = corners[1], c = corners[2], d = corners[3];
  const bool horizontalFirst = a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x;
  const bool verticalFirst = a.x == b.x && b.y == c.y && c.x == d.x && d.y == a.y;
  if (!horizontalFirst && !verticalFirst) return false;
  if (a.x == c.x || a.y == c.y) return false;
  out = {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
  return true;
}

// A path's own converter with a known whole inside: a rectangle clip off
// the pixel grid, cheap to run again for each paint.
bool IsRectangleCoverage(PipelineNode* node) {
  return node->RunsOfConverter() == node && !node->wholeCoverage.IsEmpty();
}

}  // namespace

bool PathIsPixelRectangle(std::span<const runtime::FixedPoint> points, const runtime::Matrix& matrix,
                          IntRect& out) {
  runtime::Rect r;
  if (!PathIsRectangle(points, matrix, r)) return false;
  if (((r.x0 | r.y0 | r.x1 | r.y1) & 0xffff) != 0) return false;
  out = {r.x0 >> 16, r.y0 >> 16, r.x1 >> 16, r.y1 >> 16};
  return true;
}

IntRect RectanglePathInterior(std::span<const runtime::FixedPoint> points, const runtime::Matrix& matrix) {
  runtime::Rect r;
  if (!PathIsRectangle(points, matrix, r)) return {0, 0, 0, 0};
  // Spans reach out from the sides to whole sub-pixels, so every pixel
  // between the sides is covered whole.
  const auto ceiling = [](runtime::Fixed v) { return v > 0x7fff0000 ? 32767 : runtime::FixedToIntCeil(v); };
  const IntRect inside{ceiling(r.x0), ceiling(r.y0), r.x1 >> 16, r.y1 >> 16};
  return inside.IsEmpty() ? IntRect{0, 0, 0, 0} : inside;
}

ClipAccumulator::ClipAccumulator(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                 const PixelRegion& interest)
    : context_(context), arena_(arena), interest_(interest), clipRegion_(&interest) {}

void ClipAccumulator::AddStroke(std::span<const runtime::FixedPoint> points, const runtime::StrokeStyle& style,
                                const runtime::Matrix& matrix) {
  auto* outline = runtime::NewInArena<StoredPath>(arena_, arena_, 64);
  runtime::Matrix fillMatrix;
  StrokeDriver::StrokePath(context_, arena_, points, style, matrix, interest_.Bounds(), *outline, fillMatrix);
  AddPath(outline->Points(), fillMatrix, false);
}

void ClipAccumulator::AddPath(std::span<const runtime::FixedPoint> points, const runtime::Matrix& matrix,
                              bool evenOdd) {
  IntRect rect;
  if (PathIsPixelRectangle(points, matrix, rect)) {
    clipRegion_ = PixelRegion::Combine(arena_, RegionCombine::kIntersection, *clipRegion_,
                                       *PixelRegion::FromRect(arena_, rect));
    return;
  }
  ScanConverter* coverage = PaintObject::Create(context_, arena_, interest_.Bounds(), points, matrix, evenOdd);
  // A rectangle off the pixel grid (a page's text area, a plot's frame)
  // covers its inside whole: paints there need no mask.
  coverage->wholeCoverage = IntersectRects(RectanglePathInterior(points, matrix), interest_.Bounds());
  // Nothing outside the path's pixels can show: the region shrinks to them,
  // so that what is painted through the clip is driven over them only.
  clipRegion_ = PixelRegion::Combine(arena_, RegionCombine::kIntersection, *clipRegion_,
                                     *PixelRegion::FromRect(arena_, coverage->ShapeBounds()));
  AddCoverage(coverage);
}

void ClipAccumulator::AddCoverage(PipelineNode* coverage) {
  const IntRect area = interest_.Bounds();
  if (pathCount_ != 0) {
    // Full coverage multiplies nothing away: where one factor is whole over
    // every pixel that can still be painted, the product is the other one,
    // and no mask need be built (a rectangle clip inside a form's box).
    const IntRect paintable = clipRegion_->Bounds();
    if (!clipNode_->wholeCoverage.IsEmpty() && ContainsRect(clipNode_->wholeCoverage, paintable)) {
      clipNode_ = coverage;
      mask_ = nullptr;
      ++pathCount_;
      return;
    }
    if (!coverage->wholeCoverage.IsEmpty() && ContainsRect(coverage->wholeCoverage, paintable)) {
      ++pathCount_;
      return;
    }
  }
  // The product is whole where every coverage is.
  const IntRect whole = pathCount_ == 0 ? coverage->wholeCoverage
                                        : IntersectRects(clipNode_->wholeCoverage, coverage->wholeCoverage);
  if (pathCount_ == 0) {
    clipNode_ = coverage;
  } else if (mask_ == nullptr && IsRectangleCoverage(clipNode_) && IsRectangleCoverage(coverage)) {
    // Two rectangles that share edges (a form's box and a clip drawn along
    // it): their product is left to each paint, which runs both converters
    // over its own pixels only, instead of a mask built over the whole area
    // for a clip that is mostly whole. A further path builds the mask.
    const PixelTriple scratch = PixelTriple::CreateCoverageScratch(context_, arena_, area);
    clipNode_ = PipelineStage::Create(arena_, scratch, coverage, clipNode_);
    const IntRect inside = IntersectRects(whole, area);
    clipNode_->wholeCoverage = inside.IsEmpty() ? IntRect{0, 0, 0, 0} : inside;
  } else {
    if (mask_ == nullptr) {
      // The second path: the first one's coverage becomes a mask buffer.
      mask_ = PixelPlane::MakeMask(arena_, area);
      PipelineDriver::PaintRegion(arena_, interest_, PixelTriple{mask_, nullptr, nullptr}, nullptr, clipNode_);
      clipNode_ = PlaneSource::Create(arena_, PixelTriple{mask_, mask_, nullptr});
    }
    // The new coverage multiplies what the mask holds.
    const PixelTriple scratch = PixelTriple::CreateCoverageScratch(context_, arena_, area);
    PipelineNode* product = PipelineStage::Create(arena_, scratch, coverage, clipNode_);
    PipelineDriver::PaintRegion(arena_, interest_, PixelTriple{mask_, nullptr, nullptr}, nullptr, product);
    // The mask holds the area of interest only.
    const IntRect inside = IntersectRects(whole, area);
    clipNode_->wholeCoverage = inside.IsEmpty() ? IntRect{0, 0, 0, 0} : inside;
  }
  ++pathCount_;
}

}  // namespace raster
