#include "paint/ImageDraw.h"

#include <algorithm>
#include <span>

#include "color/ColorContext.h"
#include "color/ColorSpace.h"
#include "color/IccProfile.h"
#include "color/ImageColorSpace.h"
#include "color/IndexedColorSpace.h"
#include "content/InlineImage.h"
#include "pdf/Document.h"
#include "pdf/StreamObject.h"
#include "raster/CompositorNode.h"
#include "raster/ConstantSources.h"
#include "raster/ImagePainter.h"
#include "raster/ImageRowSourceReduce.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "streams/DctFilter.h"
#include "streams/DecodeFilterRegistry.h"

namespace paint {

using raster::ImagePaintSource;
using raster::PipelineNode;
using raster::PixelRegion;
using runtime::IntRect;
using runtime::ObjectHandle;

namespace {

// Axis-aligned or turned by a quarter: the image's rectangle covers whole
// device pixels up to its rounded-out edges.
bool IsRectilinear(const runtime::Matrix& m) { return (m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0); }

// The device pixels a paint may touch: the layer cut by the clip's bounds.
IntRect ImagePaintArea(const ImageDrawContext& draw) {
  const IntRect& layer = draw.layer->Bounds();
  return draw.clipRegion == nullptr ? layer : raster::IntersectRects(layer, draw.clipRegion->Bounds());
}

// Whether the unit square under `ctm` reaches rows above or below `layer`:
// the bands after (or before) this one draw the image too.
bool ReachesPastRows(const runtime::Matrix& ctm, const IntRect& layer) {
  const double f = runtime::FixedToDouble(ctm.f), b = runtime::FixedToDouble(ctm.b),
               d = runtime::FixedToDouble(ctm.d);
  const double top = std::min({f, f + b, f + d, f + b + d});
  const double bottom = std::max({f, f + b, f + d, f + b + d});
  return top < layer.y0 || bottom > layer.y1;
}

// The sampler of one layer over the paint area (or the strips it is
// painted in); false when there is nothing to sample (outside the area, a
// singular matrix, a suppressed draw). A mask is one channel of coverage.
bool BuildLayerSource(ImageDrawContext& draw, const ImageLayer& layer, bool asMask, ImagePaintSource& out,
                      bool suppress = false) {
  raster::ImagePaintRequest request;
  request.image = layer.image;
  request.rows = layer.rows;
  request.opener = layer.opener;
  if (layer.keyed) {
    request.kept = draw.kept;
    request.keptKey = layer.key;
    // Shorter bands only help an image the other bands draw too: one drawn
    // within this band is decoded once whatever the band's height, and a
    // shorter band would only play the page more times.
    if (ReachesPastRows(draw.ctm, draw.layer->Bounds())) request.shrinkableBandBytes = draw.shrinkableBandBytes;
  }
  request.matrix = draw.ctm;
  request.target = ImagePaintArea(draw);
  if (request.target.IsEmpty()) return false;
  request.conversionTarget = asMask ? nullptr : draw.layer->Space();
  if (request.conversionTarget != nullptr) request.pipelineChannels = request.conversionTarget->ComponentCount();
  request.kindCode = raster::ImagePaintRequest::kSampledImage;
  request.colourCode = asMask ? raster::ImagePaintRequest::kOneChannel : 0;
  request.suppress = suppress;
  request.dataWord = layer.rows != nullptr || layer.opener != nullptr ? 1 : 0;
  // Turned images sample beyond their edges: their rectangle is a coverage.
  request.clip = !IsRectilinear(draw.ctm);
  return raster::ImagePainter::BuildSource(draw.context, *draw.arena, request, out) == 1;
}

// The product of two coverages over `area`; either may be none.
PipelineNode* CoverageProduct(ImageDrawContext& draw, const IntRect& area, PipelineNode* a, PipelineNode* b) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  const raster::PixelTriple scratch = raster::PixelTriple::CreateCoverageScratch(draw.context, *draw.arena, area);
  return raster::PipelineStage::Create(*draw.arena, scratch, a, b);
}

// Composites `source` through the coverage over `area`, within the clip:
// through the painter's compositor, or straight into the layer with the
// alpha (as a coverage factor) and the blend mode.
void CompositeImage(ImageDrawContext& draw, const IntRect& area, PipelineNode* coverage, PipelineNode* source) {
  if (draw.compositor != nullptr) {
    draw.compositor->Composite(coverage, source, area);
    return;
  }
  if (draw.alpha < runtime::kFixedOne) {
    PipelineNode* constant = raster::ShapeSource::FromFixed(*draw.arena, draw.alpha < 0 ? 0 : draw.alpha);
    coverage = CoverageProduct(draw, area, coverage, constant);
  }
  const PixelRegion* region = PixelRegion::FromRect(*draw.arena, area);
  draw.layer->PaintSource(*region, draw.clipRegion != nullptr ? draw.clipRegion : region, draw.clipNode, coverage,
                          source, draw.blend);
}

}  // namespace

