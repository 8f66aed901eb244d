#include "color/IccConverter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "color/BasicStages.h"
#include "color/IccProfile.h"
#include "color/PassThroughConverter.h"
#include "runtime/caches/CostCache.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/PerfFrequency.h"

namespace color {

namespace {

using runtime::kFixedOne;

int64_t ConverterTicks() { return runtime::ReadPerfCounter(); }

// Charges the profile's cost-cache entry (when it has one) what the
// profile now holds, its transforms' tables included.
void ChargeProfileBytes(IccProfile& profile) {
  runtime::CacheEntry* entry = profile.CacheEntry();
  if (entry == nullptr) return;
  runtime::CacheManager& manager = entry->cache->Context()->cacheManager;
  const uint32_t size = profile.MemorySize();
  manager.cachedBytes -= std::min<uint64_t>(manager.cachedBytes, entry->byteSize);
  manager.cachedBytes += size;
  manager.peakCachedBytes = std::max(manager.peakCachedBytes, manager.cachedBytes);
  entry->byteSize = size;
}

// Times what making a converter costs and charges it to the profile's
// cost-cache entry when the maker returns or throws: build time only when
// it exceeds what was charged before, the byte size always.
class BuildTimeRecord {
 public:
  explicit BuildTimeRecord(IccProfile& profile) : profile_(profile) {}
  ~BuildTimeRecord() { Close(); }
  BuildTimeRecord(const BuildTimeRecord&) = delete;
  BuildTimeRecord& operator=(const BuildTimeRecord&) = delete;

  void Start() {
    if (!running_ && profile_.CacheEntry() != nullptr) {
      start_ = ConverterTicks();
      running_ = true;
    }
  }

 private:
  void Close() {
    runtime::CacheEntry* entry = profile_.CacheEntry();
    if (entry == nullptr) return;
    if (running_) {
      const int64_t now = ConverterTicks();
      const uint64_t elapsed = now > start_ ? static_cast<uint64_t>(now - start_) : 0;
      if (elapsed > profile_.recordedBuildTicks) {
        entry->buildTicks += elapsed - profile_.recordedBuildTicks;
        profile_.recordedBuildTicks = elapsed;
      }
      running_ = false;
    }
    ChargeProfileBytes(profile_);
  }

