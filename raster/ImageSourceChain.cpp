/*
 * Assembles the chain of row sources over an image's samples and pulls its rows into pixel
 * buffers. BuildUnreduced checks the descriptor and the needed rectangle, then links, in this
 * order, a sub-rectangle cut, a colour-key mask, bit unpacking (or a 1-bit reduction across), a
 * decode map, and a colour conversion when it must come before reduction. Build and BuildTwin add
 * the box reduction after those links, and Build adds the conversion that follows it. CopyRows
 * makes one NextRow call per buffer row, so the chain must stand at the first row copied. Every
 * link comes from the arena, and bad input throws kMalformed.
 */
#include "raster/ImageSourceChain.h"

#include <cstring>

#include "raster/DecodeMap.h"
#include "raster/ImageRowSourceLinks.h"
#include "raster/ImageRowSourceReduce.h"
#include "raster/PlanarRowSplit.h"
#include "runtime/errors/ErrorTrap.h"

namespace raster {

namespace {

// Whether the image's samples are converted into a target at all: colour
// keys and masks give coverage, which is never converted.
bool Converts(const ImageDescriptor& image) {
  // A key or a mask kind yields coverage; with no colour space there is nothing to convert from.
  return image.colorKey == nullptr && image.sampleKind != ImageDescriptor::kMaskSamples &&
         image.colorSpace != nullptr;
}

// The links before the reduction: what Build puts ahead of it.
struct UnreducedLinks {
  ImageRowSource* last;
  int32_t count;
  // True when BitReduceXSource already reduced across, so Build adds only the reduction down.
  bool bitsReduced;
  bool converts;
  // The conversion is already linked ahead of the reduction, so it must not be added again after
  // it.
  bool convertFirst;
};

UnreducedLinks BuildUnreduced(runtime::ArenaAllocator& arena, ImageRowSource* source, const ImageDescriptor& image,
                              const ImageNeed& need, const RasterColorSpace* target) {
  // These checks run before any link is allocated, so a bad descriptor leaves nothing in the
  // arena.
  if (image.components <= 0 || image.components > DecodeMap::kMaxComponents || image.width <= 0 ||
      image.height <= 0) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  ImageRowSource* last = source;
  int32_t count = image.components;
  const IntRect& r = need.rect;
  if (r.x0 < 0 || r.y0 < 0 || r.x1 > image.width || r.y1 > image.height || r.IsEmpty()) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  // The subtraction is done in 64 bits so extreme rectangles cannot overflow. A cut is linked only
  // when the rectangle is not the whole image, and it is given bits per pixel: 12 for 4-bit
  // samples with 3 components.
  if (static_cast<int64_t>(r.x1) - r.x0 != image.width || static_cast<int64_t>(r.y1) - r.y0 != image.height) {
    last = runtime::NewInArena<SubRectRowSource>(arena, last, r, image.bitsPerComponent * image.components);
  }
  const bool keyed = image.colorKey != nullptr;
  if (keyed) {
    last = runtime::NewInArena<ColorKeyMaskSource>(arena, arena, last, count, image.bitsPerComponent,
                                                   image.colorKey);
    // From here on the rows carry one coverage sample per pixel.
    count = 1;
  }
  // Below 8 bits, an inverted Decode is handled by the unpacking link, which receives
  // invertedDecode, so no map is built for it.
  const bool mapped = image.decode != nullptr && !keyed && (image.bitsPerComponent == 8 || !image.invertedDecode);
  RasterColorSpace* space = image.colorSpace;
  const bool converts = Converts(image) && target != nullptr;
  const bool convertFirst = converts && !ImageSourceChain::ReducesBeforeConversion(image);
  // A 1-bit image of one component (a scan, a mask) is reduced across as
  // it is unpacked, a byte at a time.
  const bool bitsReduced = image.bitsPerComponent == 1 && count == 1 && !keyed && !mapped && !convertFirst &&
                           need.shift > 0;
  // Only a 1-bit single-component image, unmapped and not converted first, is reduced as it is
  // unpacked, and only when there is a reduction to do.
  if (bitsReduced) {
    last = runtime::NewInArena<BitReduceXSource>(arena, arena, last, need.shift, image.invertedDecode,
                                                 image.rawSamples);
  } else if (image.bitsPerComponent != 8) {
    last = runtime::NewInArena<SampleUnpackSource>(arena, arena, last, count, image.bitsPerComponent,
                                                   image.invertedDecode, image.rawSamples);
  }
  if (mapped) {
    DecodeMap map;
    if (image.hival >= 0) {
      const int32_t bits = image.bitsPerComponent > 8 ? 8 : image.bitsPerComponent;
      // For an Indexed image the map spans the code values, capped at 8 bits: 15 for 4-bit samples
      // and 255 for 16-bit ones.
      map = DecodeMap::BuildIndexed(image.decode, (1 << bits) - 1, image.hival);
    } else {
      map = DecodeMap::Build(image.decode, count);
    }
    last = runtime::NewInArena<DecodeMapSource>(arena, arena, last, map);
  }
  if (convertFirst) {
    last = runtime::NewInArena<ColorConvertSource>(arena, arena, last, *space, *target, count);
    // Every later link sees the target's component count, not the image's.
    count = target->ComponentCount();
  }
  return {last, count, bitsReduced, converts, convertFirst};
}

}  // namespace

ImageRowSource* ImageSourceChain::Build(runtime::ArenaAllocator& arena, ImageRowSource* source,
                                        const ImageDescriptor& image, const ImageNeed& need,
                                        const RasterColorSpace* target, int32_t* components) {
  UnreducedLinks links = BuildUnreduced(arena, source, image, need, target);
  ImageRowSource* last = links.last;
  int32_t count = links.count;
  // A shift of 0 links no reduction. Otherwise the reduction across is skipped only when the bit
  // reducer has done it already.
  if (need.shift > 0) {
    if (!links.bitsReduced) last = runtime::NewInArena<BoxReduceXSource>(arena, arena, last, need.shift, count);
    last = runtime::NewInArena<BoxReduceYSource>(arena, arena, last, need.shift);
  }
  if (links.converts && !links.convertFirst) last = ConvertReduced(arena, last, image, target, &count);
  if (components != nullptr) *components = count;
  return last;
}

bool ImageSourceChain::BuildTwin(runtime::ArenaAllocator& arena, ImageRowSource* source,
                                 const ImageDescriptor& image, int32_t shift, ImageRowSource** fine,
                                 ImageRowSource** coarse, int32_t* components) {
  // Shift plus one must stay below kMaxReductionShift so that the coarser chain exists.
  if (shift < 1 || shift >= kMaxReductionShift) return false;
  // The whole image with no target, so the shared links stay unconverted, as
  // ReducesBeforeConversion allows.
  const ImageNeed need{{0, 0, image.width, image.height}, shift};
  const UnreducedLinks links = BuildUnreduced(arena, source, image, need, nullptr);
  // A 1-bit image is reduced across as it is unpacked, one reduction at a
  // time.
  if (links.bitsReduced) return false;
  // Both readers share one pass across the rows. The last argument is 2^(shift + 1), the coarser
  // factor: 8 for a shift of 2.
  auto* twin = runtime::NewInArena<TwinReduceX>(arena, arena, links.last, shift, links.count, int32_t{2} << shift);
  *fine = runtime::NewInArena<BoxReduceYSource>(arena, arena, twin->Reader(0), shift);
  *coarse = runtime::NewInArena<BoxReduceYSource>(arena, arena, twin->Reader(1), shift + 1);
  *components = links.count;
  return true;
}

bool ImageSourceChain::ReducesBeforeConversion(const ImageDescriptor& image) {
  // True when nothing is converted, or when the space is neither indexed nor nonlinear.
  return !Converts(image) || !(image.colorSpace->SamplesAreIndices() || image.colorSpace->ConvertsNonlinearly());
}

ImageRowSource* ImageSourceChain::ConvertReduced(runtime::ArenaAllocator& arena, ImageRowSource* last,
                                                 const ImageDescriptor& image, const RasterColorSpace* target,
                                                 int32_t* components) {
  // A no-op for images that are not converted or when there is no target, leaving `*components`
  // unchanged.
  if (!Converts(image) || target == nullptr) return last;
  last = runtime::NewInArena<ColorConvertSource>(arena, arena, last, *image.colorSpace, *target, *components);
  *components = target->ComponentCount();
  return last;
}

void ImageSourceChain::CopyAllRows(ImageRowSource* last, runtime::PixelBuffer& buffer, bool planar) {
  const IntRect bounds = last->Bounds();
  // Empty or inverted bounds leave the buffer untouched.
  if (static_cast<int64_t>(bounds.y1) - bounds.y0 <= 0) return;
  CopyRows(last, buffer, planar, bounds.y0, bounds.y1);
}

void ImageSourceChain::CopyRows(ImageRowSource* last, runtime::PixelBuffer& buffer, bool planar, int32_t y0,
                                int32_t y1) {
  const IntRect bounds = last->Bounds();
  const int64_t width = static_cast<int64_t>(bounds.x1) - bounds.x0;
  if (y1 <= y0) return;
  const IntRect& into = buffer.rect;
  // The source's columns and rows y0..y1 must lie within the buffer's rectangle.
  if (width <= 0 || y0 < bounds.y0 || y1 > bounds.y1 || bounds.x0 < into.x0 || y0 < into.y0 ||
      bounds.x1 > into.x1 || y1 > into.y1) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  const uint32_t rowBytes = last->RowBytes();
  // The channel count matters only for planar rows. Interleaved rows are checked by byte count
  // alone.
  const int64_t channels = planar ? buffer.colour.format.Count() : 0;
  // Rows must fit the buffer's rows: whole rows of interleaved pixels, or
  // one byte per channel and pixel when split into planes.
  if (planar ? width * channels > rowBytes || buffer.columnStep != 1
             : rowBytes > width * buffer.columnStep ||
                   (buffer.channelStep != 1 && buffer.colour.format.Count() != 1)) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  // This points at column bounds.x0 of row y0, past firstOffset. Each pass then moves it by
  // rowStep while the source yields its next row.
  uint8_t* destination = buffer.storage + (static_cast<int64_t>(bounds.x0) - into.x0) * buffer.columnStep +
                         (static_cast<int64_t>(y0) - into.y0) * buffer.rowStep + buffer.firstOffset;
  for (int64_t y = y0; y < y1; ++y, destination += buffer.rowStep) {
    const uint8_t* row = last->NextRow();
    if (!planar) {
      // Exactly rowBytes are copied, which may be fewer than the buffer row holds.
      std::memcpy(destination, row, rowBytes);
      continue;
    }
    // Each pixel's `channels` bytes are spread to planes that lie channelStep apart.
    SplitRowIntoPlanes(row, destination, buffer.channelStep, width, channels);
  }
}

}  // namespace raster
