#include "raster/GlyphCompositor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/BlendStage.h"
#include "runtime/threads/Scheduler.h"

namespace raster {
namespace {

using Placement = GlyphMaskSource::Placement;

#if defined(__SSE2__)
// Eight pixels interpolated towards the colour by eight coverage bytes,
// LerpPixelsToColour's arithmetic in 16-bit lanes: p·(255 − m) + q·m is at
// most 255·255, and its rounding division by 255 stays within 16 bits.
// That division, (t + (t >> 8)) >> 8 with t = v + 128, is the high half of
// t·257 for every t up to 255·255 + 128: one multiplication in place of
// two shifts and an addition.
void LerpEightToColour(uint8_t* out, uint64_t eight, __m128i colour16) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i all = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(128);
  const __m128i divide = _mm_set1_epi16(257);
  // Each coverage byte once per channel of its pixel: two pixels a register.
  const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<int64_t>(eight)), zero);
  const __m128i pairsLow = _mm_unpacklo_epi16(m16, m16), pairsHigh = _mm_unpackhi_epi16(m16, m16);
  const __m128i masks[4] = {_mm_unpacklo_epi32(pairsLow, pairsLow), _mm_unpackhi_epi32(pairsLow, pairsLow),
                            _mm_unpacklo_epi32(pairsHigh, pairsHigh), _mm_unpackhi_epi32(pairsHigh, pairsHigh)};
  auto blend = [&](__m128i p16, __m128i m) {
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(p16, _mm_sub_epi16(all, m)), _mm_mullo_epi16(colour16, m));
    return _mm_mulhi_epu16(_mm_add_epi16(v, half), divide);
  };
  for (int half4 = 0; half4 < 2; ++half4) {
    uint8_t* at = out + 16 * half4;
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i low = blend(_mm_unpacklo_epi8(pixels, zero), masks[2 * half4]);
    const __m128i high = blend(_mm_unpackhi_epi8(pixels, zero), masks[2 * half4 + 1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(low, high));
  }
}
#endif

// The pixels of a row around a run that may be read and written back
// unchanged: `before` pixels left of the run's first, `after` from it on.
struct RowRoom {
  int64_t before;
  int64_t after;
};

// n pixels at `out` interpolated towards the colour by one coverage byte
// each, as LerpPixelsToColour does. Coverage is taken eight bytes at a
// time: eight without coverage leave their pixels alone and eight fully
// covered take the colour, which is what the interpolation gives them, at a
// fraction of its cost (most of a glyph's bytes are one or the other).
// The last few pixels of a run (most glyph rows are not a multiple of
// eight wide) go through the same eight-pixel step over a window of eight
// pixels that holds them, the window's other pixels given no coverage:
// interpolation by zero gives a pixel back exactly, so those are rewritten
// as they were. The window stays within the row's `room`.
void BlendGlyphCoverage(uint8_t* out, const uint8_t* coverage, int32_t n, RowRoom room, uint32_t colour,
                        uint32_t blueRed, uint32_t greenAlpha) {
#if defined(__SSE2__)
  const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(colour)), _mm_setzero_si128());
#else
  (void)room;
#endif
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, coverage + i, 8);
    if (eight == 0) continue;
    uint8_t* at = out + 4 * static_cast<size_t>(i);
    if (eight == ~uint64_t{0}) {
      for (int k = 0; k < 8; ++k) std::memcpy(at + 4 * k, &colour, 4);
      continue;
    }
#if defined(__SSE2__)
    LerpEightToColour(at, eight, colour16);
#else
    LerpPixelsToColour<false>(at, at, coverage + i, 8, blueRed, greenAlpha);
#endif
  }
  if (i == n) return;
