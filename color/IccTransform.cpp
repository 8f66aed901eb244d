#include "color/IccTransform.h"

#include <algorithm>

#include "color/BasicStages.h"
#include "color/IccProfile.h"
#include "color/LabStages.h"
#include "color/SampledCurveStage.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

namespace {

using runtime::kFixedOne;

bool SameWhite(const Fixed a[3], const Fixed b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

bool IsLabRoundTrip(const IccStage* first, const IccStage* second) {
  if (first == nullptr || second == nullptr) return false;
  return (first->Kind() == IccStage::kLabToXyz && second->Kind() == IccStage::kXyzToLab) ||
         (first->Kind() == IccStage::kXyzToLab && second->Kind() == IccStage::kLabToXyz);
}

// How far from the unit matrix the product of a profile's matrix and its
// own inverse may lie (rounding of the 16.16 inverse): a few units.
constexpr Fixed kRoundTripSlack = 16;

bool NearUnit(const Matrix3x4& matrix) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      const Fixed unit = r == c ? kFixedOne : 0;
      if (matrix.m[r][c] < unit - kRoundTripSlack || matrix.m[r][c] > unit + kRoundTripSlack) return false;
    }
  return true;
}

}  // namespace

streams::Ref<IccTransform> IccTransform::Create(IccProfile& source, IccProfile& destination, int32_t intent,
                                                int32_t cacheMode, bool linear, bool blackPointCompensation) {
  auto transform = streams::MakeRef<IccTransform>(source.Context());
  transform->Build(source, destination, intent, cacheMode, linear, blackPointCompensation);
  return transform;
}

void IccTransform::AppendStage(const IccStageRef& stage) {
  if (!stage) return;
  if (last_ == nullptr) {
    first_ = stage;
  } else {
    last_->next = stage;
  }
  IccStage* tail = stage.Get();
  while (tail->next) tail = tail->next.Get();
  last_ = tail;
}

void IccTransform::FindLast() {
  last_ = first_.Get();
  while (last_ != nullptr && last_->next) last_ = last_->next.Get();
}

void IccTransform::EnableCache(int32_t cacheMode, uint32_t inputs, uint32_t outputs) {
  if (cacheMode != kResultCacheMode || HasCache()) return;
  if (inputs == 0 || inputs > kMaxColorChannels || outputs == 0 || outputs > kMaxColorChannels) return;
  inputs_ = inputs;
  outputs_ = outputs;
  const uint32_t width = inputs_ + outputs_;
  cache_.Allocate(Context(), kCacheRows * width);
  for (uint32_t row = 0; row < kCacheRows; ++row) cache_[row * width] = runtime::kFixedMax;
  // The marker key alone would let an input of 0x7FFFFFFF hit a row that
  // was never filled; a flag per row says which rows hold results.
  for (uint8_t& flag : filled_) flag = 0;
}

uint32_t IccTransform::CacheRow(const Fixed* v) const {
  uint32_t index = 0;
  for (uint32_t i = 0; i < inputs_; ++i) {
    // Linear congruential mix, then arithmetic shifts folding the bytes.
    int32_t h = static_cast<int32_t>(static_cast<uint32_t>(v[i]) * 1664525u + 1013904223u) >> (i + 3);
    int32_t folded = h ^ ((h ^ ((h ^ (h >> 8)) >> 8)) >> 8);
    index ^= static_cast<uint32_t>(folded) & 255;
  }
  return index;
}

void IccTransform::Evaluate(Fixed* v) {
  if (cache_.Count() == 0) {
    RunChain(v);
    return;
  }
  const uint32_t width = inputs_ + outputs_;
  const uint32_t index = CacheRow(v);
  Fixed* row = &cache_[index * width];
  bool hit = filled_[index] != 0;
  for (uint32_t i = 0; i < inputs_ && hit; ++i) hit = row[i] == v[i];
  if (hit) {
    for (uint32_t o = 0; o < outputs_; ++o) v[o] = row[inputs_ + o];
    return;
  }
  for (uint32_t i = 0; i < inputs_; ++i) row[i] = v[i];
  RunChain(v);
  for (uint32_t o = 0; o < outputs_; ++o) row[inputs_ + o] = v[o];
  filled_[index] = 1;
}