  IccProfile& profile_;
  int64_t start_ = 0;
  bool running_ = false;
};

// The source's last transform when it leads to this destination with this
// intent and linear flag; else a new one, kept as the last.
IccTransformRef AcquireTransform(IccProfile& source, IccProfile& destination, int32_t intent, int32_t cacheMode,
                                 bool linear) {
  IccProfile::LastTransform& last = source.lastTransform;
  if (last.transform && last.destination == &destination && last.destinationSerial == destination.Serial() &&
      last.intent == intent && last.linear == linear) {
    last.transform->EnableCache(cacheMode, last.transform->Inputs(), last.transform->Outputs());
    return last.transform;
  }
  IccTransformRef transform = IccTransform::Create(source, destination, intent, cacheMode, linear, true);
  last.transform = transform;
  last.destination = &destination;
  last.destinationSerial = destination.Serial();
  last.intent = intent;
  last.linear = linear;
  return transform;
}

uint32_t ChannelsOf(const IccProfile& profile) {
  const int32_t count = profile.ComponentCount();
  if (count < 1 || count > kMaxColorChannels) runtime::ThrowRuntime(runtime::kMalformed);
  return static_cast<uint32_t>(count);
}

template <class Converter>
ColorConverterPtr MakeIccConverter(IccProfile& profile, ColorSpace& target, int32_t intent, int32_t cacheMode,
                                   bool linear, bool bytes) {
  BuildTimeRecord record(profile);
  runtime::LibraryContext* context = profile.Context();
  if (target.Equals(profile)) {
    return NewConverter<PassThroughConverter>(context, bytes ? ColorConverter::kBytes : ColorConverter::kFixed,
                                              profile.ComponentCount(), linear);
  }
  IccProfile* destination = target.AsProfile();
  if (destination == nullptr) runtime::ThrowRuntime(runtime::kUnsupported);
  const bool reuses = profile.lastTransform.transform && profile.lastTransform.destination == destination &&
                      profile.lastTransform.destinationSerial == destination->Serial() &&
                      profile.lastTransform.intent == intent && profile.lastTransform.linear == linear;
  if (!reuses) record.Start();
  ColorConverterPtr converter = NewConverter<Converter>(context, profile, *destination, intent, cacheMode, linear);
  // The profile may have been the last holder of the data it was read
  // from: nothing reads it any more.
  if (profile.source && profile.source->RefCount() == 1) {
    profile.source.Reset();
    record.Start();
  }
  return converter;
}

// Runs one of the transform's curve chains on a pixel of `outputs`
// components (bytes or 16.16 values), clamping what it writes.
template <class Component>
void RunCurveChain(const IccStage* chain, uint32_t outputs, void* destination, int32_t destinationStep,
                   const void* source, int32_t sourceStep) {
  auto* out = static_cast<Component*>(destination);
  const auto* in = static_cast<const Component*>(source);
  Fixed v[kMaxColorChannels] = {};
  for (uint32_t o = 0; o < outputs; ++o) {
    if constexpr (sizeof(Component) == 1) {
      v[o] = ByteToFixed(ComponentAt(in, o, sourceStep));
    } else {
      v[o] = ComponentAt(in, o, sourceStep);
    }
  }
  for (const IccStage* stage = chain; stage != nullptr; stage = stage->next.Get()) stage->Apply(v);
  for (uint32_t o = 0; o < outputs; ++o) {
    if constexpr (sizeof(Component) == 1) {
      ComponentAt(out, o, destinationStep) = ClampedFixedToByte(v[o]);
    } else {
      ComponentAt(out, o, destinationStep) = ClampUnit(v[o]);
    }
  }
}

}  // namespace

ColorConverterPtr IccProfile::MakeConverter8(ColorSpace& target, int32_t intent, int32_t cacheMode, bool linear) {
  return MakeIccConverter<IccConverter8>(*this, target, intent, cacheMode, linear, true);
}

ColorConverterPtr IccProfile::MakeConverterFixed(ColorSpace& target, int32_t intent, int32_t cacheMode,
                                                 bool linear) {
  return MakeIccConverter<IccConverterFixed>(*this, target, intent, cacheMode, linear, false);
}

// ---- IccConverter8 ----

IccConverter8::IccConverter8(runtime::LibraryContext* context, IccProfile& source, IccProfile& destination,
                             int32_t intent, int32_t cacheMode, bool linear)
    : ColorConverter(context, kBytes), inputs_(ChannelsOf(source)), outputs_(ChannelsOf(destination)),
      profile_(&source) {
  const uint32_t rows = inputs_ == 3 ? kRowsForThreeInputs : (inputs_ == 4 ? kRowsForFourInputs : kRows);
  cache_.Allocate(context, rows);
  // No colour that hashes to row 0 has the key 1, and only row 0 can be
  // asked for the key 0: every row starts empty.
  static_assert(FourInputRow(0) == 0 && FourInputRow(1) != 0);
  cache_[0].key = 1;
  const std::span<const Fixed> ranges = source.Ranges();
  ranges_.CopyFrom(context, ranges.data(), static_cast<uint32_t>(ranges.size()));
  transform_ = AcquireTransform(source, destination, intent, cacheMode, linear);
  // Curves at the head of the chain see only 256 values per channel.
  const IccStage* stage = transform_->FirstStage().Get();
  while (stage != nullptr && stage->Channel() >= 0 && static_cast<uint32_t>(stage->Channel()) < inputs_) {
    stage = stage->next.Get();
  }
  rest_ = stage;
  if (rest_ != transform_->FirstStage().Get()) leading_.Allocate(context, kMaxColorChannels * 256);
  // The trailing run: every stage from there on rewrites each channel by
  // itself (a curve or the clamp), so each output byte is a function of
  // its channel's value alone and can be tabulated.
  for (stage = rest_; stage != nullptr; stage = stage->next.Get()) {
    if (stage->Channel() < 0 && stage->Kind() != IccStage::kClamp) {
      tail_ = nullptr;
    } else if (tail_ == nullptr) {
      tail_ = stage;
    }
  }
  if (inputs_ == 4 && outputs_ == 3) {
    // The transform's grid (see ConvertRect) and the pixels it leaves to
    // the chain read the leading values per byte (the bytes themselves
    // when there are no curves).
    batch_.Allocate(context, 2 * kBatch * kMaxColorChannels);
    if (leading_.Count() == 0) leading_.Allocate(context, kMaxColorChannels * 256);
    for (uint32_t c = 0; c < inputs_; ++c) {
      for (uint32_t b = 0; b < 256; ++b) LeadingCurves(c, b);
    }
    leadingComplete_ = true;
  }
  if (inputs_ == 3 && outputs_ == 3 && rest_ != nullptr && rest_->Kind() == IccStage::kMatrix &&
      tail_ != nullptr && rest_->next.Get() == tail_) {
    matrix_ = static_cast<const MatrixStage*>(rest_);
  }
}

void IccConverter8::TabulateTrailing() {
  // With one input every byte has a row of the pixel cache to itself, so
  // the chain runs at most 256 times in the converter's life: a table of
  // kTrailingEntries values per output would cost far more than it saves,
  // on every draw of a grey image. Without the memory the curves run as
  // they are.
  if (inputs_ == 1 || tail_ == nullptr || trailing_ != nullptr) return;
  const uint32_t built = transform_->TrailingTabulations();
  const int64_t start = ConverterTicks();
  trailing_ = transform_->TrailingTable(Context(), tail_, outputs_, batch_.Data());
  // The table stays with the transform, which the profile keeps: its cache
  // entry must know, or a purge would count on freeing less than it does.
  // It is charged the table's build time too: weighed by its bytes alone,
  // the profile looked cheap to the purge, which evicted it on every page
  // and had its curves tabulated again at the next draw.
  if (transform_->TrailingTabulations() != built) {
    ChargeProfileBytes(*profile_);
    runtime::CacheEntry* entry = profile_->CacheEntry();
    const int64_t now = ConverterTicks();
    if (entry != nullptr && now > start) entry->buildTicks += static_cast<uint64_t>(now - start);
  }
}

void IccConverter8::TrailingToBytes(uint32_t count, uint8_t* const* pending, int32_t componentStep,
                                    const uint32_t* keys, const uint32_t* rows) {
  Fixed* spill = &batch_[kBatch * kMaxColorChannels];
  uint32_t spilled = 0;
  uint32_t spilledAt[kBatch];
  const uint8_t* table = trailing_;
  for (uint32_t p = 0; p < count; ++p) {
    const Fixed* v = &batch_[p * kMaxColorChannels];
    bool inRange = true;
    for (uint32_t o = 0; o < outputs_; ++o) inRange = inRange && static_cast<uint32_t>(v[o]) <= kFixedOne;
    if (!inRange) {
      for (uint32_t c = 0; c < kMaxColorChannels; ++c) spill[spilled * kMaxColorChannels + c] = v[c];
      spilledAt[spilled++] = p;
      continue;
    }
    cache_[rows[p]].key = keys[p];
    uint8_t* row = cache_[rows[p]].bytes;
    for (uint32_t o = 0; o < outputs_; ++o) {
      const uint8_t byte = table[o * kTrailingEntries + static_cast<uint32_t>(v[o])];
      ComponentAt(pending[p], o, componentStep) = byte;
      row[o] = byte;
    }
  }
  if (spilled == 0) return;
  for (const IccStage* stage = tail_; stage != nullptr; stage = stage->next.Get()) stage->ApplySpan(spill, spilled);
  for (uint32_t s = 0; s < spilled; ++s) {
    const uint32_t p = spilledAt[s];
    cache_[rows[p]].key = keys[p];
    uint8_t* row = cache_[rows[p]].bytes;
    for (uint32_t o = 0; o < outputs_; ++o) {
      const uint8_t byte = ClampedFixedToByte(spill[s * kMaxColorChannels + o]);
      ComponentAt(pending[p], o, componentStep) = byte;
      row[o] = byte;
    }
  }
}

Fixed IccConverter8::LeadingCurves(uint32_t c, uint32_t b) {
  uint64_t& word = leadingFilled_[c][b >> 6];
  const uint64_t bit = uint64_t{1} << (b & 63);
  Fixed& slot = leading_[c * 256 + b];
  if ((word & bit) == 0) {
    Fixed v[kMaxColorChannels] = {};
    v[c] = ByteToFixed(b);
    for (const IccStage* stage = transform_->FirstStage().Get(); stage != rest_; stage = stage->next.Get()) {
      if (stage->Channel() == static_cast<int32_t>(c)) stage->Apply(v);
    }
    slot = v[c];
    word |= bit;
  }
  return slot;
}

inline void IccConverter8::Convert(uint8_t* out, int32_t outStep, const uint8_t* in, int32_t inStep) {
  uint32_t key = 0, index = 0;
  for (uint32_t i = 0; i < inputs_; ++i) {
    const uint32_t b = ComponentAt(in, i, inStep);
    key |= b << (8 * i);
    index |= inputs_ == 1 ? b : (inputs_ == 3 ? (b & 7) << (3 * i) : (b & 3) << (2 * i));
  }
  if (inputs_ == 4) index = FourInputRow(key, rowShift_);
  uint8_t* row = cache_[index].bytes;
  if (cache_[index].key == key) {
    for (uint32_t o = 0; o < outputs_; ++o) ComponentAt(out, o, outStep) = row[o];
    return;
  }
  if (inputs_ == 4 && outputs_ == 3 && transform_->linkGrid.Built() &&
      transform_->linkGrid.Convert(ComponentAt(in, 0, inStep), ComponentAt(in, 1, inStep),
                                   ComponentAt(in, 2, inStep), ComponentAt(in, 3, inStep), row)) {
    transform_->CountRuns(1);
    cache_[index].key = key;
    for (uint32_t o = 0; o < outputs_; ++o) ComponentAt(out, o, outStep) = row[o];
    return;
  }
  Fixed v[kMaxColorChannels] = {};
  if (leading_.Count() != 0) {
    for (uint32_t i = 0; i < inputs_; ++i) v[i] = LeadingCurves(i, ComponentAt(in, i, inStep));
  } else {
    for (uint32_t i = 0; i < inputs_; ++i) v[i] = ByteToFixed(ComponentAt(in, i, inStep));
  }
  transform_->RunChainFrom(rest_, v);
  cache_[index].key = key;
  for (uint32_t o = 0; o < outputs_; ++o) {
    const uint8_t byte = ClampedFixedToByte(v[o]);
    ComponentAt(out, o, outStep) = byte;
    row[o] = byte;
  }
}

void IccConverter8::ConvertPixel(void* destination, int32_t destinationStep, const void* source,
                                 int32_t sourceStep) {
  GridFor();
  Convert(static_cast<uint8_t*>(destination), destinationStep, static_cast<const uint8_t*>(source), sourceStep);
}

bool IccConverter8::GridFor() {
  if (inputs_ != 4 || outputs_ != 3) return false;
  // Four-input chains are the costly ones per colour: the transform
  // tabulates its chain once, on its first conversion, and every 8-bit
  // converter of the transform uses the grid from then on. The choice is
  // made once and kept, whatever the first area's size and whether the
  // memory was there: a colour must come out the same whether the view
  // was drawn whole or in parts, in whatever order. Without the memory
  // the chain runs as it is for good.
  DeviceLinkGrid& grid = transform_->linkGrid;
  if (!grid.Attempted()) grid.Build(Context(), rest_, tail_, leading_.Data());
  return grid.Built();
}

void IccConverter8::PrepareForPixels(int64_t count) {
  static_cast<void>(count);
  GridFor();
}

void IccConverter8::ConvertRect(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0, int32_t y0,
                                int32_t x1, int32_t y1) {
  if (x1 <= x0 || y1 <= y0) return;
  const int64_t pixels = (static_cast<int64_t>(x1) - x0) * (static_cast<int64_t>(y1) - y0);
  rectPixels_ = pixels > kWholeTrailingPixels - rectPixels_ ? kWholeTrailingPixels : rectPixels_ + pixels;
  if (GridFor()) {
    ConvertRowsGrid(destination, source, x0, y0, x1, y1);
    return;
  }
  if (batch_.Count() == 0) batch_.Allocate(Context(), 2 * kBatch * kMaxColorChannels);
  // That many pixels meet most input bytes: the leading curves are
  // tabulated whole once, and the loop reads them without the test.
  if (!leadingComplete_ && leading_.Count() != 0 && rectPixels_ >= kWholeLeadingPixels) {
    for (uint32_t c = 0; c < inputs_; ++c) {
      for (uint32_t b = 0; b < 256; ++b) LeadingCurves(c, b);
    }
    leadingComplete_ = true;
  }
  // More meet most values of the trailing curves. Once an earlier
  // converter of the transform has tabulated them (an earlier image or
  // page in the same space), the table costs nothing more: it serves
  // from the first pixel on.
  if (rectPixels_ >= kWholeTrailingPixels || transform_->TrailingTabulations() != 0) TabulateTrailing();
  // The pixel loop is compiled once per input count, so that the key and
  // row of each pixel are formed without loops or tests over the count.
  if (matrix_ != nullptr && leadingComplete_ && trailing_ != nullptr) {
    ConvertRowsMatrix(destination, source, x0, y0, x1, y1);
    return;
  }
  switch (inputs_) {
    case 1:
      ConvertRows<1>(destination, source, x0, y0, x1, y1);
      break;
    case 2:
      ConvertRows<2>(destination, source, x0, y0, x1, y1);
      break;
    case 3:
      ConvertRows<3>(destination, source, x0, y0, x1, y1);
      break;
    default:
      ConvertRows<4>(destination, source, x0, y0, x1, y1);
      break;
  }
}

template <uint32_t kInputs>
void IccConverter8::ConvertRows(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0, int32_t y0,
                                int32_t x1, int32_t y1) {
  // Pixels that miss the cache are gathered and run through the chain
  // stage by stage, a batch at a time, so that each stage's loop stays
  // inside the stage.
  uint8_t* pending[kBatch];
  uint32_t pendingKeys[kBatch];
  uint32_t pendingRows[kBatch];
  uint32_t count = 0;
  const uint32_t outputs = outputs_;
  const int32_t inStep = source.componentStep;
  const int32_t outStep = destination.componentStep;
  const bool tabulated = trailing_ != nullptr;
  auto flush = [&] {
    if (count == 0) return;
    if (tabulated) {
      transform_->RunChainSpanFrom(rest_, batch_.Data(), count, tail_);
      TrailingToBytes(count, pending, outStep, pendingKeys, pendingRows);
      count = 0;
      return;
    }
    for (uint32_t p = 0; p < count; ++p) cache_[pendingRows[p]].key = pendingKeys[p];
    transform_->RunChainSpanFrom(rest_, batch_.Data(), count);
    for (uint32_t p = 0; p < count; ++p) {
      const Fixed* v = &batch_[p * kMaxColorChannels];
      uint8_t* row = cache_[pendingRows[p]].bytes;
      for (uint32_t o = 0; o < outputs; ++o) {
        const uint8_t byte = ClampedFixedToByte(v[o]);
        ComponentAt(pending[p], o, outStep) = byte;
        row[o] = byte;
      }
    }
    count = 0;
  };
  const CacheRow* cache = cache_.Data();
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* out = destination.PixelAt(x0, y);
    const uint8_t* in = source.PixelAt(x0, y);
    for (int32_t x = x0; x < x1; ++x, out += destination.pixelStep, in += source.pixelStep) {
      uint32_t bytes[kInputs];
      uint32_t key = 0, index = 0;
      [&]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
        ((bytes[I] = ComponentAt(in, I, inStep)), ...);
        key = ((bytes[I] << (8 * I)) | ...);
        if constexpr (kInputs == 1) {
          index = bytes[0];
        } else if constexpr (kInputs == 3) {
          index = (((bytes[I] & 7) << (3 * I)) | ...);
        } else if constexpr (kInputs == 4) {
          index = FourInputRow(key, rowShift_);
        } else {
          index = (((bytes[I] & 3) << (2 * I)) | ...);
        }
      }(std::make_integer_sequence<uint32_t, kInputs>{});
      if (cache[index].key == key) {
        const uint8_t* row = cache[index].bytes;
        if (outputs == 3) {
          ComponentAt(out, 0, outStep) = row[0];
          ComponentAt(out, 1, outStep) = row[1];
          ComponentAt(out, 2, outStep) = row[2];
        } else {
          for (uint32_t o = 0; o < outputs; ++o) ComponentAt(out, o, outStep) = row[o];
        }
        continue;
      }
      Fixed* v = &batch_[count * kMaxColorChannels];
      for (uint32_t i = 0; i < kMaxColorChannels; ++i) {
        v[i] = i >= kInputs                 ? 0
               : leadingComplete_           ? leading_[i * 256 + bytes[i]]
               : leading_.Count() != 0      ? LeadingCurves(i, bytes[i])
                                            : ByteToFixed(bytes[i]);
      }
      pending[count] = out;
      pendingKeys[count] = key;
      pendingRows[count] = index;
      if (++count == kBatch) flush();
    }
  }
  flush();
}

