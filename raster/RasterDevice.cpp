#include "raster/RasterDevice.h"

#include <algorithm>

#include "raster/ColorConversion.h"
#include "raster/CompositorNode.h"
#include "raster/ConstantSources.h"
#include "raster/CoverageFillNode.h"
#include "raster/BlendMath.h"
#include "raster/GlyphCompositor.h"
#include "raster/PathScanConverter.h"
#include "raster/PipelineDriver.h"
#include "raster/PlaneSource.h"
#include "raster/WordFill.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/ArenaScope.h"

namespace raster {
namespace {

int32_t CheckedComponents(const RasterColorSpace* space) {
  const int32_t n = space != nullptr ? space->ComponentCount() : 0;
  if (n < 1 || static_cast<size_t>(n) > kMaxComponents) runtime::ThrowRuntime(runtime::kMalformed);
  return n;
}

}  // namespace

// ---- PaperBackdrop ----

PaperBackdrop::PaperBackdrop(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, RasterColorSpace* space)
    : context_(context), arena_(arena), space_(space) {
  const int32_t n = CheckedComponents(space);
  uint8_t bytes[kMaxComponents];
  const uint8_t paper = FixedToByte(space->IsSubtractive() ? 0 : runtime::kFixedOne);
  for (int32_t c = 0; c < n; ++c) bytes[c] = paper;
  planes_ = {nullptr, PixelPlane::Zero(), SolidColorSource::MakePlane(arena, {bytes, size_t(n)})};
}

PipelineNode* PaperBackdrop::MakeBackdrop(const PixelRegion& region, RasterColorSpace* space, bool) {
  return MakePipeline(region, space);
}

PipelineNode* PaperBackdrop::MakePipeline(const PixelRegion& region, RasterColorSpace* space) {
  return InsertColorConversion(context_, arena_, PlaneSource::Create(arena_, planes_), region.Bounds(), space_,
                               space);
}

// ---- RasterDevice ----

RasterDevice::RasterDevice(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const IntRect& bounds,
                           const PixelTriple& target, RasterColorSpace* space, const PixelLayout& layout,
                           BackdropProvider* parent, bool isolated, DeviceRowOutput* output)
    : space_(space),
      context_(context),
      arena_(arena),
      isolated_(isolated),
      bounds_(CollapseEmpty(bounds)),
      layout_(layout),
      target_(target),
      parent_(parent),
      output_(output),
      fillSlots_{FillSlot(context), FillSlot(context)} {
  const bool shapeOpaque = layout.shapeKind == 1;
  effective_.shape = shapeOpaque ? PixelPlane::Opaque() : target.shape;
  effective_.alpha = layout.alphaKind == 1 || (layout.alphaKind == 2 && shapeOpaque) ? PixelPlane::Opaque()
                                                                                      : target.alpha;
  effective_.colour = target.colour;
}

RasterDevice* RasterDevice::Create(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                   const IntRect& bounds, const PixelTriple& target, RasterColorSpace* space,
                                   const PixelLayout& layout, BackdropProvider* parent, bool isolated,
                                   DeviceRowOutput* output, bool paperOnDemand) {
  CheckedComponents(space);
  // The device is whole before anything that can fail is done: an error
  // while its backdrop is painted leaves a device that goes with its arena.
  // One raised while it was being built would have its fill arenas torn
  // down after the error had freed the arena that holds them.
  auto* device = runtime::NewInArena<RasterDevice>(arena, context, arena, bounds, target, space, layout, parent,
                                                   isolated, output);
  device->PaintBackdrop(paperOnDemand);
  return device;
}

void RasterDevice::PaintBackdrop(bool paperOnDemand) {
  // The rows of 4-byte pixels that the output is told of can be owed their
  // paper: the output learns its colour from the first row, painted.
  if (paperOnDemand && output_ != nullptr && target_.IsInterleavedBgraNoShape() && !bounds_.IsEmpty()) {
    OwePaper();
    return;
  }
  const PixelRegion* all = PixelRegion::FromRect(arena_, bounds_);
  PipelineDriver::PaintRegion(arena_, *all, effective_, nullptr, parent_->MakeBackdrop(*all, space_, true), output_);
}

void RasterDevice::OwePaper() {
  const int32_t rows = bounds_.y1 - bounds_.y0;
  paid_ = static_cast<PaidSpan*>(arena_.Alloc(sizeof(PaidSpan) * static_cast<size_t>(rows)));
  std::fill_n(paid_, rows, PaidSpan{bounds_.x0, bounds_.x0});
  paid_[0] = {bounds_.x0, bounds_.x1};
  owedRows_ = rows - 1;
  // The first row is painted as the paper is, and the paper is one colour:
  // that row's first pixel is what every pixel owed becomes.
  const PixelRegion* first = PixelRegion::FromRect(arena_, {bounds_.x0, bounds_.y0, bounds_.x1, bounds_.y0 + 1});
  PipelineDriver::PaintRegion(arena_, *first, effective_, nullptr, parent_->MakeBackdrop(*first, space_, true),
                              output_);
  std::copy_n(PaperRow(bounds_.y0, bounds_.x0), 4, paper_);
  for (int32_t y = bounds_.y0 + 1; y < bounds_.y1; ++y) output_->RowFilled(y, bounds_.x0, bounds_.x1, paper_);
}

uint8_t* RasterDevice::PaperRow(int32_t y, int32_t x) const {
  const PixelPlane& colour = *target_.colour;
  return colour.base + (int64_t{y} - colour.rect.y0) * colour.format.rowStep +
         (int64_t{x} - colour.rect.x0) * colour.format.columnStep;
}

void RasterDevice::PayPaper(const IntRect& area) const {
  if (owedRows_ == 0) return;
  const IntRect want = IntersectRects(area, bounds_);
  if (want.IsEmpty()) return;
  // The paper's pixels written as the paper's paint writes them, without
  // the pipeline: a text page pays many short spans.
  auto paint = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) {
      FillBytePixels32(PaperRow(y, x0), paper_, static_cast<size_t>(x1 - x0));
      output_->RowFilled(y, x0, x1, paper_);
    }
  };
  PaidSpan* const spans = paid_ - bounds_.y0;
  for (int32_t y = want.y0; y < want.y1;) {
    const PaidSpan was = spans[y];
    if (was.x0 <= want.x0 && want.x1 <= was.x1) {
      ++y;
      continue;
    }
    // The rows below with the same span are paid together.
    int32_t end = y + 1;
    while (end < want.y1 && spans[end].x0 == was.x0 && spans[end].x1 == was.x1) ++end;
    const bool none = was.x1 <= was.x0;
    const PaidSpan now{none ? want.x0 : std::min(was.x0, want.x0), none ? want.x1 : std::max(was.x1, want.x1)};
    if (none) {
      paint(now.x0, y, now.x1, end);
    } else {
      if (now.x0 < was.x0) paint(now.x0, y, was.x0, end);
      if (now.x1 > was.x1) paint(was.x1, y, now.x1, end);
    }
    const bool whole = now.x0 <= bounds_.x0 && now.x1 >= bounds_.x1;
    for (int32_t k = y; k < end; ++k) spans[k] = now;
    if (whole) owedRows_ -= end - y;
    y = end;
  }
}

