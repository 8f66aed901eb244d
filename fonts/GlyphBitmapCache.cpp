/*
 * Turns glyphs of one program at one size into coverage records. RenderGlyph either lets a
 * coverage-drawing program render the glyph or builds its outline through DrawableGlyph and passes
 * it to RasteriseOutline, which adds the sub-pixel phase and calls Rasterise to bound, clip, fill
 * and trim. Records go to the cache's own arena when it has one, else the caller's transient
 * arena; outline and fill memory is a per-call scratch arena freed on return.
 */
#include "fonts/GlyphBitmapCache.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fonts/GlyphOutline.h"
#include "fonts/GlyphCoverageRaster.h"

namespace fonts {

namespace {

// The same ±0x4000000 pixel range the bounds are clamped to, used when no clip limits the glyph.
constexpr runtime::IntRect kUnboundedGlyphClip{-0x4000000, -0x4000000, 0x4000000, 0x4000000};

// Device bounds of the placed points (curve control points included, so
// the box holds the curves).
bool PlacedBounds(std::span<const FixedPoint> points, const Matrix& m,
                  runtime::IntRect& out) {
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  // The low bit of each coordinate carries the point kind, so it is masked off before any extreme
  // is taken.
  if (m.b == 0 && m.c == 0) {
    // Each axis maps on its own and in one direction (the shift floors),
    // so the extremes of the placed points are those of the points.
    int32_t lowX = INT32_MAX, lowY = INT32_MAX, highX = INT32_MIN, highY = INT32_MIN;
    size_t i = 0;
#if defined(__SSE2__)
    // Two points a step, x and y side by side; a close point (both kind
    // bits set) takes part as a value no extreme can be.
    static_assert(sizeof(FixedPoint) == 8);
    const __m128i one = _mm_set1_epi32(1), cleared = _mm_set1_epi32(~1);
    __m128i low = _mm_set1_epi32(INT32_MAX), high = _mm_set1_epi32(INT32_MIN);
    for (; i + 2 <= points.size(); i += 2) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&points[i]));
      // Each load holds two points as x, y, x, y; the shuffle swaps x and y within each point, so
      // a lane is 1 only when both kind bits of its point are set.
      const __m128i bothBits = _mm_and_si128(_mm_and_si128(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1))), one);
      const __m128i close = _mm_cmpeq_epi32(bothBits, one);
      const __m128i value = _mm_and_si128(v, cleared);
      // A close point becomes INT32_MAX for the minimum and INT32_MIN for the maximum, which
      // neither can pick.
      const __m128i forLow = _mm_or_si128(_mm_andnot_si128(close, value), _mm_and_si128(close, _mm_set1_epi32(INT32_MAX)));
      const __m128i forHigh = _mm_or_si128(_mm_andnot_si128(close, value), _mm_and_si128(close, _mm_set1_epi32(INT32_MIN)));
      const __m128i lower = _mm_cmpgt_epi32(low, forLow);
      low = _mm_or_si128(_mm_and_si128(lower, forLow), _mm_andnot_si128(lower, low));
      const __m128i higher = _mm_cmpgt_epi32(forHigh, high);
      high = _mm_or_si128(_mm_and_si128(higher, forHigh), _mm_andnot_si128(higher, high));
    }
    // Lanes 0 and 2 hold x, lanes 1 and 3 hold y; the scalar loop below takes the odd last point,
    // or every point without SSE2.
    alignas(16) int32_t lows[4], highs[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
    lowX = std::min(lows[0], lows[2]);
    lowY = std::min(lows[1], lows[3]);
    highX = std::max(highs[0], highs[2]);
    highY = std::max(highs[1], highs[3]);
#endif
    for (; i < points.size(); ++i) {
      const FixedPoint& p = points[i];
      if (GlyphOutline::KindOf(p) == PointKind::kClose) continue;
      lowX = std::min(lowX, p.x & ~1);
      highX = std::max(highX, p.x & ~1);
      lowY = std::min(lowY, p.y & ~1);
      highY = std::max(highY, p.y & ~1);
    }
    // Only close points, or none at all, leave the box unset.
    if (lowX > highX) return false;
    // A negative a or d flips the axis, so the mapped ends are reordered by min and max.
    const int64_t xa = ((int64_t{lowX} * m.a) >> 16) + m.e, xb = ((int64_t{highX} * m.a) >> 16) + m.e;
    const int64_t ya = ((int64_t{lowY} * m.d) >> 16) + m.f, yb = ((int64_t{highY} * m.d) >> 16) + m.f;
    x0 = std::min(xa, xb);
    x1 = std::max(xa, xb);
    y0 = std::min(ya, yb);
    y1 = std::max(ya, yb);
  } else {
    for (const FixedPoint& p : points) {
      if (GlyphOutline::KindOf(p) == PointKind::kClose) continue;
      const int64_t x = p.x & ~1, y = p.y & ~1;
      const int64_t dx = ((x * m.a + y * m.c) >> 16) + m.e;
      const int64_t dy = ((x * m.b + y * m.d) >> 16) + m.f;
      x0 = std::min(x0, dx);
      y0 = std::min(y0, dy);
      x1 = std::max(x1, dx);
      y1 = std::max(y1, dy);
    }
    if (x0 > x1) return false;
  }
  auto clampPixel = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -0x4000000, 0x4000000)); };
  // Left and top floor to a pixel, right and bottom round up and add one: a right edge of 2.5
  // pixels (0x28000) gives 4.
  out = {clampPixel(x0 >> 16), clampPixel(y0 >> 16), clampPixel((x1 + 0xFFFF) >> 16) + 1,
         clampPixel((y1 + 0xFFFF) >> 16) + 1};
  return true;
}

