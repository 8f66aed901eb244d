// Nested content: forms (with their bounding box and transparency group),
// annotation appearances, and the group layers they paint into.
#include <algorithm>

#include "content/ContentOwner.h"
#include "content/ContentStream.h"
#include "content/FormProgram.h"
#include "paint/Renderer.h"
#include "paint/GroupBlendScan.h"
#include "paint/SavedPaintState.h"
#include "paint/TransparencyGroup.h"
#include "raster/ColorConversion.h"
#include "runtime/errors/ErrorTrap.h"
#include "color/ColorContext.h"
#include "raster/ConstantSources.h"
#include "raster/BlendFunction.h"
#include "raster/CompositorNode.h"
#include "raster/IsolatedLayerConversion.h"
#include "raster/PathEdges.h"
#include "raster/PlaneSource.h"
#include "raster/SolidMaskRuns.h"
#include "raster/RasterDevice.h"
#include "runtime/objects/Dictionary.h"

namespace paint {

using raster::IntRect;
using raster::IntersectRects;
using raster::PipelineNode;
using runtime::Fixed;
using runtime::Matrix;
using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

// Every shape byte of the plane over `area` that is not 0 becomes 255. A
// group's shape also carries the opacity and partial coverage its objects
// were painted with, which its alpha already holds; used as the coverage of
// the group's composite it would apply them a second time, so it only tells
// where the group painted at all. Returns the bounds of where it did.
IntRect SolidifyShape(const raster::PixelPlane* plane, const IntRect& area) {
  if (plane == nullptr || plane->base == nullptr || plane->IsSharedConstant()) return area;
  const IntRect cut = IntersectRects(area, plane->rect);
  if (cut.IsEmpty()) return cut;
  const runtime::PixelFormatDesc& f = plane->format;
  const int32_t channels = f.Count();
  // The bounds of the bytes that are not 0: outside them the group left
  // the layer below as it was, so its composite need not reach there.
  IntRect painted{cut.x1, cut.y1, cut.x0, cut.y0};
  for (int32_t y = cut.y0; y < cut.y1; ++y) {
    uint8_t* row = plane->base + (static_cast<int64_t>(y) - plane->rect.y0) * f.rowStep + f.firstOffset;
    if (channels == 1) {
      // One shape byte a pixel: the row is solidified without a branch per
      // pixel, and its painted ends are looked for only when it has any.
      const ptrdiff_t step = f.columnStep;
      uint8_t* first = row + (static_cast<int64_t>(cut.x0) - plane->rect.x0) * step;
      const int32_t width = cut.x1 - cut.x0;
      uint8_t rowAny = 0;
      for (int32_t i = 0; i < width; ++i) {
        const uint8_t value = first[i * step];
        rowAny |= value;
        first[i * step] = value != 0 ? 255 : 0;
      }
      if (rowAny == 0) continue;
      int32_t left = 0, right = width - 1;
      while (first[left * step] == 0) ++left;
      while (first[right * step] == 0) --right;
      painted.x0 = std::min(painted.x0, cut.x0 + left);
      painted.x1 = std::max(painted.x1, cut.x0 + right + 1);
      painted.y0 = std::min(painted.y0, y);
      painted.y1 = y + 1;
      continue;
    }
    for (int32_t x = cut.x0; x < cut.x1; ++x) {
      uint8_t* pixel = row + (static_cast<int64_t>(x) - plane->rect.x0) * f.columnStep;
      bool any = false;
      for (int32_t c = 0; c < channels; ++c) {
        uint8_t& byte = pixel[static_cast<int64_t>(c) * f.channelStep];
        if (byte != 0) byte = 255, any = true;
      }
      if (any) {
        painted.x0 = std::min(painted.x0, x);
        painted.x1 = std::max(painted.x1, x + 1);
        painted.y0 = std::min(painted.y0, y);
        painted.y1 = y + 1;
      }
    }
  }
  return painted.x0 < painted.x1 ? painted : IntRect{0, 0, 0, 0};
}

// What an isolated group starts from: nothing, shape, alpha and colour all
// 0. Its device's colour is then the group's own colour, premultiplied,
// with no layer below to be read into it or taken back out of it.
class ClearBackdrop final : public raster::BackdropProvider {
 public:
  explicit ClearBackdrop(runtime::ArenaAllocator& arena) : arena_(arena) {}
  PipelineNode* MakeBackdrop(const raster::PixelRegion& region, raster::RasterColorSpace* space, bool) override {
    return MakePipeline(region, space);
  }
  PipelineNode* MakePipeline(const raster::PixelRegion&, raster::RasterColorSpace* space) override {
    const uint8_t zeros[raster::kMaxComponents] = {};
    const size_t n = std::clamp<size_t>(static_cast<size_t>(std::max(space->ComponentCount(), 1)), 1,
                                        raster::kMaxComponents);
    return raster::PlaneSource::Create(
        arena_, {raster::PixelPlane::Zero(), raster::PixelPlane::Zero(),
                 raster::SolidColorSource::MakePlane(arena_, {zeros, n})});
  }

