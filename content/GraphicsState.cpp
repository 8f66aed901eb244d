/*
 * Implements the colour records, the fresh page state, CTM concatenation and the copy of text
 * parameters that a glyph run reads, which needs a selected font.
 */
#include "content/GraphicsState.h"

#include <algorithm>

#include "raster/GlyphRun.h"
#include "runtime/errors/ErrorTrap.h"

namespace content {

void ColorRecord::SetSpace(ColorSpaceKind kind) {
  space = kind;
  hasPattern = false;
  // Components are zeroed before the count is set, so no leftover value from the previous space
  // remains.
  std::fill(std::begin(components), std::end(components), 0);
  switch (kind) {
    case ColorSpaceKind::kDeviceGray: count = 1; break;
    case ColorSpaceKind::kDeviceRgb: count = 3; break;
    case ColorSpaceKind::kDeviceCmyk:
      count = 4;
      // The initial CMYK colour is (0, 0, 0, 1), which is black.
      components[3] = runtime::kFixedOne;  // black
      break;
    // A named space has no components until SetColor supplies them.
    case ColorSpaceKind::kNamed: count = 0; break;
  }
}

void ColorRecord::SetColor(std::span<const runtime::Fixed> values, bool pattern) {
  // Extra values are dropped: 40 values keep the first 32.
  count = static_cast<uint8_t>(std::min<size_t>(values.size(), kMaxComponents));
  std::copy(values.begin(), values.begin() + count, components);
  hasPattern = pattern;
}

GraphicsState::GraphicsState(runtime::LibraryContext* context, const runtime::Matrix& pageMatrix,
                             const runtime::Rect& clipRect)
    : owner(context), ctm(pageMatrix), patternBase(pageMatrix), clip(clipRect), stroke(context) {}

void GraphicsState::ConcatMatrix(const runtime::Matrix& m) {
  // m is applied before the old ctm: a point passes through m first, then through the previous
  // transform.
  ctm = runtime::Matrix::Concat(m, ctm);
}

runtime::FontBase& GraphicsState::RequireFont() const {
  if (font.Get() == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  return *font.Get();
}

raster::TextState RunTextState(const GraphicsState& state) {
  raster::TextState text;
  text.font = &state.RequireFont();
  text.charSpacing = state.charSpacing;
  text.wordSpacing = state.wordSpacing;
  text.horizontalScale = state.horizontalScale;
  text.fontSize = state.fontSize;
  text.rise = state.rise;
  text.renderMode = state.renderMode;
  return text;
}

}  // namespace content
