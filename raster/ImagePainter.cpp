#include "raster/ImagePainter.h"

#include <algorithm>
#include <cmath>

#include "raster/ImageMatrix.h"
#include "raster/ImageRowSourceReduce.h"
#include "raster/ImageRowTee.h"
#include "raster/PaintGeometry.h"
#include "raster/PathScanConverter.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/pixels/ResampleKernel.h"
#include "runtime/threads/Stopwatch.h"

namespace raster {
namespace {

// Source pixels read around the needed part so that sampling at its edges
// sees real neighbours: one for nearest samples, two when interpolating.
constexpr int32_t kNearestMargin = 1;
constexpr int32_t kInterpolationMargin = 2;
// The resampling kernel kind whose footprint widens an interpolated
// image's buffer.
constexpr int32_t kInterpolationKernel = 3;
// Decoded images larger than this share of the memory budget are held a
// strip of rows at a time.
constexpr uint64_t kBandShareOfBudget = 4;
// The most bytes of rows held at once for sampling an image whose decode is
// kept: its rows are in memory already, and a whole copy beside them held
// the photograph twice (a page enlarging a 1000 x 750 photograph took
// 1.2 MB more than the decode, which pushed the caches past their limit and
// evicted the fonts and glyphs the text pages after it needed). Pulling a
// strip again from the kept rows is a copy.
constexpr uint64_t kKeptStripBytes = uint64_t{256} << 10;
// Packed samples that are converted before they are reduced are kept up to
// this share of the budget: a 256 x 256 indexed tile (64 KiB of 10 MiB),
// not the 512 x 128 colour-managed strip of a slide.
constexpr uint64_t kShareOfBudgetUnreducible = 128;
// The rows as drawn of an image a draw shows only part of are kept whole
// when they take at most this share of its packed samples.
constexpr uint64_t kSmallAsDrawnShare = 4;

// The most bytes of head rows kept for a second chain that fills the next
// coarser reduction of a kept image in the same decode.
constexpr uint64_t kMostTeeBytes = uint64_t{256} << 10;
// Bands are made shorter for a decode down to this many bytes: each band
// plays the page's content again.
constexpr int64_t kLeastShortenedBandBytes = int64_t{1} << 20;
// The most reduced pixels a kernel's padding is taken to reach.
constexpr int32_t kMostPadding = 64;
// Share of the room left below the soft limit that an image's buffer may
// take: the rest is left to what the draw allocates beside it.
constexpr uint64_t kShareOfRoom = 2;

// The bytes an image's buffer may take before it passes the context's
// soft limit, where it would purge the caches: a purge frees at least a
// fifth of the budget, so a large image's buffer taken just past it (a
// photograph across a page, held a strip of rows at a time) took the fonts
// and glyphs of the text pages after it with it, to be built again there.
// No hard limit: the budget's own share decides.
uint64_t RoomBelowPurge(const runtime::LibraryContext* context) {
  const runtime::MemoryContext& memory = context->memory;
  if (memory.hardLimit == runtime::kNoLimit) return UINT64_MAX;
  return memory.BytesBeforePurge();
}

int32_t ClampToInt(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Bounds of a rectangle's corners under m, rounded out to whole pixels.
IntRect MappedBounds(const SamplerMatrix& m, double x0, double y0, double x1, double y1) {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (double x : {x0, x1}) {
    for (double y : {y0, y1}) {
      const double u = x * m.a + y * m.c + m.e;
      const double v = x * m.b + y * m.d + m.f;
      minX = std::min(minX, u);
      maxX = std::max(maxX, u);
      minY = std::min(minY, v);
      maxY = std::max(maxY, v);
    }
  }
  return {ClampToInt(std::floor(minX)), ClampToInt(std::floor(minY)), ClampToInt(std::ceil(maxX)),
          ClampToInt(std::ceil(maxY))};
}

IntRect Intersection(const IntRect& a, const IntRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

runtime::Fixed ToFixed(double v) {
  return static_cast<runtime::Fixed>(std::clamp(std::lround(v * 65536.0), -0x7fffffffL, 0x7fffffffL));
}

// How much the image's decoder may reduce it while decoding for a draw at
// `shift`: never where the chain converts the samples before it reduces
// them.
int32_t DecoderShiftFor(const ImagePaintRequest& request, int32_t shift) {
  if (request.rows != nullptr || request.opener == nullptr) return 0;
  if (!ImageSourceChain::ReducesBeforeConversion(request.image)) return 0;
  return std::clamp(request.opener->MostDecodedShift(), 0, shift);
}

// The head of the image's rows, opened now when the request left that to
// its opener, which may reduce them by up to 2^mostShift as it decodes.
OpenedRows HeadRows(const ImagePaintRequest& request, int32_t mostShift) {
  OpenedRows opened{request.rows, 0};
  if (opened.rows == nullptr) opened = request.opener->OpenRows(mostShift);
  if (opened.rows == nullptr || opened.decodedShift < 0 || opened.decodedShift > mostShift) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  return opened;
}

// The image as its decoder delivered it, reduced by 2^decoded.
ImageDescriptor DecodedImage(const ImageDescriptor& image, int32_t decoded) {
  ImageDescriptor reduced = image;
  reduced.width = ReducedSize(image.width, decoded);
  reduced.height = ReducedSize(image.height, decoded);
  return reduced;
}

// `need` (whose origin lies on the grid of blocks of 2^shift, shift at
// least `decoded`) in the pixels of the image reduced by 2^decoded, and the
// reduction left to do.
ImageNeed DecodedNeed(const IntRect& need, int32_t shift, int32_t decoded) {
  return {{need.x0 >> decoded, need.y0 >> decoded, ReducedSize(need.x1, decoded), ReducedSize(need.y1, decoded)},
          shift - decoded};
}

// The rows HeadRows opened were all read into a kept copy.
void CloseHeadRows(const ImagePaintRequest& request) {
  if (request.rows == nullptr) request.opener->CloseRows();
}

// Fails with kOutOfMemory, which has the band painted again as two shorter
// bands, when the decode of `bytes` to be kept under `key`, the `copyBytes`
// the draw holds beside it, the kept images the band drew before it and
// the band would take too much of the soft limit together and a shorter
// band would leave more of it. Counting only the one decode, a slide's
// photograph and the picture over it each fitted beside a band but not
// both: the purge that made room for one took the other, and every band
// decoded both again.
void ShortenBandForDecode(const ImagePaintRequest& request, const ReducedImageKey& key, uint64_t bytes,
                          uint64_t copyBytes) {
  if (request.shrinkableBandBytes / 2 < kLeastShortenedBandBytes) return;
  const runtime::MemoryContext& memory = request.kept->Cache().Context()->memory;
  if (memory.hardLimit == runtime::kNoLimit || request.kept->Holds(key)) return;
  const uint64_t limit = memory.softLimit / 10 * ImagePainter::kDecodeAndBandTenths;
  const uint64_t band = static_cast<uint64_t>(request.shrinkableBandBytes) + request.kept->BandBytes();
  if (band <= limit && bytes <= limit - band && copyBytes <= limit - band - bytes) {
    return;
  }
  runtime::ThrowRuntime(runtime::kOutOfMemory);
}

// The chain over the image's kept reduced rows, cut to `need` (whose
// origin lies on the block grid) and converted as Build would; the whole
// image is decoded and kept on the first draw. Where the reduced rows are
// too large to keep (a 1-bit page scan takes eight times its packed size
// once its samples are bytes) but the packed samples are not, those are
// kept instead and the rest of the chain runs at each draw: a page drawn
// in several bands still decodes the stream once. Null when the image is
// not kept: no cache, or a decode larger than the cache keeps.
//
// The decode that fills the reduced rows fills the next coarser reduction
// alongside, from the same head rows through a tee: a page that shows one
// image at two sizes (a figure and its thumbnail), or the same page drawn
// zoomed out, then inflates the stream once. Each reduction is computed
// from the samples exactly as a decode of its own would compute it, so its
// pixels do not depend on what the cache held before.
//
// `copyBytes` is what the draw copies out of the kept rows and holds
// beside them: a band that has room for the decode but not for the copy
// too runs short once all its work is done, and is painted again.
// The device row below the lowest the image covers, within the clip.
int32_t DeviceBottom(const ImagePaintRequest& request) {
  const runtime::Matrix& m = request.matrix;
  const int64_t lowest = int64_t{m.f} + std::max<int64_t>(0, m.b) + std::max<int64_t>(0, m.d);
  const int64_t row = (lowest + runtime::kFixedOne - 1) >> 16;
  return static_cast<int32_t>(std::clamp<int64_t>(row, request.target.y0, request.target.y1));
}

ImageRowSource* KeptChain(runtime::ArenaAllocator& arena, const ImagePaintRequest& request, const IntRect& need,
                          int32_t shift, uint64_t copyBytes, ReducedImageCache::Ref& kept, int32_t* components) {
  const ImageDescriptor& image = request.image;
  if (request.kept == nullptr) return nullptr;
  // Reduced rows hold one byte per sample: one sample for a colour key's
  // coverage, else the image's components.
  int32_t channels = image.colorKey != nullptr ? 1 : image.components;
  const IntRect whole{0, 0, ReducedSize(image.width, shift), ReducedSize(image.height, shift)};
  const uint64_t rowBytes = static_cast<uint64_t>(whole.x1) * static_cast<uint32_t>(channels);
  const uint64_t reducedBytes = rowBytes > 0xFFFFFFFFu ? UINT64_MAX : rowBytes * static_cast<uint32_t>(whole.y1);
  ReducedImageKey key = request.keptKey;
  if (ImageSourceChain::ReducesBeforeConversion(image) && request.kept->Keeps(reducedBytes)) {
    key.shift = shift;
    // Drawn into the device's space, which has as many channels as the
    // image, the rows are kept as drawn: converted after they are reduced,
    // as each draw would convert them, in the same bytes. A slide's
    // colour-managed photograph is then not converted again in every band
    // of every page that shows it.
    const bool asDrawn = key.role == ReducedImageKey::kImage && image.colorKey == nullptr &&
                         image.sampleKind != ImageDescriptor::kMaskSamples && image.colorSpace != nullptr &&
                         request.conversionTarget != nullptr &&
                         request.conversionTarget == request.kept->DeviceSpace() &&
                         request.conversionTarget->ComponentCount() == channels;
    if (asDrawn) key.role = ReducedImageKey::kImageAsDrawn;
    // The rows of a chain as they are kept.
    const auto keptRows = [&](ImageRowSource* last) {
      if (!asDrawn) return last;
      int32_t count = channels;
      last = ImageSourceChain::ConvertReduced(arena, last, image, request.conversionTarget, &count);
      if (count != channels) runtime::ThrowRuntime(runtime::kMalformed);
      return last;
    };
    ShortenBandForDecode(request, key, reducedBytes, copyBytes);
    ReducedImageKey coarserKey = key;
    coarserKey.shift = shift + 1;
    ReducedImageCache::Ref coarser;
    uint64_t decodeTicks = 0;
    kept = request.kept->Get(key, whole, static_cast<uint32_t>(rowBytes), [&](ReducedImage& fresh) {
      runtime::Stopwatch timer;
      runtime::Stopwatch::StartOnce(timer);
      const OpenedRows opened = HeadRows(request, DecoderShiftFor(request, shift));
      const ImageDescriptor decoded = DecodedImage(image, opened.decodedShift);
      const ImageNeed all = DecodedNeed({0, 0, image.width, image.height}, shift, opened.decodedShift);
      ImageRowSource* head = opened.rows;
      int32_t count = 0;
      const uint64_t windowBytes = uint64_t{head->RowBytes()} << (all.shift + 1);
      // A decode of the coarser reduction of its own may reduce more while
      // decoding, which gives other pixels: then it is not filled here.
      const bool sameDecode = DecoderShiftFor(request, shift + 1) == DecoderShiftFor(request, shift);
      if (shift < kMaxReductionShift && sameDecode && windowBytes <= kMostTeeBytes &&
          !request.kept->Holds(coarserKey)) {
        // The coarser rows are a bonus: short of memory for them, the
        // decode fills this reduction alone.
        runtime::LibraryContext* context = request.kept->Cache().Context();
        const IntRect outer{0, 0, ReducedSize(image.width, shift + 1), ReducedSize(image.height, shift + 1)};
        const uint32_t outerRowBytes = static_cast<uint32_t>(outer.x1) * static_cast<uint32_t>(channels);
        const auto shortOfMemory = [](const runtime::ErrorRecord& error) {
          return runtime::HandledIf(error.IsRuntime(runtime::kOutOfMemory));
        };
        runtime::TryCatch(
            context,
            [&] {
              coarser = ReducedImageCache::Ref::Adopt(
                  context, runtime::NewObject<ReducedImage>(context, context, outer, outerRowBytes));
            },
            shortOfMemory);
      }
      if (coarser) {
        ImageRowSource* last = nullptr;
        ImageRowSource* coarserLast = nullptr;
        int32_t coarserCount = 0;
        if (ImageSourceChain::BuildTwin(arena, head, decoded, all.shift, &last, &coarserLast, &count)) {
          coarserCount = count;
        } else {
          auto* tee = runtime::NewInArena<ImageRowTee>(arena, arena, head, int32_t{2} << all.shift);
          last = ImageSourceChain::Build(arena, tee->Reader(0), decoded, all, nullptr, &count);
          coarserLast = ImageSourceChain::Build(arena, tee->Reader(1), decoded, ImageNeed{all.rect, all.shift + 1},
                                                nullptr, &coarserCount);
        }
        if (count != channels || coarserCount != channels) runtime::ThrowRuntime(runtime::kMalformed);
        fresh.FillWithCoarser(*keptRows(last), *coarser, *keptRows(coarserLast));
      } else {
        ImageRowSource* last = ImageSourceChain::Build(arena, head, decoded, all, nullptr, &count);
        if (count != channels) runtime::ThrowRuntime(runtime::kMalformed);
        fresh.Fill(*keptRows(last));
      }
      CloseHeadRows(request);
      decodeTicks = static_cast<uint64_t>(std::max<int64_t>(timer.ElapsedTicks(), 0));
    });
    if (!kept) return nullptr;
    request.kept->NoteDrawn(*kept, DeviceBottom(request));
    if (coarser) request.kept->Offer(coarserKey, std::move(coarser), decodeTicks);
    const IntRect rect{need.x0 >> shift, need.y0 >> shift, ReducedSize(need.x1, shift), ReducedSize(need.y1, shift)};
    ImageRowSource* last = runtime::NewInArena<KeptRowSource>(arena, *kept, rect, channels);
    *components = channels;
    if (asDrawn) return last;
    return ImageSourceChain::ConvertReduced(arena, last, image, request.conversionTarget, components);
  }
  const bool reducedKeepable = ImageSourceChain::ReducesBeforeConversion(image);
  const runtime::MemoryContext& memory = request.kept->Cache().Context()->memory;
  const uint64_t mostUnreducible = memory.hardLimit == runtime::kNoLimit ? ReducedImageCache::kMaxKeptBytes
                                                                         : memory.hardLimit / kShareOfBudgetUnreducible;
  const uint64_t packedRowBytes = (static_cast<uint64_t>(image.width) *
                                       static_cast<uint64_t>(image.bitsPerComponent) *
                                       static_cast<uint64_t>(image.components) + 7) / 8;
  const uint64_t packedBytes = packedRowBytes * static_cast<uint64_t>(image.height);
  // The kept packed samples, inflated on the first call; none when they
  // are not to be kept.
  const auto keptPacked = [&]() -> ReducedImageCache::Ref {
    if (packedRowBytes > 0xFFFFFFFFu || (reducedKeepable && packedBytes >= reducedBytes) ||
        (!reducedKeepable && packedBytes > mostUnreducible) || !request.kept->Keeps(packedBytes)) {
      return {};
    }
    ReducedImageKey packedKey = request.keptKey;
    packedKey.shift = ReducedImageKey::kPackedSamples;
    ShortenBandForDecode(request, packedKey, packedBytes, copyBytes);
    return request.kept->Get(packedKey, IntRect{0, 0, image.width, image.height},
                             static_cast<uint32_t>(packedRowBytes),
                             [&](ReducedImage& fresh) {
                               fresh.Fill(*HeadRows(request, 0).rows);
                               CloseHeadRows(request);
                             },
                             ReducedImage::Storage::kOneBlock);
  };
  // Stored in one block: the packed rows follow the first in one run.
  const auto packedHead = [&](const ReducedImage& packed) -> ImageRowSource* {
    return runtime::NewInArena<MemoryRowSource>(arena, packed.Row(0), packedBytes, image.width, image.height,
                                                image.bitsPerComponent, image.components);
  };
  // Samples that are colour indices, or that convert nonlinearly, are
  // converted before they are reduced: drawn into the device's space, the
  // rows as drawn (converted, then reduced) are kept, so that the page
  // drawn again at the same size neither inflates nor converts them (a
  // map's tiles). Up to the share the packed samples below may take, and
  // for a draw that shows only part of the image (a tile that a map's
  // frame cuts) only when the rows as drawn are a quarter of the packed
  // samples or less: converting the whole tile then costs little more
  // than converting what shows, and the small copy outlives the pages
  // between two views of the same map, which the packed samples do not
  // (the map drawn again 19 pages on at 40 dpi: 10.4 to 3.0 ms). Larger,
  // converting what does not show took longer at each first draw.
  const bool wholeNeeded = need.x0 == 0 && need.y0 == 0 && need.x1 == image.width && need.y1 == image.height;
  if (!reducedKeepable && request.conversionTarget != nullptr &&
      request.conversionTarget == request.kept->DeviceSpace() && key.role == ReducedImageKey::kImage) {
    const int32_t drawnChannels = request.conversionTarget->ComponentCount();
    const uint64_t drawnRowBytes = static_cast<uint64_t>(whole.x1) * static_cast<uint32_t>(drawnChannels);
    const uint64_t drawnBytes = drawnRowBytes * static_cast<uint32_t>(whole.y1);
    if (drawnChannels > 0 && drawnRowBytes <= 0xFFFFFFFFu && drawnBytes <= mostUnreducible &&
        (wholeNeeded || drawnBytes <= packedBytes / kSmallAsDrawnShare) && request.kept->Keeps(drawnBytes)) {
      key.role = ReducedImageKey::kImageAsDrawn;
      key.shift = shift;
      ShortenBandForDecode(request, key, drawnBytes, copyBytes);
      kept = request.kept->Get(key, whole, static_cast<uint32_t>(drawnRowBytes), [&](ReducedImage& fresh) {
        // From the packed samples, kept too: a draw of part of the image
        // (a piece of the page, a tile the frame cuts) reads them, and
        // they are not inflated again.
        const ReducedImageCache::Ref packed = keptPacked();
        ImageRowSource* head = packed ? packedHead(*packed) : HeadRows(request, 0).rows;
        int32_t count = 0;
        ImageRowSource* last = ImageSourceChain::Build(arena, head, image,
                                                       ImageNeed{{0, 0, image.width, image.height}, shift},
                                                       request.conversionTarget, &count);
        if (count != drawnChannels) runtime::ThrowRuntime(runtime::kMalformed);
        fresh.Fill(*last);
        if (!packed) CloseHeadRows(request);
      });
      if (kept) {
        request.kept->NoteDrawn(*kept, DeviceBottom(request));
        const IntRect rect{need.x0 >> shift, need.y0 >> shift, ReducedSize(need.x1, shift),
                           ReducedSize(need.y1, shift)};
        *components = drawnChannels;
        return runtime::NewInArena<KeptRowSource>(arena, *kept, rect, drawnChannels);
      }
      key = request.keptKey;
    }
  }
  // The packed samples, when they are smaller than the rows above would be,
  // or when no reduced rows can be kept: then only the inflate is saved,
  // which pays for small images drawn again (map tiles) but not for a
  // photograph: kept, it pushes out the glyphs and parsed objects of the
  // page it is drawn on, which are rebuilt instead.
  kept = keptPacked();
  if (!kept) return nullptr;
  request.kept->NoteDrawn(*kept, DeviceBottom(request));
  return ImageSourceChain::Build(arena, packedHead(*kept), image, ImageNeed{need, shift}, request.conversionTarget,
                                 components);
}

}  // namespace

int32_t ImagePainter::ModeFor(int32_t kindCode, const runtime::Matrix& m) {
  if (kindCode != 1) return ImageSampler::kNearest;
  return runtime::Matrix::NominalScale(m) < kInterpolateBelow ? ImageSampler::kInterpolate : ImageSampler::kNearest;
}

PipelineNode* ImagePainter::RectangleCoverage(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                              const IntRect& target, const IntRect& r, const runtime::Matrix& m) {
  const runtime::Rect corners{runtime::FixedFromIntSat(r.x0), runtime::FixedFromIntSat(r.y0),
                              runtime::FixedFromIntSat(r.x1), runtime::FixedFromIntSat(r.y1)};
  StoredPath* path = RectPath::Build(arena, corners);
  return runtime::NewInArena<PathScanConverter>(arena, context, arena, path->Points(), m, target, false);
}

int ImagePainter::BuildSource(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                              const ImagePaintRequest& request, ImagePaintSource& out) {
  const ImageDescriptor& image = request.image;
  if (image.width <= 0 || image.height <= 0) runtime::ThrowRuntime(runtime::kMalformed);
  // 1. Image pixels (x right, y down) to device pixels.
  runtime::Matrix m = request.matrix;
  ImageMatrix::Concat(m, image.width, image.height);
  const SamplerMatrix unit{1.0 / image.width, 0, 0, -1.0 / image.height, 0, 1};
  const SamplerMatrix toDevice = unit.Then(SamplerMatrix::FromFixed(request.matrix));
  // 2. Interpolation below an enlargement of 1.5.
  out.mode = ModeFor(request.kindCode, m);
  const bool interpolate = out.mode == ImageSampler::kInterpolate;
  // 3. The device area and the part of the image it needs.
  out.area = Intersection(MappedBounds(toDevice, 0, 0, image.width, image.height), request.target);
  SamplerMatrix inverse;
  const bool invertible = toDevice.Invert(inverse);
  // Reduced by whole blocks that start on the block grid, so that every
  // reduced pixel averages exactly the image pixels under it.
  out.shift = ReductionShiftForMatrix(m);
  const int32_t block = 1 << out.shift;
  IntRect need{0, 0, 0, 0};
  if (invertible && !out.area.IsEmpty()) {
    // The margin is of reduced pixels, and an interpolating sampler reaches
    // as far as its kernel's padding: every pixel it reads near the area's
    // edge is a real one, not an edge repeated, so that a band of the
    // device samples the image as the whole device does.
    int32_t reach = kNearestMargin;
    if (interpolate) {
      const IntRect pad = runtime::ResampleKernel::PadRect({0, 0, 0, 0}, false, kInterpolationKernel,
                                                           runtime::Matrix::NominalScale(m));
      reach = kInterpolationMargin + std::clamp(std::max({-pad.x0, -pad.y0, pad.x1, pad.y1}), 0, kMostPadding);
    }
    const int32_t margin = reach * block;
    const IntRect mapped = MappedBounds(inverse, out.area.x0, out.area.y0, out.area.x1, out.area.y1);
    // The mapped bounds saturate at the int range: widen them without
    // passing it.
    const auto widen = [](int32_t v, int32_t by) {
      return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + by, INT32_MIN, INT32_MAX));
    };
    need = Intersection({widen(mapped.x0, -margin), widen(mapped.y0, -margin), widen(mapped.x1, margin),
                         widen(mapped.y1, margin)},
                        {0, 0, image.width, image.height});
  }
  // 4. Nothing to draw.
  const bool overridden = request.overrideFlag || request.secondOverride;
  if (!overridden && (request.suppress || request.dataWord == 0 || need.IsEmpty())) return 0;
  if (!invertible || need.IsEmpty() || out.area.IsEmpty()) return 0;
  if (request.rows == nullptr && request.opener == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  // 5. Whole blocks: the part starts and ends on the block grid (or at the
  // image's edge), so that a block is never averaged over part of its
  // pixels only where the part ends.
  need.x0 &= ~(block - 1);
  need.y0 &= ~(block - 1);
  need.x1 = static_cast<int32_t>(std::min<int64_t>(image.width, (int64_t{need.x1} + block - 1) & ~int64_t{block - 1}));
  need.y1 = static_cast<int32_t>(std::min<int64_t>(image.height, (int64_t{need.y1} + block - 1) & ~int64_t{block - 1}));
  // A slanted image is sampled from a copy of every row it needs, held
  // whole: a draw from kept rows holds both.
  const bool rectilinear = (toDevice.b == 0 && toDevice.c == 0) || (toDevice.a == 0 && toDevice.d == 0);
  const int32_t outChannels = overridden || request.colourCode == 3 ? 1 : std::max(request.pipelineChannels, 1);
  // Both sides are below 2^31: their product fits, the channels may not.
  const uint64_t copyPixels = static_cast<uint64_t>(ReducedSize(need.x1, out.shift) - (need.x0 >> out.shift)) *
                              static_cast<uint64_t>(ReducedSize(need.y1, out.shift) - (need.y0 >> out.shift));
  const auto copyChannels = static_cast<uint32_t>(outChannels);
  const uint64_t copyBytes = rectilinear                             ? 0
                             : copyPixels > UINT64_MAX / copyChannels ? UINT64_MAX
                                                                      : copyPixels * copyChannels;
  int32_t components = 0;
  ImageRowSource* last = KeptChain(arena, request, need, out.shift, copyBytes, out.kept, &components);
  if (last == nullptr) {
    const OpenedRows opened = HeadRows(request, DecoderShiftFor(request, out.shift));
    last = ImageSourceChain::Build(arena, opened.rows, DecodedImage(image, opened.decodedShift),
                                   DecodedNeed(need, out.shift, opened.decodedShift), request.conversionTarget,
                                   &components);
  }
  const IntRect bounds = last->Bounds();
  SamplerMatrix bufferToDevice = SamplerMatrix{static_cast<double>(block), 0, 0, static_cast<double>(block), 0, 0}
                                     .Then(toDevice);
  // 6. The image's rectangle as a coverage: the whole image's, never the
  // part this area reads. A side of the part runs along the image's edge
  // between corners that depend on where the area lies, and a slanted side
  // through other corners rounds to other sub-pixels: the edge pixels of a
  // band would not match those of the page drawn whole.
  if (request.clip) {
    const runtime::Matrix fixed{ToFixed(bufferToDevice.a), ToFixed(bufferToDevice.b), ToFixed(bufferToDevice.c),
                                ToFixed(bufferToDevice.d), ToFixed(bufferToDevice.e), ToFixed(bufferToDevice.f)};
    const IntRect whole{0, 0, ReducedSize(image.width, out.shift), ReducedSize(image.height, out.shift)};
    out.clipCoverage = RectangleCoverage(context, arena, out.area, whole, fixed);
  }
  // 7. The buffer: one plane per channel. Its size is checked in 64 bits
  // against the memory budget before anything is allocated.
  const int32_t channels = overridden || request.colourCode == 3 ? 1 : request.pipelineChannels;
  if (channels != components) runtime::ThrowRuntime(runtime::kMalformed);
  IntRect bufferRect = bounds;
  if (interpolate) {
    bufferRect = runtime::ResampleKernel::PadRect(bounds, false, kInterpolationKernel,
                                                  runtime::Matrix::NominalScale(m));
  }
  // Interpolation blends one-byte pixels, one plane per channel; nearest
  // samples copy whole pixels, so their rows go into the buffer as the
  // chain delivers them, with no split into planes.
  const bool planar = channels > 1 && interpolate;
  const uint64_t pixels = static_cast<uint64_t>(static_cast<int64_t>(bufferRect.x1) - bufferRect.x0) *
                          static_cast<uint64_t>(static_cast<int64_t>(bufferRect.y1) - bufferRect.y0);
  const uint64_t bytes = pixels * static_cast<uint32_t>(channels);
  const uint64_t budget = std::min<uint64_t>(context->memory.hardLimit, 0xFFFFFFFFu);
  ImageSamplerSetup setup;
  setup.toDevice = bufferToDevice;
  setup.area = out.area;
  setup.maskPlane = image.sampleKind == ImageDescriptor::kMaskSamples;
  const bool upright = bufferToDevice.b == 0 && bufferToDevice.c == 0;
  ImageBandsSetup bands;
  bands.last = last;
  bands.bufferRect = bufferRect;
  bands.channels = channels;
  bands.planar = planar;
  bands.mode = out.mode;
  bands.margin = interpolate ? kInterpolationMargin : kNearestMargin;
  bands.bytesLimit = budget / kBandShareOfBudget;
  // Kept rows are sampled through strips as small as one device line
  // allows, unless that is no smaller than the whole.
  const uint64_t leastStrip = std::max(kKeptStripBytes, ImageBands::LeastBytes(bands));
  if (out.kept) bands.bytesLimit = std::min(bands.bytesLimit, leastStrip);
  // Strips of an upright image's rows fit in the room below the soft limit
  // where they can: more strips cost little, a purge costs the pages that
  // follow. Only upright: a turned image's strips may round a sample the
  // other way where one starts, and its pixels must not depend on what the
  // caches hold.
  if (upright) {
    bands.bytesLimit = std::min(bands.bytesLimit, std::max(leastStrip, RoomBelowPurge(context) / kShareOfRoom));
  }
  // Rows whose channels are all the same byte (grey shown in RGB) hold it
  // once: the buffer holds the one channel, which the sampler reads as all
  // of them, a third of the bytes to convert, fill and hold.
  // A turned image is left out of this where it goes in strips, which
  // would then be cut elsewhere.
  if (channels > 1 && (upright || bytes <= bands.bytesLimit) && last->DeliverOneChannel()) {
    setup.repeatedChannels = channels;
    bands.channels = 1;
    bands.planar = false;
  }
  bands.sampler = setup;
  if (pixels * static_cast<uint32_t>(bands.channels) > bands.bytesLimit) {
    // Too large to hold beside everything else: held a strip of rows at a
    // time, where the rows a device row needs form one run.
    out.bands = ImageBands::Create(context, arena, bands);
    if (out.bands != nullptr) return 1;
    // A turned or slanted image needs most of its rows for every device
    // row: held whole while it fits the budget.
    if (bytes > budget) runtime::ThrowRuntime(runtime::kOverflow);
  }
  auto* buffer = runtime::NewInArena<runtime::PixelBuffer>(arena, context, &arena);
  runtime::PixelLayout layout;
  layout.channels = bands.channels;
  layout.bytesPerPixel = bands.planar ? 1 : bands.channels;
  layout.planar = bands.planar;
  buffer->SetupAndAllocate(bufferRect, layout, false);
  // 8. Every row, then the border by repeating the edge pixels.
  ImageSourceChain::CopyAllRows(last, *buffer, bands.planar);
  if (!(bufferRect == bounds)) buffer->ExtendEdges(bounds, bufferRect);
  // 9. The sampler.
  setup.image = SampledPixels::FromBuffer(*buffer, bands.channels);
  out.sampler = ImageSampler::Create(arena, out.mode, setup);
  return out.sampler != nullptr ? 1 : 0;
}

}  // namespace raster