RasterDevice* RasterDevice::CreateForTarget(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                            const IntRect& bounds, RasterColorSpace* space, DeviceRowOutput* output,
                                            bool paperOnDemand) {
  auto* paper = runtime::NewInArena<PaperBackdrop>(arena, context, arena, space);
  return CreateGroup(context, arena, bounds, space, PixelLayout::ForPlanes(CheckedComponents(space), 0, 3, true),
                     paper, true, output, paperOnDemand);
}

RasterDevice* RasterDevice::CreateGroup(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                        const IntRect& bounds, RasterColorSpace* space, const PixelLayout& layout,
                                        BackdropProvider* parent, bool isolated, DeviceRowOutput* output,
                                        bool paperOnDemand) {
  auto* buffer = runtime::NewInArena<runtime::PixelBuffer>(arena, context, &arena, CollapseEmpty(bounds), layout, false);
  return Create(context, arena, bounds, PixelTriple::OfBuffer(arena, *buffer), space, layout, parent, isolated, output,
                paperOnDemand);
}

PixelTriple RasterDevice::Scratch(const PixelRegion& region) {
  const uint8_t shapeKind = layout_.shapeKind >= 2 ? 2 : 0;
  return PixelTriple::CreateScratch(context_, arena_,
                                    PixelLayout::ForPlanes(space_->ComponentCount(), shapeKind, 3, true),
                                    region.Bounds());
}

