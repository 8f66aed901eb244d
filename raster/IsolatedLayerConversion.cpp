#include "raster/IsolatedLayerConversion.h"

#include <algorithm>
#include <cstring>

#include "raster/ConstantSources.h"
#include "raster/PlaneSource.h"

namespace raster {

IsolatedLayerConversion::IsolatedLayerConversion(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                                 const PixelTriple& layer, runtime::PixelConverter* converter,
                                                 int32_t sourceComponents, int32_t targetComponents,
                                                 const IntRect& area)
    : input_(PlaneSource::Create(arena, layer)),
      converter_(converter),
      sourceComponents_(std::clamp<int32_t>(sourceComponents, 1, kMaxComponents)),
      targetComponents_(std::clamp<int32_t>(converter != nullptr ? targetComponents : sourceComponents, 1,
                                            kMaxComponents)),
      x0_(area.x0) {
  colour_ =
      PixelTriple::CreateScratch(context, arena, PixelLayout::ForPlanes(targetComponents_, 0, 0, true), area).colour;
  distinct_ =
      PixelTriple::CreateScratch(context, arena, PixelLayout::ForPlanes(sourceComponents_, 0, 0, true), area).colour;
  converted_ =
      PixelTriple::CreateScratch(context, arena, PixelLayout::ForPlanes(targetComponents_, 0, 0, true), area).colour;
  const size_t width = static_cast<size_t>(std::max(area.x1 - area.x0, 1));
  index_ = static_cast<int32_t*>(arena.Alloc(width * sizeof(int32_t)));
  output_ = PixelTriple{input_->variants[0].shape, input_->variants[0].alpha, colour_};
  InitHeader(1, &output_, input_->bounds, 0);
}

int32_t IsolatedLayerConversion::RunSpan(int32_t x, int32_t xEnd) {
  const int32_t reached = input_->RunSpan(x, xEnd);
  currentVariant = 0;
  if (reached <= x) return reached;
  const PixelTriple& layer = input_->variants[0];
  const int32_t n = sourceComponents_;
  SpanCursor in = CursorAt(layer.colour, x);
  SpanCursor weight = CursorAt(layer.alpha, x);
  SpanCursor out = CursorAt(colour_, x);
  if (converter_ == nullptr) {
    // The colour a composite reads is never more than its alpha, and none
    // where the alpha is 0.
    for (int32_t k = reached - x; k > 0; --k, in.Next(), weight.Next(), out.Next()) {
      const int32_t a = weight.count > 0 ? *weight.Channel(0) : 255;
      for (int32_t c = 0; c < n; ++c) *out.Channel(c) = static_cast<uint8_t>(std::min<int32_t>(a, *in.Channel(c)));
    }
    return reached;
  }
  // Divided by its alpha, each colour that differs from the one before it
  // is kept once; the distinct colours are converted together.
  SpanCursor distinct = CursorAt(distinct_, x);
  SpanCursor last{};
  int32_t count = 0;
  int32_t* index = index_ + (x - x0_);
  for (int32_t i = 0, k = reached - x; i < k; ++i, in.Next(), weight.Next()) {
    const int32_t a = weight.count > 0 ? *weight.Channel(0) : 255;
    if (a == 0) {
      index[i] = -1;
      continue;
    }
    uint8_t straight[kMaxComponents];
    for (int32_t c = 0; c < n; ++c) {
      const int32_t v = std::min<int32_t>(a, *in.Channel(c));
      straight[c] = static_cast<uint8_t>(a == 255 ? v : std::min(255, (v * 255 + a / 2) / a));
    }
    bool same = count > 0;
    for (int32_t c = 0; c < n && same; ++c) same = *last.Channel(c) == straight[c];
    if (!same) {
      for (int32_t c = 0; c < n; ++c) *distinct.Channel(c) = straight[c];
      last = distinct;
      distinct.Next();
      ++count;
    }
    index[i] = count - 1;
  }
  if (count > 0) converter_->ConvertSpan(CursorAt(converted_, x), 0, CursorAt(distinct_, x), count);
  const SpanCursor converted = CursorAt(converted_, x);
  weight = CursorAt(layer.alpha, x);
  const int32_t m = targetComponents_;
  for (int32_t i = 0, k = reached - x; i < k; ++i, weight.Next(), out.Next()) {
    if (index[i] < 0) {
      for (int32_t c = 0; c < m; ++c) *out.Channel(c) = 0;
      continue;
    }
    const int32_t a = weight.count > 0 ? *weight.Channel(0) : 255;
    const uint8_t* value = converted.pixel + static_cast<ptrdiff_t>(index[i]) * converted.columnStep;
    for (int32_t c = 0; c < m; ++c) {
      const int32_t v = value[converted.firstOffset + c * converted.channelStep];
      *out.Channel(c) = static_cast<uint8_t>(a == 255 ? v : (v * a + 127) / 255);
    }
  }
  return reached;
}

}  // namespace raster