void IccConverter8::StorePending(Pending& pending, int32_t outStep) {
  const Fixed* vectors = batch_.Data();
  for (uint32_t p = 0; p < pending.count; ++p) {
    uint8_t* row = cache_[pending.rows[p]].bytes;
    cache_[pending.rows[p]].key = pending.keys[p];
    for (uint32_t o = 0; o < 3; ++o) {
      const uint8_t byte = ClampedFixedToByte(vectors[p * kMaxColorChannels + o]);
      ComponentAt(pending.out[p], o, outStep) = byte;
      row[o] = byte;
    }
  }
  pending.count = 0;
}

void IccConverter8::ConvertRowsMatrix(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0,
                                      int32_t y0, int32_t x1, int32_t y1) {
  // The matrix arithmetic is the stage's (MatrixSums), so a colour
  // converts here exactly as it does through the stages. Sums above
  // 1.0, which the table does not cover, wait in the batch and go through
  // the trailing curves together.
  const MatrixSums sums(matrix_->Matrix());
  const Fixed* lead0 = &leading_[0];
  const Fixed* lead1 = &leading_[256];
  const Fixed* lead2 = &leading_[512];
  const uint8_t* table0 = trailing_;
  const uint8_t* table1 = trailing_ + kTrailingEntries;
  const uint8_t* table2 = trailing_ + 2 * kTrailingEntries;
  CacheRow* cache = cache_.Data();
  const int32_t inStep = source.componentStep;
  const int32_t outStep = destination.componentStep;

  Pending pending;
  auto flush = [&] {
    if (pending.count == 0) return;
    for (const IccStage* stage = tail_; stage != nullptr; stage = stage->next.Get()) {
      stage->ApplySpan(batch_.Data(), pending.count);
    }
    StorePending(pending, outStep);
  };
  uint32_t runs = 0;
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* out = destination.PixelAt(x0, y);
    const uint8_t* in = source.PixelAt(x0, y);
    for (int32_t x = x0; x < x1; ++x, out += destination.pixelStep, in += source.pixelStep) {
      const uint32_t r = ComponentAt(in, 0, inStep), g = ComponentAt(in, 1, inStep), b = ComponentAt(in, 2, inStep);
      const uint32_t key = r | (g << 8) | (b << 16);
      const uint32_t index = (r & 7) | ((g & 7) << 3) | ((b & 7) << 6);
      uint8_t* row = cache[index].bytes;
      if (cache[index].key == key) {
        ComponentAt(out, 0, outStep) = row[0];
        ComponentAt(out, 1, outStep) = row[1];
        ComponentAt(out, 2, outStep) = row[2];
        continue;
      }
      ++runs;
      uint32_t sum[3];
      sums.Apply(lead0[r], lead1[g], lead2[b], sum);
      const uint32_t s0 = sum[0], s1 = sum[1], s2 = sum[2];
      if (std::max({s0, s1, s2}) <= static_cast<uint32_t>(kFixedOne)) {
        const uint8_t byte0 = table0[s0], byte1 = table1[s1], byte2 = table2[s2];
        ComponentAt(out, 0, outStep) = byte0;
        ComponentAt(out, 1, outStep) = byte1;
        ComponentAt(out, 2, outStep) = byte2;
        cache[index].key = key;
        row[0] = byte0;
        row[1] = byte1;
        row[2] = byte2;
        continue;
      }
      // Out of the table's range: the row is claimed when its bytes are
      // known, so later pixels of the batch miss it until then.
      Fixed* v = &batch_[pending.count * kMaxColorChannels];
      v[0] = static_cast<Fixed>(s0);
      v[1] = static_cast<Fixed>(s1);
      v[2] = static_cast<Fixed>(s2);
      v[3] = 0;
      if (pending.Add(out, key, index)) flush();
    }
  }
  flush();
  transform_->CountRuns(runs);
}