#if defined(__SSE2__)
  const int32_t left = n - i;
  if (n >= 8) {
    // The run's last eight pixels, those done above without coverage.
    uint64_t eight;
    std::memcpy(&eight, coverage + n - 8, 8);
    eight &= ~uint64_t{0} << (8 * (8 - left));
    if (eight != 0) LerpEightToColour(out + 4 * static_cast<size_t>(n - 8), eight, colour16);
    return;
  }
  // A run narrower than eight: its window starts at its first pixel, or
  // ends at its last where the row ends first.
  int32_t start = 0;
  if (room.after < 8) start = room.before >= 8 - n ? n - 8 : 1;
  if (start <= 0) {
    uint64_t eight = 0;
    for (int32_t k = 0; k < n; ++k) eight |= uint64_t{coverage[k]} << (8 * (k - start));
    if (eight != 0) LerpEightToColour(out + 4 * static_cast<int64_t>(start), eight, colour16);
    return;
  }
#endif
  uint8_t* at = out + 4 * static_cast<size_t>(i);
  LerpPixelsToColour<false>(at, at, coverage + i, n - i, blueRed, greenAlpha);
}

// Bitwise OR of n coverage bytes into `into`.
void CombineCoverage(uint8_t* into, const uint8_t* source, int32_t n) {
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    uint64_t a, b;
    std::memcpy(&a, into + x, 8);
    std::memcpy(&b, source + x, 8);
    a |= b;
    std::memcpy(into + x, &a, 8);
  }
  for (; x < n; ++x) into[x] |= source[x];
}

const uint8_t* CoverageRow(const Placement& p, int32_t y, int32_t x) {
  return p.coverage + static_cast<size_t>(y - p.y0) * static_cast<size_t>(p.x1 - p.x0) + static_cast<size_t>(x - p.x0);
}

// What every paint of one text run shares.
struct TextPaint {
  runtime::LibraryContext* context;
  IntRect box;
  const PixelPlane* pixels;
  uint32_t colour, blueRed, greenAlpha;
  DeviceRowOutput* output;

  uint8_t* Row(int32_t y) const {
    return pixels->base + (static_cast<int64_t>(y) - pixels->rect.y0) * pixels->format.rowStep -
           static_cast<int64_t>(pixels->rect.x0) * pixels->format.columnStep;
  }
  RowRoom RoomAt(int32_t x) const {
    return {int64_t{x} - pixels->rect.x0, int64_t{pixels->rect.x1} - x};
  }
};

// Whether two glyphs both cover some pixel of the rectangle where their
// boxes meet.
bool InkMeets(const Placement& p, const Placement& q) {
  const int32_t x0 = std::max(p.x0, q.x0), x1 = std::min(p.x1, q.x1);
  const int32_t y0 = std::max(p.y0, q.y0), y1 = std::min(p.y1, q.y1);
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* a = CoverageRow(p, y, x0);
    const uint8_t* b = CoverageRow(q, y, x0);
    for (int32_t x = 0; x < x1 - x0; ++x) {
      if (a[x] != 0 && b[x] != 0) return true;
    }
  }
  return false;
}

// Marks in `shared` every placement whose ink meets another's on some
// pixel; the rest can be painted one by one, in any order: where only one
// glyph has coverage their combined coverage is that glyph's, and the
// others' zero coverage gives the pixel back unchanged. Neighbouring boxes
// overlap by a column of antialiased edge all the time, their ink seldom. False when the run's glyphs are piled up so much that
// finding out would cost more than painting them row by row.
bool MarkSharedBoxes(runtime::ArenaAllocator& arena, std::span<const Placement> placements, bool* shared) {
  // Beyond this many boxes starting inside one glyph's columns the run is
  // nothing like a line of text.
  constexpr uint32_t kMostNeighbours = 16;
  const auto count = static_cast<uint32_t>(placements.size());
  auto* byColumn = static_cast<uint32_t*>(arena.Alloc(sizeof(uint32_t) * count));
  for (uint32_t i = 0; i < count; ++i) {
    byColumn[i] = i;
    shared[i] = false;
  }
  std::sort(byColumn, byColumn + count,
            [&](uint32_t a, uint32_t b) { return placements[a].x0 < placements[b].x0; });
  for (uint32_t a = 0; a < count; ++a) {
    const Placement& p = placements[byColumn[a]];
    for (uint32_t b = a + 1; b < count && placements[byColumn[b]].x0 < p.x1; ++b) {
      if (b - a > kMostNeighbours) return false;
      const Placement& q = placements[byColumn[b]];
      if (q.y0 < p.y1 && p.y0 < q.y1 && InkMeets(p, q)) shared[byColumn[a]] = shared[byColumn[b]] = true;
    }
  }
  return true;
}

