#include "raster/BlendStage.h"

#include <bit>
#include <cstring>

namespace raster {
namespace {

const PixelPlane* Readable(const PixelTriple* triple, int k) {
  const PixelPlane* plane = triple != nullptr ? triple->Plane(k) : nullptr;
  return plane != nullptr ? plane : PixelPlane::Opaque();
}

const PixelPlane* Writable(const PixelTriple& triple, int k) {
  const PixelPlane* plane = triple.Plane(k);
  return plane != nullptr && !plane->IsSharedConstant() ? plane : nullptr;
}

bool IsRowByte(const PixelPlane* plane) { return plane != nullptr && FormatIs(plane->format, 1, 0, 0, 0); }

}  // namespace

BlendStage::BlendStage(StageContext& stage) {
  for (int k = 0; k < 3; ++k) {
    destination_[k] = Writable(stage.destination, k);
    first_[k] = Readable(stage.first, k);
    second_[k] = Readable(stage.second, k);
    third_[k] = Readable(stage.third, k);
  }
  outputIndex = stage.outputs.Size();
  stage.outputs.PushBack(stage.destination);
}

bool ConstantMaskStage::Applies(const StageContext& stage) {
  const PixelTriple& d = stage.destination;
  return PixelPlane::IsSingleByte(d.shape) && d.alpha == nullptr && d.colour == nullptr &&
         PixelPlane::IsSingleByte(stage.first->shape) && IsRowByte(stage.second->shape);
}

int32_t ConstantMaskStage::RunSpan(int32_t x, int32_t xEnd) {
  if (x >= xEnd || destination_[0] == nullptr) return xEnd;
  uint8_t* out = CursorAt(destination_[0], x).pixel;
  const uint8_t* mask = CursorAt(first_[0], x).pixel;
  const int32_t s = *CursorAt(second_[0], x).pixel;
  for (int32_t i = 0, n = xEnd - x; i < n; ++i) out[i] = static_cast<uint8_t>(Mul255(s, mask[i]));
  return xEnd;
}

bool ShapeUnion1Stage::Applies(const StageContext& stage) {
  const PixelTriple& d = stage.destination;
  return PixelPlane::IsSingleByte(d.shape) && d.alpha == nullptr && d.colour == nullptr &&
         PixelPlane::IsSingleByte(stage.first->shape) && PixelPlane::IsSingleByte(stage.second->shape);
}

int32_t ShapeUnion1Stage::RunSpan(int32_t x, int32_t xEnd) {
  if (x >= xEnd || destination_[0] == nullptr) return xEnd;
  uint8_t* out = CursorAt(destination_[0], x).pixel;
  const uint8_t* b = CursorAt(first_[0], x).pixel;
  const uint8_t* s = CursorAt(second_[0], x).pixel;
  for (int32_t i = 0, n = xEnd - x; i < n; ++i) out[i] = static_cast<uint8_t>(Union255(b[i], s[i]));
  return xEnd;
}

bool LerpInterleavedStage::CanUseInterleaved(const StageContext& stage) {
  return PixelPlane::IsSingleByte(stage.first->shape) && stage.second->IsInterleavedBgra() &&
         stage.third->IsInterleavedBgra() && stage.destination.IsInterleavedBgraNoShape() &&
         !stage.destination.alpha->IsSharedConstant();
}

int32_t LerpInterleavedStage::RunSpan(int32_t x, int32_t xEnd) {
  if (x >= xEnd) return xEnd;
  // The alpha cursors address byte 0 of each pixel; the four bytes follow.
  uint8_t* out = CursorAt(destination_[1], x).pixel;
  const uint8_t* mask = CursorAt(first_[0], x).pixel;
  const uint8_t* p = CursorAt(second_[1], x).pixel;
  const uint8_t* q = CursorAt(third_[1], x).pixel;
  for (int32_t i = 0, n = xEnd - x; i < n; ++i, out += 4, p += 4, q += 4) {
    const int32_t m = mask[i];
    for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(Lerp255(p[b], q[b], m));
  }
  return xEnd;
}

template <bool ConstMask>
LerpToColourStageOf<ConstMask>::LerpToColourStageOf(StageContext& stage) : BlendStage(stage) {
  const uint8_t* colour = CursorAt(stage.third->colour, 0).pixel;
  blueRed_ = ColourLanesBlueRed(colour);
  greenAlpha_ = ColourLanesGreenAlpha(colour);
}

template <bool ConstMask>
bool LerpToColourStageOf<ConstMask>::CanUse(const StageContext& stage) {
  const PixelPlane* mask = stage.first->shape;
  return mask != nullptr && FormatIs(mask->format, 1, 0, 0, ConstMask ? 0 : 1) &&
         stage.second->IsInterleavedBgra() && stage.third->IsOpaqueConstBgr() &&
         stage.destination.IsInterleavedBgraNoShape() && !stage.destination.alpha->IsSharedConstant();
}

template <bool ConstMask>
int32_t LerpToColourStageOf<ConstMask>::RunSpan(int32_t x, int32_t xEnd) {
  if (x >= xEnd) return xEnd;
  uint8_t* out = CursorAt(destination_[1], x).pixel;
  const uint8_t* mask = CursorAt(first_[0], x).pixel;
  const uint8_t* p = CursorAt(second_[1], x).pixel;
  LerpPixelsToColour<ConstMask>(out, p, mask, xEnd - x, blueRed_, greenAlpha_);
  return xEnd;
}

template class LerpToColourStageOf<false>;
template class LerpToColourStageOf<true>;

bool NormalInterleavedStage::CanUse(const StageContext& stage) {
  const PixelTriple& d = stage.destination;
  const PixelPlane* alpha = stage.second->alpha;
  const PixelPlane* colour = stage.second->colour;
  return d.IsInterleavedBgraNoShape() && !d.alpha->IsSharedConstant() && stage.first->IsInterleavedBgra() &&
         alpha != nullptr && colour != nullptr && alpha->format.Count() == 1 && alpha->format.channelStep == 0 &&
         colour->format.Count() == 3;
}

int32_t NormalInterleavedStage::RunSpan(int32_t x, int32_t xEnd) {
  if (x >= xEnd) return xEnd;
  // Pixel starts: colour bytes 0-2 (blue first), alpha byte 3.
  uint8_t* out = CursorAt(destination_[1], x).pixel;
  const uint8_t* backdrop = CursorAt(first_[1], x).pixel;
  const SpanCursor alpha = CursorAt(second_[1], x), colour = CursorAt(second_[2], x);
  const uint8_t* sa = alpha.pixel + alpha.firstOffset;
  // The source's red, green and blue, wherever its layout keeps them: bytes
  // 2, 1, 0 of its pixels, or planes of their own (a pattern's cells drawn
  // over their area).
  const uint8_t* red = colour.Channel(0);
  const uint8_t* green = colour.Channel(1);
  const uint8_t* blue = colour.Channel(2);
  const ptrdiff_t step = colour.columnStep;
  // Sources are mostly whole or nothing pixel by pixel (a shading or an
  // image is opaque, a pattern's cells drawn over their area are clear
  // between them): an opaque pixel's colour is the result and a clear one
  // leaves the backdrop, both as the blend below would give them, at a
  // fraction of the work.
  const bool inPlace = out == backdrop;
  for (int32_t n = xEnd - x; n > 0;
       --n, out += 4, backdrop += 4, sa += alpha.columnStep, red += step, green += step, blue += step) {
    const int32_t as = *sa;
    if (as == 255) {
      out[0] = *blue;
      out[1] = *green;
      out[2] = *red;
      out[3] = 255;
      continue;
    }
    if (as == 0 && (*red | *green | *blue) == 0) {
      if (!inPlace) std::memmove(out, backdrop, 4);
      continue;
    }
    const int32_t keep = 255 - as;
    out[0] = static_cast<uint8_t>(Div255(*blue * 255 + keep * backdrop[0]));
    out[1] = static_cast<uint8_t>(Div255(*green * 255 + keep * backdrop[1]));
    out[2] = static_cast<uint8_t>(Div255(*red * 255 + keep * backdrop[2]));
    out[3] = static_cast<uint8_t>(Union255(backdrop[3], as));
  }
  return xEnd;
}

namespace {

// Every channel of a span's pixels set to one byte.
void FillChannels(SpanCursor d, int32_t n, uint8_t value) {
  for (int32_t c = 0; c < d.count; ++c) {
    uint8_t* out = d.Channel(c);
    if (d.columnStep == 1) {
      std::memset(out, value, static_cast<size_t>(n));
      continue;
    }
    for (int32_t i = 0; i < n; ++i) out[static_cast<ptrdiff_t>(i) * d.columnStep] = value;
  }
}

// Three channels in 4-byte pixels, the last channel first: channel 0 at
// byte 2, channel 2 at byte 0, byte 3 the pixel's own.
bool IsPackedReversedColour(const SpanCursor& c) {
  return c.channelStep == -1 && c.columnStep == 4 && c.firstOffset == 2;
}

// `n` 4-byte pixels' colour (bytes 0 to 2) from the source's, a word at a
// time, several pixels to a step (gathered in locals, which alias neither
// buffer, so that the compiler runs them as vectors). Byte 3 is kept, or
// with kOpaque set to 255 (an alpha byte).
template <bool kOpaque>
void CopyColourWords(uint8_t* out, const uint8_t* in, int32_t n) {
  constexpr uint8_t kColourBytes[4] = {0xFF, 0xFF, 0xFF, 0};
  uint32_t colour;
  std::memcpy(&colour, kColourBytes, 4);
  auto word = [colour](const uint8_t* to, const uint8_t* from) {
    uint32_t kept, copied;
    std::memcpy(&copied, from, 4);
    if constexpr (kOpaque) {
      kept = ~colour;
    } else {
      std::memcpy(&kept, to, 4);
    }
    return (kept & ~colour) | (copied & colour);
  };
  constexpr int32_t kBlock = 8;
  int32_t i = 0;
  for (; i + kBlock <= n; i += kBlock, out += 4 * kBlock, in += 4 * kBlock) {
    uint8_t from[4 * kBlock], to[4 * kBlock];
    std::memcpy(from, in, sizeof(from));
    if constexpr (!kOpaque) std::memcpy(to, out, sizeof(to));
    uint32_t words[kBlock];
    for (int32_t k = 0; k < kBlock; ++k) words[k] = word(to + 4 * k, from + 4 * k);
    std::memcpy(out, words, sizeof(words));
  }
  for (; i < n; ++i, out += 4, in += 4) {
    const uint32_t one = word(out, in);
    std::memcpy(out, &one, 4);
  }
}

// Channel c of the destination from channel c of the source (the one
// channel of a shared plane for all), pixel by pixel.
void CopyChannels(SpanCursor d, SpanCursor s, int32_t n) {
  if (d.count == 3 && IsPackedReversedColour(d) && IsPackedReversedColour(s)) {
    // The usual layout: a pixel's three bytes are its first three.
    CopyColourWords<false>(d.Channel(2), s.Channel(2), n);
    return;
  }
  if (d.count == 3) {
    // Colour: the three bytes of a pixel together.
    uint8_t* out = d.Channel(0);
    const uint8_t* in = s.Channel(0);
    const ptrdiff_t dc = d.channelStep, sc = s.channelStep;
    for (int32_t i = 0; i < n; ++i, out += d.columnStep, in += s.columnStep) {
      const uint8_t c0 = in[0], c1 = in[sc], c2 = in[2 * sc];
      out[0] = c0;
      out[dc] = c1;
      out[2 * dc] = c2;
    }
    return;
  }
  for (int32_t c = 0; c < d.count; ++c) {
    uint8_t* out = d.Channel(c);
    const uint8_t* in = s.Channel(c);
    for (int32_t i = 0; i < n; ++i) {
      out[static_cast<ptrdiff_t>(i) * d.columnStep] = in[static_cast<ptrdiff_t>(i) * s.columnStep];
    }
  }
}

bool SameBytes(const SpanCursor& a, const SpanCursor& b) {
  return a.pixel == b.pixel && a.firstOffset == b.firstOffset && a.channelStep == b.channelStep &&
         a.columnStep == b.columnStep;
}

}  // namespace

bool NormalOpaqueSourceStage::CanUse(const StageContext& stage) {
  return stage.second != nullptr && PixelPlane::IsAbsentOrOpaque(stage.second->shape) &&
         PixelPlane::IsAbsentOrOpaque(stage.second->alpha);
}

int32_t NormalOpaqueSourceStage::RunSpan(int32_t x, int32_t xEnd) {
  if (x >= xEnd) return xEnd;
  const int32_t n = xEnd - x;
  const SpanCursor colour = CursorAt(destination_[2], x), alpha = CursorAt(destination_[1], x);
  const SpanCursor from = CursorAt(second_[2], x);
  if (IsPackedReversedColour(colour) && IsPackedReversedColour(from) && alpha.count == 1 &&
      alpha.Channel(0) == colour.Channel(0) + 1 && CursorAt(destination_[0], x).count == 0) {
    // A page's own pixels: the colour and an opaque alpha fill each 4-byte
    // pixel whole.
    CopyColourWords<true>(colour.Channel(2), from.Channel(2), n);
    return xEnd;
  }
  CopyChannels(colour, from, n);
  FillChannels(alpha, n, 255);
  FillChannels(CursorAt(destination_[0], x), n, 255);
  return xEnd;
}

bool NormalClearSourceStage::CanUse(const StageContext& stage) {
  const PixelTriple* source = stage.second;
  return source != nullptr && source->shape != nullptr && source->shape->IsZeroConstant() &&
         source->alpha != nullptr && source->alpha->IsZeroConstant() && source->colour != nullptr &&
         source->colour->IsZeroConstant();
}

int32_t NormalClearSourceStage::RunSpan(int32_t x, int32_t xEnd) {
  if (x >= xEnd) return xEnd;
  const int32_t n = xEnd - x;
  // Colour first, then alpha, then shape, as the general stage writes them.
  for (int k = 2; k >= 0; --k) {
    const SpanCursor d = CursorAt(destination_[k], x);
    if (d.count == 0) continue;
    const SpanCursor b = k == 0 ? SharedChannelCursorAt(first_[0], x) : CursorAt(first_[k], x);
    if (!SameBytes(d, b)) CopyChannels(d, b, n);
  }
  return xEnd;
}

}  // namespace raster
