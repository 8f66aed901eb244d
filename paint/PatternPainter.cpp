#include "paint/PatternPainter.h"

#include <algorithm>

#include "color/ColorContext.h"
#include "color/ColorSpace.h"
#include "color/Shading.h"
#include "content/ContentOwner.h"
#include "content/ContentStream.h"
#include "content/FormProgram.h"
#include "content/Pattern.h"
#include "paint/Renderer.h"
#include "pdf/Annotation.h"
#include "raster/CompositorNode.h"
#include "raster/ConstantSources.h"
#include "raster/PlaneSource.h"
#include "raster/RasterDevice.h"
#include "raster/TilingPatternSource.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/containers/ArenaVector.h"
#include "runtime/errors/ErrorTrap.h"

namespace paint {

// A pattern whose cells are being drawn. The node lives on the stack of
// the cell drawing, and the paint context of the cell's painter points to
// it: each drawing carries its own chain, so that drawings on several
// threads, or interleaved on cooperative ones, never see each other's.
struct ActivePattern {
  uintptr_t identity;
  const ActivePattern* outer;
  uint32_t depth;
};

namespace {

using raster::IntRect;
using raster::PipelineNode;

PipelineNode* SolidSource(Renderer& renderer, const runtime::Fixed (&colour)[4]) {
  const int32_t n = std::clamp(renderer.Layer().Space()->ComponentCount(), 1, 4);
  return raster::SolidColorSource::FromFixed(renderer.Arena(), {colour, static_cast<size_t>(n)});
}

// The backdrop of a cell drawing: nothing painted, every component 0. The
// drawing's colour is then its colour premultiplied by its alpha, which
// the device keeps in a plane of its own.
class ClearBackdrop final : public raster::BackdropProvider {
 public:
  ClearBackdrop(runtime::ArenaAllocator& arena, int32_t components) : arena_(arena) {
    const uint8_t zeros[4] = {};
    planes_ = {nullptr, raster::PixelPlane::Zero(),
               raster::SolidColorSource::MakePlane(arena, {zeros, static_cast<size_t>(std::clamp(components, 1, 4))})};
  }
  PipelineNode* MakeBackdrop(const raster::PixelRegion& region, raster::RasterColorSpace* space, bool) override {
    return MakePipeline(region, space);
  }
  PipelineNode* MakePipeline(const raster::PixelRegion&, raster::RasterColorSpace*) override {
    return raster::PlaneSource::Create(arena_, planes_);
  }

 private:
  runtime::ArenaAllocator& arena_;
  raster::PixelTriple planes_;
};

// Draws the cells of one tiling pattern. The cells are gathered and, when
// the drawing finishes, played by painters of their own into one isolated
// device over the cell target's pixels, starting clear; its alpha and its
// premultiplied colour go into the target's planes. The device lives in a
// scope of the painter's arena.
struct CellPlayer {
  Renderer* renderer;
  const content::TilingPattern* pattern;
  // An uncoloured pattern's cells are drawn for their shape, in gray, and
  // take this colour (the current one, in the layer's space) in the tile.
  bool uncoloured = false;
  uint8_t colour[4] = {};
  const ActivePattern* chain;
  uintptr_t identity;
  runtime::ArenaVector<runtime::Matrix>* cells;
  color::ColorSpaceRef gray;

  static void Draw(void* user, const raster::TilingCellTarget& target) {
    auto* player = static_cast<CellPlayer*>(user);
    if (target.finish) {
      player->Finish(target);
    } else {
      player->cells->PushBack(target.matrix);
    }
  }

