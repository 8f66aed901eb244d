#pragma once
// Runs a pipeline over a region into a target triple: row by row it moves
// every registered plane and node to the row, pulls the root node span by
// span over the row's inside intervals and writes what the root produced
// into the target through a writer chosen, per output variant, when the
// paint was set up.
#include <cstdint>

#include "raster/DeviceRowOutput.h"
#include "raster/PipelineNode.h"
#include "raster/PixelRegion.h"

namespace raster {

class CoverageFillNode;

// Copies pixels [x0, x1) of the current row from one triple into another.
class SpanWriter {
 public:
  virtual void WriteSpan(int32_t x0, int32_t x1) = 0;
  // The writer for `source` into `target`: nothing when they share their
  // storage; the 4-byte fast paths when the target is an interleaved pixel
  // without shape; else plane by plane.
  static SpanWriter* Select(runtime::ArenaAllocator& arena, const PixelTriple& target, const PixelTriple& source);

 protected:
  ~SpanWriter() = default;
};

// The driver's writer state: the target's planes (copied, so the driver may
// move them from row to row) and one writer per output variant of the root.
class PipelineWriter {
 public:
  PipelineWriter(runtime::ArenaAllocator& arena, const PixelTriple& target, PipelineNode* node,
                 RowCollector& collector);
  // Writes the current variant's span into the target; a variant that is
  // the target's own planes was written in place and is not copied.
  void Write(int32_t x0, int32_t x1) {
    const uint32_t v = node_->currentVariant;
    if (inPlace_[v] == 0) writers_[v]->WriteSpan(x0, x1);
  }
  const PixelTriple& Target() const { return target_.Triple(); }
  // The colour the current variant fills with (its blue, green and red
  // bytes, a fourth after them), null when it is not a fill of one colour.
  const uint8_t* FillColour() const { return fills_[node_->currentVariant]; }
  // The current variant is the target's own planes: nothing is copied.
  bool InPlace() const { return inPlace_[node_->currentVariant] != 0; }

 private:
  PlaneCopies target_;
  PipelineNode* node_;
  runtime::ArenaVector<SpanWriter*> writers_;
  runtime::ArenaVector<const uint8_t*> fills_;
  runtime::ArenaVector<uint8_t> inPlace_;
};

class RowDriver {
 public:
  // The specialised kind when the target is interleaved 4-byte colour
  // without shape, else the general one; they differ in their writers.
  // Only an interleaved target has its written rows sent to `output`;
  // runs where `unchangedWhereZero` (the root's mask input, whose empty
  // runs pass the target through) is the zero plane are not sent.
  static RowDriver* Create(runtime::ArenaAllocator& arena, PipelineNode* node, const PixelTriple& target,
                           DeviceRowOutput* output = nullptr, PipelineNode* unchangedWhereZero = nullptr);
  RowDriver(runtime::ArenaAllocator& arena, PipelineNode* node, const PixelTriple& target, bool interleaved,
            DeviceRowOutput* output = nullptr, PipelineNode* unchangedWhereZero = nullptr);

  void Run(const PixelRegion& region);

 private:
  // Sends pixels [x0, x1) of row y, when there are any, as they now are.
  void SendWritten(int32_t y, int32_t x0, int32_t x1);
  // Run for a coverage fill into the target: each row's runs are filled,
  // interpolated and sent in one pass.
  void RunFill(const PixelRegion& region);

  PipelineNode* node_;
  RowCollector collector_;
  PipelineWriter writer_;
  DeviceRowOutput* output_;
  PipelineNode* unchangedWhereZero_;
  CoverageFillNode* fill_ = nullptr;
};

struct PipelineDriver {
  // The part of `region` a paint covers: cut to the clip when one is given
  // and to the target's planes.
  static const PixelRegion* PaintArea(runtime::ArenaAllocator& arena, const PixelRegion& region,
                                      const PixelTriple& target, const PixelRegion* clip);
  // The pixels a paint into `target` may write: those its own planes hold
  // (the shared constant planes hold any).
  static IntRect TargetLimit(const PixelTriple& target);
  // PaintArea for a target whose TargetLimit is `limit`, worked out once
  // for a series of paints into it.
  static const PixelRegion* PaintAreaWithin(runtime::ArenaAllocator& arena, const PixelRegion& region,
                                            const IntRect& limit, const PixelRegion* clip);
  // Paints `node` over `region`, cut to the clip when one is given and to
  // the target's planes, into `target`; each interval of a row, once
  // written, goes to `output` when there is one (but for the runs where
  // `unchangedWhereZero` is the zero plane: see RowDriver).
  static void PaintRegion(runtime::ArenaAllocator& arena, const PixelRegion& region, const PixelTriple& target,
                          const PixelRegion* clip, PipelineNode* node, DeviceRowOutput* output = nullptr,
                          PipelineNode* unchangedWhereZero = nullptr);
};

}  // namespace raster