raster::ImageDescriptor ImageDraw::Describe(const content::ImageInfo& info, color::ColorSpace* space, bool asMask) {
  raster::ImageDescriptor image;
  image.width = info.width;
  image.height = info.height;
  image.bitsPerComponent = info.bitsPerComponent;
  image.components = info.components;
  image.sampleKind = asMask ? raster::ImageDescriptor::kMaskSamples : 0;
  image.rawSamples = info.indexed;
  image.invertedDecode = info.inverted;
  image.decode = info.decode;
  image.colorSpace = asMask ? nullptr : space;
  if (info.indexed && space != nullptr && space->IsIndexed()) {
    image.hival = static_cast<int32_t>(static_cast<color::IndexedColorSpace*>(space)->Hival());
  }
  return image;
}

namespace {

// Whether the last filter of a stream is the JPEG decoder.
bool EndsInDct(const ObjectHandle& stream) {
  ObjectHandle filter = runtime::Dictionary::Get(stream, "Filter");
  if (filter.Tag() == runtime::ObjectTag::kArray) {
    const uint32_t count = runtime::Array::Count(filter);
    if (count == 0) return false;
    filter = runtime::Array::Get(filter, count - 1);
  }
  return filter.Tag() == runtime::ObjectTag::kName && filter->AsName().Equals("DCTDecode");
}

}  // namespace

void ImageRowsHolder::Prepare(ImageDrawContext& draw, const ObjectHandle& stream, const content::ImageInfo& info,
                              const raster::SmallImageKey* key) {
  // Rows longer than the stream's rows take are refused at once, as when
  // the stream is opened, also for a draw that kept rows serve.
  (void)raster::ImageRowBytes(info.width, int64_t{info.bitsPerComponent} * info.components);
  draw_ = &draw;
  stream_ = &stream;
  info_ = &info;
  key_ = key;
  // Averaging colour indices or the samples a colour key compares would
  // change what they mean.
  decodesReduced_ = info.bitsPerComponent == 8 && !info.imageMask && !info.indexed &&
                    info.maskKind != content::ImageInfo::kColorKeyMask && EndsInDct(stream);
}

