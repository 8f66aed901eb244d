/*
 * Draws CJK text with the platform's own fonts. Each collection is mapped to a face and character
 * set, from which GDI font requests are built. Vertical-form lookups binary-search sorted ranges
 * of UTF-16 units. A DeviceGlyphRasterizer is set up once per glyph matrix: it picks a pixel size,
 * decides whether the drawn glyph must be resampled, and creates the fonts, plus a device context
 * when the library context lends none. DrawGlyph then draws one unit and copies or resamples its
 * coverage into an arena record. The rasterizer's destructor frees the fonts and any device
 * context it created, so records must not need it afterwards.
 */
#include "fonts/DeviceFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/host/DeviceGlyphDrawing.h"
#include "runtime/memory/TransientBlocks.h"

namespace fonts {

namespace {

// An inclusive range of UTF-16 units. Each table must be sorted by `last`, with no overlaps, for
// the binary search in UsesVerticalForm.
struct VerticalFormRange {
  uint16_t first;
  uint16_t last;
};

// Units that the collections' fonts draw in a form of their own in
// vertical writing (brackets, dashes, long vowel marks, square unit
// words, ...), in ascending order.
constexpr VerticalFormRange kJapan1VerticalForms[] = {
    {0x00B4, 0x00B4}, {0x2010, 0x2010}, {0x2015, 0x2016}, {0x2018, 0x201A}, {0x201C, 0x201E}, {0x2025,
    0x2026}, {0x203E, 0x203E}, {0x2194, 0x2194}, {0x21C4, 0x21C6}, {0x21E6, 0x21E9}, {0x2504, 0x250B},
    {0x250D, 0x250E}, {0x2511, 0x2512}, {0x2515, 0x2516}, {0x2519, 0x251A}, {0x251E, 0x251F}, {0x2521,
    0x2522}, {0x2526, 0x2527}, {0x2529, 0x252A}, {0x252D, 0x252E}, {0x2531, 0x2532}, {0x2535, 0x2536},
    {0x2539, 0x253A}, {0x253D, 0x253E}, {0x2540, 0x2541}, {0x2543, 0x254A}, {0x261C, 0x261F}, {0x2702,
    0x2702}, {0x27A1, 0x27A1}, {0x2B07, 0x2B07}, {0x3008, 0x3011}, {0x3013, 0x3015}, {0x3018, 0x3019},
    {0x301C, 0x301C}, {0x3095, 0x3096}, {0x30FC, 0x30FC}, {0x3300, 0x3302}, {0x3304, 0x330C}, {0x330E,
    0x3313}, {0x3315, 0x3317}, {0x3319, 0x3321}, {0x3324, 0x3325}, {0x3328, 0x332A}, {0x332D, 0x3335},
    {0x3337, 0x333A}, {0x333C, 0x3348}, {0x334B, 0x334C}, {0x334E, 0x3350}, {0x3352, 0x3356}, {0x337F,
    0x337F}, {0x624C, 0x624C}, {0xFE30, 0xFE33}, {0xFE35, 0xFE44}, {0xFE47, 0xFE48}, {0xFF08, 0xFF09},
    {0xFF0E, 0xFF0E}, {0xFF1A, 0xFF1A}, {0xFF1D, 0xFF1D}, {0xFF3B, 0xFF3B}, {0xFF3D, 0xFF3D}, {0xFF3F,
    0xFF40}, {0xFF5B, 0xFF60}, {0xFFCF, 0xFFCF}, {0xFFE3, 0xFFE3}
};
constexpr VerticalFormRange kGB1VerticalForms[] = {
    {0x3013, 0x3013}, {0x3016, 0x3017}, {0xFF0E, 0xFF0E}, {0xFF1D, 0xFF1D},
    {0xFF3B, 0xFF3B}, {0xFF3D, 0xFF3D}, {0xFF5E, 0xFF5E}, {0xFFE3, 0xFFE3},
};

// For CNS1 and Korea1 one face serves both sans and serif; every other collection falls back to
// one default face.
const char* DeviceFaceNameOf(Collection collection, bool sans) {
  switch (collection) {
    case Collection::kJapan1: return sans ? "MS Gothic" : "MS Mincho";
    case Collection::kGB1: return sans ? "SimHei" : "SimSun";
    case Collection::kCNS1: return "MingLiU";
    case Collection::kKorea1: return "Batang";
    default: return "Arial";
  }
}

// An empty glyph bitmap (no box, no coverage) in `arena`.
runtime::GlyphBitmapRecord* EmptyDeviceGlyph(runtime::ArenaAllocator& arena) {
  // Used for every glyph that cannot be drawn, is clipped away or is too large, so callers always
  // get a record.
  return new (arena.Alloc(sizeof(runtime::GlyphBitmapRecord))) runtime::GlyphBitmapRecord{};
}

// Allocates the header followed directly by (x1 - x0) × (y1 - y0) zeroed coverage bytes. Callers
// must pass x1 ≥ x0 and y1 ≥ y0, or the size product wraps.
runtime::GlyphBitmapRecord* NewDeviceGlyph(runtime::ArenaAllocator& arena, int32_t x0, int32_t y0, int32_t x1,
                                      int32_t y1) {
  const size_t bytes = static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0);
  auto* record = new (arena.Alloc(sizeof(runtime::GlyphBitmapRecord) + bytes)) runtime::GlyphBitmapRecord{};
  record->x0 = x0;
  record->y0 = y0;
  record->x1 = x1;
  record->y1 = y1;
  std::memset(record->Coverage(), 0, bytes);
  return record;
}

// The largest glyph box made, in pixels a side: beyond it a glyph is not
// drawn (it could not be kept within the memory budget).
constexpr int32_t kMaxDeviceGlyphSide = 1024;

}  // namespace