void IccConverter8::GrowFourInputCache() {
  ContextArray<CacheRow> grown;
  if (!grown.TryAllocate(Context(), kGrownRowsForFourInputs)) return;
  // Empty rows, as the constructor makes them.
  static_assert(FourInputRow(0, kGrownFourInputShift) == 0 && FourInputRow(1, kGrownFourInputShift) != 0);
  grown[0].key = 1;
  cache_ = std::move(grown);
  rowShift_ = kGrownFourInputShift;
}

template <bool kPacked>
uint32_t IccConverter8::ProbeGridCache(uint8_t* out, int32_t outStep, int32_t outPixel, const uint8_t* in,
                                       int32_t inStep, int32_t inPixel, int32_t count, uint32_t* missedKeys,
                                       uint8_t** missedOut) const {
  const CacheRow* cache = cache_.Data();
  const uint32_t shift = rowShift_;
  uint32_t misses = 0;
  for (int32_t i = 0; i < count; ++i, out += outPixel, in += inPixel) {
    uint32_t key;
    if constexpr (kPacked) {
      // The key's byte order is the pixel's on a little-endian machine.
      std::memcpy(&key, in, 4);
    } else {
      key = static_cast<uint32_t>(ComponentAt(in, 0, inStep)) |
            (static_cast<uint32_t>(ComponentAt(in, 1, inStep)) << 8) |
            (static_cast<uint32_t>(ComponentAt(in, 2, inStep)) << 16) |
            (static_cast<uint32_t>(ComponentAt(in, 3, inStep)) << 24);
    }
    const uint32_t index = FourInputRow(key, shift);
    const uint8_t* row = cache[index].bytes;
    const uint8_t r0 = row[0], r1 = row[1], r2 = row[2];
    ComponentAt(out, 0, outStep) = r0;
    ComponentAt(out, 1, outStep) = r1;
    ComponentAt(out, 2, outStep) = r2;
    missedKeys[misses] = key;
    missedOut[misses] = out;
    misses += cache[index].key != key ? 1 : 0;
  }
  return misses;
}

