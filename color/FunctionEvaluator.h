#pragma once
// Runs one function on 8-bit or 16.16 values at any stride. The routine
// for the function's type is chosen once, when the evaluator is built, so
// a converter that evaluates a tint transform per pixel makes no choice
// per pixel.
#include <cstddef>
#include <cstdint>

#include "color/PdfFunction.h"

namespace color {

class FunctionEvaluator {
 public:
  using Routine = void (*)(PdfFunction& function, const Fixed* inputs, Fixed* outputs);

  // How a calculator function is run: its program every time, or read
  // from its table where that holds (for converters and shadings that
  // evaluate at every pixel; see CalculatorTable). Other types are the
  // same either way.
  enum Precision : uint8_t { kExact, kSampled };

  // kMalformed for a function of a type no evaluator knows.
  explicit FunctionEvaluator(PdfFunctionRef function, Precision precision = kExact);

  // m input bytes `inStride` apart to n output bytes `outStride` apart.
  // Every output is clamped to 0..255, never wrapped.
  void EvalBytes(uint8_t* out, ptrdiff_t outStride, const uint8_t* in, ptrdiff_t inStride) const;
  // EvalBytes over `count` pixels `pixelStride` apart, each pixel's n
  // outputs contiguous from out + n * k. A pixel equal to the one before it
  // takes that one's outputs: images repeat colours along their rows, and
  // a calculator program costs more than the rest of a pixel together.
  void EvalBytesRow(uint8_t* out, uint32_t count, const uint8_t* in, ptrdiff_t inStride,
                    ptrdiff_t pixelStride) const;
  // The same on 16.16 values; the strides count bytes.
  void EvalFixed(Fixed* out, ptrdiff_t outStride, const Fixed* in, ptrdiff_t inStride) const;

  const PdfFunction& Function() const { return *function_; }
  // From now on, evaluates as `precision` says.
  void SetPrecision(Precision precision);

  // Contiguous forms of any function, by its type: the Fixed result, and
  // the values the byte form converts (the sampled function's unit range
  // in place of Decode, the calculator's Range normalisation).
  static void EvaluateFixed(PdfFunction& function, const Fixed* inputs, Fixed* outputs);
  // EvaluateFixed for a caller that evaluates at every pixel.
  static void EvaluateSampled(PdfFunction& function, const Fixed* inputs, Fixed* outputs);

 private:
  PdfFunctionRef function_;
  Routine fixed_;
  Routine unit_;
};

}  // namespace color
