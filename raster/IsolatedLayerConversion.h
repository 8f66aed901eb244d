#pragma once
// The colours of an isolated group's layer, in the space of the device it
// is composited into: the source of the layer's composite. An isolated
// layer starts from nothing, so what it holds is already the group's own
// colour (no backdrop to take out), and each colour is converted once per
// run of equal colours rather than once per pixel: the layer of a page
// group in a space of its own is mostly a few flat colours (paper, text,
// fills). Where the layer's alpha is 0 the colour is 0 too, so that a
// Normal composite leaves the device there as it was.
#include <cstdint>

#include "raster/ConstantSources.h"
#include "raster/PipelineNode.h"
#include "runtime/pixels/PixelConverter.h"

namespace raster {

class IsolatedLayerConversion final : public PipelineNode {
 public:
  // `layer` the layer's planes (shape, alpha and colour of
  // `sourceComponents` channels, premultiplied); `converter` null when the
  // layer is in the device's space already. `area` gives the columns the
  // node is run over.
  IsolatedLayerConversion(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const PixelTriple& layer,
                          runtime::PixelConverter* converter, int32_t sourceComponents, int32_t targetComponents,
                          const IntRect& area);

  int32_t RunSpan(int32_t x, int32_t xEnd) override;
  void CollectRowClients(RowCollector& collector) override { Register(input_, collector); }
  void ReleaseRowClients(RowCollector& collector) override { Release(input_, collector); }

 private:
  // A channel count read at run time rather than fixed in the loop.
  static constexpr int32_t kAnyCount = -1;
  // The layer's colour with no conversion, over [x, reached).
  template <int32_t N>
  void CapColour(int32_t x, int32_t reached);
  // The layer's colour converted into the device's space, over [x, reached).
  template <int32_t N, int32_t M>
  void ConvertColours(int32_t x, int32_t reached);

  PipelineNode* input_;
  runtime::PixelConverter* converter_;
  int32_t sourceComponents_;
  int32_t targetComponents_;
  int32_t x0_;
  const PixelPlane* colour_;
  // The distinct straight colours of a span, packed from its first column,
  // and their conversions; which of them each run of pixels alike takes,
  // and where the run ends, both kept at the run's first column.
  const PixelPlane* distinct_;
  const PixelPlane* converted_;
  int32_t* index_;
  int32_t* runEnd_;
  static constexpr int32_t kNothing = -1;        // alpha 0: no colour
  static constexpr int32_t kLastConverted = -2;  // the colour carried over
  // The last colour converted, divided by its alpha, and its conversion.
  uint8_t lastStraight_[kMaxComponents] = {};
  uint8_t lastConverted_[kMaxComponents] = {};
  bool haveLast_ = false;
  PixelTriple output_;
};

}  // namespace raster