  void Finish(const raster::TilingCellTarget& target) {
    if (cells->Size() == 0) return;
    Renderer& parent = *renderer;
    runtime::ArenaAllocator& arena = parent.Arena();
    if (uncoloured && !gray) gray = parent.Colors().DeviceGray();
    raster::RasterColorSpace* space = uncoloured ? static_cast<raster::RasterColorSpace*>(gray.Get()) : parent.Layer().Space();
    const int32_t n = space->ComponentCount();
    runtime::ArenaScope scope(arena);
    auto* backdrop = runtime::NewInArena<ClearBackdrop>(arena, arena, n);
    const runtime::PixelLayout layout = runtime::PixelLayout::ForPlanes(n, 0, 3, true);
    const raster::PixelTriple& planes = target.planes;
    // A coloured cell of the target's components draws straight into the
    // target's planes, which hold what the device would: alpha and
    // premultiplied colour. Otherwise a device of its own, copied after.
    const bool direct = !uncoloured && n == target.components && planes.shape == nullptr &&
                        planes.alpha != nullptr && planes.colour != nullptr;
    raster::RasterDevice* device =
        direct ? raster::RasterDevice::Create(parent.Owner(), arena, target.clip, planes, space, layout, backdrop, true)
               : raster::RasterDevice::CreateGroup(parent.Owner(), arena, target.clip, space, layout, backdrop, true);
    for (uint32_t i = 0; i < cells->Size(); ++i) Play(*device, target.clip, (*cells)[i]);
    if (!direct) Keep(*device, target, n);
  }

  void Play(raster::RasterDevice& device, const IntRect& clip, const runtime::Matrix& matrix) {
    Renderer& parent = *renderer;
    pdf::Document* document = parent.Page().document;
    if (document == nullptr) return;
    PaintContext cell = parent.Paint();
    cell.layer = &device;
    cell.region = raster::PixelRegion::FromRect(parent.Arena(), clip);
    cell.clipNode = nullptr;
    cell.page.matrix = matrix;
    cell.page.clip = runtime::kUnboundedRectSymmetric;
    const ActivePattern active{identity, chain, chain != nullptr ? chain->depth + 1 : 1};
    cell.activePatterns = &active;
    // Every cell plays the one program, parsed once for all of them.
    const content::FormProgram program(*document, parent.Page().forms, pattern->stream, parent.State().resources);
    content::ContentMachine* machine = &program.Machine();
    Renderer painter(cell, parent.Mode(), &machine->Program().Resources(), nullptr);
    // Clipped to the cell's box.
    content::FormFrame frame;
    frame.box = pattern->bbox;
    painter.RunContent(*machine, &frame);
  }

