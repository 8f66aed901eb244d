#pragma once
// The rows of an image or mask after decoding and reduction, kept in a cost
// cache for the next draw of the same stream at the same reduction: a page
// that draws one large mask under many small images, or a page drawn in
// several bands, decodes the stream once. An entry is charged its bytes,
// so the context's purge evicts it under pressure; a decode larger than a
// share of the budget is not kept.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/ImageRowSource.h"
#include "raster/RasterColorSpace.h"
#include "runtime/caches/ObjectCache.h"
#include "runtime/objects/RefCount.h"

namespace raster {

// The whole reduced rows of one image: `bounds` in reduced pixels, rows of
// `rowBytes` bytes each.
class ReducedImage {
 public:
  // How the rows are held. In blocks of a few rows, taken as the fill
  // reaches them: a decode that frees its own buffers as its rows come out
  // (a progressive JPEG's coefficients) then never holds both whole. In one
  // block, for a reader that wants every row in one run of memory.
  enum class Storage { kRowBlocks, kOneBlock };
  // Bytes of a row block (at least one row).
  static constexpr uint32_t kBlockBytes = 64 * 1024;

  // kOutOfMemory when the bytes cannot be allocated (as the fill takes
  // them).
  ReducedImage(runtime::LibraryContext* context, const IntRect& bounds, uint32_t rowBytes,
               Storage storage = Storage::kRowBlocks);
  ~ReducedImage();
  ReducedImage(const ReducedImage&) = delete;
  ReducedImage& operator=(const ReducedImage&) = delete;

  const IntRect& Bounds() const { return bounds_; }
  uint32_t RowBytes() const { return rowBytes_; }
  // Row y of the bounds (y0 <= y < y1) of a filled image. Stored in one
  // block, Row(y0) starts all the rows in turn.
  const uint8_t* Row(int32_t y) const;
  // Pulls every row of `last`, whose bounds must be this image's.
  void Fill(ImageRowSource& last);
  // The same, with `coarser` filled from `coarserLast` in the same pass:
  // its chain reduces by twice this one's block from the same head, so a
  // coarser row is pulled first and then the two rows of this image that
  // cover the same head rows. That order lets the two chains share a head
  // through an ImageRowTee whose window holds two of this image's blocks.
  void FillWithCoarser(ImageRowSource& last, ReducedImage& coarser, ImageRowSource& coarserLast);

  runtime::RefCount refCount;
  // The band of the page that drew this image last (see
  // ReducedImageCache::BeginBand), so that its bytes count once per band.
  uint32_t drawnInBand = 0;
  // Bit 1: drawn on the page being painted; bit 0: drawn on the page
  // before, which a reader goes back to and whose slides share a
  // background. Either weighs it above what the pages no longer need.
  uint8_t drawnOnPages = 0;
  // Drawn on this page down to a device row below the band being painted:
  // a later band draws it again, and a purge must not take it before. The
  // row below the lowest of its draws on this page is `drawnToRow`.
  bool drawnInLaterBands = false;
  int32_t drawnToRow = 0;

 private:
  // Row y, its block taken on first use.
  uint8_t* WritableRow(int32_t y);

  runtime::LibraryContext* context_;
  uint8_t** blocks_;
  uint32_t blockCount_;
  uint32_t rowsPerBlock_;
  IntRect bounds_;
  uint32_t rowBytes_;
};

// Identifies a reduced decode: the stream object (document, number,
// generation), the reduction and the role the samples are read in.
struct ReducedImageKey {
  // The same stream may be drawn as an image, as a soft mask, as a stencil
  // mask and through a colour key; each reads its samples differently.
  // An image whose samples are converted before they are reduced may also
  // be kept as drawn: converted into the device's space, then reduced.
  enum Role : int32_t { kImage = 0, kSoftMask = 1, kStencilMask = 2, kColorKeyMask = 3, kImageAsDrawn = 4 };
  // The shift of an entry that keeps the packed samples as decoded, not
  // reduced.
  static constexpr int32_t kPackedSamples = -1;

  uintptr_t document = 0;
  uint32_t objectNumber = 0;
  uint32_t generation = 0;
  int32_t shift = 0;
  int32_t role = kImage;

  friend bool operator<(const ReducedImageKey& a, const ReducedImageKey& b) {
    if (a.document != b.document) return a.document < b.document;
    if (a.objectNumber != b.objectNumber) return a.objectNumber < b.objectNumber;
    if (a.generation != b.generation) return a.generation < b.generation;
    if (a.shift != b.shift) return a.shift < b.shift;
    return a.role < b.role;
  }
};

// Hands rows over a kept image, cut to a rectangle within its bounds.
class KeptRowSource final : public ImageRowSource {
 public:
  // `rect` must lie within the image's bounds: kMalformed otherwise.
  KeptRowSource(const ReducedImage& image, const IntRect& rect, int32_t bytesPerPixel);

  const uint8_t* NextRow() override;
  const IntRect& Bounds() const override { return rect_; }
  uint32_t RowBytes() const override { return rowBytes_; }

 private:
  const ReducedImage& image_;
  IntRect rect_;
  uint32_t offset_;
  uint32_t rowBytes_;
  int32_t nextRow_;
};

class ReducedImageCache {
 public:
  using Ref = runtime::CountedRef<ReducedImage>;
  using DataCache = runtime::ObjectCache<ReducedImage, ReducedImageKey>;

  // Share of the memory budget a kept decode may take at most, and the
  // most it may take when the budget is unlimited. A third keeps a
  // photograph of a few megapixels that is enlarged across a page drawn in
  // bands, or shown again on the pages that follow, decoded once; the
  // purge takes it back when the memory is needed.
  static constexpr uint64_t kShareOfBudget = 3;
  static constexpr uint64_t kMaxKeptBytes = uint64_t{4} << 20;