raster::OpenedRows ImageRowsHolder::OpenRows(int32_t mostShift) {
  if (draw_ == nullptr || draw_->document == nullptr) runtime::ThrowMalformed();
  ImageDrawContext& draw = *draw_;
  const content::ImageInfo& info = *info_;
  streams::FilterExtras extras;
  // Counts each decode of the stream, for the kept rows' account.
  const auto open = [&] {
    if (draw.kept != nullptr) draw.kept->CountDecode();
    return pdf::StreamObject::OpenData(*draw.document, *stream_, 0, &extras);
  };
  const int32_t shift = decodesReduced_ ? std::clamp(mostShift, 0, kMostDecodedShift) : 0;
  const uint64_t bytes = info.DataBytes();
  if (shift == 0 && draw.cache != nullptr && key_ != nullptr && raster::SmallImageCache::IsSmall(bytes)) {
    // The cache holds whole images only: a short one is streamed instead.
    const bool loaded = runtime::TryCatch(
        draw.context, [&] { cached_ = draw.cache->Get(*key_, static_cast<uint32_t>(bytes), open); },
        runtime::TakeMalformed);
    if (loaded) {
      return {runtime::NewInArena<raster::MemoryRowSource>(*draw.arena, cached_->Data(), cached_->Size(),
                                                           info.width, info.height, info.bitsPerComponent,
                                                           info.components),
              0};
    }
  }
  streams::StreamRef data = open();
  streams::ImageGeometry geometry{info.width, info.height, info.bitsPerComponent, info.components};
  int32_t decoded = 0;
  streams::DctScaling* scaling = extras.scaling;
  if (shift > 0 && scaling != nullptr && scaling->HeaderWidth() == static_cast<uint32_t>(info.width) &&
      scaling->HeaderHeight() == static_cast<uint32_t>(info.height) &&
      scaling->OutputComponents() == static_cast<uint32_t>(info.components) &&
      scaling->RequestReduction(1u << shift) == 1u << shift) {
    decoded = shift;
    geometry.width = raster::ReducedSize(info.width, shift);
    geometry.height = raster::ReducedSize(info.height, shift);
  }
  rows_.emplace(draw.context, geometry, std::move(data));
  // A truncated image shows what it holds, the rest of it as zero samples.
  rows_->PadPastEnd();
  return {runtime::NewInArena<raster::StreamRowSource>(*draw.arena, &*rows_), decoded};
}

void ImageRowsHolder::CloseRows() {
  const bool read = rows_.has_value() || cached_;
  rows_.reset();
  cached_.Release();
  // The kept copy stands for the stream now: its file pages, read once,
  // would only push what the pages share (fonts, their glyphs) out of the
  // caches. A map page reads a few megabytes of them.
  if (read && draw_ != nullptr && draw_->document != nullptr) draw_->document->ForgetStreamData(*stream_);
}

namespace {

// The sampler of a layer over one strip: its own for the strip when it is
// held in strips, else its sampler over the whole area.
PipelineNode* StripSampler(ImageDrawContext& draw, const ImagePaintSource& layer, const IntRect& strip) {
  if (layer.bands == nullptr) return layer.sampler;
  return layer.bands->SamplerFor(*draw.arena, strip);
}

// Paints an image too large to hold at once strip by strip: each strip's
// rows are pulled, sampled and composited before the next strip's. `image`
// none: the fill paint through the mask.
IntRect CompositeInStrips(ImageDrawContext& draw, const IntRect& painted, const ImagePaintSource* image,
                          const ImagePaintSource* mask) {
  const raster::ImageBands* bands = image != nullptr && image->bands != nullptr ? image->bands : mask->bands;
  int32_t length = bands->length;
  // A mask drawn with the image shares the image's matrix, so the two read
  // their rows in the same direction; strips fit the shorter of the two.
  for (const ImagePaintSource* layer : {image, mask}) {
    if (layer == nullptr || layer->bands == nullptr) continue;
    if (layer->bands->alongRows != bands->alongRows || layer->bands->descending != bands->descending) {
      runtime::ThrowRuntime(runtime::kOverflow);
    }
    length = std::min(length, layer->bands->length);
  }
  raster::ImageBands::ForEachStrip(painted, bands->alongRows, bands->descending, length, [&](const IntRect& strip) {
    runtime::ArenaScope scope(*draw.arena);
    PipelineNode* source = image != nullptr ? StripSampler(draw, *image, strip) : draw.fill;
    PipelineNode* coverage = image != nullptr ? image->clipCoverage : nullptr;
    if (mask != nullptr) {
      PipelineNode* maskSampler = StripSampler(draw, *mask, strip);
      if (maskSampler == nullptr) return;
      coverage = CoverageProduct(draw, strip, coverage, maskSampler);
    }
    if (source == nullptr) return;
    CompositeImage(draw, strip, coverage, source);
  });
  return painted;
}

}  // namespace

