#pragma once
// The painter: the content handler that turns played content into raster
// work. Paths are filled, stroked and clipped through the scan converter and
// the stroker; text goes through glyph runs and the raster text side
// (raster::TextRenderer); shadings through the colour subsystem's sources;
// forms with a transparency group are painted into a group device of their
// own and composited back. Images and pattern colours have their own
// hooks (DoXObject, PaintImage, PatternSource), built beside this file.
//
// The painter keeps, beside the graphics state the base copies on `q`, a
// paint state of its own (the resolved colour spaces and device colours,
// the pattern names, the clip in force and the current layer), saved and
// put back around every saved span and every nested content.
//
// Usage (one page into a device over a region of the page):
//   paint::PaintContext paint = ...;        // device, clip, colours, arena
//   paint::Renderer renderer(paint, 0, &resources, &target);
//   content::ContentStream::Run(machine, renderer);
#include <cstdint>
#include <span>
#include <string_view>

#include "color/ColorSpace.h"
#include "content/ContentHandler.h"
#include "paint/PaintNotice.h"
#include "raster/PipelineNode.h"
#include "raster/PixelRegion.h"
#include "raster/StrokeSetupMemo.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/geometry/Rect.h"

namespace color {
class ColorContext;
}
namespace raster {
class GlyphRun;
class RasterDevice;
class TextRenderer;
class StoredPath;
}  // namespace raster

namespace paint {

struct TransparencyGroup;

// Told about content that is not painted (see PaintNotice).
class PaintTarget {
 public:
  virtual void Notify(PaintNotice notice) = 0;

 protected:
  ~PaintTarget() = default;
};

// A paint target that counts what it is told, each kind at most once per
// page being what callers usually report.
class CountingPaintTarget final : public PaintTarget {
 public:
  void Notify(PaintNotice notice) override;
  // How often `notice` was told.
  uint32_t Count(PaintNotice notice) const { return counts_[static_cast<uint32_t>(notice)]; }

 private:
  uint32_t counts_[kPaintNoticeKinds] = {};
};

// A pattern whose cells are being drawn (the painter of patterns keeps
// them).
struct ActivePattern;

// What a renderer paints for: the device (the current layer), the clip in
// force over it, the colour context that resolves spaces, the arena every
// pipeline lives in, and the page whose fresh graphics state the handler
// starts from. Renderers painting nested content into groups change the
// layer and the clip and put them back.
struct PaintContext {
  runtime::LibraryContext* owner = nullptr;
  raster::RasterDevice* layer = nullptr;
  const raster::PixelRegion* region = nullptr;  // null: the layer's bounds
  raster::PipelineNode* clipNode = nullptr;     // null: the region alone
  color::ColorContext* colors = nullptr;
  runtime::ArenaAllocator* arena = nullptr;
  content::PlaySetup page;
  // The patterns whose cells this painter draws, innermost first; null
  // outside pattern cells. Painters made for nested content inherit it
  // with the rest of the context.
  const ActivePattern* activePatterns = nullptr;
  // Set for a band that is painted again as shorter bands when it runs out
  // of memory: the first such error ends the band's play.
  bool outOfMemoryEndsPlay = false;
  // The bytes of the band's device when the band may be painted again as
  // shorter bands, else 0: an image decode too large to keep beside it
  // asks for the shorter bands instead of purging the caches.
  int64_t shrinkableBandBytes = 0;
};

class Renderer : public content::ContentHandler {
 public:
  // The longest pattern name kept for a pattern colour.
  static constexpr uint32_t kMaxPatternName = 127;

  Renderer(PaintContext& paint, uint32_t mode, const runtime::ObjectHandle* resources, PaintTarget* target,
           const content::ContentSegmentList* segments = nullptr);
  ~Renderer() override;

