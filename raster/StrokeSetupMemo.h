#pragma once
// The last undashed stroke set-up, kept by whoever strokes many paths in a
// row (a renderer playing a page) for its next stroke. A plot or a page of
// music strokes tens of thousands of short paths with one style under one
// matrix and clip, and the set-up costs about as much as stroking such a
// path. The set-up depends on the numbers compared here alone, and is the
// same whether or not it was kept. (A dashed set-up is not kept: its
// parameters point into its geometry's dash array.)
#include <cstdint>

#include "raster/StrokeParameters.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/Rect.h"
#include "runtime/geometry/StrokeStyle.h"

namespace raster {

// What a stroke's set-up gives the stroker: its parameters, and whether
// the path is stroked divided (and its outline mapped back) by a divisor.
struct StrokeSetup {
  StrokeParameters params;
  Fixed divisor = runtime::kFixedOne;
  bool thin = false;
};

class StrokeSetupMemo {
 public:
  bool Holds(const runtime::StrokeStyle& style, const runtime::Matrix& m, const runtime::IntRect& clip) const {
    return valid_ && width_ == style.width && miterLimit_ == style.miterLimit && dashPhase_ == style.dashPhase &&
           lineCap_ == style.lineCap && lineJoin_ == style.lineJoin && matrix_.a == m.a && matrix_.b == m.b &&
           matrix_.c == m.c && matrix_.d == m.d && matrix_.e == m.e && matrix_.f == m.f && clip_.x0 == clip.x0 &&
           clip_.y0 == clip.y0 && clip_.x1 == clip.x1 && clip_.y1 == clip.y1;
  }
  void Keep(const runtime::StrokeStyle& style, const runtime::Matrix& m, const runtime::IntRect& clip,
            const StrokeSetup& setup) {
    valid_ = true;
    width_ = style.width;
    miterLimit_ = style.miterLimit;
    dashPhase_ = style.dashPhase;
    lineCap_ = style.lineCap;
    lineJoin_ = style.lineJoin;
    matrix_ = m;
    clip_ = clip;
    setup_ = setup;
  }
  const StrokeSetup& Setup() const { return setup_; }

 private:
  bool valid_ = false;
  Fixed width_ = 0, miterLimit_ = 0, dashPhase_ = 0;
  int32_t lineCap_ = 0, lineJoin_ = 0;
  runtime::Matrix matrix_;
  runtime::IntRect clip_;
  StrokeSetup setup_;
};

}  // namespace raster
