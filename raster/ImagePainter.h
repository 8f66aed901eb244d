#pragma once
// Setting up an image draw: how the image is sampled (interpolated when it
// is enlarged by less than 1.5, else nearest samples), which part of it the
// device area needs and at what reduction, decoding that part through the
// image source chain into a pixel buffer with its edges extended, an
// optional coverage of the image's rectangle, and the sampler over it.
#include <cstdint>

#include "raster/ImageBands.h"
#include "raster/ImageSampler.h"
#include "raster/ImageSourceChain.h"
#include "raster/ReducedImageCache.h"
#include "runtime/geometry/Matrix.h"

namespace raster {

// The head of an image's rows as opened: every row of the image reduced by
// 2^decodedShift, which its decoder did while decoding (0: not reduced).
struct OpenedRows {
  ImageRowSource* rows = nullptr;
  int32_t decodedShift = 0;
};

// Opens the head of an image's rows when they must be decoded, so that a
// draw served by kept rows never opens its stream.
class ImageRowsOpener {
 public:
  // The decoder may reduce the image by up to 2^mostShift while it
  // decodes (a JPEG decoder computes fewer pixels, which a reduction after
  // it would average away). It reduces either by exactly that much or not
  // at all, the same for every draw of the stream.
  virtual OpenedRows OpenRows(int32_t mostShift) = 0;
  // The most the decoder can reduce while decoding (0: it can not), known
  // before the rows are opened; data whose header does not match the
  // description is then not reduced after all.
  virtual int32_t MostDecodedShift() const { return 0; }
  // Every row was read into a kept copy: the stream and its buffers (a
  // whole decoded page for some filters) may go before the draw ends.
  virtual void CloseRows() {}

 protected:
  ~ImageRowsOpener() = default;
};

struct ImagePaintRequest {
  ImageDescriptor image;
  // The head of the chain: every row of the whole image; or none and the
  // opener that gives it when it is needed.
  ImageRowSource* rows = nullptr;
  ImageRowsOpener* opener = nullptr;
  // Where the image's reduced rows are kept for later draws of the same
  // stream (none: decoded for this draw only), under `keptKey` (its shift
  // is the draw's reduction).
  ReducedImageCache* kept = nullptr;
  ReducedImageKey keptKey;
  // The bytes of the band being painted when it may be painted again as
  // shorter bands (0: it may not). A decode to be kept that would take
  // the room the caches need beside a band this large fails with
  // kOutOfMemory, and the band is painted again as shorter bands.
  int64_t shrinkableBandBytes = 0;
  // The unit square to device pixels (the current transformation matrix).
  runtime::Matrix matrix;
  // The device pixels that may be painted (the clip's bounds).
  IntRect target;
  // The colour model of the painter's pipeline (none: no conversion) and
  // its channel count.
  const RasterColorSpace* conversionTarget = nullptr;
  int32_t pipelineChannels = 1;

  // The painter's codes: kind 1 is a sampled image, which may be
  // interpolated (other kinds take nearest samples); colour code 3 a
  // one-channel image (a mask's coverage); an override flag draws even what
  // would be suppressed (and in one channel); the suppress flag (an image
  // mask with nothing to paint through it) and a data word of 0 (no rows)
  // mean there is nothing to draw.
  static constexpr int32_t kSampledImage = 1;
  static constexpr int32_t kOneChannel = 3;
  int32_t kindCode = kSampledImage;
  int32_t colourCode = 0;
  bool overrideFlag = false;
  bool secondOverride = false;
  bool suppress = false;
  uint32_t dataWord = 1;
  // Build a coverage of the image's rectangle for clipping.
  bool clip = false;
};

struct ImagePaintSource {
  // The kept rows the sampler reads, held for as long as the draw lasts.
  ReducedImageCache::Ref kept;
  // The sampler over the whole area; or, for an image too large to hold at
  // once, none and the strips it is painted in.
  ImageSampler* sampler = nullptr;
  ImageBands* bands = nullptr;
  PipelineNode* clipCoverage = nullptr;
  IntRect area;   // device pixels the sampler covers
  int32_t mode = ImageSampler::kNearest;
  int32_t shift = 0;
};

namespace ImagePainter {

// Images enlarged less than this are interpolated (1.5 in 16.16).
inline constexpr runtime::Fixed kInterpolateBelow = 0x18000;

// A band and the decodes kept for it (the one to be made and those the
// band drew before it) may take this many tenths of the soft limit
// together; the rest is left to the caches and what the draw allocates
// beside them. A photograph of 3.5 MB and its mask of 1.2 MB, drawn across
// bands of 4.7 MB, did not both stay kept: each band decoded again the one
// the other had pushed out. At eight tenths, a slide's photograph and the
// picture over it fitted beside a band with little to spare for the
// page's glyphs, and the purges that made room for those took the
// photograph at every band; the images kept for a page now outweigh the
// glyphs of pages gone at a purge, so shorter bands no longer cost them.
inline constexpr uint64_t kDecodeAndBandTenths = 6;

// 1 with the sampler (or the strips) in `out`, 0 when there is nothing to
// draw. The decoded buffer is checked in 64 bits against the memory budget
// before it is allocated: beyond a quarter of it, an axis-aligned or
// quarter-turned image is painted in strips; any other image is held whole
// up to the budget, and beyond it is kOverflow.
int BuildSource(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const ImagePaintRequest& request,
                ImagePaintSource& out);

// The sampler mode for an image of `kindCode` drawn with the pixel-to-device
// matrix m.
int32_t ModeFor(int32_t kindCode, const runtime::Matrix& m);

// A coverage source over the closed path of an integer rectangle under m.
PipelineNode* RectangleCoverage(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                const IntRect& target, const IntRect& r, const runtime::Matrix& m);

}  // namespace ImagePainter

}  // namespace raster