// One glyph no other glyph touches, painted row after row from its bitmap,
// over a rectangular area.
void PaintAlone(const TextPaint& text, const Placement& p) {
  const int32_t from = std::max(p.x0, text.box.x0), to = std::min(p.x1, text.box.x1);
  const int32_t top = std::max(p.y0, text.box.y0), bottom = std::min(p.y1, text.box.y1);
  if (from >= to || top >= bottom) return;
  runtime::ChargeWork(text.context, static_cast<int32_t>(std::min<uint64_t>(
                                        uint64_t(bottom - top) * GlyphMaskSource::kRowWork, INT32_MAX)));
  const RowRoom room = text.RoomAt(from);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* at = text.Row(y) + static_cast<int64_t>(from) * text.pixels->format.columnStep;
    BlendGlyphCoverage(at, CoverageRow(p, y, from), to - from, room, text.colour, text.blueRed, text.greenAlpha);
    if (text.output != nullptr) {
      const RowRun run{from, to, at, false};
      text.output->RowRuns(y, &run, 1);
    }
  }
}

// Glyphs painted row by row over `area`, those whose boxes overlap on a
// row combined first.
void PaintRows(const TextPaint& text, runtime::ArenaAllocator& arena, std::span<const Placement> placements,
               const PixelRegion& area) {
  const IntRect& box = text.box;
  const auto count = static_cast<uint32_t>(placements.size());
  auto* active = static_cast<uint32_t*>(arena.Alloc(sizeof(uint32_t) * count));
  // Where boxes overlap, their coverage is combined in here first.
  auto* combined = static_cast<uint8_t*>(arena.Alloc(static_cast<size_t>(box.x1 - box.x0)));
  // The runs of a row written, sent together.
  const size_t runCapacity = size_t{count} + 8;
  auto* runs = text.output != nullptr ? static_cast<RowRun*>(arena.Alloc(sizeof(RowRun) * runCapacity)) : nullptr;
  const int64_t columnStep = text.pixels->format.columnStep;
  uint32_t activeCount = 0, next = 0;
  for (int32_t y = box.y0; y < box.y1; ++y) {
    activeCount = GlyphMaskSource::ActiveOnRow(placements.data(), count, y, active, activeCount, next);
    if (activeCount == 0) {
      if (next == count) break;
      // No glyph on this row: on to the row the next one starts on.
      y = std::max(y, std::min(placements[next].y0, box.y1) - 1);
      continue;
    }
    runtime::ChargeWork(text.context, static_cast<int32_t>(std::min<uint64_t>(
                                          uint64_t{activeCount} * GlyphMaskSource::kRowWork, INT32_MAX)));
    // The row's parts of the area: its whole width when it is a rectangle.
    int32_t rectEdges[2] = {box.x0, box.x1};
    std::span<const int32_t> edges(rectEdges, 2);
    if (!area.IsRectangular()) edges = area.RowEdges(y);
    if (edges.empty()) continue;
    uint8_t* row = text.Row(y);
    uint32_t runCount = 0;
    size_t edge = 0;
    for (uint32_t i = 0; i < activeCount;) {
      // A cluster: this glyph and the ones whose boxes overlap it or each
      // other on this row.
      const Placement& first = placements[active[i]];
      const int32_t from = std::max(first.x0, box.x0);
      int32_t to = std::min(first.x1, box.x1);
      uint32_t end = i + 1;
      while (end < activeCount && placements[active[end]].x0 < to) {
        to = std::max(to, std::min(placements[active[end]].x1, box.x1));
        ++end;
      }
      const uint8_t* coverage = nullptr;
      if (from < to) {
        if (end == i + 1) {
          coverage = CoverageRow(first, y, from);
        } else {
          uint8_t* target = combined + (from - box.x0);
          std::memset(target, 0, static_cast<size_t>(to - from));
          for (uint32_t k = i; k < end; ++k) {
            const Placement& p = placements[active[k]];
            const int32_t a = std::max(p.x0, from), b = std::min(p.x1, to);
            const uint8_t* source = CoverageRow(p, y, a);
            uint8_t* into = combined + (a - box.x0);
            CombineCoverage(into, source, b - a);
          }
          coverage = target;
        }
      }
      i = end;
      if (coverage == nullptr) continue;
      // The cluster's parts inside the area's intervals of the row.
      while (edge + 1 < edges.size() && edges[edge + 1] <= from) edge += 2;
      for (size_t e = edge; e + 1 < edges.size() && edges[e] < to; e += 2) {
        const int32_t x0 = std::max(from, edges[e]), x1 = std::min(to, edges[e + 1]);
        if (x0 >= x1) continue;
        uint8_t* at = row + static_cast<int64_t>(x0) * columnStep;
        BlendGlyphCoverage(at, coverage + (x0 - from), x1 - x0, text.RoomAt(x0), text.colour, text.blueRed,
                           text.greenAlpha);
        if (runs == nullptr) continue;
        // A clip of many pieces may cut a row into more runs than the list
        // holds: those before are sent first.
        if (runCount == runCapacity) {
          text.output->RowRuns(y, runs, runCount);
          runCount = 0;
        }
        runs[runCount++] = {x0, x1, at, false};
      }
    }
    if (runCount != 0) text.output->RowRuns(y, runs, runCount);
  }
}

}  // namespace