IntRect ImageDraw::DrawImageSource(ImageDrawContext& draw, const ImageLayer& image, const ImageLayer* mask) {
  ImagePaintSource source;
  if (!BuildLayerSource(draw, image, false, source)) return {};
  IntRect painted = raster::IntersectRects(ImagePaintArea(draw), source.area);
  PipelineNode* coverage = source.clipCoverage;
  if (mask != nullptr) {
    ImagePaintSource maskSource;
    if (!BuildLayerSource(draw, *mask, true, maskSource)) return {};
    painted = raster::IntersectRects(painted, maskSource.area);
    if (painted.IsEmpty()) return {};
    if (source.bands != nullptr || maskSource.bands != nullptr) {
      return CompositeInStrips(draw, painted, &source, &maskSource);
    }
    coverage = CoverageProduct(draw, painted, coverage, maskSource.sampler);
  } else if (source.bands != nullptr) {
    if (painted.IsEmpty()) return {};
    return CompositeInStrips(draw, painted, &source, nullptr);
  } else if ((image.image.width == 1 || image.image.height == 1) && IsRectilinear(draw.ctm) &&
             draw.clipRegion != nullptr) {
    // A rule drawn as an image: only its rectangle within the clip region
    // is visited, however sparse the clip around it.
    const PixelRegion* region =
        PixelRegion::Combine(*draw.arena, raster::RegionCombine::kIntersection,
                             *PixelRegion::FromRect(*draw.arena, source.area), *draw.clipRegion);
    painted = raster::IntersectRects(painted, region->Bounds());
  }
  if (painted.IsEmpty()) return {};
  CompositeImage(draw, painted, coverage, source.sampler);
  return painted;
}

IntRect ImageDraw::DrawImageMask(ImageDrawContext& draw, const ImageLayer& mask) {
  ImagePaintSource source;
  // Nothing paints through a mask without a fill paint.
  if (!BuildLayerSource(draw, mask, true, source, draw.fill == nullptr)) return {};
  const IntRect painted = raster::IntersectRects(ImagePaintArea(draw), source.area);
  if (painted.IsEmpty()) return {};
  if (source.bands != nullptr) return CompositeInStrips(draw, painted, nullptr, &source);
  CompositeImage(draw, painted, CoverageProduct(draw, painted, source.clipCoverage, source.sampler), draw.fill);
  return painted;
}