 private:
  runtime::ArenaAllocator& arena_;
};

// A box of the 16.16 range's edges stands for "no box".
bool IsUnboundedBox(const runtime::Rect& box) {
  return box.x0 <= -runtime::kFixedMax / 2 && box.x1 >= runtime::kFixedMax / 2;
}

}  // namespace

void Renderer::ClipToBox(const runtime::Rect& box) {
  if (IsUnboundedBox(box)) return;
  if (box.x0 >= box.x1 || box.y0 >= box.y1) {
    ClipPath({}, false, false);
    return;
  }
  auto* path = runtime::NewInArena<raster::StoredPath>(Arena(), Arena(), 6);
  path->MoveTo({box.x0, box.y0});
  path->LineTo({box.x1, box.y0});
  path->LineTo({box.x1, box.y1});
  path->LineTo({box.x0, box.y1});
  path->Close();
  ClipPath(path->Points(), false, true);
}

void Renderer::RunContent(content::ContentMachine& machine, const content::FormFrame* form) {
  if (FormHidden(form)) return;
  // A form's marked-content sequences end with it, balanced or not.
  content::OptionalContentLevels::Scope levels(OptionalLevels());
  // The clip, the colours and the layer come back when the content ends.
  SavedPaintState saved(*this, !inText_);
  if (form != nullptr) {
    // A box is any two opposite corners.
    content::FormFrame frame = *form;
    frame.box = {std::min(form->box.x0, form->box.x1), std::min(form->box.y0, form->box.y1),
                 std::max(form->box.x0, form->box.x1), std::max(form->box.y0, form->box.y1)};
    ClipToBox(frame.box);
    if (PaintGroup(machine, &frame)) return;
  }
  content::ContentStream::Run(machine, *this);
  FlushAndYield();
}

template <class Read>
color::ColorSpaceRef Renderer::GroupSpace(const Read& read) {
  color::ColorSpaceRef space;
  // A space that cannot be read, or one the device cannot hold (a pattern,
  // more than four colourants), leaves the group in the page's space.
  if (!runtime::CatchAllExceptCancel(Owner(), [&] {
        const ObjectHandle none;
        space = read(State().resources != nullptr ? *State().resources : none);
      })) {
    return {};
  }
  if (!space) return {};
  const int32_t n = space->ComponentCount();
  if (n != 1 && n != 3 && n != 4) return {};
  color::ColorSpace* layerSpace = color::ColorSpace::FromRaster(*Layer().Space());
  if (layerSpace == nullptr || space->Equals(*layerSpace) || layerSpace->Equals(*space)) return {};
  return space;
}

void Renderer::RunPage(content::ContentMachine& machine, const ObjectHandle& page, bool playedAgain) {
  // A page whose group names a colour space composes its content in that
  // space, as an isolated group over the paper whose result is converted
  // into the device's; its knockout flag does not apply to the page.
  color::ColorSpaceRef space = GroupSpace([&](const ObjectHandle& resources) {
    return PageGroup::ColorSpace(*paint_.colors, page, resources, {});
  });
  if (!space) {
    content::ContentStream::Run(machine, *this, playedAgain);
    return;
  }
  TransparencyGroup group;
  group.transparency = group.isolated = true;
  const runtime::Rect unbounded{-runtime::kFixedMax, -runtime::kFixedMax, runtime::kFixedMax, runtime::kFixedMax};
  PaintGroupLayer(machine, unbounded, group, std::move(space), playedAgain);
}

