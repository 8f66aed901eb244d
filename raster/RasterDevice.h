#pragma once
// The pixel target painting composites into: the page's off-screen buffer,
// the buffer of a transparency group, a pattern cell or a glyph. A device
// keeps its planes, colour space and bounds and hands out pipelines over any
// region: one that gives the region's initial content (the backdrop) and one
// that reads its pixels in a requested colour space. Devices form a chain
// through their parent, the backdrop provider; every backdrop request, and
// every read outside a device's own bounds, goes up the chain, ending at the
// paper.
#include <cstdint>

#include "raster/BlendFunction.h"
#include "raster/RasterColorSpace.h"
#include "raster/DeviceRowOutput.h"
#include "raster/PipelineNode.h"
#include "raster/PixelRegion.h"
#include "runtime/memory/ArenaAllocator.h"

namespace raster {

class ScanConverter;

class BackdropProvider {
 public:
  // The region's initial content in `space`; with `transparentStart` its
  // alpha (and shape) start at 0.
  virtual PipelineNode* MakeBackdrop(const PixelRegion& region, RasterColorSpace* space, bool transparentStart) = 0;
  // The provider's pixels over the region, read in `space`.
  virtual PipelineNode* MakePipeline(const PixelRegion& region, RasterColorSpace* space) = 0;

 protected:
  ~BackdropProvider() = default;
};

// The paper under a page: its colour (white, which is 0 in a subtractive
// space) with alpha 0.
class PaperBackdrop final : public BackdropProvider {
 public:
  PaperBackdrop(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, RasterColorSpace* space);
  PipelineNode* MakeBackdrop(const PixelRegion& region, RasterColorSpace* space, bool transparentStart) override;
  PipelineNode* MakePipeline(const PixelRegion& region, RasterColorSpace* space) override;

 private:
  runtime::LibraryContext* context_;
  runtime::ArenaAllocator& arena_;
  RasterColorSpace* space_;
  PixelTriple planes_;
};

class RasterDevice final : public BackdropProvider {
 public:
  // Stores the fields and works out the effective planes; Create fills
  // them too.
  RasterDevice(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const IntRect& bounds,
               const PixelTriple& target, RasterColorSpace* space, const PixelLayout& layout, BackdropProvider* parent,
               bool isolated, DeviceRowOutput* output);
  // A device in `arena` whose planes are filled with the parent's
  // backdrop: a page device starts as the paper colour with alpha 0, a
  // group device with shape and alpha 0 over what lies below. Rows it
  // writes, the initial fill included, go to `output` as well.
  static RasterDevice* Create(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const IntRect& bounds,
                              const PixelTriple& target, RasterColorSpace* space, const PixelLayout& layout,
                              BackdropProvider* parent, bool isolated, DeviceRowOutput* output = nullptr,
                              bool paperOnDemand = false);

  // A page device: colour channels plus one alpha channel in at least
  // 4 bytes per pixel, over the paper of `space`. With an output (and
  // three colour channels, so that pixels are 4 bytes) every row the
  // device writes, the paper first, is sent to it as soon as it is written.
  // With `paperOnDemand` as well, the output is told at once that every
  // row is the paper, but pixels are written with it only when a paint or
  // a read first needs them: on a text page most rows are never painted,
  // nor most columns of the rest, and an output that takes them as the
  // paper never reads them (PaintedTarget).
  static RasterDevice* CreateForTarget(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                       const IntRect& bounds, RasterColorSpace* space,
                                       DeviceRowOutput* output = nullptr, bool paperOnDemand = false);
  // A group device of `layout` inside `parent`.
  static RasterDevice* CreateGroup(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                   const IntRect& bounds, RasterColorSpace* space, const PixelLayout& layout,
                                   BackdropProvider* parent, bool isolated, DeviceRowOutput* output = nullptr,
                                   bool paperOnDemand = false);

  // In a knockout device every paint is composited over the device's
  // initial content rather than over what earlier paints left, and replaces
  // that where it covers; groups painted into it start from the initial
  // content too.
  void SetKnockout(bool knockout) { knockout_ = knockout; }
  bool Knockout() const { return knockout_; }

  PipelineNode* MakeBackdrop(const PixelRegion& region, RasterColorSpace* space, bool transparentStart) override;
  PipelineNode* MakePipeline(const PixelRegion& region, RasterColorSpace* space) override;
  // The backdrop a blend mode reads: what lies below, with this device's
  // own content composited and the group's backdrop taken out again.
  PipelineNode* MakeBlendBackdrop(const PixelRegion& region);
  // A node reading the device's target planes over the region.
  PipelineNode* DeviceSource(const PixelRegion& region);

