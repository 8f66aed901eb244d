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
  runEnd_ = static_cast<int32_t*>(arena.Alloc(width * sizeof(int32_t)));
  output_ = PixelTriple{input_->variants[0].shape, input_->variants[0].alpha, colour_};
  InitHeader(1, &output_, input_->bounds, 0);
}

namespace {

// One plane's channel c of pixel i of a span: the addressing in values
// the loops keep in registers (the stores through bytes could alias
// anything held in memory).
struct ChannelBytes {
  uint8_t* first;
  ptrdiff_t channel;
  ptrdiff_t step;
  explicit ChannelBytes(const SpanCursor& cursor)
      : first(cursor.Channel(0)), channel(cursor.channelStep), step(cursor.columnStep) {}
  uint8_t& operator()(int32_t i, int32_t c) const { return first[i * step + c * channel]; }
};

// A layer's alpha, or 255 for every pixel where it has none.
struct AlphaReader {
  const uint8_t* at;
  ptrdiff_t step;
  explicit AlphaReader(const SpanCursor& cursor) {
    static const uint8_t kOpaque = 255;
    at = cursor.count > 0 ? cursor.Channel(0) : &kOpaque;
    step = cursor.count > 0 ? cursor.columnStep : 0;
  }
  int32_t operator[](int32_t i) const { return at[i * step]; }
};

}  // namespace

int32_t IsolatedLayerConversion::RunSpan(int32_t x, int32_t xEnd) {
  const int32_t reached = input_->RunSpan(x, xEnd);
  currentVariant = 0;
  if (reached <= x) return reached;
  // The channel counts of nearly every layer and device are fixed in the
  // loops, which the compiler then unrolls; other counts run the same code
  // with counts read at run time.
  const int32_t n = sourceComponents_, m = targetComponents_;
  if (converter_ == nullptr) {
    if (n == 3) {
      CapColour<3>(x, reached);
    } else if (n == 1) {
      CapColour<1>(x, reached);
    } else {
      CapColour<kAnyCount>(x, reached);
    }
    return reached;
  }
  if (n == 3 && m == 3) {
    ConvertColours<3, 3>(x, reached);
  } else if (n == 1 && m == 3) {
    ConvertColours<1, 3>(x, reached);
  } else if (n == 4 && m == 3) {
    ConvertColours<4, 3>(x, reached);
  } else {
    ConvertColours<kAnyCount, kAnyCount>(x, reached);
  }
  return reached;
}

template <int32_t N>
void IsolatedLayerConversion::CapColour(int32_t x, int32_t reached) {
  // The colour a composite reads is never more than its alpha, and none
  // where the alpha is 0.
  const PixelTriple& layer = input_->variants[0];
  const int32_t n = N != kAnyCount ? N : sourceComponents_;
  const ChannelBytes in(CursorAt(layer.colour, x)), out(CursorAt(colour_, x));
  const AlphaReader alpha(CursorAt(layer.alpha, x));
  for (int32_t i = 0, k = reached - x; i < k; ++i) {
    const int32_t a = alpha[i];
    for (int32_t c = 0; c < n; ++c) {
      out(i, c) = static_cast<uint8_t>(std::min<int32_t>(a, in(i, c)));
    }
  }
}

template <int32_t N, int32_t M>
void IsolatedLayerConversion::ConvertColours(int32_t x, int32_t reached) {
  const PixelTriple& layer = input_->variants[0];
  const int32_t n = N != kAnyCount ? N : sourceComponents_;
  const int32_t m = M != kAnyCount ? M : targetComponents_;
  const int32_t k = reached - x;
  // The span is taken in runs of pixels the layer holds alike (paper, a
  // fill, a glyph's inside), each worked out once. Divided by its alpha,
  // each colour that differs from the one before it is kept once; the
  // distinct colours are converted together. The last colour converted
  // carries over to the next span, which often starts with it (a glyph's
  // edge after its inside).
  const ChannelBytes in(CursorAt(layer.colour, x));
  const AlphaReader alpha(CursorAt(layer.alpha, x));
  SpanCursor distinct = CursorAt(distinct_, x);
  uint8_t previous[kMaxComponents];
  bool havePrevious = haveLast_;
  for (int32_t c = 0; c < n; ++c) previous[c] = lastStraight_[c];
  int32_t previousIndex = kLastConverted;
  int32_t count = 0;
  int32_t* index = index_ + (x - x0_);
  int32_t* runEnd = runEnd_ + (x - x0_);
  for (int32_t i = 0; i < k;) {
    const int32_t a = alpha[i];
    int32_t j = i + 1;
    if (a == 0) {
      while (j < k && alpha[j] == 0) ++j;
      index[i] = kNothing;
      runEnd[i] = j;
      i = j;
      continue;
    }
    uint8_t raw[kMaxComponents];
    for (int32_t c = 0; c < n; ++c) raw[c] = in(i, c);
    for (; j < k && alpha[j] == a; ++j) {
      bool alike = true;
#pragma GCC unroll 4
      for (int32_t c = 0; c < n; ++c) alike &= in(j, c) == raw[c];
      if (!alike) break;
    }
    uint8_t straight[kMaxComponents];
    for (int32_t c = 0; c < n; ++c) {
      const int32_t v = std::min<int32_t>(a, raw[c]);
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
    runEnd[i] = j;
    i = j;
  }
  const SpanCursor converted = CursorAt(converted_, x);
  if (count > 0) converter_->ConvertSpan(converted, 0, CursorAt(distinct_, x), count);
  const ChannelBytes out(CursorAt(colour_, x));
  for (int32_t i = 0; i < k; i = runEnd[i]) {
    uint8_t result[kMaxComponents] = {};
    if (index[i] != kNothing) {
      const int32_t a = alpha[i];
      const uint8_t* value = lastConverted_;
      ptrdiff_t channelStep = 1;
      if (index[i] != kLastConverted) {
        value = converted.pixel + static_cast<ptrdiff_t>(index[i]) * converted.columnStep + converted.firstOffset;
        channelStep = converted.channelStep;
      }
      for (int32_t c = 0; c < m; ++c) {
        const int32_t v = value[c * channelStep];
        result[c] = static_cast<uint8_t>(a == 255 ? v : (v * a + 127) / 255);
      }
    }
    for (int32_t p = i; p < runEnd[i]; ++p) {
#pragma GCC unroll 4
      for (int32_t c = 0; c < m; ++c) out(p, c) = result[c];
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
}

}  // namespace raster