namespace {

// The image's colour space, its component count and whether it is Indexed.
color::ColorSpaceRef ResolveImageSpace(ImageDrawContext& draw, content::ImageInfo& info, const ObjectHandle& value) {
  if (draw.colors == nullptr) runtime::ThrowMalformed();
  color::ImageColorSpace space =
      color::ImageColorSpace::Parse(*draw.colors, value, draw.resources, 0, info.bitsPerComponent, nullptr);
  info.components = space.componentCount;
  info.indexed = space.indexed;
  return space.record.space;
}

// A Lab image's decode pairs (its Range when it gives none) are values of
// L*, a* and b*; its converter reads samples as the Lab encoding does
// (L* 0..100, a* and b* -128..127 over 0..1). The pairs become that
// encoding's, so that a Range or a Decode of other values spreads the
// samples as it says.
void EncodeLabDecode(content::ImageInfo& info, color::ColorSpace* space, runtime::ArenaAllocator& arena) {
  color::IccProfile* profile = space != nullptr ? space->AsProfile() : nullptr;
  if (profile == nullptr || !profile->IsLab() || info.components != 3 || info.indexed || info.imageMask) return;
  const std::span<const runtime::Fixed> ranges = profile->InputRanges();
  if (info.decode == nullptr && ranges.size() < 6) return;
  // The space of 16-bit samples holds its a* and b* ranges halved; the
  // samples' own default decode is the Range as written.
  runtime::Fixed written[6];
  for (size_t i = 0; i < 6 && i < ranges.size(); ++i) {
    const int64_t value = info.bitsPerComponent == 16 && i >= 2 ? int64_t{ranges[i]} * 2 : ranges[i];
    written[i] = static_cast<runtime::Fixed>(std::clamp<int64_t>(value, runtime::kFixedLowest, runtime::kFixedMax));
  }
  const runtime::Fixed* given = info.decode != nullptr ? info.decode : written;
  runtime::Fixed pairs[6];
  bool unit = true;
  for (int i = 0; i < 6; ++i) {
    const int64_t from = color::IccProfile::kLabEncodingRanges[i & ~1];
    const int64_t to = color::IccProfile::kLabEncodingRanges[i | 1];
    pairs[i] = static_cast<runtime::Fixed>(std::clamp<int64_t>((given[i] - from) * runtime::kFixedOne / (to - from),
                                                      runtime::kFixedLowest, runtime::kFixedMax));
    unit = unit && pairs[i] == ((i & 1) != 0 ? runtime::kFixedOne : 0);
  }
  info.inverted = false;
  if (unit) {
    info.decode = nullptr;
    return;
  }
  auto* kept = static_cast<runtime::Fixed*>(arena.Alloc(sizeof(pairs)));
  std::copy(pairs, pairs + 6, kept);
  info.decode = kept;
}

// The description of a "Mask" or "SMask" stream: a 1-bit mask or a gray
// soft mask (coverage as its samples decode). A "Mask" stream marked as an
// image mask is a stencil, its coverage where its samples decode to 0; one
// not so marked is read as other readers read it, as a 1-bit gray image
// whose samples decoding to 1 are painted (real files rely on that).
content::ImageInfo DescribeMaskStream(ImageDrawContext& draw, const ObjectHandle& stream, bool soft) {
  const ObjectHandle dictionary = stream.AsDictionary();
  content::ImageInfo info;
  content::ImageInfo::ReadLayout(info, dictionary, false);
  if (!soft) info.bitsPerComponent = 1;
  info.components = 1;
  info.indexed = false;
  info.maskKind = content::ImageInfo::kNoMask;
  // The stencil's decode is turned round to coverage here; a gray mask's
  // decode is its coverage as it stands.
  content::ImageInfo::ReadArrays(info, dictionary, false, *draw.arena);
  if (!soft) info.imageMask = true;
  return info;
}

// The cache key of the stream a dictionary entry refers to, when the image
// has one and the entry is a reference.
bool EntryKey(const raster::SmallImageKey* imageKey, const ObjectHandle& dictionary, std::string_view entry,
              raster::SmallImageKey& out) {
  runtime::ObjectReference reference;
  if (imageKey == nullptr || !runtime::Dictionary::GetOptionalRef(dictionary, entry, &reference)) return false;
  out = raster::SmallImageKey{imageKey->document, reference.number, reference.generation};
  return true;
}

// A layer whose rows `holder` opens from `stream` when they are needed,
// kept under the stream's key (when it has one) in `role`.
ImageLayer PreparedLayer(ImageDrawContext& draw, ImageRowsHolder& holder, const ObjectHandle& stream,
                         const content::ImageInfo& info, const raster::ImageDescriptor& description,
                         const raster::SmallImageKey* key, raster::ReducedImageKey::Role role) {
  holder.Prepare(draw, stream, info, key);
  ImageLayer layer;
  layer.image = description;
  layer.opener = &holder;
  if (key != nullptr) {
    layer.keyed = true;
    layer.key.document = key->document;
    layer.key.objectNumber = key->objectNumber;
    layer.key.generation = key->generation;
    layer.key.role = role;
  }
  return layer;
}

}  // namespace

