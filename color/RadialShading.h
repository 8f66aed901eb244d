#pragma once
// Radial shadings (type 3): the colour at a point is that of the last
// circle of the family between the starting and the ending circle (centres
// and radii interpolated by s) that passes through it; Extend continues the
// family before s = 0 and past s = 1 while the radius stays non-negative.
// Both the cone case (circles not nested) and nested circles fall out of
// the same quadratic.
#include <cstdint>

#include "color/SampledGeometry.h"
#include "color/ShadingColour.h"
#include "color/ShadingDict.h"
#include "raster/ShadingSource.h"

namespace color {

class RadialShading final : public raster::SampledShadingSource {
 public:
  // Empty when the CTM cannot be inverted or both radii are negative.
  RadialShading(const ShadingRenderContext& render, const ShadingDict& dict, const RadialParams& params);

  // The table entry (0..256) for the shading-space point (u, v), or -1 when
  // no circle of the family passes through it.
  int32_t EntryAt(double u, double v) const;

  // The work that may throw, once the rasteriser is built: the colour
  // converter and the colour table.
  void Prepare();

 private:
  int32_t ProduceRun(int32_t x, int32_t limit, bool& painted) override;
  // The run loop, one copy per colour lookup, so that the per-pixel path
  // has no choice to make and its helpers inline.
  template <bool kBetween>
  int32_t ProduceRunWith(int32_t x, int32_t limit, bool& painted);
  // Pixels whose parameters are worked out together.
  static constexpr int32_t kChunk = 64;
  // The table entries (s times `scale`, rounded) of kChunk pixels from
  // (u, v) on, one pixel apart, or -1 where no circle passes; (u, v) moves
  // past the chunk.
  void ChunkEntries(double& u, double& v, double scale, int32_t* entries) const;
  [[gnu::always_inline]] inline bool Accepts(double s) const;
  // The family's parameter s (clamped to 0..1) of the last circle through
  // (u, v); false when none passes through it.
  [[gnu::always_inline]] inline bool ParameterAt(double u, double v, double& s) const;

  ShadingDict dict_;
  ShadingColour colour_;
  RadialParams params_;
  InverseMapping inverse_;
  double x0_ = 0, y0_ = 0, r0_ = 0, dx_ = 0, dy_ = 0, dr_ = 0, a_ = 0, inverseA_ = 0;
  // Products the quadratic needs at every pixel, formed once.
  double r0dr_ = 0, r0Squared_ = 0;
  bool aPositive_ = false;
  double rootSign_ = -1;  // the sign of the root in the later circle's s
  // The range of s that counts: [0, 1], reaching the largest finite value
  // at a side that extends.
  double lowestAccepted_ = 0, highestAccepted_ = 1;
  bool sameCircle_ = false;
  bool linear_ = false;  // a is (nearly) 0: one root
};

}  // namespace color