PipelineNode* RasterDevice::MakeBackdrop(const PixelRegion& region, RasterColorSpace* space, bool transparentStart) {
  PayPaper(region.Bounds());
  // Nothing painted in a knockout device shows through to what is painted
  // after it: the backdrop stays the device's initial one.
  if (knockout_) return parent_->MakeBackdrop(region, space, transparentStart || isolated_);
  const bool inside = ContainsRect(bounds_, region.Bounds());
  if (transparentStart) {
    PipelineNode* own = InsertColorConversion(
        context_, arena_, PlaneSource::Create(arena_, {PixelPlane::Zero(), PixelPlane::Zero(), effective_.colour}),
        region.Bounds(), space_, space);
    if (inside) return own;
    return runtime::NewInArena<RegionSplitNode>(arena_, arena_, bounds_, own,
                                                parent_->MakeBackdrop(region, space, true));
  }
  PipelineNode* below = parent_->MakeBackdrop(region, space, isolated_);
  PipelineNode* own = InsertColorConversion(context_, arena_, PlaneSource::Create(arena_, effective_),
                                            region.Bounds(), space_, space);
  const uint8_t shapeKind = layout_.shapeKind >= 2 ? 2 : 0;
  const PixelTriple scratch = PixelTriple::CreateScratch(
      context_, arena_, PixelLayout::ForPlanes(CheckedComponents(space), shapeKind, 3, true), region.Bounds());
  PipelineNode* joined = CompositorNode::CreateAlphaUnion(arena_, scratch, below, own);
  if (inside) return joined;
  // Outside the device there is nothing of its own: what lies below shows.
  return runtime::NewInArena<RegionSplitNode>(arena_, arena_, bounds_, joined, below);
}

PipelineNode* RasterDevice::MakePipeline(const PixelRegion& region, RasterColorSpace* space) {
  PayPaper(region.Bounds());
  PipelineNode* inside = InsertColorConversion(context_, arena_, PlaneSource::Create(arena_, effective_),
                                               IntersectRects(region.Bounds(), bounds_), space_, space);
  if (ContainsRect(bounds_, region.Bounds())) return inside;
  return runtime::NewInArena<RegionSplitNode>(arena_, arena_, bounds_, inside, parent_->MakePipeline(region, space));
}

PipelineNode* RasterDevice::DeviceSource(const PixelRegion& region) {
  PayPaper(region.Bounds());
  // The device's planes hold its bounds and nothing more: consumers that
  // cut their work to a node's bounds never read past them.
  PipelineNode* node = PlaneSource::Create(arena_, target_);
  node->bounds = bounds_;
  return node;
}

PipelineNode* RasterDevice::InitialContent(const PixelRegion& region) {
  return parent_->MakeBackdrop(region, space_, true);
}

PipelineNode* RasterDevice::MakeBlendBackdrop(const PixelRegion& region) {
  return CompositorNode::CreateBackdropRemoval(arena_, Scratch(region),
                                               parent_->MakeBackdrop(region, space_, isolated_),
                                               DeviceSource(region));
}