bool Renderer::PaintGroup(content::ContentMachine& machine, const content::FormFrame* form) {
  const TransparencyGroup group = TransparencyGroup::ReadFlags(form->group);
  if (!group.transparency) return false;
  // An isolated group may name a colour space of its own to be composed
  // in; the content is converted into the page's space when the group is
  // composited back.
  color::ColorSpaceRef groupSpace;
  if (group.isolated) {
    groupSpace = GroupSpace([&](const ObjectHandle& resources) {
      return TransparencyGroup::ParseAttrs(*paint_.colors, form->group, resources, {});
    });
  }
  return PaintGroupLayer(machine, form->box, group, std::move(groupSpace));
}

void Renderer::ShortenBandForLayer(int64_t layerBytes) const {
  const int64_t band = paint_.shrinkableBandBytes;
  if (band / 2 < kLeastShortenedBandBytes) return;
  const runtime::MemoryContext& memory = Owner()->memory;
  if (memory.hardLimit == runtime::kNoLimit) return;
  if (static_cast<uint64_t>(layerBytes + band) <= memory.hardLimit / 10 * kLayerAndBandTenths) return;
  runtime::ThrowRuntime(runtime::kOutOfMemory);
}

bool Renderer::PaintGroupLayer(content::ContentMachine& machine, const runtime::Rect& box, const TransparencyGroup& group,
                               color::ColorSpaceRef groupSpace, bool playedAgain) {
  // Painted straight into the layer below when nothing of the group's own
  // shows: full opacity, the Normal blend mode, no knockout, no soft mask,
  // and, when isolated, content that cannot blend. In a knockout layer the
  // group is one object, which its own parts must not knock out, so it
  // always gets a layer of its own; an isolated group's blend modes must
  // find nothing below them, not the layer's colours.
  const Fixed alpha = std::clamp<Fixed>(State().fillAlpha, 0, runtime::kFixedOne);
  const uint8_t blendMode = State().blendMode;
  raster::RasterColorSpace* space = groupSpace ? static_cast<raster::RasterColorSpace*>(groupSpace.Get()) : Layer().Space();
  if (alpha >= runtime::kFixedOne && blendMode == 0 && !group.knockout && !Layer().Knockout() &&
      state_.softMask == nullptr && space == Layer().Space() &&
      (!group.isolated || State().resources == nullptr || !ContentMayBlend(Owner(), *State().resources)))
    return false;

  const IntRect area = IntersectRects(ClipBounds(), [&] {
    if (IsUnboundedBox(box) || !Matrix::CanTransformRect(CurrentTransform(), box)) return ClipBounds();
    const IntRect pixels = runtime::Rect::ToPixelBounds(Matrix::TransformRectBounds(box, CurrentTransform()));
    return IntRect{pixels.x0 - 1, pixels.y0 - 1, pixels.x1 + 1, pixels.y1 + 1};
  }());
  if (area.IsEmpty() || alpha <= 0) return true;

  raster::RasterDevice& parent = Layer();
  const raster::PixelRegion* parentRegion = state_.clipRegion;
  const raster::PixelRegion* parentUnmaskedRegion = state_.unmaskedRegion;
  PipelineNode* parentClip = state_.clipNode;
  PipelineNode* parentPlainClip = state_.plainClip;
  PipelineNode* parentMask = state_.softMask;
  runtime::ArenaAllocator& arena = Arena();
  const int32_t n = space->ComponentCount();
  const runtime::PixelLayout layout = runtime::PixelLayout::ForPlanes(n, 2, 3, true);
  ShortenBandForLayer(int64_t{area.x1 - area.x0} * (area.y1 - area.y0) * layout.bytesPerPixel);
  raster::BackdropProvider* below = &parent;
  if (group.isolated) below = runtime::NewInArena<ClearBackdrop>(arena, arena);
  raster::RasterDevice* layer =
      raster::RasterDevice::CreateGroup(Owner(), arena, area, space, layout, below, group.isolated);
  layer->SetKnockout(group.knockout);
  // An error that ends the content still leaves what it painted so far to
  // composite: the page shows as far as it went.
  const auto restoreParent = [&] {
    paint_.layer = &parent;
    state_.clipRegion = parentRegion;
    state_.unmaskedRegion = parentUnmaskedRegion;
    state_.clipNode = parentClip;
    state_.plainClip = parentPlainClip;
    state_.softMask = parentMask;
  };
  runtime::ErrorRecord error{};
  const bool played = runtime::TryCatch(Owner(), [&] {
    // The group's content paints at full opacity in the Normal mode: its
    // opacity and blend mode apply once, when the group is composited.
    content::StateCopy copy(*this);
    State().fillAlpha = runtime::kFixedOne;
    State().strokeAlpha = runtime::kFixedOne;
    State().blendMode = 0;
    paint_.layer = layer;
    // The clip and the soft mask apply when the group is composited back.
    state_.clipRegion = state_.unmaskedRegion = raster::PixelRegion::FromRect(arena, area);
    state_.clipNode = state_.plainClip = state_.softMask = nullptr;
    content::ContentStream::Run(machine, *this, playedAgain);
  }, [&](const runtime::ErrorRecord& held) {
    restoreParent();
    error = held;
    return runtime::PassOnIf(runtime::IsCancelOrNoDataError(held));
  });
  if (played) restoreParent();
  CompositeGroupLayer(*layer, area, alpha, blendMode, parentRegion, parentClip, group.isolated);
  if (!played) runtime::ThrowError(Owner(), error);
  return true;
}