void GlyphCompositor::Paint(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                            const GlyphMaskSource& mask, const PixelRegion& area, const PixelPlane& pixels,
                            const uint8_t (&bgr)[3], DeviceRowOutput* output) {
  const IntRect box = IntersectRects(area.Bounds(), mask.bounds);
  const std::span<const Placement> placements = mask.Placements();
  if (box.IsEmpty() || area.IsEmpty() || placements.empty()) return;
  static_assert(std::endian::native == std::endian::little, "pixels written as words");
  const TextPaint text{context,
                       box,
                       &pixels,
                       uint32_t{bgr[0]} | uint32_t{bgr[1]} << 8 | uint32_t{bgr[2]} << 16 | uint32_t{255} << 24,
                       ColourLanesBlueRed(bgr),
                       ColourLanesGreenAlpha(bgr),
                       output};
  // Row by row, every glyph is looked at on each of its rows and its
  // neighbours on the row compared with it; most glyphs of a line touch no
  // other, and those are painted on their own, a whole glyph at a time.
  // Only over a rectangle: a ragged area cuts each row differently.
  auto* shared = area.IsRectangular() ? static_cast<bool*>(arena.Alloc(placements.size())) : nullptr;
  if (shared == nullptr || !MarkSharedBoxes(arena, placements, shared)) {
    PaintRows(text, arena, placements, area);
    return;
  }
  const size_t sharedCount = static_cast<size_t>(std::count(shared, shared + placements.size(), true));
  if (sharedCount == placements.size()) {
    PaintRows(text, arena, placements, area);
    return;
  }
  // The glyphs left keep the placements' order, which the rows need.
  auto* rest = sharedCount != 0 ? static_cast<Placement*>(arena.Alloc(sizeof(Placement) * sharedCount)) : nullptr;
  size_t restCount = 0;
  for (size_t i = 0; i < placements.size(); ++i) {
    if (shared[i]) {
      rest[restCount++] = placements[i];
    } else {
      PaintAlone(text, placements[i]);
    }
  }
  if (restCount != 0) PaintRows(text, arena, {rest, restCount}, area);
}

}  // namespace raster
