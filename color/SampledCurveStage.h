#pragma once
// A curve given as a table of n samples over [0, 1.0], interpolated
// linearly; the inverse direction builds the inverted table once.
#include <cstdint>

#include "color/ContextArray.h"
#include "color/IccStage.h"

namespace color {

class SampledCurveStage final : public IccStage {
 public:
  // Keeps its own copy of the table (inverted when direction is 0).
  SampledCurveStage(runtime::LibraryContext* context, int32_t direction, const Fixed* table, uint32_t n,
                    int32_t channel);
  static IccStageRef Create(runtime::LibraryContext* context, int32_t direction, const Fixed* table, uint32_t n,
                            int32_t channel);

  bool IsIdentity() const override;
  void Apply(Fixed* v) const override { v[channel_] = Lookup(v[channel_]); }
  void ApplySpan(Fixed* vectors, uint32_t count) const override;
  uint32_t OwnSize() const override { return 36 + table_.ByteSize(); }
  int32_t Channel() const override { return channel_; }
  StageKind Kind() const override { return kSampledCurve; }
  bool SameCurve(const IccStage& other) const override;
  // True when this stage is the inverse of `forward`, built from the same
  // strictly increasing table: the two together give back their input in
  // [0, 1.0].
  bool Undoes(const SampledCurveStage& forward) const;
  const ContextArray<Fixed>& Table() const { return table_; }

  // Linear interpolation in the table; inputs outside [0, 1.0] take the
  // end values.
  Fixed Lookup(Fixed v) const;

 private:
  void Invert();

  ContextArray<Fixed> table_;
  int32_t channel_;
  int32_t direction_;
  // The table the stage was built from (before any inversion): its entry
  // count, a hash of its entries and whether they strictly increase.
  uint32_t sourceCount_;
  uint64_t sourceHash_ = 0;
  bool sourceIncreasing_ = true;
};

}  // namespace color
