#include "paint/Renderer.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <optional>

#include "color/ColorContext.h"
#include "color/ColorSpaceRecord.h"
#include "color/Shading.h"
#include "content/ContentStream.h"
#include "paint/SavedPaintState.h"
#include "paint/Type3Painting.h"
#include "content/ExtGState.h"
#include "raster/BlendFunction.h"
#include "raster/ClipAccumulator.h"
#include "raster/CompositorNode.h"
#include "raster/ConstantSources.h"
#include "raster/GlyphRun.h"
#include "raster/PaintObject.h"
#include "raster/PathEdges.h"
#include "raster/PathPieces.h"
#include "raster/PlaneSource.h"
#include "raster/RasterDevice.h"
#include "raster/TextRenderer.h"
#include "runtime/geometry/StrokeGeometry.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/errors/SkipRecord.h"
#include "runtime/threads/Scheduler.h"

namespace paint {

using raster::IntRect;
using raster::IntersectRects;
using raster::PipelineNode;
using runtime::Fixed;
using runtime::FixedPoint;
using runtime::Matrix;

namespace {

bool RenderModeStrokes(uint8_t mode) { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }

// The device pixels a user-space box covers under `m`, grown by `margin`
// pixels; unbounded when the box cannot be mapped.
IntRect DeviceBoundsOf(const runtime::Rect& box, const Matrix& m, int32_t margin) {
  if (!Matrix::CanTransformRect(m, box)) return {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  const IntRect pixels = runtime::Rect::ToPixelBounds(Matrix::TransformRectBounds(box, m));
  return {pixels.x0 - margin, pixels.y0 - margin, pixels.x1 + margin, pixels.y1 + margin};
}

}  // namespace

void CountingPaintTarget::Notify(PaintNotice notice) { ++counts_[static_cast<uint32_t>(notice)]; }

Renderer::Renderer(PaintContext& paint, uint32_t mode, const runtime::ObjectHandle* resources, PaintTarget* target,
                   const content::ContentSegmentList* segments)
    : content::ContentHandler(paint.owner, paint.page, mode, resources, segments),
      paint_(paint),
      target_(target),
      pathArena_(paint.owner, 16384, 4096),
      pathCache_(pathArena_) {
  state_.clipRegion = paint.region != nullptr ? paint.region
                                              : raster::PixelRegion::FromRect(*paint.arena, paint.layer->Bounds());
  state_.unmaskedRegion = state_.clipRegion;
  state_.clipNode = paint.clipNode;
  state_.plainClip = paint.clipNode;
  SetOutOfMemoryEndsPlay(paint.outOfMemoryEndsPlay);
  state_.fillSpace = DeviceSpaceFor(content::ColorSpaceKind::kDeviceGray);
  state_.strokeSpace = state_.fillSpace;
  text_ = runtime::NewInArena<raster::TextRenderer>(*paint.arena, paint.owner, *paint.arena, *paint.layer);
  textLayer_ = paint.layer;
  text_->strokeText = StrokeTextHook;
  text_->strokeUser = this;
}

struct Renderer::FlatPaintSave {
  // Made by NewObject, which constructs with parentheses: clang before 16
  // takes those for an aggregate only with a constructor.
  FlatPaintSave(FlatPaintSave* nextSave, const PaintState& saved, raster::RasterDevice* savedLayer,
                raster::TextRenderer* savedText, raster::RasterDevice* savedTextLayer)
      : next(nextSave), state(saved), layer(savedLayer), text(savedText), textLayer(savedTextLayer) {}
  FlatPaintSave* next;
  PaintState state;
  raster::RasterDevice* layer;
  raster::TextRenderer* text;
  raster::RasterDevice* textLayer;
};

Renderer::~Renderer() {
  while (flatPaintSaves_ != nullptr) RestoreFlatState();
}

void Renderer::Notify(PaintNotice notice) {
  if (target_ != nullptr) target_->Notify(notice);
}

void Renderer::ApplyExtGState(const content::ExtGState& record) { ApplyEveryEntry(record); }

void Renderer::SaveState(content::Span& span, content::ContentStream& player) {
  SavedPaintState saved(*this, !inText_);
  content::ContentHandler::SaveState(span, player);
}

void Renderer::SaveFlatState() {
  // The painter's part first: when the handler's part then fails, nothing
  // of this save stays behind.
  FlatPaintSave* save =
      runtime::NewObject<FlatPaintSave>(Owner(), flatPaintSaves_, state_, paint_.layer, text_, textLayer_);
  runtime::TryCatch(Owner(), [&] { content::ContentHandler::SaveFlatState(); }, [&](const runtime::ErrorRecord&) {
    runtime::DestroyAndFree(Owner(), save);
    return runtime::kPassOn;
  });
  flatPaintSaves_ = save;
}

void Renderer::RestoreFlatState() {
  if (FlatPaintSave* save = flatPaintSaves_) {
    state_ = save->state;
    paint_.layer = save->layer;
    text_ = save->text;
    textLayer_ = save->textLayer;
    flatPaintSaves_ = save->next;
    runtime::DestroyAndFree(Owner(), save);
  }
  content::ContentHandler::RestoreFlatState();
}

// ---- Colour ----

color::ColorSpaceRef Renderer::DeviceSpaceFor(content::ColorSpaceKind kind) {
  switch (kind) {
    case content::ColorSpaceKind::kDeviceRgb: return paint_.colors->DeviceRgb();
    case content::ColorSpaceKind::kDeviceCmyk: return paint_.colors->DeviceCmyk();
    default: return paint_.colors->DeviceGray();
  }
}

void Renderer::SetColorSpace(content::ColorSpaceKind kind, content::ColorTarget target, std::string_view name) {
  content::ContentHandler::SetColorSpace(kind, target, name);
  color::ColorSpaceRef space;
  int32_t spaceKind = color::ColorSpaceRecord::kOrdinary;
  if (kind != content::ColorSpaceKind::kNamed) {
    space = DeviceSpaceFor(kind);
  } else {
    // A space that cannot be read paints in gray, as a wrong operand would.
    if (!runtime::CatchAllExceptCancel(Owner(), [&] {
          const runtime::ObjectHandle none;
          const runtime::ObjectHandle* resources = State().resources != nullptr ? State().resources : &none;
          color::ColorSpaceRecord record =
              color::ColorSpace::Parse(*paint_.colors, name, *resources, color::ColorSpace::kAllowTintSpaces);
          space = record.space;
          spaceKind = record.kind;
        })) {
      space = DeviceSpaceFor(content::ColorSpaceKind::kDeviceGray);
      spaceKind = color::ColorSpaceRecord::kOrdinary;
    }
  }
  (target == content::ColorTarget::kStroke ? state_.strokeSpace : state_.fillSpace) = space;
  (target == content::ColorTarget::kStroke ? state_.strokeKind : state_.fillKind) = spaceKind;
  (target == content::ColorTarget::kStroke ? state_.strokeDeviceValid : state_.fillDeviceValid) = false;
  (target == content::ColorTarget::kStroke ? state_.strokePattern : state_.fillPattern).text[0] = '\0';
}

void Renderer::SetColor(content::ColorTarget target, std::span<const Fixed> components, std::string_view pattern) {
  content::ContentHandler::SetColor(target, components, pattern);
  char* name = (target == content::ColorTarget::kStroke ? state_.strokePattern : state_.fillPattern).text;
  const size_t length = std::min<size_t>(pattern.size(), kMaxPatternName);
  if (length != 0) std::memcpy(name, pattern.data(), length);
  name[length] = '\0';
  (target == content::ColorTarget::kStroke ? state_.strokeDeviceValid : state_.fillDeviceValid) = false;
}

std::string_view Renderer::PatternName(content::ColorTarget target) const {
  return (target == content::ColorTarget::kStroke ? state_.strokePattern : state_.fillPattern).text;
}

color::ColorSpace* Renderer::ColorSpaceOf(content::ColorTarget target) const {
  return (target == content::ColorTarget::kStroke ? state_.strokeSpace : state_.fillSpace).Get();
}

bool Renderer::DeviceColor(content::ColorTarget target, Fixed (&out)[4]) {
  std::fill(out, out + 4, 0);
  color::ColorSpace* space = ColorSpaceOf(target);
  color::ColorSpace* device = color::ColorSpace::FromRaster(*Layer().Space());
  if (space == nullptr || device == nullptr || space->MarksNothing()) return false;
  // A colour whose conversion fails (a tint transform that divides by zero
  // or runs out of operands) paints nothing, as an image or a shading that
  // fails does; the page goes on.
  return runtime::TryCatch(
      Owner(),
      [&] {
        color::ColorConverterPtr converter = space->MakeConverterFixed(*device, State().renderingIntent, 2, false);
        if (!converter) runtime::ThrowRuntime(runtime::kOutOfMemory);
        const content::ColorRecord& colour = State().Color(target);
        Fixed in[content::ColorRecord::kMaxComponents] = {};
        std::copy(colour.components, colour.components + content::ColorRecord::kMaxComponents, in);
        converter->ConvertPixel(out, 1, in, 1);
      },
      [&](const runtime::ErrorRecord& error) {
        if (EndsPlay(error) || !error.IsRuntime(error.code) || error.IsRuntime(runtime::kStackExhausted))
          return runtime::kPassOn;
        runtime::NoteSkipped(error);
        std::fill(out, out + 4, 0);
        return runtime::kHandled;
      });
}

void Renderer::ConvertColor(content::ColorTarget target) {
  const bool stroke = target == content::ColorTarget::kStroke;
  // Converted once per colour set, so a colour that fails is noted once
  // however many paints use it.
  (stroke ? state_.strokeMarks : state_.fillMarks) = DeviceColor(target, stroke ? state_.strokeDevice : state_.fillDevice);
  (stroke ? state_.strokeDeviceValid : state_.fillDeviceValid) = true;
}

PipelineNode* Renderer::ColorSource(content::ColorTarget target, const IntRect& area) {
  const bool stroke = target == content::ColorTarget::kStroke;
  const int32_t kind = stroke ? state_.strokeKind : state_.fillKind;
  if (kind == color::ColorSpaceRecord::kPattern) return PatternSource(target, area);
  if (!(stroke ? state_.strokeDeviceValid : state_.fillDeviceValid)) ConvertColor(target);
  if (!(stroke ? state_.strokeMarks : state_.fillMarks)) return nullptr;
  const int32_t n = std::clamp(Layer().Space()->ComponentCount(), 1, 4);
  const Fixed* device = stroke ? state_.strokeDevice : state_.fillDevice;
  return raster::SolidColorSource::FromFixed(Arena(), {device, static_cast<size_t>(n)});
}

// ---- Painting through the clip ----

const raster::PixelRegion& Renderer::ClipRegion() const { return *state_.clipRegion; }

IntRect Renderer::ClipBounds() const {
  IntRect area = IntersectRects(Layer().Bounds(), state_.clipRegion->Bounds());
  if (state_.clipNode != nullptr) area = IntersectRects(area, state_.clipNode->bounds);
  return area;
}

Fixed Renderer::AlphaOf(content::ColorTarget target) {
  return target == content::ColorTarget::kStroke ? State().strokeAlpha : State().fillAlpha;
}

PipelineNode* Renderer::MakeAlphaSource(content::ColorTarget target) {
  const Fixed alpha = AlphaOf(target);
  if (alpha >= runtime::kFixedOne) return nullptr;
  return raster::ShapeSource::FromFixed(Arena(), std::max<Fixed>(alpha, 0));
}

void Renderer::PaintThroughClip(PipelineNode* coverage, PipelineNode* source, const IntRect& area, content::ColorTarget target) {
  IntRect paintArea = IntersectRects(area, ClipBounds());
  if (coverage != nullptr) paintArea = IntersectRects(paintArea, coverage->bounds);
  if (paintArea.IsEmpty() || source == nullptr) return;
  runtime::ArenaAllocator& arena = Arena();
  const raster::PixelRegion* region = raster::PixelRegion::FromRect(arena, paintArea);
  const raster::BlendFunction* blend = raster::BlendFunction::Create(arena, State().blendMode);
  // A constant alpha scales the source (its colour, shape and alpha), which
  // is then composited source-over; a translucent colour fill is painted
  // in one pass when the device can.
  if (PipelineNode* alpha = MakeAlphaSource(target)) {
    if (Layer().PaintTranslucentFill(*region, state_.clipRegion, state_.clipNode, coverage, source, blend,
                                     raster::FixedToByte(std::max<Fixed>(AlphaOf(target), 0)))) {
      AccumulatePaintedRect(paintArea);
      return;
    }
    source = raster::PipelineStage::Create(arena, Layer().Scratch(*region), alpha, source);
  }
  Layer().PaintSource(*region, state_.clipRegion, state_.clipNode, coverage, source, blend);
  AccumulatePaintedRect(paintArea);
}

void Renderer::AccumulatePaintedRect(const IntRect& rect) {
  const IntRect cut = IntersectRects(rect, ClipBounds());
  if (cut.IsEmpty()) return;
  painted_ = painted_.IsEmpty() ? cut : raster::UnionRects(painted_, cut);
}

void Renderer::FlushAndYield() { runtime::ChargeWork(Owner(), runtime::kWorkCostHeavy); }

// ---- Paths ----

int Renderer::BeginPath(runtime::Rect& bounds, bool stroke) {
  if (bounds.x0 > bounds.x1 || bounds.y0 > bounds.y1) return 0;
  // A stroke reaches past the path by half its width, mapped to the device;
  // its corners (miters) further, so the test is generous.
  int32_t margin = 2;
  if (stroke) {
    Fixed big = 0, small = 0;
    Matrix::ScaleExtremes(CurrentTransform(), big, small);
    const double width = runtime::FixedToDouble(State().stroke.width) * runtime::FixedToDouble(big);
    const double miter = std::max(1.0, runtime::FixedToDouble(State().stroke.miterLimit));
    margin += static_cast<int32_t>(std::min(1.0e6, width * miter));
  }
  const IntRect device = DeviceBoundsOf(bounds, CurrentTransform(), margin);
  return IntersectRects(device, ClipBounds()).IsEmpty() ? 0 : 1;
}

void Renderer::PaintPath(content::ContentStream&, bool pathPresent, const content::PathPaint& paint, const content::PathSegments& segments) {
  if (OutsideActiveSegment()) return;
  const bool fills = pathPresent && paint.fillRule != content::PathHeader::kRuleNone && !Hidden();
  const bool strokes = pathPresent && paint.stroke && !Hidden();
  const bool clips = paint.clipRule != content::PathHeader::kRuleNone;
  if (segments.count == 0 && !clips) return;
  if (fills || strokes) {
    runtime::ArenaScope scope(Arena());
    const std::span<const FixedPoint> points = raster::StoredPath::FromPacked(Arena(), segments.points, segments.count);
    if (fills) FillPath(points, paint.fillRule == content::PathHeader::kRuleEvenOdd, DeviceBoundsOf(paint.bounds, CurrentTransform(), 0));
    if (strokes) StrokePath(points);
  }
  if (fills || strokes) FlushAndYield();
  if (clips) {
    // The clip lives as long as the save level: its points stay in the
    // level's scope.
    const std::span<const FixedPoint> points =
        pathPresent ? raster::StoredPath::FromPacked(Arena(), segments.points, segments.count)
                    : std::span<const FixedPoint>();
    ClipPath(points, paint.clipRule == content::PathHeader::kRuleEvenOdd, pathPresent && segments.count != 0);
  }
}

void Renderer::FillPath(std::span<const FixedPoint> points, bool evenOdd, const IntRect& box) {
  const IntRect area = ClipBounds();
  if (area.IsEmpty() || points.empty()) return;
  raster::ScanConverter* coverage = raster::PaintObject::Create(Owner(), Arena(), area, points, CurrentTransform(), evenOdd);
  if (coverage->IsEmpty()) return;
  // The converter's bounds take in every pixel an edge touches; the path's
  // own box is the tighter one.
  const IntRect shape = IntersectRects(coverage->ShapeBounds(), box);
  PaintThroughClip(coverage, ColorSource(content::ColorTarget::kFill, shape), shape, content::ColorTarget::kFill);
}

bool Renderer::StrokesInPieces(size_t pointCount) {
  const runtime::StrokeStyle& style = State().stroke;
  if (pointCount <= kStrokePiecePoints || style.lineCap != runtime::StrokeStyle::kRoundCap ||
      style.lineJoin != runtime::StrokeStyle::kRoundJoin || style.IsDashed()) {
    return false;
  }
  // Where two pieces overlap, the pixels are painted twice: that shows as
  // once only for an opaque colour of its own (no pattern), the Normal blend
  // mode, no soft mask and no knockout layer, where each piece would clear
  // the last. A thin line is drawn a pixel wide at partial strength, which
  // two pieces would double where they meet.
  return !runtime::StrokeGeometry::IsThin(style, CurrentTransform()) &&
         state_.strokeKind != color::ColorSpaceRecord::kPattern &&
         AlphaOf(content::ColorTarget::kStroke) >= runtime::kFixedOne && State().blendMode == 0 &&
         state_.softMask == nullptr && !Layer().Knockout();
}

void Renderer::StrokePath(std::span<const FixedPoint> points) {
  const IntRect area = ClipBounds();
  if (area.IsEmpty() || points.empty()) return;
  if (!StrokesInPieces(points.size())) {
    StrokeWhole(points, area);
    return;
  }
  // A long round-joined path: its whole outline and edges take tens of
  // megabytes (40,000 random segments take three times the budget), a
  // piece's take a few hundred kilobytes, given back before the next.
  raster::PathPieces pieces(points);
  while (!pieces.Done()) {
    runtime::ArenaScope scope(Arena());
    auto* piece = runtime::NewInArena<raster::StoredPath>(Arena(), Arena(), kStrokePiecePoints + 4);
    pieces.Next(*piece, kStrokePiecePoints);
    StrokeWhole(piece->Points(), area);
  }
}

void Renderer::StrokeWhole(std::span<const FixedPoint> points, const IntRect& area) {
  raster::ScanConverter* coverage =
      raster::PaintObject::CreateStroke(Owner(), Arena(), area, points, State().stroke, CurrentTransform(), &strokeSetup_);
  if (coverage->IsEmpty()) return;
  PaintThroughClip(coverage, ColorSource(content::ColorTarget::kStroke, coverage->ShapeBounds()), coverage->ShapeBounds(),
                   content::ColorTarget::kStroke);
}

void Renderer::ClipPath(std::span<const FixedPoint> points, bool evenOdd, bool visible) {
  if (!visible || points.empty()) {
    // A clipping path that cannot show leaves nothing paintable.
    state_.clipRegion = state_.unmaskedRegion = raster::PixelRegion::FromRect(Arena(), {0, 0, 0, 0});
    state_.clipNode = state_.plainClip = nullptr;
    return;
  }
  raster::ClipAccumulator clip(Owner(), Arena(), *state_.unmaskedRegion);
  if (state_.plainClip != nullptr) clip.AddCoverage(state_.plainClip);
  clip.AddPath(points, CurrentTransform(), evenOdd);
  SetClipRegions(&clip.ClipRegion());
  SetPlainClip(clip.ClipNode());
}

// ---- Text ----

raster::TextRenderer& Renderer::TextSide() {
  if (textLayer_ != paint_.layer) {
    text_ = runtime::NewInArena<raster::TextRenderer>(Arena(), Owner(), Arena(), *paint_.layer);
    text_->strokeText = StrokeTextHook;
    text_->strokeUser = this;
    textLayer_ = paint_.layer;
  }
  text_->SetClip(*state_.clipRegion, state_.clipNode);
  return *text_;
}

void Renderer::StrokeTextHook(void* user, raster::TextRenderer&, std::span<const FixedPoint> outline) {
  static_cast<Renderer*>(user)->StrokeTextOutline(outline);
}

void Renderer::StrokeTextOutline(std::span<const FixedPoint> outline) {
  // The outline is in device space; the pen is in user space. Map the
  // outline back and stroke it with the CTM, so the width and dashes come
  // out as for any other path.
  const Matrix ctm = CurrentTransform();
  Matrix inverse;
  if (outline.empty() || !Matrix::Invert(inverse, ctm)) return;
  auto* path = runtime::NewInArena<raster::StoredPath>(Arena(), Arena(), static_cast<uint32_t>(outline.size()) + 1);
  for (size_t i = 0; i < outline.size(); ++i) {
    const int kind = raster::StoredPath::KindOf(outline[i]);
    FixedPoint p = raster::StoredPath::Coordinates(outline[i]);
    Matrix::TransformPointInPlace(inverse, p.x, p.y);
    switch (kind) {
      case 0: path->MoveTo(p); break;
      case 1: path->LineTo(p); break;
      case 2: {
        if (i + 2 >= outline.size()) break;
        FixedPoint q = raster::StoredPath::Coordinates(outline[i + 1]);
        FixedPoint r = raster::StoredPath::Coordinates(outline[i + 2]);
        Matrix::TransformPointInPlace(inverse, q.x, q.y);
        Matrix::TransformPointInPlace(inverse, r.x, r.y);
        path->CurveTo(p, q, r);
        i += 2;
        break;
      }
      default: path->Close(); break;
    }
  }
  StrokePath(path->Points());
}

bool Renderer::ShowsNothingHere(const raster::GlyphRun& run, uint8_t mode, bool type3) const {
  // Invisible text only moves the text position (its glyphs are neither
  // arranged nor painted).
  if (mode == 3) return true;
  // Filled text whose ink misses the clip's rows paints nothing and adds
  // nothing to a clip; a font that tracks where text ends, a Type 3 font
  // and a painter that moves glyphs need the run placed still.
  if (mode != 0 || type3 || MovesGlyphs() || run.Font().TracksTextEnd()) return false;
  Fixed y0 = 0, y1 = 0;
  if (!run.InkRowsAhead(y0, y1)) return false;
  const IntRect rows = runtime::Rect::ToPixelBounds({0, y0, runtime::kFixedOne, y1});
  const IntRect clip = ClipBounds();
  return clip.IsEmpty() || rows.y1 <= clip.y0 || rows.y0 >= clip.y1;
}

void Renderer::ShowRun(std::span<const uint8_t> bytes, const std::span<const raster::TextArrayElement>* elements) {
  if (OutsideActiveSegment()) return;
  runtime::FontBase* font = State().font.Get();
  if (font == nullptr || font->isUsable == 0) {
    // A font that could not be loaded (a kind not drawn yet, a broken
    // program): the text cannot be placed, and the target is told. Its
    // clipping modes still clip, as for text that shows nothing, so that
    // what the text was to reveal does not show over the whole clip.
    Notify(PaintNotice::kUndrawableFont);
    if (font != nullptr) TextSide().AddUnplacedTextToClip(State().renderMode);
    return;
  }
  // The font's own program could not be read: a substitute draws its
  // text, in another face than the file meant.
  if (font->programRejected != 0) Notify(PaintNotice::kTextInSubstitute);
  const bool type3 = font->IsType3();
  uint8_t mode = type3 ? Type3RenderMode(State().renderMode) : State().renderMode;
  // Hidden text still moves the text position and still clips.
  if (Hidden()) mode = mode >= 4 ? 7 : 3;
  // The text side lives as long as its layer: made before the run's scope.
  raster::TextRenderer& side = TextSide();
  // Clipping modes gather their glyphs until ET: those stay in the
  // enclosing level's scope.
  std::optional<runtime::ArenaScope> scope;
  if (mode < 4) scope.emplace(Arena());
  raster::TextState text = content::RunTextState(State());
  text.renderMode = mode;
  auto* run = runtime::NewInArena<raster::GlyphRun>(Arena(), Owner(), Arena(), text, TextMatrix(), CurrentTransform());
  if (ShowsNothingHere(*run, mode, type3)) {
    // Only the text position moves: every band of a page plays the whole
    // page, and most runs lie in other bands.
    const FixedPoint moved = elements != nullptr
                                 ? run->AdvanceOverArray(elements->data(), static_cast<uint32_t>(elements->size()))
                                 : run->AdvanceOverString(bytes.data(), static_cast<uint32_t>(bytes.size()));
    SetTextOrigin(moved.x, moved.y);
    return;
  }
  const FixedPoint end = elements != nullptr
                             ? run->ShowArray(elements->data(), static_cast<uint32_t>(elements->size()))
                             : run->ShowString(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SetTextOrigin(end.x, end.y);
  if (mode == 3 || !ArrangeGlyphs(*run)) return;
  if (type3 && ShowType3Procedures(*run, mode)) return;
  // Glyph bitmaps may reach past the run's box (a pixel of smoothing, or
  // ink beyond the box the font declares): the text is painted over that
  // reach too, so that a band only such pixels reach paints them as the
  // page painted whole does.
  const IntRect box = runtime::Rect::ToPixelBounds(run->InkBounds());
  const IntRect area = IntersectRects(box, ClipBounds());
  // The source is made for this run only: it may live in the run's scope.
  side.SetFillSource(mode != 7 && !area.IsEmpty() ? TextColorSource(content::ColorTarget::kFill, area) : nullptr);
  // For glyphs that have no outline to stroke: the stroke colour fills
  // their shape.
  side.SetStrokeSource(RenderModeStrokes(mode) && !type3 && !area.IsEmpty()
                           ? TextColorSource(content::ColorTarget::kStroke, area)
                           : nullptr);
  if (type3) {
    // Glyph procedures run here: an error in one ends this text only.
    PlayConfined([&] { side.ShowGlyphs(*run); });
  } else {
    side.ShowGlyphs(*run);
  }
  side.SetFillSource(nullptr);
  side.SetStrokeSource(nullptr);
  if (RenderModeStrokes(mode) || mode == 0 || mode == 2 || mode == 4 || mode == 6) AccumulatePaintedRect(area);
  FlushAndYield();
}

PipelineNode* Renderer::TextColorSource(content::ColorTarget target, const IntRect& area) {
  // The colour, with its alpha folded in (premultiplied), as the text side
  // composites its sources as they stand.
  PipelineNode* source = ColorSource(target, area);
  if (source != nullptr && AlphaOf(target) < runtime::kFixedOne && !State().alphaIsShape) {
    // Glyph bitmaps may reach a pixel past the run's box: the scaled
    // colour's pixels cover that pixel too, and the colour keeps to them.
    const IntRect reach = IntersectRects({area.x0 - 1, area.y0 - 1, area.x1 + 1, area.y1 + 1}, ClipBounds());
    const raster::PixelRegion* region = raster::PixelRegion::FromRect(Arena(), reach);
    source = raster::PipelineStage::Create(Arena(), Layer().Scratch(*region), MakeAlphaSource(target), source);
    source->bounds = IntersectRects(source->bounds, reach);
  }
  return source;
}

void Renderer::ShowText(std::span<const uint8_t> bytes, const runtime::Rect&) {
  ShowRun(bytes, nullptr);
}

void Renderer::ShowTextArray(std::span<const raster::TextArrayElement> elements, const runtime::Rect&) {
  ShowRun({}, &elements);
}

void Renderer::EndTextClip() {
  raster::TextRenderer& side = TextSide();
  // The text clip joins the clip without the soft mask, which is applied
  // on top again.
  if (state_.softMask != nullptr) side.SetClip(*state_.unmaskedRegion, state_.plainClip);
  side.EndText();
  SetClipRegions(&side.ClipRegion());
  SetPlainClip(side.ClipNode());
}

void Renderer::EndText(content::Span&, content::ContentStream&) {
  inText_ = false;
  if (text_->HasPendingTextClip()) EndTextClip();
}

// ---- Shadings ----

void Renderer::DoShading(std::string_view name) {
  if (OutsideActiveSegment() || Hidden()) return;
  // A shading that cannot be read ends that shading only.
  PlayConfined([&] {
    const runtime::ObjectHandle shading = content::FindNamedResource(State().resources, "Shading", name);
    if (shading.IsNull()) return;
    const IntRect area = ClipBounds();
    if (area.IsEmpty()) return;
    runtime::ArenaScope scope(Arena());
    color::ShadingTarget target;
    target.context = Owner();
    target.arena = &Arena();
    target.colors = paint_.colors;
    target.space = color::ColorSpaceRef(color::ColorSpace::FromRaster(*Layer().Space()));
    target.intent = State().renderingIntent;
    const runtime::ObjectHandle none;
    PipelineNode* source = color::Shading::Create(target, area, CurrentTransform(), 0, true,
                                                  State().resources != nullptr ? *State().resources : none, shading);
    if (source != nullptr) PaintThroughClip(nullptr, source, IntersectRects(area, source->bounds), content::ColorTarget::kFill);
  });
  FlushAndYield();
}

}  // namespace paint
