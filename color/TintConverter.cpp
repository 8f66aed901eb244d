/*
 * Implements the tint-space converters in both component forms, explicitly instantiated for
 * uint8_t and Fixed. The All converter reads one tint, writes one value into each target
 * component, and applies the gamma over those components itself. The tint transform converter
 * evaluates the function into a buffer and hands the results to the wrapped alternate converter:
 * pixel by pixel in ConvertPixel, and in pieces of a row in ConvertRect. PrepareForPixels switches
 * the evaluator to sampled precision and passes the call on.
 */
#include "color/TintConverter.h"

#include <algorithm>
#include <type_traits>

#include "color/ColorSpace.h"
#include "color/GammaConversion.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

namespace {

// Limits the target to 1 .. kMaxArity components, so count_ never exceeds kMaxArity; any other
// target throws kMalformed when the converter is built.
uint32_t AllTargetComponents(const ColorSpace& target) {
  const int32_t count = target.ComponentCount();
  if (count <= 0 || static_cast<uint32_t>(count) > PdfFunction::kMaxArity) runtime::ThrowRuntime(runtime::kMalformed);
  return static_cast<uint32_t>(count);
}

// The tint function on one pixel into contiguous outputs.
void EvaluateTint(const FunctionEvaluator& evaluator, uint8_t* outputs, const uint8_t* source, int32_t sourceStep) {
  evaluator.EvalBytes(outputs, 1, source, sourceStep);
}
// EvalFixed takes strides in bytes: a source step of 3 components becomes 3 * sizeof(Fixed) bytes,
// and the outputs are packed one Fixed apart.
void EvaluateTint(const FunctionEvaluator& evaluator, Fixed* outputs, const Fixed* source, int32_t sourceStep) {
  evaluator.EvalFixed(outputs, sizeof(Fixed), source,
                      static_cast<ptrdiff_t>(sourceStep) * static_cast<ptrdiff_t>(sizeof(Fixed)));
}

}  // namespace

template <class Component>
AllSeparationConverterOf<Component>::AllSeparationConverterOf(runtime::LibraryContext* context,
                                                              const ColorSpace& target)
    : ColorConverter(context, ComponentTraits<Component>::kType),
      count_(AllTargetComponents(target)),
      subtractive_(target.IsSubtractive()) {}

template <class Component>
void AllSeparationConverterOf<Component>::ConvertPixel(void* destination, int32_t destinationStep,
                                                       const void* source, int32_t) {
  using Traits = ComponentTraits<Component>;
  // Only the first source component is read, so the source step goes unused.
  const Component tint = Traits::Clamp(*static_cast<const Component*>(source));
  // Example: a tint t gives t in every component of a subtractive target, and kOne - t in every
  // component of an additive one.
  const Component value = subtractive_ ? tint : static_cast<Component>(Traits::kOne - tint);
  auto* out = static_cast<Component*>(destination);
  for (uint32_t c = 0; c < count_; ++c) ComponentAt(out, c, destinationStep) = value;
}

// The "All" converters wrap no converter to forward the display gamma to:
// they apply it over the target's components themselves.
template <class Component>
void AllSeparationConverterOf<Component>::EncodePixel(void* destination, int32_t destinationStep,
                                                      const void* source, int32_t sourceStep) {
  EncodeGamma(static_cast<Component*>(destination), destinationStep, static_cast<const Component*>(source),
              sourceStep, count_);
}

template <class Component>
void AllSeparationConverterOf<Component>::DecodePixel(void* destination, int32_t destinationStep,
                                                      const void* source, int32_t sourceStep) {
  DecodeGamma(static_cast<Component*>(destination), destinationStep, static_cast<const Component*>(source),
              sourceStep, count_);
}

template <class Component>
TintTransformConverterOf<Component>::TintTransformConverterOf(runtime::LibraryContext* context,
                                                              const PdfFunctionRef& function,
                                                              ColorConverterPtr alternate)
    : WrappingConverter(context, ComponentTraits<Component>::kType, std::move(alternate)),
      // The 8-bit form converts images, pixel by pixel; the 16.16 form
      // single colours, where the program's exact value costs little.
      evaluator_(function, std::is_same_v<Component, uint8_t> ? FunctionEvaluator::kSampled
                                                               : FunctionEvaluator::kExact) {}

template <class Component>
void TintTransformConverterOf<Component>::ConvertPixel(void* destination, int32_t destinationStep,
                                                       const void* source, int32_t sourceStep) {
  // The tints land packed in scratch_, so the alternate reads them with a step of 1.
  EvaluateTint(evaluator_, scratch_, static_cast<const Component*>(source), sourceStep);
  Wrapped().ConvertPixel(destination, destinationStep, scratch_, 1);
}

template <class Component>
void TintTransformConverterOf<Component>::ConvertRect(const ColorBuffer& destination, const ColorBuffer& source,
                                                      int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Rasterisers run on cooperative threads with small stacks: a piece
  // holds at most this many of the alternate's components.
  constexpr uint32_t kPieceValues = 128;
  const uint32_t outputs = evaluator_.Function().Outputs();
  if (outputs == 0 || outputs > kPieceValues) {
    // With no outputs, or more than a piece can hold, the base class's per-pixel path is used
    // instead.
    ColorConverter::ConvertRect(destination, source, x0, y0, x1, y1);
    return;
  }
  // Pixels per piece: with 3 outputs, 128 / 3 = 42 pixels, or 126 values, so tints is never
  // overrun.
  const int32_t most = static_cast<int32_t>(kPieceValues / outputs);
  const int32_t sourceStep = StepOf(source);
  Component tints[kPieceValues];
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1;) {
      // The width is taken in 64 bits so that x1 - x cannot overflow; the last piece of a row
      // holds whatever remains.
      const int32_t count = static_cast<int32_t>(std::min<int64_t>(most, int64_t{x1} - x));
      // Bytes are evaluated a whole piece at a time; Fixed tints are evaluated one pixel at a
      // time, each pixel's outputs placed after the previous pixel's.
      if constexpr (std::is_same_v<Component, uint8_t>) {
        evaluator_.EvalBytesRow(tints, static_cast<uint32_t>(count), source.PixelAt(x, y), sourceStep,
                                source.pixelStep);
      } else {
        for (int32_t k = 0; k < count; ++k) {
          EvaluateTint(evaluator_, tints + static_cast<size_t>(k) * outputs,
                       reinterpret_cast<const Component*>(source.PixelAt(x + k, y)), sourceStep);
        }
      }
      // The piece's tints laid out as a row that starts at (x, y).
      ColorBuffer piece;
      piece.base = reinterpret_cast<uint8_t*>(tints);
      piece.originX = x;
      piece.originY = y;
      piece.componentStep = static_cast<int32_t>(sizeof(Component));
      piece.pixelStep = static_cast<int32_t>(outputs * sizeof(Component));
      // Converts one row of count pixels at (x, y) in destination coordinates, reading from the
      // piece.
      Wrapped().ConvertRect(destination, piece, x, y, x + count, y + 1);
      x += count;
    }
  }
}

template <class Component>
void TintTransformConverterOf<Component>::PrepareForPixels(int64_t count) {
  // The switch is made whatever the count is; the count is only forwarded.
  evaluator_.SetPrecision(FunctionEvaluator::kSampled);
  Wrapped().PrepareForPixels(count);
}

// The header declares these extern, so these are the only definitions of the four forms.
template class AllSeparationConverterOf<uint8_t>;
template class AllSeparationConverterOf<Fixed>;
template class TintTransformConverterOf<uint8_t>;
template class TintTransformConverterOf<Fixed>;

}  // namespace color