void RasterDevice::Composite(const PixelRegion& region, const PixelRegion* clip, PipelineNode* clipMask,
                             PipelineNode* coverage, PipelineNode* destination, PipelineNode* source,
                             const PixelTriple& destinationTriple, const PixelTriple& resultTriple,
                             bool applyAlpha) {
  PayPaper(region.Bounds());
  // A source that is opaque everywhere replaces the destination outright.
  PipelineNode* node = source;
  if (applyAlpha && !source->alphaOpaque)
    node = CompositorNode::CreateNormal(arena_, destinationTriple, knockout_ ? InitialContent(region) : destination,
                                        source);
  // Without a clip mask the coverage step is the last: it writes the result
  // planes in place (each pixel read before it is written), so its partial
  // runs need no copy out of a scratch row.
  // The last step's mask leaves the destination as it was where it is
  // empty: those runs need not be sent to the output.
  PipelineNode* lastMask = nullptr;
  if (coverage != nullptr && !coverage->alphaOpaque) {
    node = CompositorNode::CreateLerp(arena_, clipMask == nullptr ? resultTriple : destinationTriple, coverage,
                                      destination, node);
    lastMask = coverage;
  }
  if (clipMask != nullptr) {
    node = CompositorNode::CreateClipLerp(arena_, resultTriple, clipMask, destination, node);
    lastMask = clipMask;
  }
  PipelineDriver::PaintRegion(arena_, region, target_, clip, node, output_, lastMask);
}

// The coverage of whichever scan converter the current paint has, as a
// node of the kept pipeline: it moves the converter through the rows and
// shows its coverage row through a plane of its own.
class RasterDevice::CoverageForwarder final : public PipelineNode {
 public:
  CoverageForwarder() {
    outputs_[static_cast<int>(RunKind::kEmpty)] = {PixelPlane::Zero(), PixelPlane::Zero(), nullptr};
    outputs_[static_cast<int>(RunKind::kFull)] = {PixelPlane::Opaque(), PixelPlane::Opaque(), nullptr};
    outputs_[static_cast<int>(RunKind::kPartial)] = {&plane_, &plane_, nullptr};
    InitHeader(3, outputs_, kUnboundedPixels, 0);
  }
  // A converter whose variants are its empty, full and partial runs, the
  // last a plane of its own.
  static bool Fits(const ScanConverter* converter) {
    const PixelTriple* v = converter->variants;
    const PixelPlane* partial = v[static_cast<int>(RunKind::kPartial)].shape;
    return converter->variantCount == 3 && v[static_cast<int>(RunKind::kEmpty)].shape == PixelPlane::Zero() &&
           v[static_cast<int>(RunKind::kFull)].shape == PixelPlane::Opaque() && partial != nullptr &&
           !partial->IsSharedConstant() && v[static_cast<int>(RunKind::kPartial)].alpha == partial &&
           v[static_cast<int>(RunKind::kPartial)].colour == nullptr;
  }
  void Attach(ScanConverter* converter) {
    converter_ = converter;
    plane_ = *converter->variants[static_cast<int>(RunKind::kPartial)].shape;
    bounds = converter->bounds;
  }
  // The stages were chosen for the layout of the coverage plane: a
  // converter whose plane is laid out otherwise needs a pipeline of its own.
  bool SameLayout(const ScanConverter* converter) const {
    const PixelFormatDesc& a = plane_.format;
    const PixelFormatDesc& b = converter->variants[static_cast<int>(RunKind::kPartial)].shape->format;
    return a.Matches(b.channelCount, b.firstOffset, b.channelStep, b.columnStep) && a.rowStep == b.rowStep &&
           a.ownsPlane == b.ownsPlane && a.oneGroup == b.oneGroup;
  }