uint8_t DeviceFontFace::CharSetOf(Collection collection) {
  switch (collection) {
    case Collection::kJapan1: return runtime::kShiftJisCharSet;
    case Collection::kGB1: return runtime::kGb2312CharSet;
    case Collection::kCNS1: return runtime::kChineseBig5CharSet;
    case Collection::kKorea1: return runtime::kHangulCharSet;
    default: return runtime::kDefaultCharSet;
  }
}

// The -1 height is only a placeholder; the rasterizer replaces it with the negative pixel size.
// The vertical '@' prefix takes one slot of the face name.
runtime::DeviceFontRequest DeviceFontFace::Build(Collection collection, bool sans, bool vertical, bool bold) {
  runtime::DeviceFontRequest request{};
  request.height = -1;
  if (bold) request.weight = 700;
  request.charSet = CharSetOf(collection);
  const char* name = DeviceFaceNameOf(collection, sans);
  size_t at = 0;
  if (vertical) {
    request.escapement = 2700;
    request.faceName[at++] = u'@';
  }
  // Widens each byte of the narrow name to a UTF-16 unit. The loop stops one slot short so the
  // zero-initialised request keeps a terminator.
  for (; *name != '\0' && at + 1 < runtime::kDeviceFaceNameSize; ++name) {
    request.faceName[at++] = static_cast<char16_t>(static_cast<uint8_t>(*name));
  }
  return request;
}

// Creates a throwaway horizontal font and compares the character set the device actually gave it
// with the one asked for. A mismatch means the platform substituted a font of another set. The
// font is deleted on both outcomes.
bool DeviceFontFace::Choose(runtime::DeviceDc* dc, Collection collection, bool sans) {
  if (collection == Collection::kNone || dc == nullptr) return false;
  runtime::DeviceFontHandle* font = runtime::CreateDeviceFont(Build(collection, sans, false));
  if (font == nullptr) return false;
  uint8_t charSet = 0;
  const bool answer = runtime::GetDeviceFontCharSet(dc, font, &charSet) && charSet == CharSetOf(collection);
  runtime::DeleteDeviceFont(font);
  return answer;
}

DeviceFont* DeviceFont::Create(runtime::LibraryContext* context, Collection collection, bool sans, bool vertical,
                               bool bold) {
  // The context is passed twice: once for the object's allocation, once as the constructor's
  // argument.
  return runtime::NewObject<DeviceFont>(context, context, collection, sans, vertical, bold);
}

