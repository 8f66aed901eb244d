#include "color/SampledFunction.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "color/SampledSpanKernels.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"
#include "streams/ChainedStream.h"
#include "streams/FilterChainBuilder.h"

namespace color {

using runtime::Array;
using runtime::Dictionary;
using runtime::ObjectHandle;

namespace {

// The sample data is read in one piece and unpacked; a budget of this
// many samples keeps a crafted Size from asking for more than the memory
// budget could ever give.
constexpr uint64_t kMaxSampleCount = uint64_t{1} << 22;

// One packed sample of `bits` bits at bit offset `bit` of `data`, on the
// 16-bit scale (a full 1-bit sample is 1.0, every other width's 0xFFFF).
uint32_t UnpackSample(const uint8_t* data, uint64_t bit, uint32_t bits) {
  const uint8_t* at = data + bit / 8;
  switch (bits) {
    case 1:
      return ((at[0] >> (7 - bit % 8)) & 1) * 65536u;
    case 2:
      return ((at[0] >> (6 - bit % 8)) & 3) * 21845u;
    case 4:
      return ((at[0] >> (4 - bit % 8)) & 15) * 4369u;
    case 8:
      return at[0] * 257u;
    case 12: {
      const uint32_t v = bit % 8 == 0 ? (at[0] << 4) | (at[1] >> 4) : ((at[0] & 15) << 8) | at[1];
      return (v << 4) + (v >> 8);
    }
    default:  // 16, 24, 32: the first two bytes, big-endian
      return (uint32_t{at[0]} << 8) | at[1];
  }
}

bool SupportedBits(int32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 12 || bits == 16 ||
         bits == 24 || bits == 32;
}

// The sample between two neighbours at `weight` (16 bits): samples are at
// most 65536, so nothing here leaves 32 bits.
Fixed Lerp(uint32_t low, uint32_t high, Fixed weight) {
  const Fixed a = static_cast<Fixed>(low);
  return a + runtime::FixedMul(static_cast<Fixed>(high) - a, weight);
}

}  // namespace

SampledFunction::SampledFunction(runtime::LibraryContext* context, const ObjectHandle& domain,
                                 const ObjectHandle& range, const ObjectHandle& dictionary,
                                 streams::StreamOpener* opener)
    : PdfFunction(context, kSampled, 4096, 1024) {
  ReadDomainAndRange(domain, range, true);
  if (outputs_ == 0 || inputs_ == 0 || inputs_ > kMaxInputs) runtime::ThrowRuntime(runtime::kMalformed);

  const ObjectHandle size = Dictionary::GetArray(dictionary, "Size");
  if (Array::Count(size) < inputs_) runtime::ThrowRuntime(runtime::kMalformed);
  // The grid's point count in 64 bits: with every Size at most 32767 and
  // at most 12 inputs the product cannot wrap before it is refused.
  uint64_t gridPoints = 1;
  for (uint32_t i = 0; i < inputs_; ++i) {
    size_[i] = Array::GetInteger(size, i);
    if (size_[i] < 1 || size_[i] > kMaxSize) runtime::ThrowRuntime(runtime::kMalformed);
    gridPoints *= static_cast<uint64_t>(size_[i]);
    if (gridPoints * outputs_ > kMaxSampleCount) runtime::ThrowRuntime(runtime::kMalformed);
  }
  const int32_t bitsPerSample = Dictionary::GetInteger(dictionary, "BitsPerSample");
  if (!SupportedBits(bitsPerSample)) runtime::ThrowRuntime(runtime::kMalformed);

  const ObjectHandle decode = Dictionary::GetOptionalArray(dictionary, "Decode");
  decode_ = decode.IsNull() ? range_ : ReadNumbers(decode, 2 * outputs_);
  unitDecode_ = true;
  for (uint32_t j = 0; j < outputs_; ++j)
    unitDecode_ = unitDecode_ && decode_[2 * j] == 0 && decode_[2 * j + 1] == runtime::kFixedOne;
  unitRange_ = AllocateFixed(2 * outputs_);
  for (uint32_t j = 0; j < outputs_; ++j) {
    const Fixed low = range_[2 * j];
    const Fixed high = range_[2 * j + 1];
    const bool unit = low >= 0 && low <= runtime::kFixedOne && high >= 0 && high <= runtime::kFixedOne;
    unitRange_[2 * j] = unit ? low : 0;
    unitRange_[2 * j + 1] = unit ? high : runtime::kFixedOne;
  }
  const ObjectHandle encode = Dictionary::GetOptionalArray(dictionary, "Encode");
  if (!encode.IsNull()) {
    encode_ = ReadNumbers(encode, 2 * inputs_);
  } else {
    encode_ = AllocateFixed(2 * inputs_);
    for (uint32_t i = 0; i < inputs_; ++i) {
      encode_[2 * i] = 0;
      encode_[2 * i + 1] = runtime::FixedFromInt(size_[i] - 1);
    }
  }
  for (uint32_t i = 0; i < inputs_; ++i) {
    const int64_t width = int64_t{domain_[2 * i + 1]} - domain_[2 * i];
    domainShift_[i] = static_cast<int8_t>(width > 0 && (width & (width - 1)) == 0 ? std::countr_zero(static_cast<uint64_t>(width)) : -1);
  }
  ReadSamples(dictionary, opener, static_cast<uint32_t>(bitsPerSample), gridPoints);
  corners_ = AllocateFixed((uint32_t{1} << inputs_) * outputs_);
}

void SampledFunction::ReadSamples(const ObjectHandle& dictionary, streams::StreamOpener* opener,
                                  uint32_t bitsPerSample, uint64_t gridPoints) {
  if (opener == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  const uint64_t sampleCount = gridPoints * outputs_;
  const uint64_t byteCount = (sampleCount * bitsPerSample + 7) / 8;
  auto data = streams::MakeRef<streams::ChainedStream>(Context(), opener->OpenStream(dictionary));
  // The packed bytes live only while they are unpacked: a scope of the
  // arena gives them back.
  runtime::ArenaAllocator packedArena(Context(), 4096, 1024);
  auto* packed = static_cast<uint8_t*>(packedArena.Alloc(static_cast<size_t>(byteCount)));
  if (data->Read({packed, static_cast<size_t>(byteCount)}) < byteCount) runtime::ThrowRuntime(runtime::kMalformed);
  samples_ = static_cast<uint32_t*>(arena_.Alloc(sizeof(uint32_t) * static_cast<size_t>(sampleCount)));
  runtime::ChargeWork(Context(), static_cast<int32_t>(sampleCount / 8));
  for (uint64_t s = 0; s < sampleCount; ++s) samples_[s] = UnpackSample(packed, s * bitsPerSample, bitsPerSample);
}


inline Fixed SampledFunction::EncodeStep::Encode(Fixed x) const {
  x = ClipToPair(x, d0, d1);
  const int64_t span = int64_t{e1} - e0;
  Fixed e = x;
  if (shift >= 0 && FitsInt32(span)) {
    // x lies in the Domain, so the product fits 64 bits; the shift rounds
    // towards zero as the division does.
    const int64_t product = (int64_t{x} - d0) * span;
    const int64_t quotient = product >= 0 ? product >> shift : -((-product) >> shift);
    e = SaturateFixed(e0 + quotient);
  } else if (d1 != d0) {
    e = InterpolateFixed(x, d0, d1, e0, e1);
  }
  return std::clamp(e, 0, top);
}

void SampledFunction::EncodeStep::EncodeSpan(const Fixed* inputs, uint32_t stride, uint32_t count,
                                             Fixed* positions) const {
  const int64_t span = int64_t{e1} - e0;
  if (shift >= 0 && shift <= kMostScaledShift && span >= 0 && FitsInt32(span) && d0 <= d1) {
    EncodeScaledSpan(inputs, stride, count, d0, d1, e0, std::ldexp(static_cast<double>(span), -shift), top, positions);
    return;
  }
  for (uint32_t p = 0; p < count; ++p) positions[p] = Encode(inputs[p * stride]);
}

inline SampledFunction::EncodeStep SampledFunction::StepFor(uint32_t i) const {
  return {domain_[2 * i], domain_[2 * i + 1], encode_[2 * i], encode_[2 * i + 1],
          runtime::FixedFromInt(size_[i] - 1), domainShift_[i]};
}

inline Fixed SampledFunction::Encode(uint32_t i, Fixed x) const { return StepFor(i).Encode(x); }

// Here rather than in the header: StepFor is inline in this file alone.
void SampledFunction::EncodeSpan(uint32_t input, const Fixed* inputs, uint32_t stride, uint32_t count,
                                 Fixed* positions) const {
  StepFor(input).EncodeSpan(inputs, stride, count, positions);
}

Fixed SampledFunction::EncodeInput(uint32_t i, Fixed x) const { return Encode(i, x); }

inline SampledFunction::CellCorners SampledFunction::CornersOf(int32_t base0, int32_t base1) const {
  const uint32_t n = outputs_;
  const size_t row = static_cast<size_t>(size_[0]) * n;
  return {samples_ + static_cast<size_t>(base1) * row,
          samples_ + static_cast<size_t>(std::min(base1 + 1, size_[1] - 1)) * row, static_cast<size_t>(base0) * n,
          static_cast<size_t>(std::min(base0 + 1, size_[0] - 1)) * n};
}

inline void SampledFunction::InterpolateTwo(const Fixed* inputs, Fixed* values) const {
  const uint32_t n = outputs_;
  const Fixed e0 = Encode(0, inputs[0]), e1 = Encode(1, inputs[1]);
  const Fixed weight0 = e0 & 0xFFFF, weight1 = e1 & 0xFFFF;
  const auto [near, far, column0, column1] = CornersOf(e0 >> 16, e1 >> 16);
  for (uint32_t j = 0; j < n; ++j) {
    const Fixed first = Lerp(near[column0 + j], near[column1 + j], weight0);
    const Fixed second = Lerp(far[column0 + j], far[column1 + j], weight0);
    values[j] = first + runtime::FixedMul(second - first, weight1);
  }
}

inline void SampledFunction::Decode(Fixed* outputs) const {
  if (unitDecode_) {
    // a + (v x 1.0 >> 16) is v itself.
    for (uint32_t j = 0; j < outputs_; ++j) outputs[j] = ClipToPair(outputs[j], range_[2 * j], range_[2 * j + 1]);
    return;
  }
  for (uint32_t j = 0; j < outputs_; ++j) {
    const Fixed y = LerpFixed(outputs[j], decode_[2 * j], decode_[2 * j + 1]);
    outputs[j] = ClipToPair(y, range_[2 * j], range_[2 * j + 1]);
  }
}

void SampledFunction::EvaluateFixedSpan(const Fixed* inputs, uint32_t stride, uint32_t count, Fixed* outputs) {
  if (!HasCellSpans()) {
    for (uint32_t p = 0; p < count; ++p) {
      Fixed* out = outputs + p * outputs_;
      if (inputs_ == 2) {
        InterpolateTwo(inputs + p * stride, out);
        Decode(out);
      } else {
        EvaluateFixed(inputs + p * stride, out);
      }
    }
    return;
  }
  // Colours of one, three and four components, the usual ones, have their
  // output loop unrolled.
  switch (outputs_) {
    case 1:
      SpanTwo<1>(inputs, stride, count, outputs);
      return;
    case 3:
      SpanTwo<3>(inputs, stride, count, outputs);
      return;
    case 4:
      SpanTwo<4>(inputs, stride, count, outputs);
      return;
    default:
      SpanTwo<0>(inputs, stride, count, outputs);
      return;
  }
}

void SampledFunction::LoadCell(int32_t base0, int32_t base1, BilinearCell& cell) const {
  const uint32_t n = outputs_;
  const auto [near, far, column0, column1] = CornersOf(base0, base1);
  for (uint32_t j = 0; j < n; ++j) {
    // Samples are at most 65536: the differences fit a Fixed.
    cell.nearLow[j] = static_cast<Fixed>(near[column0 + j]);
    cell.nearStep[j] = static_cast<Fixed>(near[column1 + j]) - cell.nearLow[j];
    cell.farLow[j] = static_cast<Fixed>(far[column0 + j]);
    cell.farStep[j] = static_cast<Fixed>(far[column1 + j]) - cell.farLow[j];
    cell.low[j] = range_[2 * j];
    cell.high[j] = range_[2 * j + 1];
  }
}

template <uint32_t kOutputs>
void SampledFunction::SpanTwo(const Fixed* inputs, uint32_t stride, uint32_t count, Fixed* outputs) const {
  // The usual function-based shading: two inputs, Decode [0 1] on every
  // output. The same arithmetic as InterpolateTwo and Decode, in two
  // passes over a piece of the span: the grid positions of its points,
  // then each run of points that share a cell, interpolated from that
  // cell's corners read once. Neighbouring pixels mostly fall in the same
  // cell, so a run is most of the piece.
  const uint32_t n = kOutputs != 0 ? kOutputs : outputs_;
  const EncodeStep first = StepFor(0), second = StepFor(1);
  BilinearCell cell;
  int32_t cell0 = -1, cell1 = -1;
  Fixed positions0[kSpanPoints], positions1[kSpanPoints];
  while (count > 0) {
    const uint32_t piece = std::min(count, kSpanPoints);
    first.EncodeSpan(inputs, stride, piece, positions0);
    second.EncodeSpan(inputs + 1, stride, piece, positions1);
    inputs += static_cast<size_t>(piece) * stride;
    for (uint32_t start = 0; start < piece;) {
      // Positions are clamped to [0, Size - 1], so the cell is the
      // integer part.
      const int32_t base0 = positions0[start] >> 16, base1 = positions1[start] >> 16;
      uint32_t end = start + 1;
      while (end < piece && positions0[end] >> 16 == base0 && positions1[end] >> 16 == base1) ++end;
      if (base0 != cell0 || base1 != cell1) {
        cell0 = base0;
        cell1 = base1;
        LoadCell(base0, base1, cell);
      }
      InterpolateCellSpan(cell, n, positions0 + start, positions1 + start, end - start, outputs + start * n);
      start = end;
    }
    outputs += piece * n;
    count -= piece;
  }
}

void SampledFunction::Interpolate(const Fixed* inputs, Fixed* values) {
  const uint32_t n = outputs_;
  int32_t base[kMaxInputs];
  Fixed weight[kMaxInputs];
  for (uint32_t i = 0; i < inputs_; ++i) {
    const Fixed e = Encode(i, inputs[i]);
    base[i] = e >> 16;
    weight[i] = e & 0xFFFF;
  }
  // One and two inputs (tint transforms, function-based shadings) are
  // evaluated per pixel: the same arithmetic as the corner halving below,
  // written out without the scratch corners.
  if (inputs_ == 1) {
    const uint32_t* low = samples_ + static_cast<size_t>(base[0]) * n;
    const uint32_t* high = samples_ + static_cast<size_t>(std::min(base[0] + 1, size_[0] - 1)) * n;
    for (uint32_t j = 0; j < n; ++j) values[j] = Lerp(low[j], high[j], weight[0]);
    return;
  }
  if (inputs_ == 2) {
    InterpolateTwo(inputs, values);
    return;
  }
  const uint32_t cornerCount = uint32_t{1} << inputs_;
  for (uint32_t c = 0; c < cornerCount; ++c) {
    uint64_t offset = 0;
    for (uint32_t i = inputs_; i-- > 0;) {
      const int32_t index = std::min(base[i] + static_cast<int32_t>((c >> i) & 1), size_[i] - 1);
      offset = offset * static_cast<uint64_t>(size_[i]) + static_cast<uint64_t>(index);
    }
    const uint32_t* sample = samples_ + offset * n;
    for (uint32_t j = 0; j < n; ++j) corners_[c * n + j] = static_cast<Fixed>(sample[j]);
  }
  // Halve the corner set input by input: pairs differ in bit i of the
  // corner number, which after i rounds is the lowest bit.
  for (uint32_t i = 0; i < inputs_; ++i) {
    const uint32_t pairs = cornerCount >> (i + 1);
    for (uint32_t p = 0; p < pairs; ++p) {
      const Fixed* a = corners_ + (2 * p) * n;
      const Fixed* b = a + n;
      Fixed* out = corners_ + p * n;
      for (uint32_t j = 0; j < n; ++j) out[j] = a[j] + runtime::FixedMul(b[j] - a[j], weight[i]);
    }
  }
  for (uint32_t j = 0; j < n; ++j) values[j] = corners_[j];
}

void SampledFunction::EvaluateFixed(const Fixed* inputs, Fixed* outputs) {
  Interpolate(inputs, outputs);
  Decode(outputs);
}

void SampledFunction::EvaluateUnit(const Fixed* inputs, Fixed* outputs) {
  Interpolate(inputs, outputs);
  for (uint32_t j = 0; j < outputs_; ++j) {
    const Fixed y = LerpFixed(outputs[j], unitRange_[2 * j], unitRange_[2 * j + 1]);
    outputs[j] = ClipToPair(y, range_[2 * j], range_[2 * j + 1]);
  }
}

}  // namespace color