void IccTransform::EvaluateMany(Fixed* vectors, uint32_t count) {
  if (count > kManyVectors) runtime::ThrowRuntime(runtime::kMalformed);
  if (!HasCache()) {
    RunChainSpanFrom(first_.Get(), vectors, count);
    return;
  }
  // The misses are copied together and run as one span; their rows are
  // written only afterwards, so that a later vector of the same span never
  // meets a row whose key is set and whose results are not.
  // A vector equal to the one before it (a flat stretch of a row) takes
  // that one's results once they are known, as the cache would give them.
  Fixed missed[kManyVectors * kMaxColorChannels];
  uint32_t from[kManyVectors];
  uint32_t rows[kManyVectors];
  bool repeats[kManyVectors] = {};
  uint32_t misses = 0;
  const uint32_t width = inputs_ + outputs_;
  Fixed previous[kMaxColorChannels] = {};
  for (uint32_t k = 0; k < count; ++k) {
    Fixed* v = vectors + static_cast<size_t>(k) * kMaxColorChannels;
    bool same = k > 0;
    for (uint32_t i = 0; i < inputs_ && same; ++i) same = previous[i] == v[i];
    std::copy(v, v + inputs_, previous);
    if (same) {
      repeats[k] = true;
      continue;
    }
    const uint32_t index = CacheRow(v);
    const Fixed* row = &cache_[index * width];
    bool hit = filled_[index] != 0;
    for (uint32_t i = 0; i < inputs_ && hit; ++i) hit = row[i] == v[i];
    if (hit) {
      for (uint32_t o = 0; o < outputs_; ++o) v[o] = row[inputs_ + o];
      continue;
    }
    std::copy(v, v + kMaxColorChannels, missed + static_cast<size_t>(misses) * kMaxColorChannels);
    from[misses] = k;
    rows[misses++] = index;
  }
  if (misses != 0) RunChainSpanFrom(first_.Get(), missed, misses);
  for (uint32_t m = 0; m < misses; ++m) {
    Fixed* v = vectors + static_cast<size_t>(from[m]) * kMaxColorChannels;
    const Fixed* result = missed + static_cast<size_t>(m) * kMaxColorChannels;
    Fixed* row = &cache_[rows[m] * width];
    for (uint32_t i = 0; i < inputs_; ++i) row[i] = v[i];
    for (uint32_t o = 0; o < outputs_; ++o) row[inputs_ + o] = v[o] = result[o];
    filled_[rows[m]] = 1;
  }
  // In order, so that a run of repeats copies from a vector already done.
  for (uint32_t k = 1; k < count; ++k) {
    if (!repeats[k]) continue;
    const Fixed* done = vectors + static_cast<size_t>(k - 1) * kMaxColorChannels;
    std::copy(done, done + outputs_, vectors + static_cast<size_t>(k) * kMaxColorChannels);
  }
}

void IccTransform::EvaluateSpan(Fixed* vectors, uint32_t count) const {
  // Block by block, so that every stage finds the vectors still in the
  // first-level cache: stage by stage over the whole span streams them
  // through memory once per stage.
  for (uint32_t start = 0; start < count; start += kSpanBlock) {
    const uint32_t n = count - start < kSpanBlock ? count - start : kSpanBlock;
    Fixed* block = vectors + static_cast<size_t>(start) * kMaxColorChannels;
    for (const IccStage* stage = first_.Get(); stage != nullptr; stage = stage->next.Get()) {
      stage->ApplySpan(block, n);
    }
  }
}

uint32_t IccTransform::MemorySize() const {
  // The result cache is charged for what it really holds.
  uint32_t size = 132 + (HasCache() ? 96 + cache_.ByteSize() : 0) + linkGrid.ByteSize() + trailingTable_.ByteSize();
  const IccStage* held[] = {first_.Get(), last_, outputCurves.Get(), inputCurves.Get()};
  for (const IccStage* stage : held) {
    if (stage != nullptr) size += stage->MemorySize() - 24;
  }
  return size;
}

const uint8_t* IccTransform::TrailingTable(runtime::LibraryContext* context, const IccStage* tail, uint32_t outputs,
                                           Fixed* scratch) {
  if (trailingTable_.Count() != 0) {
    // Converters hand out the table's address: it is never rebuilt.
    return trailingTail_ == tail && trailingOutputs_ == outputs ? trailingTable_.Data() : nullptr;
  }
  if (!TabulateTrailingCurves(context, tail, outputs, scratch, trailingTable_)) return nullptr;
  trailingTail_ = tail;
  trailingOutputs_ = outputs;
  ++trailingTabulations_;
  return trailingTable_.Data();
}

