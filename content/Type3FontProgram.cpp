/*
 * Serves a Type 3 font's glyphs to the shared glyph machinery as coverage instead of outlines.
 * Counts, names and the matrix come straight from the Type3Font. RenderCoverage sizes a zeroed
 * record in the caller's arena from the glyph's box in device space, then has the font's painter
 * fill it. The font's Drawing guard is held while the painter runs.
 */
#include "content/Type3FontProgram.h"

#include <algorithm>
#include <cstring>

#include "fonts/CoverageRecord.h"
#include "fonts/GlyphBitmapCache.h"
#include "content/GlyphProcedurePainter.h"
#include "content/Type3Font.h"
#include "runtime/threads/FreshThreadCall.h"

namespace content {

Type3FontProgram::Type3FontProgram(runtime::LibraryContext* context, Type3Font& font)
    : fonts::FontProgram(context), font_(font), box_(font.GetFontBBox()) {}

void Type3FontProgram::Glyph(uint32_t, const runtime::Matrix&, runtime::ArenaVector<runtime::FixedPoint>&, runtime::ArenaAllocator&,
                             runtime::Matrix& orientation) {
  // There are no outlines to produce, so the caller only gets the identity orientation.
  orientation = runtime::Matrix{};
}

runtime::Matrix Type3FontProgram::GlyphSpaceMatrix(const runtime::Matrix& textToDevice) const {
  return font_.GlyphToSpace(textToDevice);
}

// Glyph 0 is the no-glyph slot, so the count is one more than the procedures: three CharProcs
// entries give four glyphs.
uint32_t Type3FontProgram::GlyphCount() const { return font_.ProcedureCount() + 1; }

runtime::Matrix Type3FontProgram::FontMatrix() const { return font_.FontMatrix(); }

const char* const* Type3FontProgram::GlyphNames() { return font_.GlyphNames(); }

// The kept coverage is charged by the glyph cache's own entries.
uint32_t Type3FontProgram::ByteSize() const { return kOwnSize; }

fonts::CoverageRecord* Type3FontProgram::RenderCoverage(uint32_t glyph, const runtime::Matrix& placement,
                                                 const runtime::IntRect& clip, runtime::ArenaAllocator& records) {
  runtime::IntRect box{0, 0, 0, 0};
  const runtime::Rect glyphBox = font_.ProcedureBox(glyph);
  // Glyph 0, an index past the procedures, or a box the placement cannot transform leaves the box
  // empty, and an empty record is returned.
  if (glyph != 0 && glyph <= font_.ProcedureCount() && runtime::Matrix::CanTransformRect(placement, glyphBox)) {
    const runtime::IntRect pixels = runtime::Rect::ToPixelBounds(runtime::Matrix::TransformRectBounds(glyphBox, placement));
    // A pixel of room: anti-aliased edges on the box reach into it.
    box = {std::max(pixels.x0 - 1, clip.x0), std::max(pixels.y0 - 1, clip.y0), std::min(pixels.x1 + 1, clip.x1),
           std::min(pixels.y1 + 1, clip.y1)};
  }
  if (box.IsEmpty()) {
    auto* empty = static_cast<fonts::CoverageRecord*>(records.Alloc(sizeof(fonts::CoverageRecord)));
    *empty = fonts::CoverageRecord{};
    return empty;
  }
  // One coverage byte a pixel, and the allocation is rounded up to 8: a 41 by 3 box needs 123
  // bytes and takes 128 after the record.
  const uint64_t bytes = uint64_t(box.x1 - box.x0) * uint64_t(box.y1 - box.y0);
  // Above the cache's limit no record is made, and null goes back to the caller.
  if (bytes > fonts::GlyphBitmapCache::kMaxRecordBytes) return nullptr;
  auto* record = static_cast<fonts::CoverageRecord*>(records.Alloc(sizeof(fonts::CoverageRecord) + ((bytes + 7) & ~uint64_t{7})));
  *record = fonts::CoverageRecord{};
  record->x0 = box.x0;
  record->y0 = box.y0;
  record->x1 = box.x1;
  record->y1 = box.y1;
  std::memset(record->Coverage(), 0, static_cast<size_t>(bytes));
  GlyphProcedurePainter* painter = font_.Painter();
  // Without a painter the glyph stays blank: the zeroed record is returned as it is.
  if (painter == nullptr) return record;
  Type3Font::Drawing drawing(font_);
  auto paint = [&] { painter->PaintCoverage(font_, glyph, placement, box, record->Coverage()); };
  // A glyph inside a glyph inside a form can run out of stack: it is
  // drawn on a fresh one then.
  runtime::RunWithStack(context_, paint);
  return record;
}

}  // namespace content