  // The drawing's alpha and colour into the target's planes. The tile's
  // colour is premultiplied by its coverage, as the compositor and the
  // sampler's interpolation take it: the drawing's already is, an
  // uncoloured pattern's colour is scaled.
  void Keep(raster::RasterDevice& device, const raster::TilingCellTarget& target, int32_t drawn) const {
    const raster::PixelTriple& planes = device.Target();
    const int32_t n = std::clamp(std::min(drawn, target.components), 1, 4);
    const IntRect& r = target.clip;
    for (int32_t y = r.y0; y < r.y1; ++y) {
      raster::SpanCursor inColour = raster::CursorAt(planes.colour, r.x0, y);
      raster::SpanCursor inAlpha = raster::CursorAt(planes.alpha, r.x0, y);
      raster::SpanCursor alphaOut = raster::CursorAt(target.planes.alpha, r.x0, y);
      raster::SpanCursor out = raster::CursorAt(target.planes.colour, r.x0, y);
      for (int32_t x = r.x0; x < r.x1; ++x, inColour.Next(), inAlpha.Next(), alphaOut.Next(), out.Next()) {
        const uint8_t alpha = *inAlpha.Channel(0);
        *alphaOut.Channel(0) = alpha;
        for (int32_t c = 0; c < target.components; ++c) {
          int32_t value = 0;
          if (uncoloured) {
            value = (colour[std::min(c, 3)] * alpha + 127) / 255;
          } else if (c < n) {
            value = *inColour.Channel(c);
          }
          *out.Channel(c) = static_cast<uint8_t>(value);
        }
      }
    }
  }
};

PipelineNode* TilingSource(Renderer& renderer, content::ColorTarget target, const content::TilingPattern& pattern, const IntRect& area) {
  const ActivePattern* chain = renderer.Paint().activePatterns;
  const uintptr_t identity = pdf::Annot::Identity(pattern.stream);
  for (const ActivePattern* node = chain; node != nullptr; node = node->outer) {
    if (node->identity == identity) return nullptr;
  }
  if (chain != nullptr && chain->depth >= PatternPainter::kMaxPatternNesting) return nullptr;
  auto* cells = runtime::NewInArena<runtime::ArenaVector<runtime::Matrix>>(renderer.Arena(), renderer.Arena(), 4);
  CellPlayer player{&renderer, &pattern, pattern.uncoloured, {}, chain, identity, cells, color::ColorSpaceRef()};
  if (pattern.uncoloured) {
    runtime::Fixed colour[4];
    if (!renderer.DeviceColor(target, colour)) return nullptr;
    for (int c = 0; c < 4; ++c) {
      player.colour[c] = static_cast<uint8_t>((int64_t{std::clamp<runtime::Fixed>(colour[c], 0, runtime::kFixedOne)} * 255 +
                                               runtime::kFixedHalf) >> 16);
    }
  }
  // Both kinds become a tile of alpha and colour.
  content::TilingPattern coloured = pattern;
  coloured.uncoloured = false;
  const int32_t n = renderer.Layer().Space()->ComponentCount();
  return raster::TilingPatternSource::Create(renderer.Owner(), renderer.Arena(), coloured, area, n, &CellPlayer::Draw,
                                             &player)
      .source;
}

PipelineNode* ShadingSource(Renderer& renderer, const content::PatternPaint& paint, const IntRect& area) {
  color::ShadingTarget target;
  target.context = renderer.Owner();
  target.arena = &renderer.Arena();
  target.colors = &renderer.Colors();
  target.space = color::ColorSpaceRef(color::ColorSpace::FromRaster(*renderer.Layer().Space()));
  target.intent = renderer.State().renderingIntent;
  const runtime::ObjectHandle none;
  const runtime::ObjectHandle& resources = renderer.State().resources != nullptr ? *renderer.State().resources : none;
  return color::Shading::Create(target, area, paint.matrix, 0, false, resources, paint.shading);
}

}  // namespace

PipelineNode* PatternPainter::Source(Renderer& renderer, content::ColorTarget target, const IntRect& area) {
  PipelineNode* source = nullptr;
  bool plain = false;
  // A pattern that cannot be read paints nothing; the error is reported
  // once the page has played on to its end.
  renderer.PlayConfined([&] {
    content::PatternRequest request;
    request.patternSpace = true;
    request.hasUnderlying = renderer.ColorSpaceOf(target) != nullptr;
    request.name = renderer.PatternName(target);
    request.hasPatternName = !request.name.empty();
    request.resources = renderer.State().resources;
    // Pattern space is relative to the space of the content being played:
    // the page's default space, a form's space as it was drawn, a glyph
    // procedure's or a pattern cell's own space.
    request.base = renderer.State().patternBase;
    const content::PatternPaint paint = content::Pattern::SetupPaint(request);
    switch (paint.kind) {
      case content::PatternPaint::Kind::kPlain: {
        plain = true;
        runtime::Fixed colour[4];
        if (renderer.DeviceColor(target, colour)) source = SolidSource(renderer, colour);
        return;
      }
      case content::PatternPaint::Kind::kTiling:
        source = TilingSource(renderer, target, paint.tiling, area);
        return;
      case content::PatternPaint::Kind::kShading:
        source = ShadingSource(renderer, paint, area);
        return;
    }
  });
  // A pattern that yields no paint (a broken one, one that would draw
  // itself, a shading that paints nothing) is told about.
  if (source == nullptr && !plain) renderer.Notify(PaintNotice::kPatternNotPainted);
  return source;
}

}  // namespace paint