  void BeginRow(int32_t y) override { converter_->BeginRow(y); }
  void NextRow() override { converter_->NextRow(); }
  int32_t RunSpan(int32_t x, int32_t xEnd) override {
    const int32_t end = converter_->CoverageRun(x, xEnd);
    currentVariant = static_cast<uint32_t>(converter_->Kind());
    return end;
  }
  void CollectRowClients(RowCollector& collector) override {
    if ((mode & kNotRowClient) == 0) collector.AddNode(this);
  }
  void ReleaseRowClients(RowCollector&) override {}
  ScanConverter* RunsOfConverter() override { return converter_; }

 private:
  ScanConverter* converter_ = nullptr;
  PixelPlane plane_;
  PixelTriple outputs_[3];
};

struct RasterDevice::OpaqueFill {
  uint8_t colour[3];
  CoverageForwarder* coverage;
  RowDriver* driver;
  // The pixels of the target's planes, as the driver's copies of them
  // hold them.
  IntRect limit;
};

namespace {

// The colour of a source that is one opaque colour of three components, as
// a solid colour source lays it out (blue first).
bool OpaqueBgr(const PipelineNode* source, uint8_t (&bgr)[3]) {
  if (source->variantCount != 1 || !source->alphaOpaque) return false;
  const PixelTriple& planes = source->variants[0];
  if (planes.shape != PixelPlane::Opaque() || planes.alpha != PixelPlane::Opaque() || planes.colour == nullptr)
    return false;
  const PixelPlane& colour = *planes.colour;
  const PixelFormatDesc& f = colour.format;
  if (colour.base == nullptr || colour.row != colour.base || !f.Matches(3, 2, -1, 0) || f.rowStep != 0 ||
      f.ownsPlane != 0 || f.oneGroup != 0)
    return false;
  std::copy_n(colour.base, 3, bgr);
  return true;
}

}  // namespace

bool RasterDevice::PaintOpaqueFill(const PixelRegion& region, const PixelRegion* clip, PipelineNode* coverage,
                                   PipelineNode* source) {
  // A scan converter answers with itself (a node forwarding one, with the
  // converter): one virtual call in place of a cast at every paint.
  ScanConverter* converter = coverage->RunsOfConverter();
  if (converter != coverage) converter = nullptr;
  uint8_t bgr[3];
  if (converter == nullptr || !CoverageForwarder::Fits(converter) || !OpaqueBgr(source, bgr)) return false;
  PayPaper(region.Bounds());
  OpaqueFill* fill = nullptr;
  int used = olderFill_;
  for (int k = 0; k < 2; ++k) {
    FillSlot& slot = fillSlots_[k];
    // A throw that unwound past the device's making destroyed the arena on
    // its way (the arena is on the cleanup chain): what it held is gone.
    if (slot.arena.InnermostScope() == nullptr) slot.fill = nullptr;
    if (slot.fill != nullptr && std::equal(bgr, bgr + 3, slot.fill->colour) &&
        slot.fill->coverage->SameLayout(converter)) {
      fill = slot.fill;
      used = k;
    }
  }
  if (fill == nullptr) {
    // The pipeline PaintSource builds for such a paint, over a source of
    // the colour's own; its stages are chosen for the converter's coverage
    // plane, attached first.
    FillSlot& slot = fillSlots_[used];
    runtime::ArenaAllocator& arena = slot.arena;
    slot.fill = nullptr;
    arena.Reset();
    fill = static_cast<OpaqueFill*>(arena.Alloc(sizeof(OpaqueFill)));
    std::copy_n(bgr, 3, fill->colour);
    fill->coverage = runtime::NewInArena<CoverageForwarder>(arena);
    fill->coverage->Attach(converter);
    const uint8_t rgb[3] = {bgr[2], bgr[1], bgr[0]};
    PipelineNode* colour = PlaneSource::Create(
        arena, {PixelPlane::Opaque(), PixelPlane::Opaque(), SolidColorSource::MakePlane(arena, rgb)});
    PipelineNode* destination = PlaneSource::Create(arena, target_);
    destination->bounds = bounds_;
    PipelineNode* lerp =
        CompositorNode::CreateLerp(arena, destination->variants[0], fill->coverage, destination, colour);
    fill->driver = RowDriver::Create(arena, lerp, target_, output_, fill->coverage);
    fill->limit = PipelineDriver::TargetLimit(target_);
    slot.fill = fill;
  }
  olderFill_ = 1 - used;
  fill->coverage->Attach(converter);
  runtime::ArenaScope scope(arena_);
  fill->driver->Run(*PipelineDriver::PaintAreaWithin(arena_, region, fill->limit, clip));
  return true;
}