  // ---- ContentHandler operations ----
  void ApplyExtGState(const content::ExtGState& record) override;
  void SaveState(content::Span& span, content::ContentStream& player) override;
  void SaveFlatState() override;
  void RestoreFlatState() override;
  void SetColorSpace(content::ColorSpaceKind kind, content::ColorTarget target, std::string_view name) override;
  void SetColor(content::ColorTarget target, std::span<const runtime::Fixed> components, std::string_view pattern) override;
  int BeginPath(runtime::Rect& bounds, bool stroke) override;
  // A clip outside everything paintable leaves nothing paintable whatever
  // its points (PaintPath gets it as absent).
  bool WantsPointsOfUnseenClip() const override { return false; }
  void PaintPath(content::ContentStream& player, bool pathPresent, const content::PathPaint& paint,
                 const content::PathSegments& segments) override;
  void EndTextClip() override;
  // An image XObject (or a form, which goes to PaintForm's path).
  void DoXObject(std::string_view name) override;
  // An inline image.
  void PaintImage(const content::InlineImage& image, uint32_t options) override;
  void DoShading(std::string_view name) override;
  void ShowText(std::span<const uint8_t> bytes, const runtime::Rect& box) override;
  void ShowTextArray(std::span<const raster::TextArrayElement> elements, const runtime::Rect& bounds) override;
  content::PathCacheSlot* GetPathCacheSlot() override { return &pathCache_; }
  void OnBeginText() override { inText_ = true; }
  void EndText(content::Span& span, content::ContentStream& player) override;
  void RunContent(content::ContentMachine& machine, const content::FormFrame* form = nullptr) override;
  // Plays the program of `page` (its dictionary), in the colour space of
  // the page's transparency group when it names one. `playedAgain`: the
  // program is played again soon (the page's next band).
  void RunPage(content::ContentMachine& machine, const runtime::ObjectHandle& page, bool playedAgain);

  // ---- Entry points for nested content ----
  // Paints a form XObject (an annotation's appearance) with `matrix` on top
  // of the current transform, clipped to `box` (form space), through the
  // form cache. Errors in the form end that form only.
  void PaintFormObject(const runtime::ObjectHandle& form, const runtime::Matrix& matrix, const runtime::Rect& box);
  // Strokes `points` (a stored path, in the space `matrix` maps to the
  // device) with `width` and `dashes` (none: solid) in the device RGB colour
  // `rgb`, opaque, from a fresh stroke style; the graphics state is left as
  // it was. What a viewer draws on a page besides its content.
  void StrokeDeviceRgb(std::span<const runtime::FixedPoint> points, const runtime::Matrix& matrix,
                       runtime::Fixed width, std::span<const runtime::Fixed> dashes, const runtime::Fixed (&rgb)[3]);

  // ---- What image and pattern painting build on ----
  // The paint of the fill (or stroke) colour over `area`: a solid colour in
  // the layer's space, or the pattern's source for a pattern colour; null
  // when nothing can be painted.
  raster::PipelineNode* ColorSource(content::ColorTarget target, const raster::IntRect& area);
  // The source of a pattern colour (the current fill or stroke pattern,
  // named by PatternName) over `area` of the current layer; null when the
  // pattern paints nothing, after telling the paint target (0, 3, 3).
  raster::PipelineNode* PatternSource(content::ColorTarget target, const raster::IntRect& area);
  std::string_view PatternName(content::ColorTarget target) const;
  // The resolved space of the fill (or stroke) colour; null for a pattern
  // without an underlying space.
  color::ColorSpace* ColorSpaceOf(content::ColorTarget target) const;
  // The current fill (or stroke) colour converted through its resolved
  // space into the current layer's space, into `out` (zeros beyond the
  // layer's components); false, with `out` all zero, when the colour leaves
  // no mark: no space, a space whose colorants are all "None", or a colour
  // whose conversion failed (noted as skipped).
  bool DeviceColor(content::ColorTarget target, runtime::Fixed (&out)[4]);
  // Composites `source` through `coverage` (null: everywhere) and the clip in
  // force into the current layer, over `area`, with the fill (or stroke)
  // alpha and the blend mode of the graphics state. Grows the painted area.
  void PaintThroughClip(raster::PipelineNode* coverage, raster::PipelineNode* source, const raster::IntRect& area,
                        content::ColorTarget target);
  // The device pixels the clip in force leaves paintable on the layer.
  raster::IntRect ClipBounds() const;
  const raster::PixelRegion& ClipRegion() const;
  raster::PipelineNode* ClipNode() const { return state_.clipNode; }
  // The CTM, through the active content segment's matrix when there is one.
  runtime::Matrix CurrentTransform() const { return SegmentCtm(); }
  // 1 when the current operation lies outside the active content segment.
  bool OutsideActiveSegment() const { return !InCurrentSegment(); }
  // Unions `rect`, cut to the clip, into the painted-area bounds.
  void AccumulatePaintedRect(const raster::IntRect& rect);
  // The device pixels painted so far (empty at the start).
  const raster::IntRect& PaintedRect() const { return painted_; }
  // Charges a painting operation to the work budget (yields when it runs out).
  void FlushAndYield();
  void Notify(PaintNotice notice);