void IccConverter8::ConvertRowsGrid(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0,
                                    int32_t y0, int32_t x1, int32_t y1) {
  if (rowShift_ != kGrownFourInputShift && gridConversions_ >= kGrowAfterConversions) GrowFourInputCache();
  // Pixels the grid leaves to the chain wait in the batch, as in
  // ConvertRows; their rows are claimed once their bytes are known.
  DeviceLinkGrid& grid = transform_->linkGrid;
  CacheRow* cache = cache_.Data();
  const uint32_t shift = rowShift_;
  const int32_t inStep = source.componentStep, inPixel = source.pixelStep;
  const int32_t outStep = destination.componentStep, outPixel = destination.pixelStep;
  Pending pending;
  auto flush = [&] {
    if (pending.count == 0) return;
    transform_->RunChainSpanFrom(rest_, batch_.Data(), pending.count);
    StorePending(pending, outStep);
  };
  // A row goes in pieces through three passes. The first probes the
  // cache for every pixel without a branch: it writes the row's bytes
  // whether or not the key matches and notes the pixels whose key did not.
  // Most pixels hit (a smooth shading repeats the pixel before and the row
  // above), and a test per pixel would be mispredicted at every miss. The
  // second interpolates each run of equal missed keys once, in a loop of
  // its own: with no test on the cache between them, the grid's table
  // reads of one colour overlap those of the next. The third writes the
  // misses' bytes, sending those the grid leaves to the chain to the
  // batch, after probing again: an earlier batch may have filled their row.
  // Keys are kept from the first pass, so a pixel's bytes are read before
  // its output is written, as a conversion in place needs.
  constexpr int32_t kPiece = 128;
  uint32_t missedKeys[kPiece];
  uint8_t* missedOut[kPiece];
  // Per miss, its run of equal keys; per run, its bytes and whether the
  // grid gave them. The runs' keys replace the misses' in missedKeys.
  static_assert(kPiece <= 256);
  uint8_t missedRun[kPiece];
  uint8_t runBytes[kPiece][4];
  bool runGridded[kPiece];
  // Four bytes side by side, the common layout, are read as one word.
  const bool packed = inStep == 1 && std::endian::native == std::endian::little;
  uint32_t runs = 0;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t first = x0; first < x1; first += kPiece) {
      const int32_t count = std::min(kPiece, x1 - first);
      uint8_t* out = destination.PixelAt(first, y);
      const uint8_t* in = source.PixelAt(first, y);
      const uint32_t misses =
          packed ? ProbeGridCache<true>(out, outStep, outPixel, in, inStep, inPixel, count, missedKeys, missedOut)
                 : ProbeGridCache<false>(out, outStep, outPixel, in, inStep, inPixel, count, missedKeys, missedOut);
      if (misses == 0) continue;
      // A run's key goes where no miss still to be read lies.
      uint32_t keyRuns = 0, previous = ~missedKeys[0];
      for (uint32_t m = 0; m < misses; ++m) {
        const uint32_t key = missedKeys[m];
        keyRuns += key != previous ? 1 : 0;
        previous = key;
        missedKeys[keyRuns - 1] = key;
        missedRun[m] = static_cast<uint8_t>(keyRuns - 1);
      }
      for (uint32_t r = 0; r < keyRuns; ++r) {
        const uint32_t key = missedKeys[r];
        uint8_t* bytes = runBytes[r];
        runGridded[r] = grid.Convert(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF, key >> 24, bytes);
        if (!runGridded[r]) continue;
        CacheRow& row = cache[FourInputRow(key, shift)];
        row.key = key;
        row.bytes[0] = bytes[0];
        row.bytes[1] = bytes[1];
        row.bytes[2] = bytes[2];
        ++runs;
      }
      for (uint32_t m = 0; m < misses; ++m) {
        const uint32_t run = missedRun[m];
        const uint8_t* bytes = runBytes[run];
        if (!runGridded[run]) {
          const uint32_t key = missedKeys[run];
          const uint32_t index = FourInputRow(key, shift);
          if (cache[index].key != key) {
            Fixed* v = &batch_[pending.count * kMaxColorChannels];
            v[0] = leading_[key & 0xFF];
            v[1] = leading_[256 + ((key >> 8) & 0xFF)];
            v[2] = leading_[512 + ((key >> 16) & 0xFF)];
            v[3] = leading_[768 + (key >> 24)];
            if (pending.Add(missedOut[m], key, index)) flush();
            continue;
          }
          bytes = cache[index].bytes;
        }
        ComponentAt(missedOut[m], 0, outStep) = bytes[0];
        ComponentAt(missedOut[m], 1, outStep) = bytes[1];
        ComponentAt(missedOut[m], 2, outStep) = bytes[2];
      }
    }
  }
  flush();
  gridConversions_ += runs;
  transform_->CountRuns(runs);
}

