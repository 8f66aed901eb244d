/*
 * Turns placed glyph records into a coverage node in one of three ways: grey boxes over the run's
 * segments when boxes are asked for and a run is given, a glyph mask from bitmaps (taken from the
 * font's cache only within the size limit), or the glyph outlines filled non-zero. The outline
 * path is taken whenever outlines are asked for or the mask reports any glyph without a bitmap.
 */
#include "raster/GlyphSource.h"

#include <cstdlib>

#include "raster/CompositorNode.h"
#include "raster/ConstantSources.h"
#include "raster/GlyphMaskSource.h"
#include "raster/PaintObject.h"

namespace raster {

// Rejecting |b| or |c| at the limit first keeps each square below 2^48. With a limit of 256, limit
// is 2^24 and the sum of the shifted squares must stay below 2^32, so b = c = 181 px passes while
// b = c = 182 px does not.
bool GlyphSource::WithinSizeLimit(const Matrix& glyphMatrix, int32_t sizeLimit) {
  if (sizeLimit <= 0) return false;
  const int64_t limit = int64_t{sizeLimit} << 16;
  const int64_t b = std::llabs(glyphMatrix.b), c = std::llabs(glyphMatrix.c);
  if (b >= limit || c >= limit) return false;
  // In 16.16 products, computed in 64 bits so large skews cannot wrap.
  return ((b * b) >> 16) + ((c * c) >> 16) < ((limit * limit) >> 16);
}

std::span<const FixedPoint> GlyphSource::Outlines(runtime::ArenaAllocator& arena, runtime::FontBase& font,
                                                  const Matrix& glyphMatrix, std::span<const GlyphRecord> records,
                                                  runtime::ArenaVector<GlyphRecord>* bare) {
  auto* points = runtime::NewInArena<runtime::ArenaVector<FixedPoint>>(arena, arena, 64);
  for (const GlyphRecord& record : records) {
    Matrix placed = glyphMatrix;
    placed.e = record.origin.x;
    placed.f = record.origin.y;
    // Only the translation changes per glyph, set to the record's device origin, so each outline
    // lands where its glyph was placed; a glyph with no outline goes to bare.
    if (!font.GlyphOutline(record.glyph, placed, *points) && bare != nullptr) bare->PushBack(record);
  }
  return {points->begin(), points->Size()};
}

PipelineNode* GlyphSource::Create(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                  const IntRect& area, GlyphDrawing drawing, runtime::FontBase& font,
                                  const Matrix& glyphMatrix, std::span<const GlyphRecord> records, int32_t sizeLimit,
                                  bool useOutline, const GlyphRun* run) {
  if (drawing == GlyphDrawing::kBoxes && run != nullptr) {
    // Half coverage under a box per segment of the run.
    StoredPath boxes(arena, 16);
    run->AddSegmentBoxes(boxes, kBoxFactor);
    const PixelTriple scratch =
        PixelTriple::CreateCoverageScratch(context, arena, area);
    // The boxes are already in device points, hence the identity matrix.
    return PipelineStage::CreateForPath(context, arena, scratch, area, boxes.Points(), Matrix{}, false,
                                        ShapeSource::FromFixed(arena, runtime::kFixedHalf));
  }
  if (!useOutline) {
    // Bitmaps from the cache for glyphs of ordinary size and skew, made for
    // this paint otherwise.
    const bool cached = WithinSizeLimit(glyphMatrix, sizeLimit);
    auto* mask = runtime::NewInArena<GlyphMaskSource>(arena, context, arena, area, font, glyphMatrix, records, cached);
    if (mask->MissingCount() == 0) return mask;
  }
  // Outlines, non-zero, for fonts (or glyphs) without bitmaps.
  return PaintObject::Create(context, arena, area, Outlines(arena, font, glyphMatrix, records), Matrix{}, false);
}

}  // namespace raster