void IccTransform::Optimise(IccStage* from) {
  IccStage* cursor = from;
  if (cursor == nullptr) {
    while (first_ && first_->IsIdentity()) first_ = IccStageRef(first_->next);
    cursor = first_.Get();
  }
  while (cursor != nullptr) {
    while (cursor->next && cursor->next->IsIdentity()) cursor->next = IccStageRef(cursor->next->next);
    while (cursor->Kind() == IccStage::kMatrix && cursor->next && cursor->next->Kind() == IccStage::kMatrix) {
      auto* first = static_cast<MatrixStage*>(cursor);
      auto* second = static_cast<MatrixStage*>(cursor->next.Get());
      // The second applied after the first: second x first.
      Matrix3x4 product = second->Matrix();
      if (!product.Multiply(first->Matrix())) break;
      first->SetMatrix(product);
      cursor->next = IccStageRef(cursor->next->next);
    }
    if (cursor->next && IsLabRoundTrip(cursor->next.Get(), cursor->next->next.Get())) {
      cursor->next = IccStageRef(cursor->next->next->next);
    }
    cursor = cursor->next.Get();
  }
  FindLast();
}

void IccTransform::ConnectProfiles(IccProfile& source, IccProfile& destination, int32_t intent,
                                   bool blackPointCompensation) {
  runtime::LibraryContext* context = Context();
  const bool sourceLab = source.pcs == IccSig("Lab ");
  const bool destinationLab = destination.pcs == IccSig("Lab ");
  Fixed sourceWhite[3], destinationWhite[3];
  IccProfile::MediaWhite(source, sourceWhite);
  IccProfile::MediaWhite(destination, destinationWhite);

  if (intent == kAbsoluteColorimetric && !SameWhite(sourceWhite, destinationWhite)) {
    // Absolute colorimetry keeps the media whites as they are measured.
    if (sourceLab) AppendStage(streams::MakeRef<LabToXyzStage>(context, source.illuminant));
    if (!SameWhite(source.illuminant, sourceWhite)) {
      AppendStage(WhiteScalingStage(context, source.illuminant, sourceWhite));
    }
    if (!SameWhite(destinationWhite, destination.illuminant)) {
      AppendStage(WhiteScalingStage(context, destinationWhite, destination.illuminant));
    }
    if (destinationLab) AppendStage(streams::MakeRef<XyzToLabStage>(context, destination.illuminant));
    return;
  }

  if (blackPointCompensation) {
    Fixed sourceBlack = 0, destinationBlack = 0;
    bool compensate = false;
    // Without memory for the estimates the transform goes without
    // compensation; anything else is the profiles' fault.
    if (!runtime::TryCatch(
            context,
            [&] {
              sourceBlack = IccProfile::EstimateSourceBlack(source, intent);
              destinationBlack = IccProfile::EstimateDestinationBlack(destination, intent);
              compensate = sourceBlack != destinationBlack;
            },
            [](const runtime::ErrorRecord& error) {
              return runtime::HandledIf(error.IsRuntime(runtime::kOutOfMemory));
            })) {
      compensate = false;
    }
    if (compensate) {
      if (sourceLab) AppendStage(streams::MakeRef<LabToXyzStage>(context, source.illuminant));
      const Fixed sourceY = LabInverse(runtime::FixedMul(sourceBlack, 100 * kFixedOne));
      const Fixed destinationY = LabInverse(runtime::FixedMul(destinationBlack, 100 * kFixedOne));
      const Fixed numerator = kFixedOne - destinationY;
      const Fixed denominator = kFixedOne - sourceY;
      if (denominator == 0 || runtime::FixedDivOverflows(numerator, denominator)) {
        runtime::ThrowRuntime(runtime::kMalformed);
      }
      const Fixed scale = runtime::FixedDiv(numerator, denominator);
      // Each channel is scaled about its white, not about 1.0: X and Z of
      // the connection space's white are below 1.0, and offsets of 1.0 - s
      // moved the white and tinted the darks (the source black landed on a
      // yellowish, not a neutral, black).
      Matrix3x4 matrix;
      for (int r = 0; r < 3; ++r) {
        matrix.m[r][r] = scale;
        matrix.m[r][3] = runtime::FixedMul(source.illuminant[r], kFixedOne - scale);
      }
      AppendStage(streams::MakeRef<MatrixStage>(context, matrix));
      if (sourceLab) AppendStage(streams::MakeRef<XyzToLabStage>(context, destination.illuminant));
    }
  }

  if (!sourceLab && !destinationLab) {
    if (!SameWhite(source.illuminant, destination.illuminant)) {
      AppendStage(WhiteScalingStage(context, source.illuminant, destination.illuminant));
    }
  } else if (!sourceLab) {
    AppendStage(streams::MakeRef<XyzToLabStage>(context, source.illuminant));
  } else if (!destinationLab) {
    AppendStage(streams::MakeRef<LabToXyzStage>(context, destination.illuminant));
  }
}

