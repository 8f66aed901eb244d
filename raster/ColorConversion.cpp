#include "raster/ColorConversion.h"

#include <algorithm>
#include <cstring>

namespace raster {

ConversionNode::ConversionNode(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                               PipelineNode* input, runtime::PixelConverter* converter, int32_t sourceComponents,
                               int32_t targetComponents, const IntRect& area)
    : input_(input), converter_(converter), outputs_(arena, input->variantCount) {
  colour_ = PixelTriple::CreateScratch(context, arena, PixelLayout::ForPlanes(targetComponents, 0, 0, true), area)
                .colour;
  straight_ = PixelTriple::CreateScratch(context, arena, PixelLayout::ForPlanes(sourceComponents, 0, 0, true), area)
                  .colour;
  for (uint32_t v = 0; v < input->variantCount; ++v)
    outputs_.PushBack(PixelTriple{input->variants[v].shape, input->variants[v].alpha, colour_});
  InitHeader(outputs_.Size(), &outputs_[0], input->bounds, 0);
}

int32_t ConversionNode::RunSpan(int32_t x, int32_t xEnd) {
  const int32_t reached = input_->RunSpan(x, xEnd);
  currentVariant = input_->currentVariant;
  if (reached <= x) return reached;
  const PixelPlane* source = input_->variants[currentVariant].colour;
  if (source == nullptr) {
    // Nothing to convert: no colour reads as black in the input's space,
    // which has no meaning in another; leave zeros rather than stale bytes.
    SpanCursor out = CursorAt(colour_, x);
    for (int32_t n = reached - x; n > 0; --n, out.Next())
      for (int32_t c = 0; c < out.count; ++c) *out.Channel(c) = 0;
    return reached;
  }
  const PixelPlane* alpha = input_->variants[currentVariant].alpha;
  if (input_->alphaOpaque || alpha == nullptr || alpha->IsOpaqueConstant()) {
    converter_->ConvertSpan(CursorAt(colour_, x), 0, CursorAt(source, x), reached - x);
    return reached;
  }
  // A colour converter maps colours, not colours scaled by their alpha:
  // converting the scaled ones gave values above the alpha (a half-covered
  // white in a CMYK group became more than white, and wrapped to grey when
  // composited). Alpha 0 is left as it is: a backdrop's colour rides there.
  SpanCursor in = CursorAt(source, x);
  SpanCursor straight = CursorAt(straight_, x);
  SpanCursor weight = CursorAt(alpha, x);
  for (int32_t n = reached - x; n > 0; --n, in.Next(), straight.Next(), weight.Next()) {
    const int32_t a = *weight.Channel(0);
    for (int32_t c = 0; c < straight.count; ++c) {
      const int32_t v = *in.Channel(c);
      *straight.Channel(c) = static_cast<uint8_t>(a == 0 || a == 255 ? v : std::min(255, (v * 255 + a / 2) / a));
    }
  }
  converter_->ConvertSpan(CursorAt(colour_, x), 0, CursorAt(straight_, x), reached - x);
  SpanCursor out = CursorAt(colour_, x);
  weight = CursorAt(alpha, x);
  for (int32_t n = reached - x; n > 0; --n, out.Next(), weight.Next()) {
    const int32_t a = *weight.Channel(0);
    if (a == 0 || a == 255) continue;
    for (int32_t c = 0; c < out.count; ++c) *out.Channel(c) = static_cast<uint8_t>((*out.Channel(c) * a + 127) / 255);
  }
  return reached;
}

PipelineNode* InsertColorConversion(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                    PipelineNode* source, const IntRect& area, RasterColorSpace* from, RasterColorSpace* to) {
  if (from == to || from == nullptr || to == nullptr) return source;
  runtime::PixelConverter* converter = from->MakeConverter(arena, *to);
  return runtime::NewInArena<ConversionNode>(arena, context, arena, source, converter, from->ComponentCount(),
                                             to->ComponentCount(), area);
}

}  // namespace raster