bool RasterDevice::PaintTranslucentFill(const PixelRegion& region, const PixelRegion* clip, PipelineNode* clipMask,
                                        PipelineNode* coverage, PipelineNode* source, const BlendFunction* blend,
                                        uint8_t alpha) {
  uint8_t bgr[3];
  if (blend != nullptr || clipMask != nullptr || knockout_ || coverage == nullptr || coverage->variantCount != 3 ||
      coverage->alphaOpaque || !target_.IsInterleavedBgraNoShape() || target_.alpha->IsSharedConstant() ||
      !OpaqueBgr(source, bgr))
    return false;
  // The general pipeline of the paint (the colour scaled by the alpha,
  // composited over the device, interpolated by the coverage), which the
  // row driver replaces by the one-pass loop when it can.
  PipelineNode* destination = DeviceSource(region);
  PipelineNode* alphaSource = PlaneSource::Create(arena_, {PixelPlane::MakeConstant(arena_, alpha), nullptr, nullptr});
  PipelineNode* scaled = PipelineStage::Create(arena_, Scratch(region), alphaSource, source);
  PipelineNode* over = CompositorNode::CreateNormal(arena_, Scratch(region), destination, scaled);
  const PixelTriple& result = destination->variants[0];
  PipelineNode* lerp = CompositorNode::CreateLerp(arena_, result, coverage, destination, over);
  // What each byte of a pixel becomes under the colour: the scaled colour
  // over it, and the union of the alphas.
  auto* table = static_cast<uint8_t*>(arena_.Alloc(4 * 256 + 3));
  uint8_t* colour = table + 4 * 256;
  std::copy_n(bgr, 3, colour);
  for (int32_t b = 0; b < 256; ++b) {
    for (int32_t c = 0; c < 3; ++c)
      table[256 * c + b] = static_cast<uint8_t>(Div255(Mul255(alpha, bgr[c]) * 255 + (255 - alpha) * b));
    table[768 + b] = static_cast<uint8_t>(Union255(b, alpha));
  }
  PipelineNode* node = runtime::NewInArena<CoverageFillNode>(arena_, lerp, coverage, result, colour, table);
  PipelineDriver::PaintRegion(arena_, region, target_, clip, node, output_, coverage);
  return true;
}

bool RasterDevice::PaintOpaqueGlyphs(const PixelRegion& region, const PixelRegion* clip, PipelineNode* coverage,
                                     PipelineNode* source) {
  const GlyphMaskSource* mask = coverage->AsGlyphMask();
  uint8_t bgr[3];
  // The pipeline would interpolate the device's pixels towards the colour
  // by the coverage: a target of 4-byte pixels with an alpha of its own.
  if (mask == nullptr || !target_.IsInterleavedBgraNoShape() || target_.alpha->IsSharedConstant() ||
      !OpaqueBgr(source, bgr))
    return false;
  PayPaper(region.Bounds());
  runtime::ArenaScope scope(arena_);
  GlyphCompositor::Paint(context_, arena_, *mask, *PipelineDriver::PaintArea(arena_, region, target_, clip),
                         *target_.alpha, bgr, output_);
  return true;
}

