#pragma once
// The dasher sits between a path and the stroker: it cuts each sub-path
// into the on intervals of the dash pattern, starting at the phase, and
// hands every interval on as a sub-path of its own. Patterns that would
// look solid (gaps the caps close, near-zero periods, negative entries)
// and patterns that make no progress along a path are not dashed.
#include <cstdint>

#include "raster/SegmentPath.h"
#include "raster/Stroker.h"

namespace raster {

class Dasher final : public SubpathConsumer {
 public:
  // At most this many dashes that can show are stroked on one sub-path;
  // the rest of a sub-path past them is left out, and the render is told.
  // Dashes outside the clip box are not counted: a long path through a
  // zoomed view keeps its pattern however many periods lie off screen.
  static constexpr int64_t kMaxDashesPerSubpath = 1 << 20;

  Dasher(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const StrokeParameters& params,
         SubpathConsumer& next);

  void ProcessPath(const SegmentPath& path, uint32_t flags) override;

  // Test seam: tests check the dash set-up.
  bool Bypass() const { return bypass_; }
  Fixed ThresholdA() const { return thresholdA_; }
  Fixed ThresholdB() const { return thresholdB_; }

 private:
  bool GapsWithin(Fixed threshold) const;
  void Emit(SegmentPath& dash, uint32_t flags);
  bool InvisibleOutside(const SegmentPath& source, PathPosition from, PathPosition to) const;
  // The arc length ahead of `position`, on its segment, in which no dash
  // can show: up to where a line meets the clip box (to its end when it
  // has left the box or never meets it), or the rest of a curve that lies
  // in one outside zone. 0 when a dash from here may show.
  int64_t HiddenAhead(const SegmentPath& path, const PathPosition& position) const;

  runtime::LibraryContext* context_;
  const StrokeParameters& params_;
  SubpathConsumer& next_;
  SegmentPath output_;
  SegmentPath kept_;
  bool bypass_ = false;
  Fixed period_ = 0;
  Fixed phase_ = 0;
  Fixed thresholdA_ = 0, thresholdB_ = 0;
};

}  // namespace raster