  // How much more an image that a later band of the page being painted
  // draws again weighs at a purge than its build time alone says. A
  // slide's photograph decodes in little time per byte, less than the
  // glyphs and parsed objects of pages long gone take to build again:
  // weighed as they were, it went first at every purge, and each band of
  // the page decoded it again.
  static constexpr float kDrawnInLaterBandsWeight = 1024.0f;
  // An image drawn on this page or the one before that no band still to
  // come draws weighs less: a map page's large images, kept over all else
  // once drawn, pushed out the fonts the rest of the page and the next
  // pages drew with. What several pages share is kept by the purge's count
  // of the paints that used it.
  static constexpr float kDrawnOnPageWeight = 8.0f;
  // Smaller images are weighed by their build time alone: a map's tiles,
  // kept over the glyphs and parsed objects instead, cost more to keep
  // than they saved.
  static constexpr uint32_t kWeighedFromBytes = uint32_t{128} << 10;

  explicit ReducedImageCache(runtime::LibraryContext* context) : cache_(context, &Cost) {}

  // A page starts: what was drawn on the page being painted was drawn on
  // the page before. Only the images of a page painted in several bands
  // are weighed up (`banded`): a page painted whole draws each once
  // whatever a purge takes, and keeping them over the small entries
  // the purges free instead left the process's heap larger.
  void BeginPage(bool banded);

  // Whether a decode of `bytes` may be kept under the context's budget.
  bool Keeps(uint64_t bytes) const;

  // The kept rows of `key`, or on a miss the rows `build()` pulls into a
  // fresh image of `bounds` and `rowBytes` (build(image) fills it). The
  // caller checked Keeps first.
  template <class Build>
  Ref Get(const ReducedImageKey& key, const IntRect& bounds, uint32_t rowBytes, Build&& build,
          ReducedImage::Storage storage = ReducedImage::Storage::kRowBlocks) {
    runtime::LibraryContext* context = cache_.Cache().Context();
    return cache_.Get(key, [&]() -> DataCache::Built {
      Ref image = Ref::Adopt(context, runtime::NewObject<ReducedImage>(context, context, bounds, rowBytes, storage));
      std::forward<Build>(build)(*image);
      return {std::move(image), ChargedBytes(bounds, rowBytes)};
    });
  }

  // Keeps `image` under `key` unless an entry is there already. It was
  // built alongside another decode and is charged that decode's
  // `buildTicks`: its own build took no time, but its rebuild is a decode,
  // and the purge weighs what an entry costs to build again.
  void Offer(const ReducedImageKey& key, Ref image, uint64_t buildTicks) {
    const uint32_t bytes = ChargedBytes(image->Bounds(), image->RowBytes());
    cache_.Get(key, [&]() -> DataCache::Built { return {std::move(image), bytes}; });
    cache_.Cache().UpdateEntryCost(&key, buildTicks, 0);
  }
  // Whether `key` is kept now.
  bool Holds(const ReducedImageKey& key) const { return static_cast<bool>(cache_.FindRef(key)); }

  // A band of a page starts at device row `top`: the kept images it draws
  // are counted afresh, and those no band from here on draws again lose
  // their weight.
  void BeginBand(int32_t top);
  // `image` is drawn in the band, down to the device row above
  // `deviceBottom`: its bytes must stay beside the band's other kept
  // images until the band ends, or the next band decodes it again.
  void NoteDrawn(ReducedImage& image, int32_t deviceBottom) {
    if (banded_) {
      image.drawnToRow = (image.drawnOnPages & kDrawnOnThisPage) != 0 ? std::max(image.drawnToRow, deviceBottom)
                                                                      : deviceBottom;
      image.drawnOnPages |= kDrawnOnThisPage;
      image.drawnInLaterBands = image.drawnToRow > bandTop_;
    }
    if (image.drawnInBand == band_) return;
    image.drawnInBand = band_;
    bandBytes_ += ChargedBytes(image.Bounds(), image.RowBytes());
  }
  // The bytes of the kept images the band has drawn so far.
  uint64_t BandBytes() const { return bandBytes_; }

  // The space of the device the pages are painted into: images converted
  // into it may be kept as drawn. Every page of a renderer is painted into
  // the same space.
  void SetDeviceSpace(const RasterColorSpace* space) { deviceSpace_ = space; }
  const RasterColorSpace* DeviceSpace() const { return deviceSpace_; }

  // Counts one decode of an image stream for a draw this cache served; a
  // page whose images are all kept counts one per stream and reduction.
  void CountDecode() { ++decodes_; }
  // Test seam: tests check that kept images are not decoded again.
  uint32_t Decodes() const { return decodes_; }

  runtime::CostCache& Cache() { return cache_.Cache(); }
  // Test seam: tests check which forms of an image are kept.
  const runtime::CostCache& Cache() const { return cache_.Cache(); }
  // The bytes an image of `bounds` and `rowBytes` is charged.
  static uint32_t ChargedBytes(const IntRect& bounds, uint32_t rowBytes);

 private:
  static constexpr uint8_t kDrawnOnThisPage = 2;
  static float Cost(const void* item, uint64_t buildTicks, uint32_t byteSize, uint32_t age);

  DataCache cache_;
  uint32_t decodes_ = 0;
  bool banded_ = false;
  int32_t bandTop_ = 0;
  uint32_t band_ = 1;
  uint64_t bandBytes_ = 0;
  const RasterColorSpace* deviceSpace_ = nullptr;
};

}  // namespace raster
