#include "color/PassThroughConverter.h"

#include <cstring>

#include "color/BasicStages.h"
#include "color/GammaConversion.h"

namespace color {

namespace {

enum class PassThroughGamma { kNone, kEncode, kDecode };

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

}  // namespace

void PassThroughConverter::ConvertRect(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0,
                                       int32_t y0, int32_t x1, int32_t y1) {
  if (Type() != kBytes || linear_ || x1 <= x0) {
    ColorConverter::ConvertRect(destination, source, x0, y0, x1, y1);
    return;
  }
  const int32_t destinationStep = destination.componentStep;
  const int32_t sourceStep = source.componentStep;
  const bool packed = destinationStep == 1 && sourceStep == 1 && destination.pixelStep == channels_ &&
                      source.pixelStep == channels_;
  const size_t rowBytes = static_cast<size_t>(x1 - x0) * static_cast<size_t>(channels_);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* out = destination.PixelAt(x0, y);
    const uint8_t* in = source.PixelAt(x0, y);
    if (packed) {
      std::memcpy(out, in, rowBytes);
      continue;
    }
    for (int32_t x = x0; x < x1; ++x, out += destination.pixelStep, in += source.pixelStep) {
      for (int32_t c = 0; c < channels_; ++c) out[c * destinationStep] = in[c * sourceStep];
    }
  }
}

void PassThroughConverter::ConvertPixel(void* destination, int32_t destinationStep, const void* source,
                                        int32_t sourceStep) {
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