DeviceFont::DeviceFont(runtime::LibraryContext* context, Collection collection, bool sans, bool vertical, bool bold)
    : FontProgram(context), collection_(collection), vertical_(vertical) {
  // The vertical request is built only for vertical fonts; otherwise it stays zeroed and the
  // rasterizer never reads it.
  horizontal_ = DeviceFontFace::Build(collection, sans, false, bold);
  if (vertical) verticalRequest_ = DeviceFontFace::Build(collection, sans, true, bold);
}

runtime::Rect DeviceFont::FontBBox() const {
  // With no outlines, the box is a fixed ±1 em square.
  return runtime::Rect{-runtime::kFixedOne, -runtime::kFixedOne, runtime::kFixedOne, runtime::kFixedOne};
}

bool DeviceFont::UsesVerticalForm(Collection collection, uint16_t unit) {
  const VerticalFormRange* begin = nullptr;
  const VerticalFormRange* end = nullptr;
  if (collection == Collection::kJapan1) {
    begin = std::begin(kJapan1VerticalForms);
    end = std::end(kJapan1VerticalForms);
  } else if (collection == Collection::kGB1) {
    begin = std::begin(kGB1VerticalForms);
    end = std::end(kGB1VerticalForms);
  } else {
    return false;
  }
  // The first range that ends at or after the unit.
  const VerticalFormRange* at =
      std::lower_bound(begin, end, unit, [](const VerticalFormRange& range, uint16_t u) { return range.last < u; });
  return at != end && at->first <= unit;
}

uint32_t DeviceGlyphRasterizer::PixelSizeOf(const Matrix& m) {
  uint32_t largest = 0;
  for (const Fixed v : {m.a, m.b, m.c, m.d}) {
    // Takes the magnitude in unsigned arithmetic so that the most negative Fixed still gives
    // 0x80000000.
    const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    largest = std::max(largest, magnitude);
  }
  if (largest >= 0x7FFF8000u) return 32768;
  // Rounds half up to whole pixels: 12.5 (0xC8000) gives (0xC8000 + 0x8000) >> 16 = 13. Magnitudes
  // below 0.5 still give 1.
  return std::max<uint32_t>(1, (largest + 0x8000u) >> 16);
}

DeviceGlyphRasterizer::DeviceGlyphRasterizer(const DeviceFont& font, const Matrix& matrix)
    : font_(font) {
  const uint32_t wanted = PixelSizeOf(matrix);
  pixelSize_ = std::min(wanted, kMaxPixelSize);
  const int64_t diagonal = int64_t{matrix.a} + matrix.d;
  // A direct copy is allowed only for a positive, unrotated, uncapped matrix whose d is within one
  // Fixed step of -a, i.e. a uniform scale with y turned down. For example, a = 12, d = -12 copies
  // directly, while d = +12 needs the transform. Rounding the size (12.5 drawn at 13) is accepted
  // without resampling.
  needsTransform_ = wanted != pixelSize_ || matrix.b != 0 || matrix.c != 0 || matrix.a < 0 ||
                    (diagonal < 0 ? -diagonal : diagonal) >= 2;
  // Dividing each Fixed entry by the integer pixel size keeps it in Fixed. For example, a = 512
  // drawn at 256 pixels gives 2.0.
  const auto p = static_cast<int64_t>(pixelSize_);
  // The drawn glyph has y down and pixelSize pixels an em: scale it back
  // to text space (y up), then map it by the matrix.
  transform_ = Matrix{static_cast<Fixed>(matrix.a / p), static_cast<Fixed>(matrix.b / p),
                      static_cast<Fixed>(-matrix.c / p), static_cast<Fixed>(-matrix.d / p), 0, 0};
  // The context's device context when it lends one; each glyph's drawing
  // selects its font and bitmap and restores the previous ones.
  runtime::LibraryContext* context = font.Context();
  dc_ = context != nullptr ? context->deviceDc : nullptr;
  // Only a device context created here is deleted by the destructor.
  ownsDc_ = dc_ == nullptr;
  if (ownsDc_) dc_ = runtime::CreateDeviceDc();
  runtime::DeviceFontRequest request = font.HorizontalRequest();
  // A negative height asks GDI for the character (em) height rather than the cell height.
  request.height = -static_cast<int32_t>(pixelSize_);
  horizontal_ = runtime::CreateDeviceFont(request);
  if (font.Vertical()) {
    request = font.VerticalRequest();
    request.height = -static_cast<int32_t>(pixelSize_);
    vertical_ = runtime::CreateDeviceFont(request);
  }
}

