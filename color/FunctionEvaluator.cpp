/*
 * Pairs each function type with two evaluation routines: a Fixed form, and a unit form that the
 * byte paths run between ByteToFixed and ClampedFixedToByte. An evaluator picks its pair once,
 * from the function's type code and the precision, at construction or in SetPrecision. EvalBytes
 * and EvalBytesRow then skip any choice per pixel, and EvalFixed gathers strided Fixed values for
 * the Fixed routine. The static helpers look the pair up on every call instead. A type code with
 * no case throws kMalformed, so no evaluator is built for it.
 */
#include "color/FunctionEvaluator.h"

#include "color/CalculatorFunction.h"
#include "color/ExponentialFunction.h"
#include "color/ColorConverter.h"
#include "color/SampledFunction.h"
#include "color/StitchingFunction.h"
#include <algorithm>
#include <type_traits>

#include "runtime/errors/ErrorTrap.h"

namespace color {

namespace {

// Copies as many values as the function has outputs; the byte paths never reach it, as they copy
// bytes for identity functions themselves.
void EvaluateIdentity(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  for (uint32_t j = 0; j < function.Outputs(); ++j) outputs[j] = inputs[j];
}
// Each cast holds because RoutinesFor hands a routine out only for the type code of that class.
void EvaluateSampledFixed(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  static_cast<SampledFunction&>(function).EvaluateFixed(inputs, outputs);
}
void EvaluateSampledUnit(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  static_cast<SampledFunction&>(function).EvaluateUnit(inputs, outputs);
}
void EvaluateExponential(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  static_cast<ExponentialFunction&>(function).EvaluateFixed(inputs, outputs);
}
// Sub-functions of a stitching function run in Fixed in both forms; only
// the final outputs become bytes.
void EvaluateStitching(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  static_cast<StitchingFunction&>(function).EvaluateFixed(inputs, outputs);
}
void EvaluateCalculatorFixed(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  static_cast<CalculatorFunction&>(function).EvaluateFixed(inputs, outputs);
}
void EvaluateCalculatorUnit(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  static_cast<CalculatorFunction&>(function).EvaluateUnit(inputs, outputs);
}
void EvaluateCalculatorSampledFixed(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  static_cast<CalculatorFunction&>(function).EvaluateSampledFixed(inputs, outputs);
}
void EvaluateCalculatorSampledUnit(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  static_cast<CalculatorFunction&>(function).EvaluateSampledUnit(inputs, outputs);
}

// `fixed` serves EvalFixed and the static helpers; `unit` serves the byte paths.
struct FunctionRoutines {
  FunctionEvaluator::Routine fixed;
  FunctionEvaluator::Routine unit;
};

// Precision changes the routines of calculator functions only; the default of kExact makes
// EvaluateFixed run the program itself.
FunctionRoutines RoutinesFor(int32_t type, FunctionEvaluator::Precision precision = FunctionEvaluator::kExact) {
  switch (type) {
    case PdfFunction::kIdentity:
      return {EvaluateIdentity, EvaluateIdentity};
    case PdfFunction::kSampled:
      return {EvaluateSampledFixed, EvaluateSampledUnit};
    case PdfFunction::kExponential:
      return {EvaluateExponential, EvaluateExponential};
    case PdfFunction::kStitching:
      return {EvaluateStitching, EvaluateStitching};
    case PdfFunction::kCalculator:
      if (precision == FunctionEvaluator::kSampled)
        return {EvaluateCalculatorSampledFixed, EvaluateCalculatorSampledUnit};
      return {EvaluateCalculatorFixed, EvaluateCalculatorUnit};
    default:
      runtime::ThrowRuntime(runtime::kMalformed);
  }
}

// Moves by a byte count, not an element count, and keeps T's constness. For example, a Fixed
// pointer with a stride of 12 and i = 2 moves 24 bytes, which is 6 Fixed values on.
template <class T>
T* Advanced(T* pointer, ptrdiff_t bytes) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(pointer) + bytes);
}

}  // namespace

FunctionEvaluator::FunctionEvaluator(PdfFunctionRef function, Precision precision)
    : function_(std::move(function)) {
  SetPrecision(precision);
}