void IccConverter8::EncodePixel(void* destination, int32_t destinationStep, const void* source,
                                int32_t sourceStep) {
  RunCurveChain<uint8_t>(transform_->outputCurves.Get(), outputs_, destination, destinationStep, source, sourceStep);
}

void IccConverter8::DecodePixel(void* destination, int32_t destinationStep, const void* source,
                                int32_t sourceStep) {
  RunCurveChain<uint8_t>(transform_->inputCurves.Get(), outputs_, destination, destinationStep, source, sourceStep);
}

// ---- IccConverterFixed ----

IccConverterFixed::IccConverterFixed(runtime::LibraryContext* context, IccProfile& source, IccProfile& destination,
                                     int32_t intent, int32_t cacheMode, bool linear)
    : ColorConverter(context, kFixed), inputs_(ChannelsOf(source)), outputs_(ChannelsOf(destination)) {
  const std::span<const Fixed> ranges = source.InputRanges();
  ranges_.CopyFrom(context, ranges.data(), static_cast<uint32_t>(ranges.size()));
  // Lab values keep their own units: a Range only clamps them, and they
  // are encoded as the Lab tables expect whatever the Range.
  if (source.IsLab()) encoding_ = IccProfile::kLabEncodingRanges;
  transform_ = AcquireTransform(source, destination, intent, cacheMode, linear);
}