DeviceGlyphRasterizer::~DeviceGlyphRasterizer() {
  if (horizontal_ != nullptr) runtime::DeleteDeviceFont(horizontal_);
  if (vertical_ != nullptr) runtime::DeleteDeviceFont(vertical_);
  if (ownsDc_ && dc_ != nullptr) runtime::DeleteDeviceDc(dc_);
}

const runtime::GlyphBitmapRecord* DeviceGlyphRasterizer::DrawGlyph(uint16_t unit, runtime::ArenaAllocator& arena,
                                                                   const runtime::IntRect* clip) {
  // In vertical writing only units with a vertical form use the turned font; every other unit is
  // drawn upright with the horizontal font.
  const bool useVertical =
      font_.Vertical() && vertical_ != nullptr && DeviceFont::UsesVerticalForm(font_.CollectionOf(), unit);
  runtime::DeviceFontHandle* handle = useVertical ? vertical_ : horizontal_;
  if (dc_ == nullptr || handle == nullptr) return EmptyDeviceGlyph(arena);
  const runtime::DeviceGlyphDrawing drawing(dc_, handle, unit, useVertical, 4 * static_cast<int32_t>(kMaxPixelSize));
  if (!drawing.Drawn()) return EmptyDeviceGlyph(arena);
  const int32_t width = drawing.Width();
  const int32_t height = drawing.Height();
  const int32_t descent = drawing.Descent();
  const size_t stride = drawing.Stride();
  runtime::GlyphBitmapRecord box{};
  // Boxes are relative to the glyph origin with y down. In horizontal writing the top sits height
  // - descent above the baseline: height 16 and descent 3 give y0 = -13 and y1 = 3.
  if (font_.Vertical()) {
    box.x0 = descent;
    box.y0 = -height;
  } else {
    // The cell holds the black box only: it starts where the glyph's ink
    // starts, its left side bearing past the pen.
    box.x0 = drawing.LeftBearing();
    box.y0 = descent - height;
  }
  box.x1 = box.x0 + width;
  box.y1 = box.y0 + height;
  const uint8_t* pixels = drawing.Pixels();
  // Resample applies the clip itself, after mapping the box.
  if (needsTransform_) return Resample(box, pixels, stride, arena, clip);

  runtime::IntRect kept{box.x0, box.y0, box.x1, box.y1};
  if (clip != nullptr) {
    kept = runtime::IntRect{std::max(kept.x0, clip->x0), std::max(kept.y0, clip->y0), std::min(kept.x1, clip->x1),
                            std::min(kept.y1, clip->y1)};
    if (kept.IsEmpty()) return EmptyDeviceGlyph(arena);
  }
  runtime::GlyphBitmapRecord* record = NewDeviceGlyph(arena, kept.x0, kept.y0, kept.x1, kept.y1);
  for (int32_t y = kept.y0; y < kept.y1; ++y) {
    // The DIB holds a one-pixel margin around the glyph (hence the +1 on both axes) and three
    // bytes per pixel. The first byte of each pixel serves as the coverage.
    const uint8_t* row = pixels + stride * static_cast<size_t>(y - box.y0 + 1);
    uint8_t* out = record->Coverage() + static_cast<size_t>(y - kept.y0) * static_cast<size_t>(record->Width());
    for (int32_t x = kept.x0; x < kept.x1; ++x) out[x - kept.x0] = row[3 * static_cast<size_t>(x - box.x0 + 1)];
  }
  return record;
}