void IccTransform::Build(IccProfile& source, IccProfile& destination, int32_t intent, int32_t cacheMode,
                         bool linear, bool blackPointCompensation) {
  sourceSpace = source.dataSpace;
  destinationSpace = destination.dataSpace;
  inputs_ = static_cast<uint32_t>(source.ComponentCount());
  outputs_ = static_cast<uint32_t>(destination.ComponentCount());
  EnableCache(cacheMode, inputs_, outputs_);

  // Profiles met in one transform share their kept gamma stages: the
  // document's profile, the display's and those the black point estimates
  // build mostly ask for the same gamma.
  const auto shareKeptGamma = [&] {
    for (int d = 0; d < 2; ++d) {
      if (!source.lastTransform.gammaStages[d]) source.lastTransform.gammaStages[d] = destination.lastTransform.gammaStages[d];
      if (!destination.lastTransform.gammaStages[d]) destination.lastTransform.gammaStages[d] = source.lastTransform.gammaStages[d];
    }
  };
  shareKeptGamma();
  source.BuildTransform(*this, IccProfile::kDeviceToPcs, intent, linear);
  shareKeptGamma();
  ConnectProfiles(source, destination, intent, blackPointCompensation);
  Optimise(nullptr);

  IccStage* sourceEnd = last_;
  IccProfile::OutputChain& cached = destination.outputChain;
  if (cached.pcsToDevice && cached.intent == intent && cached.linear == linear) {
    AppendStage(cached.pcsToDevice);
    outputCurves = cached.outputCurves;
    inputCurves = cached.inputCurves;
  } else {
    destination.BuildTransform(*this, IccProfile::kPcsToDevice, intent, linear);
    // The destination's own stages, taken before optimisation folds the
    // first of them into the source's last: a later transform into this
    // destination needs them whole.
    IccStageRef own = sourceEnd != nullptr ? sourceEnd->next : first_;
    cached.intent = intent;
    cached.linear = linear;
    cached.pcsToDevice = own;
    cached.outputCurves = outputCurves;
    cached.inputCurves = inputCurves;
  }
  // Optimising behind the source's end may change the links of the
  // destination's stages only in ways that keep what they compute.
  Optimise(sourceEnd);
  DropRoundTrip();
}

void IccTransform::DropRoundTrip() {
  // A device's curves, the matrix that a profile's matrix and its inverse
  // multiplied into (nearly) the unit matrix, then the same curves
  // inverted and the clamp that ends a destination: a profile to itself,
  // such as an embedded sRGB profile to the display. The round trip gives
  // back its input, so only the clamp runs. Only the chain's head moves:
  // the destination's stages are shared with other transforms.
  const SampledCurveStage* forward[kMaxColorChannels];
  uint32_t count = 0;
  const IccStageRef* link = &first_;
  while (*link && (*link)->Kind() == IccStage::kSampledCurve && count < kMaxColorChannels) {
    forward[count++] = static_cast<const SampledCurveStage*>(link->Get());
    link = &(*link)->next;
  }
  if (count == 0) return;
  if (*link && (*link)->Kind() == IccStage::kMatrix) {
    if (!NearUnit(static_cast<const MatrixStage*>(link->Get())->Matrix())) return;
    link = &(*link)->next;
  }
  uint32_t undone = 0;
  for (uint32_t i = 0; i < count; ++i, link = &(*link)->next) {
    if (!*link || (*link)->Kind() != IccStage::kSampledCurve) return;
    const auto* inverse = static_cast<const SampledCurveStage*>(link->Get());
    for (uint32_t j = 0; j < count; ++j)
      if (inverse->Undoes(*forward[j])) undone |= 1u << j;
  }
  if (undone != (1u << count) - 1 || !*link || (*link)->Kind() != IccStage::kClamp) return;
  first_ = *link;
  FindLast();
}

}  // namespace color