  raster::RasterDevice& Layer() const { return *paint_.layer; }
  runtime::ArenaAllocator& Arena() const { return *paint_.arena; }
  color::ColorContext& Colors() const { return *paint_.colors; }
  PaintContext& Paint() { return paint_; }

 protected:
  // Builds the soft mask the parameter set names (or ends the one in
  // force, for /None); a mask that cannot be built is reported (kSoftMaskNotApplied)
  // and the content paints without it.
  void OnSoftMaskRequest(const content::ExtGState& record) override;
  // Called with every shown run before it is painted; a painter that
  // moves glyphs (reflow) moves its records here. False: paint nothing.
  virtual bool ArrangeGlyphs(raster::GlyphRun&) { return true; }
  // True for a painter whose ArrangeGlyphs moves glyphs: it is handed every
  // run placed, even one the area drawn does not show.
  virtual bool MovesGlyphs() const { return false; }

 private:
  // A pattern name, null-terminated. The state is copied at every save and
  // restore (a page of small strokes has tens of thousands); held in a
  // struct of its own, the name is copied in one block rather than, as a
  // bare array beside members with copy operators of their own, a byte at a
  // time.
  struct PatternNameText {
    char text[kMaxPatternName + 1] = {};
  };
  // What the painter keeps per save level beside the graphics state.
  struct PaintState {
    color::ColorSpaceRef fillSpace;
    color::ColorSpaceRef strokeSpace;
    // Kind of the space (color::ColorSpaceRecord::Kind).
    int32_t fillKind = 1;
    int32_t strokeKind = 1;
    // The colour converted into the layer's space, valid when the flag is.
    runtime::Fixed fillDevice[4] = {};
    runtime::Fixed strokeDevice[4] = {};
    bool fillDeviceValid = false;
    bool strokeDeviceValid = false;
    // Whether that converted colour leaves a mark (see DeviceColor).
    bool fillMarks = true;
    bool strokeMarks = true;
    PatternNameText fillPattern;
    PatternNameText strokePattern;
    const raster::PixelRegion* clipRegion = nullptr;
    // The clip region as the clips alone make it. While a soft mask is in
    // force clipRegion is this cut to the mask's area, so that removing or
    // replacing the mask gives back what the mask alone took away.
    const raster::PixelRegion* unmaskedRegion = nullptr;
    // What paints through: the clip in force times the soft mask in force.
    raster::PipelineNode* clipNode = nullptr;
    // The clip without the soft mask, and the mask (one byte a pixel over
    // the area that was paintable when it was set); both null when absent.
    raster::PipelineNode* plainClip = nullptr;
    raster::PipelineNode* softMask = nullptr;
  };
  class SavedPaintState;