  // The last step of a paint: source over destination, interpolated by the
  // coverage and then by the clip mask, run over the region into the
  // device. Step 1 writes `destinationTriple`, step 3 `resultTriple`, and
  // step 2 the one of them that is not last.
  void Composite(const PixelRegion& region, const PixelRegion* clip, PipelineNode* clipMask,
                 PipelineNode* coverage, PipelineNode* destination, PipelineNode* source,
                 const PixelTriple& destinationTriple, const PixelTriple& resultTriple, bool applyAlpha = true);
  // The same without the source-over step, for sources whose alpha is
  // already applied.
  void CompositeNoAlpha(const PixelRegion& region, const PixelRegion* clip, PipelineNode* clipMask,
                        PipelineNode* coverage, PipelineNode* destination, PipelineNode* source,
                        const PixelTriple& destinationTriple, const PixelTriple& resultTriple) {
    Composite(region, clip, clipMask, coverage, destination, source, destinationTriple, resultTriple, false);
  }
  void PaintSource(const PixelRegion& region, const PixelRegion* clip, PipelineNode* clipMask,
                   PipelineNode* coverage, PipelineNode* source, const BlendFunction* blend);
  // PaintSource of `source` at the constant alpha `alpha`, when that is an
  // opaque colour through a scan converter's coverage in normal mode
  // without a clip mask, painted in one pass (the general pipeline's
  // pixels, composited by table). False, with nothing painted, otherwise.
  bool PaintTranslucentFill(const PixelRegion& region, const PixelRegion* clip, PipelineNode* clipMask,
                            PipelineNode* coverage, PipelineNode* source, const BlendFunction* blend, uint8_t alpha);
  // A solid colour over a rectangle.
  static void FillRegion(RasterDevice& device, const IntRect& rect, PipelineNode* clipMask, runtime::Fixed c1,
                         runtime::Fixed c2, runtime::Fixed c3);

  const IntRect& Bounds() const { return bounds_; }
  // The target's planes, every row holding what was painted into it (the
  // paper still owed is written first).
  const PixelTriple& Target() const {
    PayPaper(bounds_);
    return target_;
  }
  // The target's planes as painted so far: pixels nothing needed yet hold
  // no paper, only what the output was told of them.
  const PixelTriple& PaintedTarget() const { return target_; }
  RasterColorSpace* Space() const { return space_; }
  // A scratch triple of the device's layout over the region's columns.
  PixelTriple Scratch(const PixelRegion& region);

 private:
  // What the device held when it was made: the parent's backdrop with
  // shape and alpha 0.
  PipelineNode* InitialContent(const PixelRegion& region);
  // An opaque colour through a scan converter's coverage, straight into the
  // device: the paint of nearly every glyph and path. Its pipeline is built
  // once and kept while the colour stays the same, since text paints one
  // small shape after another and building it costs more than painting a
  // glyph. False when the paint is not of that kind.
  bool PaintOpaqueFill(const PixelRegion& region, const PixelRegion* clip, PipelineNode* coverage,
                       PipelineNode* source);
  // Opaque text of one colour over the device's own 4-byte pixels,
  // painted from the glyph bitmaps (GlyphCompositor). False when the paint
  // is not of that kind.
  bool PaintOpaqueGlyphs(const PixelRegion& region, const PixelRegion* clip, PipelineNode* coverage,
                         PipelineNode* source);
  class CoverageForwarder;
  struct OpaqueFill;

  // The paper on demand: the pixels of `area` still owed it are written
  // with the parent's backdrop now, before anything reads or paints them.
  // Their content is the paper all along, which is why a const reader may
  // settle the debt.
  void PayPaper(const IntRect& area) const;
  // Fills the planes with the parent's backdrop (or owes the output its
  // paper).
  void PaintBackdrop(bool paperOnDemand);
  void OwePaper();
  // The byte of pixel (x, y) of the target's 4-byte pixels.
  uint8_t* PaperRow(int32_t y, int32_t x) const;
  // Columns x0 .. x1 - 1 of a row hold the paper (or what was painted over
  // it); the rest of the row is owed the paper. One span per row: paying
  // columns beside it pays the gap between as well.
  struct PaidSpan {
    int32_t x0;
    int32_t x1;
  };

  RasterColorSpace* space_;
  runtime::LibraryContext* context_;
  runtime::ArenaAllocator& arena_;
  bool isolated_;
  bool knockout_ = false;
  IntRect bounds_;
  PixelLayout layout_;
  PixelTriple target_;
  PixelTriple effective_;
  BackdropProvider* parent_;
  DeviceRowOutput* output_;
  // The kept opaque fill pipelines, each in an arena of its own that lives
  // as long as the device. Two: a plot mark or a box filled in one colour
  // and outlined in another alternates between them at every paint.
  struct FillSlot {
    explicit FillSlot(runtime::LibraryContext* context) : arena(context, 2048, 1024) {}
    runtime::ArenaAllocator arena;
    OpaqueFill* fill = nullptr;
  };
  FillSlot fillSlots_[2];
  int olderFill_ = 0;  // the slot a new pipeline replaces
  // The paid span of each row of the bounds, and how many rows are not
  // paid whole; null and 0 when nothing is owed.
  mutable PaidSpan* paid_ = nullptr;
  mutable int32_t owedRows_ = 0;
  // The paper's 4 bytes (blue, green, red, alpha) as the first row holds them.
  uint8_t paper_[4] = {};
};

// Splits a read at the device's bounds: pixels inside come from one input,
// the rest from the other.
class RegionSplitNode final : public PipelineNode {
 public:
  RegionSplitNode(runtime::ArenaAllocator& arena, const IntRect& split, PipelineNode* inside, PipelineNode* outside);

  void BeginRow(int32_t y) override { y_ = y; }
  void NextRow() override { ++y_; }
  int32_t RunSpan(int32_t x, int32_t xEnd) override;
  void CollectRowClients(RowCollector& collector) override;
  void ReleaseRowClients(RowCollector& collector) override;

 private:
  int32_t y_ = 0;
  IntRect split_;
  PipelineNode* outside_;
  PipelineNode* inside_;
  runtime::ArenaVector<PixelTriple> outputs_;
};

}  // namespace raster