void Renderer::CompositeGroupLayer(raster::RasterDevice& layer, const IntRect& area, Fixed alpha, uint8_t blendMode,
                                   const raster::PixelRegion* parentRegion, PipelineNode* parentClip, bool isolated) {
  raster::RasterDevice& parent = Layer();
  runtime::ArenaAllocator& arena = Arena();
  raster::RasterColorSpace* space = layer.Space();
  // Only what the group painted is composited: where its shape is 0 the
  // layer below stays as it is, whatever the blend mode.
  const IntRect painted = SolidifyShape(layer.Target().shape, area);
  if (painted.IsEmpty()) return;
  const raster::PixelRegion* region = raster::PixelRegion::FromRect(arena, painted);
  // The solidified shape as runs: nothing is done where the group painted
  // nothing, and no mask is applied where it painted.
  const raster::PixelPlane* shape = layer.Target().shape;
  PipelineNode* coverage =
      shape != nullptr && shape->base != nullptr && !shape->IsSharedConstant()
          ? static_cast<PipelineNode*>(raster::SolidMaskRuns::Create(arena, *shape))
          : raster::PlaneSource::Create(arena, {shape, shape, nullptr});
  PipelineNode* source;
  if (isolated) {
    runtime::PixelConverter* converter =
        space == parent.Space() ? nullptr : space->MakeConverter(arena, *parent.Space());
    source = runtime::NewInArena<raster::IsolatedLayerConversion>(arena, Owner(), arena, layer.Target(), converter,
                                                                  space->ComponentCount(),
                                                                  parent.Space()->ComponentCount(), painted);
  } else {
    source = raster::InsertColorConversion(Owner(), arena, layer.MakeBlendBackdrop(*region), painted, space,
                                           parent.Space());
  }
  if (alpha < runtime::kFixedOne)
    source = raster::PipelineStage::Create(arena, parent.Scratch(*region), raster::ShapeSource::FromFixed(arena, alpha),
                                           source);
  parent.PaintSource(*region, parentRegion, parentClip, coverage, source, raster::BlendFunction::Create(arena, blendMode));
  AccumulatePaintedRect(painted);
  FlushAndYield();
}

void Renderer::PaintFormObject(const ObjectHandle& form, const Matrix& matrix, const runtime::Rect& box) {
  if (Page().document == nullptr) return;
  PlayConfined([&] {
    const ObjectHandle value = form.Resolved();
    if (value.Tag() != ObjectTag::kDictionary) return;
    const content::FormProgram program(*Page().document, Page().forms, value, State().resources);
    content::ContentMachine* machine = &program.Machine();
    content::FormFrame frame;
    frame.group = runtime::Dictionary::Get(value, "Group");
    frame.box = box;
    PlayNestedSaved(*machine, &machine->Program().Resources(), &matrix, &frame);
  });
}

}  // namespace paint