const runtime::GlyphBitmapRecord* DeviceGlyphRasterizer::Resample(const runtime::GlyphBitmapRecord& box,
                                                                  const uint8_t* pixels, size_t stride,
                                                                  runtime::ArenaAllocator& arena,
                                                                  const runtime::IntRect* clip) const {
  const double a = transform_.a / 65536.0, b = transform_.b / 65536.0;
  const double c = transform_.c / 65536.0, d = transform_.d / 65536.0;
  const double determinant = a * d - b * c;
  // A singular or non-finite transform cannot be inverted for sampling, so nothing is drawn.
  if (!std::isfinite(determinant) || std::abs(determinant) < 1e-9) return EmptyDeviceGlyph(arena);
  // The drawn box mapped to the device.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  // Maps all four corners, since rotation or mirroring can move any of them to the extremes.
  for (const double px : {double(box.x0), double(box.x1)}) {
    for (const double py : {double(box.y0), double(box.y1)}) {
      const double dx = a * px + c * py, dy = b * px + d * py;
      x0 = std::min(x0, dx);
      y0 = std::min(y0, dy);
      x1 = std::max(x1, dx);
      y1 = std::max(y1, dy);
    }
  }
  // Bounds the mapped box so the floor and ceil results fit in int32 before conversion.
  constexpr double kFar = 1 << 28;
  runtime::IntRect kept{static_cast<int32_t>(std::floor(std::max(x0, -kFar))),
                        static_cast<int32_t>(std::floor(std::max(y0, -kFar))),
                        static_cast<int32_t>(std::ceil(std::min(x1, kFar))),
                        static_cast<int32_t>(std::ceil(std::min(y1, kFar)))};
  if (clip != nullptr) {
    kept = runtime::IntRect{std::max(kept.x0, clip->x0), std::max(kept.y0, clip->y0), std::min(kept.x1, clip->x1),
                            std::min(kept.y1, clip->y1)};
  }
  // The sides are computed in 64 bits so that far-apart edges cannot overflow before being
  // compared with the limit.
  if (kept.IsEmpty() || int64_t{kept.x1} - kept.x0 > kMaxDeviceGlyphSide || int64_t{kept.y1} - kept.y0 > kMaxDeviceGlyphSide) {
    return EmptyDeviceGlyph(arena);
  }
  runtime::GlyphBitmapRecord* record = NewDeviceGlyph(arena, kept.x0, kept.y0, kept.x1, kept.y1);
  const int32_t width = box.x1 - box.x0, height = box.y1 - box.y0;
  // Coverage of the drawn glyph at (x, y) relative to its box, 0 outside.
  auto at = [&](int32_t x, int32_t y) -> double {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[stride * static_cast<size_t>(y + 1) + 3 * static_cast<size_t>(x + 1)];
  };
  for (int32_t y = kept.y0; y < kept.y1; ++y) {
    uint8_t* out = record->Coverage() + static_cast<size_t>(y - kept.y0) * static_cast<size_t>(record->Width());
    for (int32_t x = kept.x0; x < kept.x1; ++x) {
      // The pixel centre mapped back into the drawn glyph, sampled
      // bilinearly between pixel centres.
      const double dx = x + 0.5, dy = y + 0.5;
      // Applies the inverse of the 2×2 transform to the device pixel centre, then shifts so that
      // drawn pixel centres fall on whole numbers. With the identity transform, sx = x - box.x0
      // exactly, so tx = 0 and the pixel is copied unchanged.
      const double sx = (d * dx - c * dy) / determinant - box.x0 - 0.5;
      const double sy = (-b * dx + a * dy) / determinant - box.y0 - 0.5;
      const double fx = std::floor(sx), fy = std::floor(sy);
      const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
      const double tx = sx - fx, ty = sy - fy;
      const double value = (at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) +
                           (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty;
      // Adds 0.5 to round to the nearest level, and clamps so the interpolated value stays within
      // a byte.
      out[x - kept.x0] = static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
    }
  }
  return record;
}

}  // namespace fonts