// The smallest rectangle, relative to a coverage of `width` x `height`,
// that holds every non-zero byte; false when all are zero.
bool InkBounds(const uint8_t* coverage, int32_t width, int32_t height, runtime::IntRect& ink) {
  // x0 and y0 start past the end so the first inked row sets them; y0 still equal to height means
  // no row had ink.
  int32_t x0 = width, x1 = 0, y0 = height, y1 = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = coverage + static_cast<size_t>(y) * static_cast<size_t>(width);
    int32_t first = 0;
    while (first < width && row[first] == 0) ++first;
    if (first == width) continue;
    int32_t last = width - 1;
    while (row[last] == 0) --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last + 1);
    if (y0 == height) y0 = y;
    y1 = y + 1;
  }
  if (y0 == height) return false;
  ink = {x0, y0, x1, y1};
  return true;
}

}  // namespace

// Steps below 1 become 1 so PhaseOffset never divides by zero; the glyph matrix is worked out once
// here for every glyph.
GlyphBitmapCache::GlyphBitmapCache(FontProgram& font, const Matrix& matrix, int xSteps, int ySteps,
                                   const runtime::IntRect& defaultClip,
                                   runtime::ArenaAllocator* ownArena)
    : font_(font),
      matrix_(matrix),
      xSteps_(std::max(xSteps, 1)),
      ySteps_(std::max(ySteps, 1)),
      defaultClip_(defaultClip),
      ownArena_(ownArena) {
  glyphMatrix_ = font.GlyphSpaceMatrix(matrix);
}

CoverageRecord* GlyphBitmapCache::Rasterise(runtime::LibraryContext* context, std::span<const FixedPoint> points,
                                            const Matrix& placement, const runtime::IntRect& clip,
                                            runtime::ArenaAllocator& scratch,
                                            runtime::ArenaAllocator& recordArena) {
  runtime::IntRect box{};
  const bool any = PlacedBounds(points, placement, box);
  if (any) {
    box = {std::max(box.x0, clip.x0), std::max(box.y0, clip.y0), std::min(box.x1, clip.x1),
           std::min(box.y1, clip.y1)};
  }
  auto emptyRecord = [&recordArena] {
    CoverageRecord* empty = static_cast<CoverageRecord*>(recordArena.Alloc(sizeof(CoverageRecord)));
    *empty = CoverageRecord{};
    return empty;
  };
  // An empty record has all fields zero, so its box is (0, 0, 0, 0).
  if (!any || box.IsEmpty()) return emptyRecord();
  const int32_t width = box.x1 - box.x0, height = box.y1 - box.y0;
  const uint64_t bytes = uint64_t(width) * uint64_t(height);
  // Null tells the caller to paint the outline itself.
  if (bytes > kMaxRecordBytes) return nullptr;
  // The coverage bytes follow the record header, rounded up to 8: 13 bytes take 16.
  auto newRecord = [&recordArena](const runtime::IntRect& bounds, uint64_t size) {
    CoverageRecord* made = static_cast<CoverageRecord*>(
        recordArena.Alloc(sizeof(CoverageRecord) + ((size + 7) & ~uint64_t{7})));
    *made = CoverageRecord{};
    made->x0 = bounds.x0;
    made->y0 = bounds.y0;
    made->x1 = bounds.x1;
    made->y1 = bounds.y1;
    return made;
  };
  // A record this large is filled in place and keeps its whole clipped box.
  if (bytes > kTrimmedRecordBytes) {
    CoverageRecord* record = newRecord(box, bytes);
    GlyphCoverageRaster::Fill(context, points, placement, box, record->Coverage(), scratch);
    return record;
  }
  // The box holds the curves' control points and a pixel more each way;
  // the record keeps only the rows and columns the glyph inks (about a
  // tenth less for CJK glyphs, whose kept records are what crowds the
  // caches). Pixels the record leaves out are zero coverage, which marks
  // nothing.
  uint8_t* filled = static_cast<uint8_t*>(scratch.Alloc(static_cast<size_t>(bytes)));
  GlyphCoverageRaster::Fill(context, points, placement, box, filled, scratch);
  runtime::IntRect ink{};
  // A glyph that inks no pixel gets the empty record rather than a box of zeros.
  if (!InkBounds(filled, width, height, ink)) return emptyRecord();
  const int32_t inkWidth = ink.x1 - ink.x0;
  // Ink at columns 3 to 17 and rows 2 to 28 of a 20 by 30 box makes a 14 by 26 record placed at
  // box.x0 + 3, box.y0 + 2; rows are copied one at a time because the source stride is width.
  CoverageRecord* record = newRecord({box.x0 + ink.x0, box.y0 + ink.y0, box.x0 + ink.x1, box.y0 + ink.y1},
                                     uint64_t(inkWidth) * uint64_t(ink.y1 - ink.y0));
  uint8_t* out = record->Coverage();
  for (int32_t y = ink.y0; y < ink.y1; ++y, out += inkWidth) {
    std::memcpy(out, filled + static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(ink.x0),
                static_cast<size_t>(inkWidth));
  }
  return record;
}

