#pragma once
// The common fill of a page: a path's coverage taking the device's own
// pixels towards one opaque colour, written in place. As a node it is the
// general interpolation node it wraps, so any driver can pull it; the row
// driver recognises it and paints a row's runs in one pass instead, with no
// node, stage or writer call per run.
#include <cstdint>

#include "raster/PipelineNode.h"

namespace raster {

class CoverageFillNode final : public PipelineNode {
 public:
  // Wraps `lerp`, the interpolation from `from` to `to` by `coverage` into
  // `destination`, when its runs are a fill: `coverage` a mask of three
  // variants, empty, full and partial (a scan converter's), `from` the
  // destination's own interleaved pixels, `to` one opaque colour. Else
  // returns `lerp`.
  static PipelineNode* WrapIfFill(runtime::ArenaAllocator& arena, PipelineNode* lerp, const PixelTriple& destination,
                                  PipelineNode* coverage, PipelineNode* from, PipelineNode* to);

  // `over`, when given, makes the fill translucent: 4 × 256 bytes, what
  // each byte of a destination pixel (blue, green, red, alpha) becomes
  // under the colour at the fill's constant alpha. `lerp` is then the
  // general pipeline of that paint.
  CoverageFillNode(PipelineNode* lerp, PipelineNode* coverage, const PixelTriple& destination,
                   const uint8_t* colour, const uint8_t* over = nullptr);

  // The coverage's variants.
  static constexpr uint32_t kEmpty = 0;
  static constexpr uint32_t kFull = 1;
  static constexpr uint32_t kPartial = 2;

  int32_t RunSpan(int32_t x, int32_t xEnd) override {
    const int32_t reached = lerp_->RunSpan(x, xEnd);
    currentVariant = lerp_->currentVariant;
    return reached;
  }
  void CollectRowClients(RowCollector& collector) override { Register(lerp_, collector); }
  void ReleaseRowClients(RowCollector& collector) override { Release(lerp_, collector); }

  PipelineNode* Coverage() const { return coverage_; }
  // The planes written: interleaved 4-byte pixels without shape.
  const PixelTriple& Destination() const { return destination_; }
  // The colour's blue, green and red bytes.
  const uint8_t* Colour() const { return colour_; }
  // The colour as a device pixel (alpha 255).
  const uint8_t* Pixel() const { return pixel_; }
  // The translucent fill's table (see the constructor); null for an opaque fill.
  const uint8_t* Over() const { return over_; }
  // Coverage plane of the partial runs, positioned on the current row.
  const PixelPlane* PartialMask() const { return coverage_->variants[kPartial].shape; }
  // The partial runs' coverage is one byte per pixel, as the one-pass loop
  // reads it.
  bool PartialMaskIsBytes() const {
    const PixelPlane* mask = PartialMask();
    return !mask->IsSharedConstant() && FormatIs(mask->format, 1, 0, 0, 1);
  }

 private:
  PipelineNode* lerp_;
  PipelineNode* coverage_;
  PixelTriple destination_;
  const uint8_t* colour_;
  const uint8_t* over_;
  uint8_t pixel_[4];
};

}  // namespace raster