  color::ColorSpaceRef DeviceSpaceFor(content::ColorSpaceKind kind);
  void ConvertColor(content::ColorTarget target);
  // `box`: the device pixels the path's box covers.
  void FillPath(std::span<const runtime::FixedPoint> points, bool evenOdd, const raster::IntRect& box);
  void StrokePath(std::span<const runtime::FixedPoint> points);
  // Whether a path of `pointCount` points is stroked a piece at a time
  // (raster/PathPieces.h): a long one whose pieces, round-capped and
  // round-joined, paint over each other as the whole path paints once.
  bool StrokesInPieces(size_t pointCount);
  void StrokeWhole(std::span<const runtime::FixedPoint> points, const raster::IntRect& area);
  // The most points of a path stroked in one piece.
  static constexpr size_t kStrokePiecePoints = 2048;
  void ClipPath(std::span<const runtime::FixedPoint> points, bool evenOdd, bool visible);
  // Sets the clip without the soft mask and works out what paints through.
  void SetPlainClip(raster::PipelineNode* clip);
  // Sets the clip region without the soft mask, and the clip region in
  // force from it and the mask.
  void SetClipRegions(const raster::PixelRegion* unmasked);
  // The mask a soft-mask dictionary describes over the paintable area;
  // null (after the report) when it cannot be built.
  raster::PipelineNode* BuildSoftMask(const runtime::ObjectHandle& mask);
  // Clips to a user-space rectangle (a form's bounding box).
  void ClipToBox(const runtime::Rect& box);
  // The constant fill (or stroke) alpha of the graphics state.
  runtime::Fixed AlphaOf(content::ColorTarget target);
  // The constant-alpha coverage factor; null when the alpha is 1.0.
  raster::PipelineNode* MakeAlphaSource(content::ColorTarget target);
  // The fill or stroke colour a text run paints over `area`, its alpha
  // folded in.
  raster::PipelineNode* TextColorSource(content::ColorTarget target, const raster::IntRect& area);
  raster::TextRenderer& TextSide();
  // Shows a Tj string, or a TJ array when `elements` is given.
  void ShowRun(std::span<const uint8_t> bytes, const std::span<const raster::TextArrayElement>* elements);
  // True when the run, not yet placed, can mark nothing here in render
  // `mode`: it need only move the text position.
  bool ShowsNothingHere(const raster::GlyphRun& run, uint8_t mode, bool type3) const;
  void StrokeTextOutline(std::span<const runtime::FixedPoint> outline);
  // Draws a run of a Type 3 font that draws by procedure (its glyph
  // procedures run, one glyph at a time); false when the run goes the
  // glyph-coverage way instead.
  bool ShowType3Procedures(const raster::GlyphRun& run, uint8_t mode);
  static void StrokeTextHook(void* user, raster::TextRenderer& renderer, std::span<const runtime::FixedPoint> outline);
  // The colour space `read` (given the current resources) finds for a
  // group, when the layer can hold it and it is not the layer's own;
  // empty otherwise, a space that cannot be read included.
  template <class Read>
  color::ColorSpaceRef GroupSpace(const Read& read);
  // Plays nested content into a group layer when its group or the state
  // needs one; false when it was played straight into the current layer.
  bool PaintGroup(content::ContentMachine& machine, const content::FormFrame* form);
  // The same for a group with bounds `box` (user space) whose flags and
  // colour space (empty: the layer's) are known; `playedAgain` as for
  // RunPage.
  bool PaintGroupLayer(content::ContentMachine& machine, const runtime::Rect& box, const TransparencyGroup& group,
                       color::ColorSpaceRef groupSpace, bool playedAgain = false);
  // Fails with kOutOfMemory, which has the band painted again as two
  // shorter bands, when a group layer of `layerBytes` and the band's device
  // would take most of the budget together: what the group's content needs
  // beside them (clip masks, soft masks, nested layers, its program) then
  // runs the band out of memory late, and all the band painted until then
  // is painted again.
  void ShortenBandForLayer(int64_t layerBytes) const;
  // A band and a group layer over it may take this many tenths of the
  // budget together.
  static constexpr uint64_t kLayerAndBandTenths = 7;
  // A band whose half would hold fewer bytes than this is not shortened
  // for a layer: the shorter bands would save little and replay more.
  static constexpr int64_t kLeastShortenedBandBytes = int64_t{1} << 20;
  // Composites what `layer` painted over `area` into the current layer
  // through the parent's clip, with `alpha` and `blendMode`; `isolated`
  // when the layer started from nothing.
  void CompositeGroupLayer(raster::RasterDevice& layer, const raster::IntRect& area, runtime::Fixed alpha,
                           uint8_t blendMode, const raster::PixelRegion* parentRegion, raster::PipelineNode* parentClip,
                           bool isolated);
  // Runs `draw` (an image's drawing) with the image context of the current
  // state, in a scope of the paint arena; an image that cannot be drawn is
  // reported (kImageNotPainted) and passed over. `imageMask` gives it the fill paint.
  template <class Draw>
  void DrawImageConfined(bool imageMask, const Draw& draw);

  PaintContext& paint_;
  PaintTarget* target_;
  PaintState state_;
  raster::IntRect painted_{0, 0, 0, 0};
  // The path-cache record lives in an arena of its own: it outlives every
  // scope of the pipeline arena.
  runtime::ArenaAllocator pathArena_;
  content::PathCacheSlot pathCache_;
  // The raster text side of the current layer, made on first use.
  raster::TextRenderer* text_ = nullptr;
  raster::RasterDevice* textLayer_ = nullptr;
  // Inside BT ... ET: saved spans open no arena scope there, since a text
  // clip gathers its glyphs until ET.
  bool inText_ = false;
  // Soft masks whose group sets a soft mask nest this deep at most.
  uint32_t softMaskDepth_ = 0;
  // The painter's own state of each save on the handler's save stack,
  // latest first.
  struct FlatPaintSave;
  FlatPaintSave* flatPaintSaves_ = nullptr;
  // The set-up of the last undashed stroke, for the next of the same
  // style: a plot strokes thousands of paths alike.
  raster::StrokeSetupMemo strokeSetup_;
};

}  // namespace paint