// TypeCode is read again on every call, so an unknown type throws here, including from the
// constructor.
void FunctionEvaluator::SetPrecision(Precision precision) {
  const FunctionRoutines routines = RoutinesFor(function_->TypeCode(), precision);
  fixed_ = routines.fixed;
  unit_ = routines.unit;
}

void FunctionEvaluator::EvaluateFixed(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  RoutinesFor(function.TypeCode()).fixed(function, inputs, outputs);
}

// Picks the routines with kSampled, so a calculator function is read from its table.
void FunctionEvaluator::EvaluateSampled(PdfFunction& function, const Fixed* inputs, Fixed* outputs) {
  RoutinesFor(function.TypeCode(), kSampled).fixed(function, inputs, outputs);
}

void FunctionEvaluator::EvalBytes(uint8_t* out, ptrdiff_t outStride, const uint8_t* in,
                                  ptrdiff_t inStride) const {
  PdfFunction& function = *function_;
  const uint32_t m = function.Inputs();
  const uint32_t n = function.Outputs();
  // Identity copies the bytes without the Fixed round trip, so each byte passes through unchanged.
  if (function.TypeCode() == PdfFunction::kIdentity) {
    for (uint32_t j = 0; j < n; ++j) out[j * outStride] = in[j * inStride];
    return;
  }
  // The function's Inputs and Outputs must not exceed kMaxArity, the size of these buffers.
  Fixed inputs[PdfFunction::kMaxArity];
  Fixed outputs[PdfFunction::kMaxArity];
  for (uint32_t i = 0; i < m; ++i) inputs[i] = ByteToFixed(in[i * inStride]);
  unit_(function, inputs, outputs);
  for (uint32_t j = 0; j < n; ++j) out[j * outStride] = ClampedFixedToByte(outputs[j]);
}

void FunctionEvaluator::EvalBytesRow(uint8_t* out, uint32_t count, const uint8_t* in, ptrdiff_t inStride,
                                     ptrdiff_t pixelStride) const {
  PdfFunction& function = *function_;
  const uint32_t m = function.Inputs();
  const uint32_t n = function.Outputs();
  if (function.TypeCode() == PdfFunction::kIdentity) {
    for (uint32_t k = 0; k < count; ++k) EvalBytes(out + static_cast<size_t>(k) * n, 1, in + k * pixelStride, inStride);
    return;
  }
  // `last` holds the previous pixel's input bytes. Its zeros are never compared, because `same` is
  // false at k = 0.
  uint8_t last[PdfFunction::kMaxArity] = {};
  Fixed inputs[PdfFunction::kMaxArity];
  Fixed outputs[PdfFunction::kMaxArity];
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* pixel = in + k * pixelStride;
    uint8_t* result = out + static_cast<size_t>(k) * n;
    bool same = k > 0;
    // The loop stores every byte, even after a mismatch, so `last` always ends as this pixel's
    // inputs. For example, with pixels (10,20), (10,20), (10,21), the second pixel copies the
    // first one's outputs and the third is evaluated.
    for (uint32_t i = 0; i < m; ++i) {
      const uint8_t b = pixel[i * inStride];
      same = same && b == last[i];
      last[i] = b;
    }
    if (same) {
      // The n bytes before `result` are the previous pixel's outputs, because each pixel's outputs
      // lie contiguously.
      std::copy(result - n, result, result);
      continue;
    }
    // Converts from `last`, which now holds this pixel's bytes.
    for (uint32_t i = 0; i < m; ++i) inputs[i] = ByteToFixed(last[i]);
    unit_(function, inputs, outputs);
    for (uint32_t j = 0; j < n; ++j) result[j] = ClampedFixedToByte(outputs[j]);
  }
}

void FunctionEvaluator::EvalFixed(Fixed* out, ptrdiff_t outStride, const Fixed* in,
                                  ptrdiff_t inStride) const {
  PdfFunction& function = *function_;
  Fixed inputs[PdfFunction::kMaxArity];
  Fixed outputs[PdfFunction::kMaxArity];
  // Both strides count bytes, which is why Advanced moves the pointers rather than plain indexing.
  for (uint32_t i = 0; i < function.Inputs(); ++i) inputs[i] = *Advanced(in, i * inStride);
  fixed_(function, inputs, outputs);
  for (uint32_t j = 0; j < function.Outputs(); ++j) *Advanced(out, j * outStride) = outputs[j];
}

}  // namespace color
