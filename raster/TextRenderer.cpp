#include "raster/TextRenderer.h"

#include "raster/ConstantSources.h"

namespace raster {
namespace {

bool ModeFills(uint8_t mode) { return mode == 0 || mode == 2 || mode == 4 || mode == 6; }
bool ModeStrokes(uint8_t mode) { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }
bool ModeClips(uint8_t mode) { return mode >= 4 && mode <= 7; }

}  // namespace

TextRenderer::TextRenderer(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, RasterDevice& device)
    : context_(context),
      arena_(arena),
      device_(device),
      clipRegion_(PixelRegion::FromRect(arena, device.Bounds())) {}

IntRect TextRenderer::PaintArea() const { return IntersectRects(device_.Bounds(), clipRegion_->Bounds()); }

int TextRenderer::BeginTextShow(bool& skip, const Rect& bounds, const runtime::FontBase& font, uint8_t renderMode) {
  skip = false;
  if (font.DrawsNothing()) return 0;
  if (bounds.x0 == runtime::kFixedMax) return 1;
  if (bounds.x0 == runtime::kFixedMin) {
    skip = true;
    return 1;
  }
  // A glyph's bitmap may reach a pixel past its box (its origin is rounded
  // to the pixel, its edges are smoothed), and strokes reach past the glyph
  // boxes: stroking modes test one pixel more. A box tested any tighter
  // drops the text from the band whose first row such a pixel lies on.
  const Fixed grow = runtime::kFixedOne + (((renderMode + 1) >> 1) & 1 ? runtime::kFixedOne : 0);
  const IntRect pixels = Rect::ToPixelBounds(Rect::InsetSaturated(bounds, -grow, -grow));
  const IntRect visible = IntersectRects(pixels, PaintArea());
  return visible.IsEmpty() ? 0 : 1;
}

void TextRenderer::PaintCoverage(PipelineNode* coverage, PipelineNode* source) {
  if (source == nullptr) return;
  // A source made for the text's box (a shading, a pattern cell) holds no
  // pixels past it, and glyph bitmaps may reach a pixel further.
  const IntRect area = IntersectRects(IntersectRects(PaintArea(), coverage->bounds), source->bounds);
  if (area.IsEmpty()) return;
  const PixelRegion* region = PixelRegion::FromRect(arena_, area);
  device_.PaintSource(*region, clipRegion_, clipNode_, coverage, source, nullptr);
}

void TextRenderer::AddTextToClip(const GlyphRun& run) {
  if (run.Font().TracksTextEnd() && !run.Records().empty()) textEnd = run.Records().back().end;
  if (!ModeClips(run.Text().renderMode)) return;
  PendingTextClip().Add(run);
}

void TextRenderer::AddUnplacedTextToClip(uint8_t renderMode) {
  if (ModeClips(renderMode)) PendingTextClip();
}

TextClipAccumulator& TextRenderer::PendingTextClip() {
  if (textClip_ == nullptr) textClip_ = runtime::NewInArena<TextClipAccumulator>(arena_, arena_);
  return *textClip_;
}

void TextRenderer::ShowGlyphs(const GlyphRun& run) {
  const uint8_t mode = run.Text().renderMode;
  // The clip gets the glyphs whether or not they are visible: a clipping
  // text object whose glyphs all lie off the page still clips everything
  // after it away. Device fonts clip too: their glyphs come as coverage
  // bitmaps like any other font's.
  AddTextToClip(run);
  bool skip = false;
  if (BeginTextShow(skip, run.InkBounds(), run.Font(), mode) == 0) return;
  const IntRect area = PaintArea();
  if (area.IsEmpty() || run.Records().empty()) return;
  if (ModeFills(mode)) {
    PipelineNode* coverage = GlyphSource::Create(context_, arena_, area, glyphDrawing, run.Font(), run.GlyphMatrix(),
                                                 run.Records(), glyphSizeLimit, false, &run);
    PaintCoverage(coverage, fill_);
  }
  if (ModeStrokes(mode) && strokeText != nullptr) {
    auto* bare = runtime::NewInArena<runtime::ArenaVector<GlyphRecord>>(arena_, arena_, 8);
    strokeText(strokeUser, *this, GlyphSource::Outlines(arena_, run.Font(), run.GlyphMatrix(), run.Records(), bare));
    // Glyphs without an outline to stroke (the device font's, which come
    // as bitmaps) show their shape in the stroke colour rather than nothing.
    if (bare->Size() != 0 && stroke_ != nullptr) {
      PipelineNode* coverage =
          GlyphSource::Create(context_, arena_, area, glyphDrawing, run.Font(), run.GlyphMatrix(),
                              std::span<const GlyphRecord>(bare->begin(), bare->Size()), glyphSizeLimit, false);
      PaintCoverage(coverage, stroke_);
    }
  }
}

void TextRenderer::EndText() {
  if (textClip_ == nullptr) return;
  const TextClip::Result clip =
      TextClip::BuildMask(context_, arena_, device_.Bounds(), *textClip_, glyphSizeLimit, *clipRegion_, clipNode_);
  clipRegion_ = clip.region;
  clipNode_ = clip.node;
  textClip_ = nullptr;
}

}  // namespace raster
