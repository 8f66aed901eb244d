/*
 * Converts a colour space into itself. 16.16 components are clamped to [0, 1.0] or gamma-encoded
 * or decoded, and bytes are copied or passed through the byte gamma functions. ConvertPixel
 * decodes only for a linear target, while EncodePixel and DecodePixel always apply their own
 * direction. ConvertRect copies byte rows directly and leaves every other case to the base class.
 */
#include "color/PassThroughConverter.h"

#include <cstring>

#include "color/BasicStages.h"
#include "color/GammaConversion.h"

namespace color {

namespace {

enum class PassThroughGamma { kNone, kEncode, kDecode };

// Steps count components of the buffer's type, Fixed or byte, because the pointers are indexed
// only after they are cast.
void PassThroughPixel(ColorConverter::ComponentType type, PassThroughGamma gamma, int32_t channels,
                      void* destination, int32_t destinationStep, const void* source, int32_t sourceStep) {
  if (type == ColorConverter::kFixed) {
    auto* out = static_cast<Fixed*>(destination);
    const auto* in = static_cast<const Fixed*>(source);
    const auto count = static_cast<uint32_t>(channels);
    if (gamma == PassThroughGamma::kEncode) {
      EncodeGammaFixed(out, destinationStep, in, sourceStep, count);
    } else if (gamma == PassThroughGamma::kDecode) {
      DecodeGammaFixed(out, destinationStep, in, sourceStep, count);
    } else {
      // Without gamma, 16.16 input is clamped into [0, 1.0]; bytes further down are copied
      // unchanged.
      for (int32_t c = 0; c < channels; ++c) out[c * destinationStep] = ClampUnit(in[c * sourceStep]);
    }
    return;
  }
  auto* out = static_cast<uint8_t*>(destination);
  const auto* in = static_cast<const uint8_t*>(source);
  for (int32_t c = 0; c < channels; ++c) {
    const uint8_t value = in[c * sourceStep];
    out[c * destinationStep] = gamma == PassThroughGamma::kEncode   ? EncodeGammaByte(value)
                               : gamma == PassThroughGamma::kDecode ? DecodeGammaByte(value)
                                                                    : value;
  }
}

// One row of `width` pixels of `channels` bytes each, components
// `componentStep` apart and pixels `pixelStep` apart on both sides.
void CopyPixelRow(uint8_t* out, const ColorBuffer& destination, const uint8_t* in, const ColorBuffer& source,
                  int32_t channels, int32_t width) {
  const ptrdiff_t outPixel = destination.pixelStep, inPixel = source.pixelStep;
  const ptrdiff_t outStep = destination.componentStep, inStep = source.componentStep;
  // Packed on both sides means one step per component and `channels` bytes per pixel; for example
  // 10 pixels of 3 channels copy 30 bytes at once.
  if (outStep == 1 && inStep == 1 && outPixel == channels && inPixel == channels) {
    // Packed on both sides: the row is one run of bytes.
    std::memmove(out, in, static_cast<size_t>(width) * static_cast<size_t>(channels));
    return;
  }
  // Three channels are unrolled: each pixel's three bytes are read before any of them is written.
  if (channels == 3) {
    for (int32_t x = 0; x < width; ++x, out += outPixel, in += inPixel) {
      const uint8_t c0 = in[0], c1 = in[inStep], c2 = in[2 * inStep];
      out[0] = c0;
      out[outStep] = c1;
      out[2 * outStep] = c2;
    }
    return;
  }
  // The general layout, one component at a time.
  for (int32_t x = 0; x < width; ++x, out += outPixel, in += inPixel) {
    for (int32_t c = 0; c < channels; ++c) out[c * outStep] = in[c * inStep];
  }
}

}  // namespace

void PassThroughConverter::ConvertRect(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0,
                                       int32_t y0, int32_t x1, int32_t y1) {
  // 16.16 buffers and linear targets need a clamp or decode per value, so they go through the base
  // class's rectangle conversion.
  if (Type() != kBytes || linear_) {
    ColorConverter::ConvertRect(destination, source, x0, y0, x1, y1);
    return;
  }
  // Rows y0 up to y1, exclusive; an empty or inverted width copies no rows.
  for (int32_t y = y0; y < y1 && x1 > x0; ++y) {
    CopyPixelRow(destination.PixelAt(x0, y), destination, source.PixelAt(x0, y), source, channels_, x1 - x0);
  }
}

void PassThroughConverter::ConvertPixel(void* destination, int32_t destinationStep, const void* source,
                                        int32_t sourceStep) {
  // Decodes to linear light only when the target is linear; otherwise it copies or clamps.
  PassThroughPixel(Type(), linear_ ? PassThroughGamma::kDecode : PassThroughGamma::kNone, channels_, destination,
                   destinationStep, source, sourceStep);
}

void PassThroughConverter::EncodePixel(void* destination, int32_t destinationStep, const void* source,
                                       int32_t sourceStep) {
  PassThroughPixel(Type(), PassThroughGamma::kEncode, channels_, destination, destinationStep, source, sourceStep);
}

void PassThroughConverter::DecodePixel(void* destination, int32_t destinationStep, const void* source,
                                       int32_t sourceStep) {
  PassThroughPixel(Type(), PassThroughGamma::kDecode, channels_, destination, destinationStep, source, sourceStep);
}

}  // namespace color
