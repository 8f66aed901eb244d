#pragma once
// The common fill of a page: a path's coverage taking the device's own
// pixels towards one opaque colour, written in place. As a node it is the
// general interpolation node it wraps, so any driver can pull it; the row
// driver recognises it and paints a row's runs in one pass instead, with no
// node, stage or writer call per run.
#include <cstdint>

#include "raster/PathScanConverter.h"
#include "raster/PipelineNode.h"

namespace raster {

class CoverageFillNode final : public PipelineNode {
 public:
  // Wraps `lerp`, the interpolation from `from` to `to` by `coverage` into
  // `destination`, when its runs are a fill: `from` is the destination's
  // own interleaved pixels, `to` one opaque colour. Else returns `lerp`.
  static PipelineNode* WrapIfFill(runtime::ArenaAllocator& arena, PipelineNode* lerp, const PixelTriple& destination,
                                  PipelineNode* coverage, PipelineNode* from, PipelineNode* to);

  CoverageFillNode(PipelineNode* lerp, ScanConverter* coverage, const PixelTriple& destination,
                   const uint8_t* colour);

  int32_t RunSpan(int32_t x, int32_t xEnd) override {
    const int32_t reached = lerp_->RunSpan(x, xEnd);
    currentVariant = lerp_->currentVariant;
    return reached;
  }
  void CollectRowClients(RowCollector& collector) override { Register(lerp_, collector); }
  void ReleaseRowClients(RowCollector& collector) override { Release(lerp_, collector); }

  ScanConverter* Coverage() const { return coverage_; }
  // The planes written: interleaved 4-byte pixels without shape.
  const PixelTriple& Destination() const { return destination_; }
  // The colour's blue, green and red bytes.
  const uint8_t* Colour() const { return colour_; }
  // The colour as a device pixel (alpha 255).
  const uint8_t* Pixel() const { return pixel_; }
  // Coverage plane of the partial runs, positioned on the current row.
  const PixelPlane* PartialMask() const { return coverage_->variants[static_cast<int>(RunKind::kPartial)].shape; }

 private:
  PipelineNode* lerp_;
  ScanConverter* coverage_;
  PixelTriple destination_;
  const uint8_t* colour_;
  uint8_t pixel_[4];
};

}  // namespace raster