void RasterDevice::PaintSource(const PixelRegion& region, const PixelRegion* clip, PipelineNode* clipMask,
                               PipelineNode* coverage, PipelineNode* source, const BlendFunction* blend) {
  // Inside a clip that covers the whole paint the mask changes nothing.
  if (clipMask != nullptr && !clipMask->wholeCoverage.IsEmpty() && ContainsRect(clipMask->wholeCoverage, region.Bounds()))
    clipMask = nullptr;
  if (blend == nullptr && clipMask == nullptr && !knockout_ && coverage != nullptr &&
      (PaintOpaqueGlyphs(region, clip, coverage, source) || PaintOpaqueFill(region, clip, coverage, source)))
    return;
  PipelineNode* destination = DeviceSource(region);
  if (blend != nullptr) {
    // In a knockout device the mode blends with the initial content alone.
    PipelineNode* backdrop =
        knockout_ ? CompositorNode::CreateBackdropRemoval(arena_, Scratch(region),
                                                          parent_->MakeBackdrop(region, space_, isolated_),
                                                          InitialContent(region))
                  : MakeBlendBackdrop(region);
    source = blend->CreateCompositor(arena_, *space_, Scratch(region), backdrop, source);
  }
  // A scratch row is made only for the steps that write one: an opaque
  // source without a clip mask is composited straight into the device.
  const bool partialCoverage = coverage != nullptr && !coverage->alphaOpaque;
  const bool scratchWritten = !source->alphaOpaque || (partialCoverage && clipMask != nullptr);
  const PixelTriple& result = destination->variants[0];
  Composite(region, clip, clipMask, coverage, destination, source, scratchWritten ? Scratch(region) : result, result);
}

void RasterDevice::FillRegion(RasterDevice& device, const IntRect& rect, PipelineNode* clipMask, runtime::Fixed c1,
                              runtime::Fixed c2, runtime::Fixed c3) {
  runtime::ArenaAllocator& arena = device.arena_;
  // Only the device's pixels are filled, however large the rectangle.
  IntRect area = IntersectRects(rect, device.bounds_);
  if (clipMask != nullptr) area = IntersectRects(area, clipMask->bounds);
  PipelineNode* coverage = PlaneSource::Create(arena, {PixelPlane::Opaque(), PixelPlane::Opaque(), nullptr});
  PipelineNode* colour = SolidColorSource::FromRgbFixed(arena, c1, c2, c3);
  const PixelRegion* region = PixelRegion::FromRect(arena, area);
  device.PaintSource(*region, region, clipMask, coverage, colour, nullptr);
}

// ---- RegionSplitNode ----

RegionSplitNode::RegionSplitNode(runtime::ArenaAllocator& arena, const IntRect& split, PipelineNode* inside,
                                 PipelineNode* outside)
    : split_(split), outside_(outside), inside_(inside), outputs_(arena, inside->variantCount + outside->variantCount) {
  for (uint32_t v = 0; v < inside->variantCount; ++v) outputs_.PushBack(inside->variants[v]);
  for (uint32_t v = 0; v < outside->variantCount; ++v) outputs_.PushBack(outside->variants[v]);
  InitHeader(outputs_.Size(), &outputs_[0], kUnboundedPixels, 0);
}

int32_t RegionSplitNode::RunSpan(int32_t x, int32_t xEnd) {
  const bool rowInside = split_.y0 <= y_ && y_ < split_.y1;
  if (rowInside && split_.x0 <= x && x < split_.x1) {
    const int32_t reached = inside_->RunSpan(x, std::min(xEnd, split_.x1));
    currentVariant = inside_->currentVariant;
    return reached;
  }
  const int32_t end = rowInside && x < split_.x0 ? std::min(xEnd, split_.x0) : xEnd;
  const int32_t reached = outside_->RunSpan(x, end);
  currentVariant = inside_->variantCount + outside_->currentVariant;
  return reached;
}

void RegionSplitNode::CollectRowClients(RowCollector& collector) {
  if ((mode & kNotRowClient) == 0) collector.AddNode(this);
  Register(inside_, collector);
  Register(outside_, collector);
}

void RegionSplitNode::ReleaseRowClients(RowCollector& collector) {
  Release(inside_, collector);
  Release(outside_, collector);
}

}  // namespace raster
