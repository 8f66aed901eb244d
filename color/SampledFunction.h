#pragma once
// FunctionType 0: a grid of samples read from the stream and interpolated
// multilinearly between the 2^m corners of the cell an input falls in.
#include <cstdint>

#include "color/PdfFunction.h"
#include "color/SampledSpanKernels.h"

namespace color {

class SampledFunction final : public PdfFunction {
 public:
  // Grids of more inputs would need 2^m corners per evaluation.
  static constexpr uint32_t kMaxInputs = 12;
  // A Size above this is refused (a grid index must stay a 16.16 number).
  static constexpr int32_t kMaxSize = 32767;

  // Reads Size, BitsPerSample, Encode, Decode and the samples from the
  // stream `dictionary`. kMalformed for a missing Range, a Size below 1 or
  // above kMaxSize, an unsupported BitsPerSample, too little sample data.
  SampledFunction(runtime::LibraryContext* context, const runtime::ObjectHandle& domain,
                  const runtime::ObjectHandle& range, const runtime::ObjectHandle& dictionary,
                  streams::StreamOpener* opener);

  // The interpolated samples (on the 16-bit scale, not yet decoded) at
  // `inputs` into `values` (n of them).
  void Interpolate(const Fixed* inputs, Fixed* values);
  // The Fixed form: Decode, then the Range clip.
  void EvaluateFixed(const Fixed* inputs, Fixed* outputs);
  // The byte form: the unit range in place of Decode, then the Range clip.
  void EvaluateUnit(const Fixed* inputs, Fixed* outputs);
  // EvaluateFixed at `count` points, point p at inputs + p x stride and its
  // outputs at outputs + p x Outputs(): the same values, the function's
  // own choices made once for the span (a shading's row of pixels).
  void EvaluateFixedSpan(const Fixed* inputs, uint32_t stride, uint32_t count, Fixed* outputs);

  // The grid position of input i: Domain clip, Encode, then limited to
  // [0, Size - 1].
  Fixed EncodeInput(uint32_t i, Fixed x) const;
  const uint32_t* Samples() const { return samples_; }

  // Whether the two-input span form below takes this function (two
  // inputs, Decode [0 1] on every output, at most kSpanOutputs outputs):
  // then a caller may work its cells itself with the next two.
  bool HasCellSpans() const { return inputs_ == 2 && unitDecode_ && outputs_ <= kSpanOutputs; }
  // EncodeInput of `count` inputs `stride` apart into `positions`.
  void EncodeSpan(uint32_t input, const Fixed* inputs, uint32_t stride, uint32_t count, Fixed* positions) const;
  // The corners of the grid cell whose lower corner is (base0, base1), both
  // within the grid, with the Range (a function of HasCellSpans).
  void LoadCell(int32_t base0, int32_t base1, BilinearCell& cell) const;

 private:
  uint32_t SelfSize() const override { return sizeof(*this); }
  // EncodeInput, inlined where the evaluations call it.
  Fixed Encode(uint32_t i, Fixed x) const;
  // What Encode reads of input i, held apart from the function.
  struct EncodeStep {
    Fixed d0, d1, e0, e1;
    Fixed top;     // Size - 1
    int8_t shift;  // domainShift_
    Fixed Encode(Fixed x) const;
    // Encode of `count` inputs `stride` apart into `positions`.
    void EncodeSpan(const Fixed* inputs, uint32_t stride, uint32_t count, Fixed* positions) const;
  };
  EncodeStep StepFor(uint32_t i) const;
  // EvaluateFixedSpan's fast form takes at most this many outputs (a
  // colour's components, CMYK and more), and the grid positions of this
  // many points at a time.
  static constexpr uint32_t kSpanOutputs = BilinearCell::kMaxOutputs;
  static constexpr uint32_t kSpanPoints = 32;
  // EvaluateFixedSpan's two-input form with Decode [0 1]; kOutputs is
  // Outputs() when it is not 0.
  template <uint32_t kOutputs>
  void SpanTwo(const Fixed* inputs, uint32_t stride, uint32_t count, Fixed* outputs) const;
  // The sample rows and columns of the grid cell whose lower corner is
  // (base0, base1): its corners' samples start at near + column0, near +
  // column1, far + column0 and far + column1.
  struct CellCorners {
    const uint32_t* near;
    const uint32_t* far;
    size_t column0, column1;
  };
  CellCorners CornersOf(int32_t base0, int32_t base1) const;
  // Interpolate for two inputs.
  void InterpolateTwo(const Fixed* inputs, Fixed* values) const;
  // Decode, then the Range clip, of interpolated samples in place.
  void Decode(Fixed* outputs) const;
  void ReadSamples(const runtime::ObjectHandle& dictionary, streams::StreamOpener* opener,
                   uint32_t bitsPerSample, uint64_t gridPoints);

  int32_t size_[kMaxInputs] = {};
  // Per input: log2 of the Domain's width when it is a power of two (a
  // Domain of [0 1], the usual one), else -1; Encode then divides by a
  // shift.
  int8_t domainShift_[kMaxInputs] = {};
  // Every Decode pair is [0 1], which maps the 16-bit scale onto itself.
  bool unitDecode_ = false;
  Fixed* encode_ = nullptr;
  Fixed* decode_ = nullptr;
  Fixed* unitRange_ = nullptr;
  uint32_t* samples_ = nullptr;
  // Evaluation scratch: 2^m x n corner values.
  Fixed* corners_ = nullptr;
};

}  // namespace color
