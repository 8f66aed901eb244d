/*
 * Builds the shared parts of the shading sources. The constructor checks the component count and
 * marks a source with no pixels as empty. When the shading has a BBox, the constructor also makes
 * a rectangular clip path in shading space, which TakeStage later wraps around the source as a
 * path stage. SampledShadingSource answers each run on the current row by calling ProduceRun and
 * picking the painted or unpainted plane triple. MeshShadingSource lays out a buffer over the
 * region, reaches colour and coverage bytes through fixed steps, and prefills the buffer when
 * there is a background.
 */
#include "raster/ShadingSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/CompositorNode.h"
#include "raster/PathEdges.h"
#include "raster/PixelRegion.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/pixels/PixelBuffer.h"
#include "runtime/threads/Scheduler.h"

namespace raster {
namespace {

// The BBox clip works on the region grown by this many pixels, so that
// anti-aliased edges of the clip lie inside what is mapped back.
constexpr int32_t kClipMargin = 2;
// Work units per pixel of a mesh shading's background fill.
constexpr int32_t kBackgroundCostPerPixel = 100;

// Shorthand so the matrix arithmetic below runs in doubles.
double ToDouble(runtime::Fixed v) { return runtime::FixedToDouble(v); }

}  // namespace

// ---- ShadingSource ----

ShadingSource::ShadingSource(const ShadingSetup& setup) : setup_(setup) {
  // Zero, negative or more than kMaxComponents components throw kMalformed before anything else is
  // set up.
  if (setup.components < 1 || static_cast<size_t>(setup.components) > kMaxComponents)
    runtime::ThrowRuntime(runtime::kMalformed);
  // A request with no pixels is empty and gets no clip path, so TakeStage hands out no stage for
  // it.
  if (setup.region.IsEmpty()) {
    MarkEmpty();
    return;
  }
  if (setup.hasBBox) MakeClipPath();
}

void ShadingSource::MakeClipPath() {
  runtime::Rect box = setup_.bbox;
  // A BBox written with its corners swapped means the same rectangle.
  if (box.x0 > box.x1) std::swap(box.x0, box.x1);
  if (box.y0 > box.y1) std::swap(box.y0, box.y1);
  // The grown region mapped back into shading space bounds the clip, so the
  // path stays small whatever the BBox holds. An uninvertible matrix keeps
  // the BBox as it is.
  const runtime::Matrix& m = setup_.ctm;
  const double a = ToDouble(m.a), b = ToDouble(m.b), c = ToDouble(m.c), d = ToDouble(m.d);
  // Determinant of the linear part of ctm, used to invert the mapping from shading space to device
  // space.
  const double det = a * d - b * c;
  // A non-finite or near-zero determinant skips the narrowing rather than divide by it, and the
  // BBox is used as given.
  if (std::isfinite(det) && std::fabs(det) > 1e-12) {
    const IntRect& r = setup_.region;
    const double xs[2] = {double(r.x0) - kClipMargin, double(r.x1) + kClipMargin};
    const double ys[2] = {double(r.y0) - kClipMargin, double(r.y1) + kClipMargin};
    double lowX = HUGE_VAL, lowY = HUGE_VAL, highX = -HUGE_VAL, highY = -HUGE_VAL;
    for (double x : xs)
      for (double y : ys) {
        const double px = x - ToDouble(m.e), py = y - ToDouble(m.f);
        // Inverse mapping of each grown corner; with a=d=2, b=c=0, e=10 and region x 0..10, xs are
        // -2 and 12, px are -12 and 2, so ux spans -6..1.
        const double ux = (px * d - py * c) / det, uy = (py * a - px * b) / det;
        lowX = std::min(lowX, ux);
        highX = std::max(highX, ux);
        lowY = std::min(lowY, uy);
        highY = std::max(highY, uy);
      }
    // Floor and ceil round outward, so the mapped-back box never cuts into shading space that
    // reaches a grown pixel.
    const runtime::Rect back{runtime::FixedFromFloat(std::floor(lowX)), runtime::FixedFromFloat(std::floor(lowY)),
                             runtime::FixedFromFloat(std::ceil(highX)), runtime::FixedFromFloat(std::ceil(highY))};
    // A BBox that misses the grown region leaves an empty box, which marks the source empty below.
    box = runtime::Rect::Intersect(box, back);
  }
  if (box.IsEmpty()) {
    MarkEmpty();
    return;
  }
  // Five points: a move-to, three line-tos and the close, matching the span of 5 that ClipPath
  // returns.
  StoredPath path(Arena(), 5);
  path.MoveTo({box.x0, box.y0});
  path.LineTo({box.x1, box.y0});
  path.LineTo({box.x1, box.y1});
  path.LineTo({box.x0, box.y1});
  path.Close();
  // The points are copied into the source's own array, so the clip outlives the local StoredPath.
  std::copy(path.Points().begin(), path.Points().end(), clip_);
  hasClip_ = true;
}

PipelineNode* ShadingSource::TakeStage(ShadingSource* source) {
  if (source == nullptr || source->IsEmpty()) return nullptr;
  // Without a BBox the source itself is the stage.
  if (!source->HasClipPath()) return source;
  const ShadingSetup& setup = source->setup_;
  const PixelTriple scratch = PixelTriple::CreateScratch(
      setup.context, *setup.arena, runtime::PixelLayout::ForPlanes(setup.components, 2, 3, true), setup.region);
  // The clip path goes in with ctm, so the shading-space rectangle lands on the device; the source
  // is the last argument.
  return PipelineStage::CreateForPath(setup.context, *setup.arena, scratch, setup.region, source->ClipPath(),
                                      setup.ctm, false, source);
}

// ---- SampledShadingSource ----

SampledShadingSource::SampledShadingSource(const ShadingSetup& setup) : ShadingSource(setup) {
  // A 1x1 area stands in for an empty region so that scratch creation always gets a size;
  // ProduceRun writes the colour bytes into this plane.
  const PixelTriple row = PixelTriple::CreateScratch(
      setup.context, Arena(), runtime::PixelLayout::ForPlanes(setup.components, 0, 0, true),
      setup.region.IsEmpty() ? IntRect{0, 0, 1, 1} : setup.region);
  colour_ = row.colour;
  outputs_[0] = {PixelPlane::Opaque(), PixelPlane::Opaque(), colour_};
  // Colour is premultiplied by alpha along the pipeline: an unpainted run
  // is zero in every plane, not the bytes an earlier run left in the row.
  outputs_[1] = {PixelPlane::Zero(), PixelPlane::Zero(), PixelPlane::Zero()};
  // With a background every run is painted, so only variant 0 exists; otherwise both variants
  // exist.
  InitHeader(setup.hasBackground ? 1 : 2, outputs_, setup.region, 0);
}

void SampledShadingSource::CollectRowClients(RowCollector& collector) {
  // The source registers for row movement unless mode has kNotRowClient set.
  if ((mode & kNotRowClient) == 0) collector.AddNode(this);
}

int32_t SampledShadingSource::RunSpan(int32_t x, int32_t xEnd) {
  if (x >= xEnd) return xEnd;
  bool painted = true;
  // The clamp guarantees progress and bounds the run: with x=5 and xEnd=9, an answer of 3 becomes
  // 6 and an answer of 12 becomes 9.
  const int32_t end = std::clamp(ProduceRun(x, xEnd, painted), x + 1, xEnd);
  // With a background, a run ProduceRun called unpainted still uses variant 0, the only variant
  // there is.
  currentVariant = painted || setup_.hasBackground ? 0 : 1;
  return end;
}

void SampledShadingSource::CopyFirstPixel(int32_t x, int32_t end) const {
  const uint8_t* first = PixelAt(x);
  const int32_t n = setup_.components, step = ComponentStep(), pixel = PixelStep();
  uint8_t* out = const_cast<uint8_t*>(first);
  // Copying starts at x+1, so a run of one pixel copies nothing.
  for (int32_t i = x + 1; i < end; ++i) {
    out += pixel;
    for (int32_t c = 0; c < n; ++c) out[c * step] = first[c * step];
  }
}

bool SampledShadingSource::OutsideRun(int32_t x, int32_t end) const {
  // Without a background nothing is written, and the false result makes the caller's run
  // unpainted.
  if (!setup_.hasBackground) return false;
  uint8_t* first = PixelAt(x);
  for (int32_t c = 0; c < setup_.components; ++c) first[c * ComponentStep()] = setup_.background[c];
  CopyFirstPixel(x, end);
  return true;
}

// ---- MeshShadingSource ----

MeshShadingSource::MeshShadingSource(const ShadingSetup& setup) : ShadingSource(setup) {
  const IntRect area = setup.region.IsEmpty() ? IntRect{0, 0, 1, 1} : setup.region;
  const runtime::PixelLayout layout = runtime::PixelLayout::ForPlanes(setup.components, 0, 3, true);
  buffer_ = runtime::NewInArena<runtime::PixelBuffer>(Arena(), setup.context, &Arena(), area, layout, true);
  const runtime::SpanCursor colour = runtime::SpanCursor::At(&buffer_->colour, area.x0, area.y0);
  const runtime::SpanCursor alpha = runtime::SpanCursor::At(&buffer_->alpha, area.x0, area.y0);
  colour_ = colour.Channel(0);
  componentStep_ = colour.channelStep;
  pixelStep_ = colour.columnStep;
  rowStep_ = buffer_->colour.format.rowStep;
  // Distance from a pixel's channel 0 to its coverage byte, so CoverageAt needs one addition.
  coverageOffset_ = static_cast<int32_t>(alpha.Channel(0) - colour_);
  const PixelTriple planes = PixelTriple::OfBuffer(Arena(), *buffer_);
  // The coverage serves as shape and alpha: a painted pixel is opaque.
  planes_.CopyFrom({planes.alpha, planes.alpha, planes.colour});
  InitHeader(1, &planes_.Triple(), area, 0);
  // An empty source keeps its buffer but skips the fill.
  if (setup.hasBackground && !IsEmpty()) FillBackground();
}

void MeshShadingSource::FillBackground() {
  const IntRect& r = setup_.region;
  const int32_t n = setup_.components;
  const int32_t width = r.x1 - r.x0;
  for (int32_t y = r.y0; y < r.y1; ++y) {
    uint8_t* pixel = ColourAt(r.x0, y);
    for (int32_t x = r.x0; x < r.x1; ++x, pixel += pixelStep_) {
      for (int32_t c = 0; c < n; ++c) pixel[c * componentStep_] = setup_.background[c];
      pixel[coverageOffset_] = 255;
    }
    // Work is charged once per row, and width times 100 is capped at INT32_MAX rather than
    // overflowing; a width of 300 charges 30000 per row.
    runtime::ChargeWork(setup_.context, width > INT32_MAX / kBackgroundCostPerPixel
                                            ? INT32_MAX
                                            : width * kBackgroundCostPerPixel);
  }
}

}  // namespace raster
