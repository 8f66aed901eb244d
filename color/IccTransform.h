#pragma once
// A colour transform between two profiles: a chain of stages from the
// source's device values through the profile connection space to the
// destination's device values, the destination's output curves (device
// values from linear ones) and input curves (back), and an optional cache
// of the last results (256 rows chosen by a hash of the inputs).
#include <cstdint>

#include "color/ContextArray.h"
#include "color/DeviceLinkGrid.h"
#include "color/IccStage.h"

namespace color {

class IccProfile;

// Rendering intents.
enum RenderingIntent : int32_t {
  kPerceptual = 0,
  kRelativeColorimetric = 1,
  kSaturation = 2,
  kAbsoluteColorimetric = 3,
};

class IccTransform final : public streams::CountedObject {
 public:
  static constexpr uint32_t kCacheRows = 256;
  // Spans run through the chain this many vectors (4 KiB) at a time.
  static constexpr uint32_t kSpanBlock = 256;
  // The cache mode that gives a transform its result cache.
  static constexpr int32_t kResultCacheMode = 2;

  explicit IccTransform(runtime::LibraryContext* context) : CountedObject(context) {}
  IccTransform(runtime::LibraryContext* context, uint32_t inputs, uint32_t outputs)
      : CountedObject(context), inputs_(inputs), outputs_(outputs) {}

  // A new transform from `source` to `destination` for the intent (see
  // Build).
  static streams::Ref<IccTransform> Create(IccProfile& source, IccProfile& destination, int32_t intent,
                                           int32_t cacheMode, bool linear, bool blackPointCompensation);

  // Builds the chain in place: the source's device-to-PCS stages, the PCS
  // connection (black point compensation, white scaling, Lab/XYZ) and the
  // destination's PCS-to-device stages, optimised. With `linear` the chain
  // ends before the destination's output curves. Unusable profiles throw
  // kMalformed.
  void Build(IccProfile& source, IccProfile& destination, int32_t intent, int32_t cacheMode, bool linear,
             bool blackPointCompensation);
  // Drops identities, merges adjacent matrices and cancels Lab round trips
  // behind `from` (from `from` itself on; the whole chain when null).
  void Optimise(IccStage* from);
  // Gives the transform a result cache (rows start empty) when the mode is
  // kResultCacheMode and it has none yet.
  void EnableCache(int32_t cacheMode, uint32_t inputs, uint32_t outputs);
  void EnableCache() { EnableCache(kResultCacheMode, inputs_, outputs_); }

  // Links a stage, or a chain of stages, behind the last stage.
  void AppendStage(const IccStageRef& stage);

  // Runs the chain on one colour vector (kMaxColorChannels values),
  // through the result cache when there is one.
  void Evaluate(Fixed* v);
  // Runs the chain on `count` vectors, stage by stage a block at a time,
  // without the cache.
  void EvaluateSpan(Fixed* vectors, uint32_t count) const;
  // Evaluate on `count` vectors (at most kManyVectors): each is looked up
  // in the result cache, and those it misses run through the chain
  // together, stage by stage, which spares each stage's call per vector.
  // The results are Evaluate's.
  static constexpr uint32_t kManyVectors = 32;
  void EvaluateMany(Fixed* vectors, uint32_t count);
  // Runs the chain without the cache; counts the runs.
  void RunChain(Fixed* v) { RunChainFrom(first_.Get(), v); }
  // Runs the chain from one of its stages on (the converters tabulate the
  // curves before it).
  void RunChainFrom(const IccStage* from, Fixed* v) {
    ++chainRuns_;
    for (const IccStage* stage = from; stage != nullptr; stage = stage->next.Get()) stage->Apply(v);
  }

  // The same for `count` vectors, stage by stage, up to (not including)
  // `until` (null: to the end); each vector counts as a run.
  void RunChainSpanFrom(const IccStage* from, Fixed* vectors, uint32_t count, const IccStage* until = nullptr) {
    chainRuns_ += count;
    for (const IccStage* stage = from; stage != nullptr && stage != until; stage = stage->next.Get()) {
      stage->ApplySpan(vectors, count);
    }
  }

  // Counts runs that a converter's fused loop made without the stages.
  void CountRuns(uint32_t count) { chainRuns_ += count; }

  // The bytes that the chain's trailing one-channel stages, from `tail` on,
  // give each 16.16 value in [0, 1.0], `outputs` tables of
  // kTrailingEntries (see TabulateTrailingCurves). The first 8-bit
  // converter that asks builds them and every later one reads them: an
  // image space met again on a later page, or by the next image, costs no
  // second tabulation, which takes longer than converting a page's image
  // through it. Null when the memory context refuses the table, or when it
  // was built for another tail or output count; the curves then run as
  // they are. The table lives as long as the transform.
  const uint8_t* TrailingTable(runtime::LibraryContext* context, const IccStage* tail, uint32_t outputs,
                               Fixed* scratch);
  // How many times TrailingTable built its table.
  uint32_t TrailingTabulations() const { return trailingTabulations_; }

  const IccStageRef& FirstStage() const { return first_; }
  uint32_t Inputs() const { return inputs_; }
  uint32_t Outputs() const { return outputs_; }
  bool HasCache() const { return cache_.Count() != 0; }
  uint32_t MemorySize() const;
  // How many times the stage chain ran (a cache hit does not count).
  // Test seam: tests check that cached colours skip the stage chain.
  uint64_t ChainRuns() const { return chainRuns_; }

  // One-channel chains of the destination ending in a clamp: device values
  // from linear ones (output curves) and back (input curves); null when
  // the destination has none.
  IccStageRef outputCurves;
  IccStageRef inputCurves;
  uint32_t sourceSpace = 0;
  uint32_t destinationSpace = 0;
  // The chain tabulated for 8-bit four-input pixels, built for the first
  // large rectangle an 8-bit converter meets; every 8-bit converter of the
  // transform uses it from then on.
  DeviceLinkGrid linkGrid;

 private:
  uint32_t CacheRow(const Fixed* v) const;
  void FindLast();
  void DropRoundTrip();
  void ConnectProfiles(IccProfile& source, IccProfile& destination, int32_t intent, bool blackPointCompensation);

  uint32_t inputs_ = 0;
  uint32_t outputs_ = 0;
  IccStageRef first_;
  IccStage* last_ = nullptr;
  uint64_t chainRuns_ = 0;
  // See TrailingTable: the table and the tail and output count it is for.
  ContextArray<uint8_t> trailingTable_;
  const IccStage* trailingTail_ = nullptr;
  uint32_t trailingOutputs_ = 0;
  uint32_t trailingTabulations_ = 0;
  // Row r: inputs_ keys, then outputs_ values.
  ContextArray<Fixed> cache_;
  uint8_t filled_[kCacheRows] = {};
};

using IccTransformRef = streams::Ref<IccTransform>;

}  // namespace color