Fixed GlyphBitmapCache::PhaseOffset(uint32_t phase, int steps) {
  // Sub-pixel phase: a fraction of a pixel added to the origin.
  return runtime::FixedDiv(runtime::FixedFromInt(static_cast<int32_t>(phase & 0xFF)), runtime::FixedFromInt(steps));
}

const runtime::IntRect& GlyphBitmapCache::ClipOrDefault(const runtime::IntRect* clip) const {
  // An empty rectangle, passed or default, means no clip rather than clipping everything away.
  const runtime::IntRect& bounds = clip != nullptr ? *clip : defaultClip_;
  return bounds.IsEmpty() ? kUnboundedGlyphClip : bounds;
}

CoverageRecord* GlyphBitmapCache::RenderGlyph(uint32_t glyph, uint32_t phase,
                                              const runtime::IntRect* clip,
                                              runtime::ArenaAllocator& transient) {
  runtime::ArenaAllocator& recordArena = ownArena_ != nullptr ? *ownArena_ : transient;
  if (font_.DrawsCoverage()) {
    // The coverage path places the glyph matrix itself, its translation replaced by the phase
    // offsets.
    Matrix placed = glyphMatrix_;
    placed.e = PhaseOffset(phase, xSteps_);
    placed.f = PhaseOffset(phase >> 8, ySteps_);
    return font_.RenderCoverage(glyph, placed, ClipOrDefault(clip), recordArena);
  }
  // A scratch arena of the call's own, since other threads render glyphs of the same cache; the
  // points die with it, while the record lives on in recordArena.
  runtime::ArenaAllocator scratch(font_.Context(), 16384, 4096);
  runtime::ArenaVector<FixedPoint> points(scratch, 64);
  Matrix orientation;
  BuildOutline(glyph, points, scratch, orientation);
  return RasteriseOutline({points.begin(), points.Size()}, orientation, phase, clip, scratch, recordArena);
}

void GlyphBitmapCache::BuildOutline(uint32_t glyph, runtime::ArenaVector<FixedPoint>& points,
                                    runtime::ArenaAllocator& scratch, Matrix& orientation) {
  // DrawableGlyph leaves no points for a failing glyph, which then rasterises to the empty record.
  font_.DrawableGlyph(glyph, glyphMatrix_, points, scratch, orientation);
}

CoverageRecord* GlyphBitmapCache::RasteriseOutline(std::span<const FixedPoint> points, const Matrix& orientation,
                                                   uint32_t phase, const runtime::IntRect* clip,
                                                   runtime::ArenaAllocator& scratch,
                                                   runtime::ArenaAllocator& recordArena) const {
  Matrix placement = orientation;
  // The placement's translation is only the phase offset; any translation in orientation is
  // replaced.
  placement.e = PhaseOffset(phase, xSteps_);
  placement.f = PhaseOffset(phase >> 8, ySteps_);
  return Rasterise(font_.Context(), points, placement, ClipOrDefault(clip), scratch, recordArena);
}

}  // namespace fonts
