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
  // is kept once; the distinct colours are converted together. The last
  // colour converted carries over to the next span, which often starts
  // with it (a glyph's edge after its inside).
  SpanCursor distinct = CursorAt(distinct_, x);
  uint8_t previous[kMaxComponents];
  bool havePrevious = haveLast_;
  for (int32_t c = 0; c < n; ++c) previous[c] = lastStraight_[c];
  int32_t previousIndex = kLastConverted;
  int32_t count = 0;
  int32_t* index = index_ + (x - x0_);
  for (int32_t i = 0, k = reached - x; i < k; ++i, in.Next(), weight.Next()) {
    const int32_t a = weight.count > 0 ? *weight.Channel(0) : 255;
    if (a == 0) {
      index[i] = kNothing;
      continue;
    }
    uint8_t straight[kMaxComponents];
    for (int32_t c = 0; c < n; ++c) {
      const int32_t v = std::min<int32_t>(a, *in.Channel(c));
      straight[c] = static_cast<uint8_t>(a == 255 ? v : std::min(255, (v * 255 + a / 2) / a));
    }
    bool same = havePrevious;
    for (int32_t c = 0; c < n && same; ++c) same = previous[c] == straight[c];
    if (!same) {
      for (int32_t c = 0; c < n; ++c) *distinct.Channel(c) = previous[c] = straight[c];
      havePrevious = true;
      distinct.Next();
      previousIndex = count++;
    }
    index[i] = previousIndex;
  }
  const SpanCursor converted = CursorAt(converted_, x);
  const int32_t m = targetComponents_;
  if (count > 0) converter_->ConvertSpan(converted, 0, CursorAt(distinct_, x), count);
  weight = CursorAt(layer.alpha, x);
  for (int32_t i = 0, k = reached - x; i < k; ++i, weight.Next(), out.Next()) {
    if (index[i] == kNothing) {
      for (int32_t c = 0; c < m; ++c) *out.Channel(c) = 0;
      continue;
    }
    const int32_t a = weight.count > 0 ? *weight.Channel(0) : 255;
    const uint8_t* value = lastConverted_;
    int32_t channelStep = 1;
    if (index[i] != kLastConverted) {
      value = converted.pixel + static_cast<ptrdiff_t>(index[i]) * converted.columnStep + converted.firstOffset;
      channelStep = converted.channelStep;
    }
    for (int32_t c = 0; c < m; ++c) {
      const int32_t v = value[c * channelStep];
      *out.Channel(c) = static_cast<uint8_t>(a == 255 ? v : (v * a + 127) / 255);
    }
  }
  // Kept only now: the pixels above that took the colour carried over read
  // it until here.
  if (count > 0) {
    const SpanCursor lastIn = CursorAt(distinct_, x + count - 1), lastOut = CursorAt(converted_, x + count - 1);
    for (int32_t c = 0; c < n; ++c) lastStraight_[c] = *lastIn.Channel(c);
    for (int32_t c = 0; c < m; ++c) lastConverted_[c] = *lastOut.Channel(c);
    haveLast_ = true;
  }
  return reached;
}

}  // namespace raster