void IccConverterFixed::Normalise(const Fixed* in, int32_t sourceStep, Fixed* v) const {
  for (uint32_t i = 0; i < inputs_; ++i) {
    const Fixed value = ComponentAt(in, i, sourceStep);
    if (2 * i + 1 < ranges_.Count()) {
      const Fixed low = ranges_[2 * i], high = ranges_[2 * i + 1];
      // An empty or reversed range maps everything to its low end.
      const Fixed kept = high > low ? std::clamp(value, low, high) : low;
      const int64_t from = encoding_ != nullptr ? encoding_[2 * i] : low;
      const int64_t to = encoding_ != nullptr ? encoding_[2 * i + 1] : high;
      // In 64 bits: a Range of the file may span more than a Fixed holds.
      v[i] = to > from ? static_cast<Fixed>(std::clamp<int64_t>((kept - from) * 65536 / (to - from), 0, kFixedOne)) : 0;
    } else {
      v[i] = ClampUnit(value);
    }
  }
}

void IccConverterFixed::ConvertPixel(void* destination, int32_t destinationStep, const void* source,
                                     int32_t sourceStep) {
  auto* out = static_cast<Fixed*>(destination);
  Fixed v[kMaxColorChannels] = {};
  Normalise(static_cast<const Fixed*>(source), sourceStep, v);
  transform_->Evaluate(v);
  for (uint32_t o = 0; o < outputs_; ++o) ComponentAt(out, o, destinationStep) = ClampUnit(v[o]);
}

