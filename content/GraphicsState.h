#pragma once
// One save level of the graphics state. `q` copies the record whole and
// `Q` drops the copy, so every member is a plain value or owns its storage.
#include <cstdint>
#include <span>

#include "runtime/geometry/Fixed.h"
#include "runtime/objects/FontBase.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/Rect.h"
#include "runtime/geometry/StrokeStyle.h"

namespace runtime {
class LibraryContext;
class ObjectHandle;
}  // namespace runtime

namespace raster {
struct TextState;
}  // namespace raster

namespace content {

enum class ColorSpaceKind : uint8_t { kDeviceGray = 0, kDeviceRgb = 1, kDeviceCmyk = 2, kNamed = 3 };

// Which of the two current colours an operation sets or paints with.
enum class ColorTarget : uint8_t { kFill, kStroke };

// A fill or stroke colour: its space and its components.
struct ColorRecord {
  // The most components a colour may carry (the largest DeviceN space).
  static constexpr uint32_t kMaxComponents = 32;

  ColorSpaceKind space = ColorSpaceKind::kDeviceGray;
  uint8_t count = 1;
  runtime::Fixed components[kMaxComponents] = {};
  // Whether the colour is a pattern (its name went to the handler).
  bool hasPattern = false;

  // The space and its initial colour: black, or nothing set for a named
  // space until a colour arrives.
  void SetSpace(ColorSpaceKind kind);
  // Components past kMaxComponents are dropped.
  void SetColor(std::span<const runtime::Fixed> values, bool pattern);
};

class GraphicsState {
 public:
  using Fixed = runtime::Fixed;

  // The state of a fresh page: the page's matrix and clip, every other
  // member at its initial value.
  GraphicsState(runtime::LibraryContext* context, const runtime::Matrix& pageMatrix,
                const runtime::Rect& clip);
  GraphicsState(const GraphicsState&) = default;
  GraphicsState& operator=(const GraphicsState&) = default;

  // ctm := m × ctm.
  void ConcatMatrix(const runtime::Matrix& m);
  ColorRecord& Color(ColorTarget target) { return target == ColorTarget::kStroke ? strokeColor : fillColor; }
  // The current font for a text show: kMalformed when no font is set.
  runtime::FontBase& RequireFont() const;

  runtime::LibraryContext* owner;
  // Where names are looked up (page or form resources); not owned.
  const runtime::ObjectHandle* resources = nullptr;

  ColorRecord fillColor;
  ColorRecord strokeColor;
  Fixed fillAlpha = runtime::kFixedOne;
  Fixed strokeAlpha = runtime::kFixedOne;
  // 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute.
  uint8_t renderingIntent = 1;

  runtime::Matrix ctm;
  // The space patterns are placed in: the page's default space, or the
  // space of the form being played (its Matrix and the transform it was
  // drawn under).
  runtime::Matrix patternBase;
  runtime::Matrix extraMatrix;
  bool hasExtraMatrix = false;
  runtime::Rect clip;

  runtime::StrokeStyle stroke;

  Fixed charSpacing = 0;
  Fixed wordSpacing = 0;
  Fixed horizontalScale = runtime::kFixedOne;
  // Kept negated: T* moves by it as it stands.
  Fixed negatedLeading = 0;
  uint8_t renderMode = 0;
  Fixed rise = 0;

  // Counted: the font cache may purge a font while a state still uses it.
  runtime::FontHold font;
  Fixed fontSize = 0;

  bool textKnockout = true;
  bool alphaIsShape = false;
  uint8_t blendMode = 0;
  bool fillOverprint = false;
  bool strokeOverprint = false;
};

// The text state a glyph run reads from `state`; kMalformed when no font
// is selected.
raster::TextState RunTextState(const GraphicsState& state);

}  // namespace content
