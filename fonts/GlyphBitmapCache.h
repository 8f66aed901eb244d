#pragma once
// The glyph images of one font program at one size: coverage records per
// (glyph, sub-pixel phase), made from the program's outlines by
// RenderGlyph. TrueType, Type 3 and device glyphs fill the same record.
#include <cstdint>
#include <span>

#include "fonts/CoverageRecord.h"
#include "fonts/FontProgram.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/geometry/Rect.h"

namespace fonts {

class GlyphBitmapCache {
 public:
  // Records larger than this are not made: the caller paints the outline.
  static constexpr uint32_t kMaxRecordBytes = 4u << 20;
  // Records up to this size (those of every size a glyph source keeps)
  // hold only the rows and columns their glyph inks; larger ones are
  // drawn straight into their record, sparing a copy as large.
  static constexpr uint32_t kTrimmedRecordBytes = 64u << 10;

  // `matrix`: text space to device space (y down for a screen); `xSteps`,
  // `ySteps`: sub-pixel positions per pixel; `ownArena`: where records are
  // kept (null: the caller's transient arena).
  GlyphBitmapCache(FontProgram& font, const Matrix& matrix, int xSteps, int ySteps,
                   const runtime::IntRect& defaultClip, runtime::ArenaAllocator* ownArena);
  virtual ~GlyphBitmapCache() = default;

  // The glyph matrix: the font matrix followed by the cache matrix (the
  // standard 0.001 font matrix divides the cache matrix by 1000 directly).
  const Matrix& GlyphMatrix() const { return glyphMatrix_; }

  // Makes the coverage record of `glyph` at sub-pixel `phase`, clipped to
  // `clip` (null: the default clip). An empty outline, or one that inks no
  // pixel of a record up to kTrimmedRecordBytes, gives the box (0, 0, 0, 0).
  // Null when the record would exceed kMaxRecordBytes.
  // Malformed glyph data throws kMalformed. The outline and its scan
  // conversion use memory of the call's own: building a glyph yields, and
  // other threads render glyphs of the same cache meanwhile.
  virtual CoverageRecord* RenderGlyph(uint32_t glyph, uint32_t phase, const runtime::IntRect* clip,
                                      runtime::ArenaAllocator& transient);

  // The two halves of RenderGlyph for a font that does not draw coverage
  // itself. The outline (and the matrix that orients it) is the same at
  // every sub-pixel phase, so a caller that keeps it rasterises the other
  // phases without running the glyph program again.
  void BuildOutline(uint32_t glyph, runtime::ArenaVector<FixedPoint>& points, runtime::ArenaAllocator& scratch,
                    Matrix& orientation);
  CoverageRecord* RasteriseOutline(std::span<const FixedPoint> points, const Matrix& orientation,
                                   uint32_t phase, const runtime::IntRect* clip, runtime::ArenaAllocator& scratch,
                                   runtime::ArenaAllocator& recordArena) const;

  // Rasterises a point list (glyph outline, upright space) placed by
  // `placement` into a new record, clipped to `clip`.
  static CoverageRecord* Rasterise(runtime::LibraryContext* context, std::span<const FixedPoint> points,
                                   const Matrix& placement, const runtime::IntRect& clip,
                                   runtime::ArenaAllocator& scratch,
                                   runtime::ArenaAllocator& recordArena);

 private:
  // The sub-pixel offset of `phase` along one axis.
  static Fixed PhaseOffset(uint32_t phase, int steps);
  const runtime::IntRect& ClipOrDefault(const runtime::IntRect* clip) const;

  FontProgram& font_;
  Matrix matrix_;
  Matrix glyphMatrix_;
  int xSteps_;
  int ySteps_;
  runtime::IntRect defaultClip_;
  runtime::ArenaAllocator* ownArena_;
};

}  // namespace fonts