IntRect ImageDraw::DrawXObject(ImageDrawContext& draw, const ObjectHandle& stream, const raster::SmallImageKey* key) {
  using Role = raster::ReducedImageKey;
  const ObjectHandle dictionary = stream.AsDictionary();
  content::ImageInfo info;
  content::ImageInfo::ReadLayout(info, dictionary, false);
  color::ColorSpaceRef space;
  if (!info.imageMask) space = ResolveImageSpace(draw, info, runtime::Dictionary::Get(dictionary, "ColorSpace"));
  // Samples of colorants all named "None" mark nothing, mask or not.
  if (space && space->MarksNothing()) return {};
  content::ImageInfo::ReadArrays(info, dictionary, false, *draw.arena);
  EncodeLabDecode(info, space.Get(), *draw.arena);
  ImageRowsHolder rows[2];
  const ImageLayer image = PreparedLayer(draw, rows[0], stream, info, Describe(info, space.Get(), info.imageMask),
                                         key, info.imageMask ? Role::kStencilMask : Role::kImage);
  if (info.imageMask) return DrawImageMask(draw, image);
  switch (info.maskKind) {
    case content::ImageInfo::kColorKeyMask: {
      // A second pass over the same samples gives the key's coverage.
      raster::ImageDescriptor coverage = Describe(info, nullptr, true);
      coverage.colorKey = info.colorKey;
      coverage.decode = nullptr;
      coverage.invertedDecode = false;
      coverage.rawSamples = false;
      const ImageLayer mask = PreparedLayer(draw, rows[1], stream, info, coverage, key, Role::kColorKeyMask);
      return DrawImageSource(draw, image, &mask);
    }
    case content::ImageInfo::kStencilMask:
    case content::ImageInfo::kSoftMask: {
      if (info.mask.IsNull()) break;  // a soft mask inside data not decoded here
      const bool soft = info.maskKind == content::ImageInfo::kSoftMask;
      const content::ImageInfo maskInfo = DescribeMaskStream(draw, info.mask, soft);
      raster::SmallImageKey maskKey;
      const bool keyed = EntryKey(key, dictionary, soft ? "SMask" : "Mask", maskKey);
      const ImageLayer mask = PreparedLayer(draw, rows[1], info.mask, maskInfo, Describe(maskInfo, nullptr, true),
                                            keyed ? &maskKey : nullptr,
                                            soft ? Role::kSoftMask : Role::kStencilMask);
      return DrawImageSource(draw, image, &mask);
    }
    default: break;
  }
  return DrawImageSource(draw, image, nullptr);
}

IntRect ImageDraw::DrawInline(ImageDrawContext& draw, const content::InlineImage& inlineImage) {
  if (inlineImage.samples == nullptr || inlineImage.height <= 0) return {};
  content::ImageInfo info;
  info.width = inlineImage.width;
  info.height = inlineImage.height;
  info.bitsPerComponent = inlineImage.bitsPerComponent;
  info.components = static_cast<int32_t>(inlineImage.components);
  info.imageMask = inlineImage.imageMask;
  info.indexed = inlineImage.indexed;
  info.inverted = inlineImage.inverted;
  info.decode = inlineImage.decode;
  color::ColorSpaceRef space;
  if (!info.imageMask) {
    if (draw.colors == nullptr) runtime::ThrowMalformed();
    std::string_view family;
    switch (inlineImage.deviceKind) {
      case content::ColorSpaceKind::kDeviceGray: family = "DeviceGray"; break;
      case content::ColorSpaceKind::kDeviceRgb: family = "DeviceRGB"; break;
      case content::ColorSpaceKind::kDeviceCmyk: family = "DeviceCMYK"; break;
      default:
        if (inlineImage.colorSpace == nullptr) runtime::ThrowMalformed();
        family = inlineImage.colorSpace->NameAt(0);
        break;
    }
    const color::ImageColorSpace parsed =
        color::ImageColorSpace::ParseCol(*draw.colors, family, inlineImage.colorSpace, draw.resources,
                                         info.bitsPerComponent);
    if (parsed.componentCount != info.components) runtime::ThrowMalformed();
    space = parsed.record.space;
    if (space && space->MarksNothing()) return {};
    EncodeLabDecode(info, space.Get(), *draw.arena);
  }
  ImageLayer image;
  image.image = Describe(info, space.Get(), info.imageMask);
  image.rows = runtime::NewInArena<raster::MemoryRowSource>(*draw.arena, inlineImage.samples,
                                                            inlineImage.SampleBytes(), info.width, info.height,
                                                            info.bitsPerComponent, info.components);
  if (info.imageMask) return DrawImageMask(draw, image);
  return DrawImageSource(draw, image, nullptr);
}

}  // namespace paint