void IccConverterFixed::ConvertRect(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0,
                                    int32_t y0, int32_t x1, int32_t y1) {
  constexpr uint32_t kMany = IccTransform::kManyVectors;
  const int32_t destinationStep = StepOf(destination);
  const int32_t sourceStep = StepOf(source);
  Fixed vectors[kMany * kMaxColorChannels];
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1;) {
      const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(kMany, int64_t{x1} - x));
      std::fill(vectors, vectors + kMany * kMaxColorChannels, 0);
      for (uint32_t k = 0; k < count; ++k) {
        Normalise(reinterpret_cast<const Fixed*>(source.PixelAt(x + static_cast<int32_t>(k), y)), sourceStep,
                  vectors + k * kMaxColorChannels);
      }
      transform_->EvaluateMany(vectors, count);
      for (uint32_t k = 0; k < count; ++k) {
        auto* out = reinterpret_cast<Fixed*>(destination.PixelAt(x + static_cast<int32_t>(k), y));
        const Fixed* v = vectors + k * kMaxColorChannels;
        for (uint32_t o = 0; o < outputs_; ++o) ComponentAt(out, o, destinationStep) = ClampUnit(v[o]);
      }
      x += static_cast<int32_t>(count);
    }
  }
}

void IccConverterFixed::EncodePixel(void* destination, int32_t destinationStep, const void* source,
                                    int32_t sourceStep) {
  RunCurveChain<Fixed>(transform_->outputCurves.Get(), outputs_, destination, destinationStep, source, sourceStep);
}

void IccConverterFixed::DecodePixel(void* destination, int32_t destinationStep, const void* source,
                                    int32_t sourceStep) {
  RunCurveChain<Fixed>(transform_->inputCurves.Get(), outputs_, destination, destinationStep, source, sourceStep);
}

}  // namespace color
