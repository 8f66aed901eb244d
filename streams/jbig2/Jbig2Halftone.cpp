/*
 * Decodes the two halftone-related JBIG2 segment kinds. A pattern dictionary segment decodes one
 * wide strip bitmap that holds every pattern side by side, cuts it into equal cells and leaves
 * them on segment->patterns. A halftone region segment takes exactly one referred pattern
 * dictionary and decodes a grid of gray values as bit planes. For each grid cell it paints the
 * pattern indexed by that cell's value into the region, then hands the region to
 * Jbig2FinishRegion. A dictionary segment must therefore be decoded before any halftone region
 * that refers to it.
 */
#include <cstring>
#include <new>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/Jbig2Heap.h"
#include "streams/jbig2/Jbig2GenericRegion.h"
#include "streams/jbig2/Jbig2Segment.h"
#include "streams/jbig2/Jbig2Symbols.h"
#include "streams/jbig2/Jbig2TextRegion.h"
#include "streams/jbig2/MmrDecoder.h"

namespace streams {
namespace {

using runtime::Jbig2Heap;

}  // namespace

int Jbig2PatternDictionarySegment(Jbig2Segment* segment) {
  Jbig2Cursor* cursor = segment->cursor;
  const uint8_t flags = cursor->ReadByte();
  // Flag byte: bit 0 selects MMR coding, and bits 1 and 2 select the generic-region template.
  const bool mmr = flags & 1;
  const uint8_t templ = (flags >> 1) & 3;
  const uint8_t width = cursor->ReadByte();
  const uint8_t height = cursor->ReadByte();
  const uint32_t grayMax = cursor->ReadUInt(4);
  if (width == 0 || height == 0 || grayMax == 0) return kJbig2BadStructure;
  // All grayMax + 1 patterns share one strip, so width 4 and grayMax 15 give a strip 64 pixels
  // wide. The product is computed in 64 bits so it cannot wrap before the limit check.
  const uint64_t collectiveWidth = (uint64_t{grayMax} + 1) * width;
  if (collectiveWidth > 0x7FFFFFFF) return kJbig2NoMemory;
  int result = 0;
  Jbig2Bitmap* collective =
      Jbig2Bitmap::Create(static_cast<uint32_t>(collectiveWidth), height, 0, &result);
  if (collective == nullptr) return result;
  if (mmr) {
    cursor->AlignToByte();
    result = MmrDecoder::Decode(cursor, collective, false);
    if (result != 0) return result;
  } else {
    GenericRegionParams params;
    params.width = collective->width;
    params.height = height;
    params.gbTemplate = templ;
    // The first adaptive pixel sits one pattern width to the left on the same row, so its context
    // comes from the previous pattern in the strip.
    const int32_t atX[4] = {-int32_t{width}, -3, 2, -2};
    const int32_t atY[4] = {0, -1, -2, -2};
    for (int i = 0; i < 4; ++i) {
      params.atX[i] = atX[i];
      params.atY[i] = atY[i];
    }
    MqDecoder decoder;
    decoder.InitDec(cursor);
    MqContextStore* store = MqContextStore::Create(16);
    const int decoded = Jbig2DecodeGenericRegion(&decoder, store, params, collective);
    MqContextStore::Free(store);
    if (decoded != kJbig2Ok) return decoded;
  }
  auto* set = new (Jbig2Heap::Alloc(sizeof(PatternSet))) PatternSet();
  set->capacity = grayMax + 1;
  set->patternWidth = width;
  set->patternHeight = height;
  set->patterns = static_cast<Jbig2Bitmap**>(
      Jbig2Heap::Alloc(sizeof(Jbig2Bitmap*) * (uint64_t{grayMax} + 1)));
  // Pattern gray is the cell that starts at x = gray * width, so with width 4 pattern 3 starts at
  // x 12. The 64-bit counter keeps gray <= grayMax from wrapping.
  for (uint64_t gray = 0; gray <= grayMax; ++gray) {
    set->patterns[set->count++] = Jbig2Bitmap::Extract(
        collective, static_cast<uint32_t>(gray * width), 0, width, height);
  }
  // Each pattern was extracted into its own bitmap, so the strip can go; the set stays on the
  // segment for the halftone regions that refer to it.
  Jbig2Bitmap::Free(collective);
  segment->patterns = set;
  return kJbig2Ok;
}

int Jbig2HalftoneRegionSegment(Jbig2Segment* segment) {
  int result = Jbig2ReadRegionInfo(segment);
  if (result != 0) return result;
  Jbig2Cursor* cursor = segment->cursor;
  Jbig2Bitmap* region = segment->bitmap;
  // Flag byte: bit 0 is MMR, bits 1-2 the template, bit 3 enables skipping, bits 4-6 give the
  // operator used to compose each pattern, and bit 7 is the pixel value the region is filled with
  // first.
  const uint8_t flags = cursor->ReadByte();
  const bool mmr = flags & 1;
  const uint8_t templ = (flags >> 1) & 3;
  const bool enableSkip = (flags >> 3) & 1;
  const uint8_t combOp = (flags >> 4) & 7;
  const uint8_t defPixel = (flags >> 7) & 1;
  const uint32_t gridWidth = cursor->ReadUInt(4);
  const uint32_t gridHeight = cursor->ReadUInt(4);
  const int64_t gridX = cursor->ReadInt32();
  const int64_t gridY = cursor->ReadInt32();
  // Grid origin and vector are fixed point with 8 fractional bits, which is why cornerX and
  // cornerY shift right by 8.
  const int64_t vectorX = cursor->ReadUInt(2);
  const int64_t vectorY = cursor->ReadUInt(2);

  // Exactly one referred segment is accepted, and it must be a pattern dictionary holding at least
  // one pattern.
  if (segment->resolvedCount == 0) return kJbig2BadSize;
  if (segment->resolvedCount > 1) return kJbig2BadReferredType;
  const Jbig2Segment* dictionary = segment->referred[0];
  if (dictionary->type != kPatternDictionary) return kJbig2BadReferredType;
  const PatternSet* patterns = dictionary->patterns;
  if (patterns == nullptr || patterns->count == 0) return kJbig2BadSize;
  if (gridHeight == 0) return kJbig2BadSize;
  const int64_t patternWidth = patterns->patternWidth;
  const int64_t patternHeight = patterns->patternHeight;

  Jbig2Bitmap::Fill(region, defPixel);
  // Grid point (m, n): row m, column n; its pattern's top-left corner.
  auto cornerX = [&](int64_t m, int64_t n) { return (gridX + m * vectorY + n * vectorX) >> 8; };
  auto cornerY = [&](int64_t m, int64_t n) { return (gridY + m * vectorX - n * vectorY) >> 8; };

  Jbig2Bitmap* skip = nullptr;
  // Cells whose pattern would fall wholly outside the region are marked, and the generic decoder
  // receives this bitmap through params.skip.
  if (enableSkip) {
    skip = Jbig2Bitmap::Create(gridWidth, gridHeight, 0, &result);
    if (skip == nullptr) return result;
    for (uint32_t m = 0; m < gridHeight; ++m) {
      for (uint32_t n = 0; n < gridWidth; ++n) {
        const int64_t x = cornerX(m, n);
        const int64_t y = cornerY(m, n);
        if (x + patternWidth <= 0 || x >= region->width || y + patternHeight <= 0 ||
            y >= region->height) {
          Jbig2Bitmap::SetPixel(skip, m, n, 1);
        }
      }
    }
  }

  // A zero code length is raised to 1, so even a one-pattern dictionary decodes one plane.
  const uint32_t bitsPerPixel = Jbig2CodeLength(patterns->count) > 0 ? Jbig2CodeLength(patterns->count) : 1;
  auto** planes = static_cast<Jbig2Bitmap**>(Jbig2Heap::Alloc(sizeof(Jbig2Bitmap*) * bitsPerPixel));
  for (uint32_t j = 0; j < bitsPerPixel; ++j) {
    planes[j] = Jbig2Bitmap::Create(gridWidth, gridHeight, 0, &result);
    if (planes[j] == nullptr) return result;
  }
  MqDecoder decoder;
  MqContextStore* store = nullptr;
  GenericRegionParams params;
  if (!mmr) {
    decoder.InitDec(cursor);
    store = MqContextStore::Create(16);
    params.width = gridWidth;
    params.height = gridHeight;
    params.gbTemplate = templ;
    params.useSkip = enableSkip;
    params.skip = skip;
    const int32_t atX[4] = {templ <= 1 ? 3 : 2, -3, 2, -2};
    const int32_t atY[4] = {-1, -1, -2, -2};
    for (int i = 0; i < 4; ++i) {
      params.atX[i] = atX[i];
      params.atY[i] = atY[i];
    }
  }
  // Gray-code planes, most significant first; each lower plane is stored
  // XOR the one above it.
  for (uint32_t j = bitsPerPixel; j-- > 0;) {
    if (mmr) {
      cursor->AlignToByte();
      result = MmrDecoder::Decode(cursor, planes[j], true);
      if (result != 0) return result;
    } else {
      result = Jbig2DecodeGenericRegion(&decoder, store, params, planes[j]);
      if (result != kJbig2Ok) return result;
    }
    // The top plane is kept as decoded, and each lower plane is XORed with the finished plane
    // above it. Stored bits 1 then 1 become plane bits 1 and 0, which is gray value 2.
    if (j + 1 < bitsPerPixel) {
      for (uint32_t y = 0; y < gridHeight; ++y) {
        uint8_t* row = planes[j]->Row(y);
        const uint8_t* above = planes[j + 1]->Row(y);
        for (uint32_t x = 0; x < planes[j]->rowBytes; ++x) row[x] ^= above[x];
      }
    }
  }
  MqContextStore::Free(store);

  uint64_t painted = 0;
  for (uint32_t m = 0; m < gridHeight; ++m) {
    for (uint32_t n = 0; n < gridWidth; ++n) {
      uint64_t gray = 0;
      for (uint32_t j = 0; j < bitsPerPixel; ++j) {
        gray |= uint64_t(planes[j]->Pixel(n, m)) << j;
      }
      if (gray >= patterns->count) return kJbig2BadStructure;
      const uint64_t work = Jbig2Bitmap::ComposeClipped(region, patterns->patterns[gray],
                                                        cornerX(m, n), cornerY(m, n), combOp);
      painted += work;
      // Painting is bounded twice: by the running total against kJbig2MaxPaintedPixels and by
      // Jbig2CountPainting for the segment. Either one ends the region with kJbig2BadSize.
      if (painted > kJbig2MaxPaintedPixels || !Jbig2CountPainting(segment, work)) {
        return kJbig2BadSize;
      }
    }
  }
  for (uint32_t j = 0; j < bitsPerPixel; ++j) Jbig2Bitmap::Free(planes[j]);
  Jbig2Heap::Free(planes);
  Jbig2Bitmap::Free(skip);
  Jbig2FinishRegion(segment, region, Jbig2RegionOperator(segment));
  return kJbig2Ok;
}

}  // namespace streams
