#pragma once
// A mask plane whose bytes are 0 or 255 (a group's solidified shape), read
// as runs of the shared constants: a compositor passes its destination
// through an empty run and its result through a full one with no stage
// per pixel, runs nothing else for an empty run, and the device leaves the
// empty runs out of what it sends on. Any byte other than 0 counts as 255.
#include <cstdint>

#include "raster/PipelineNode.h"

namespace raster {

class SolidMaskRuns final : public PipelineNode {
 public:
  // Reads a copy of `mask`, so that moving it from row to row leaves the
  // caller's view alone.
  explicit SolidMaskRuns(const PixelPlane& mask);

  int32_t RunSpan(int32_t x, int32_t xEnd) override;
  void CollectRowClients(RowCollector& collector) override { collector.AddPlane(&mask_); }
  void ReleaseRowClients(RowCollector&) override {}

  static SolidMaskRuns* Create(runtime::ArenaAllocator& arena, const PixelPlane& mask) {
    return runtime::NewInArena<SolidMaskRuns>(arena, mask);
  }

 private:
  PixelPlane mask_;
  PixelTriple runs_[2];  // empty, full
};

}  // namespace raster
