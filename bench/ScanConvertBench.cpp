// Filling paths through the whole painting path against cairo's image
// surface, at the same anti-aliasing grid (4 x 4 samples per pixel: cairo's
// "fast" anti-aliasing) on a 1024 x 1024 page. Ours: the scan converter's
// coverage of a solid colour composited into a page device, each row
// written into an RGB565 host bitmap with the 2x2 dither as soon as it is
// composited (the way a page is shown while it paints). Cairo: the same
// paths filled into an RGB565 image surface. Each benchmark pair reports
// the time of one frame; compare ours over cairo's.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/RasterColorSpace.h"
#include "raster/ConstantSources.h"
#include "runtime/host/HostBitmap.h"
#include "raster/HostRowWriter.h"
#include "raster/PathEdges.h"
#include "raster/PathScanConverter.h"
#include "raster/PixelRegion.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/memory/LibraryContext.h"

namespace {

// Both renderers draw on a kSize x kSize page, and every shape below is placed in its pixel
// coordinates.
constexpr int kSize = 1024;

// A path as a list of commands both renderers replay.
struct Element {
  // p holds up to three x, y pairs: one for kMove and kLine, two controls then the end for kCurve,
  // none for kClose.
  enum Kind { kMove, kLine, kCurve, kClose } kind;
  double p[6];
};
using Shape = std::vector<Element>;

// 1000 vertices alternating between radius 500 and 250 around (512, 512), so 500 spikes; vertex 0
// lies at (1012, 512), inside the page.
Shape Star() {
  Shape shape;
  constexpr int kPoints = 1000;
  for (int i = 0; i < kPoints; ++i) {
    const double angle = i * 2 * M_PI / kPoints;
    const double r = (i % 2 == 0) ? 500 : 250;
    shape.push_back({i == 0 ? Element::kMove : Element::kLine,
                     {512 + r * std::cos(angle), 512 + r * std::sin(angle)}});
  }
  shape.push_back({Element::kClose, {}});
  return shape;
}

// Four cubic quarter arcs starting at angle 0, k being the control distance for a quarter circle;
// for q = 0 going forward the controls are (cx + r, cy + r k) and (cx + r k, cy + r), ending at
// (cx, cy + r); reverse negates the angles, so the circle runs the other way and, under the
// winding rule cairo is given, cuts a hole where it lies inside a forward one.
void AddCircle(Shape& shape, double cx, double cy, double r, bool reverse) {
  constexpr double k = 0.5522847498;
  const double sign = reverse ? -1 : 1;
  shape.push_back({Element::kMove, {cx + r, cy}});
  for (int q = 0; q < 4; ++q) {
    const double a0 = sign * q * M_PI / 2, a1 = sign * (q + 1) * M_PI / 2;
    const double x0 = std::cos(a0), y0 = std::sin(a0), x1 = std::cos(a1), y1 = std::sin(a1);
    shape.push_back({Element::kCurve,
                     {cx + r * (x0 - sign * k * y0), cy + r * (y0 + sign * k * x0),
                      cx + r * (x1 + sign * k * y1), cy + r * (y1 - sign * k * x1), cx + r * x1,
                      cy + r * y1}});
  }
  shape.push_back({Element::kClose, {}});
}

Shape Circle() {
  Shape shape;
  AddCircle(shape, 512, 512, 500, false);
  return shape;
}

// 500 ring-shaped outlines of glyph size (about 12 pixels) over the page.
std::vector<Shape> Glyphs() {
  std::vector<Shape> glyphs;
  for (int i = 0; i < 500; ++i) {
    const double x = 20 + (i % 40) * 25, y = 20 + (i / 40) * 40;
    Shape shape;
    AddCircle(shape, x + 0.3, y + 0.7, 6, false);
    AddCircle(shape, x + 0.3, y + 0.7, 3, true);
    shape.push_back({Element::kMove, {x - 6.2, y + 9}});
    shape.push_back({Element::kLine, {x + 6.5, y + 9}});
    shape.push_back({Element::kLine, {x + 6.5, y + 10.4}});
    shape.push_back({Element::kLine, {x - 6.2, y + 10.4}});
    shape.push_back({Element::kClose, {}});
    glyphs.push_back(std::move(shape));
  }
  return glyphs;
}

// 500 one-pixel squares over the page: almost nothing but the fixed cost
// of a paint (building the converter, setting up the rows, the colour).
std::vector<Shape> TinySquares() {
  // Same grid as the glyphs; each square spans exactly one pixel, with corners on whole
  // coordinates.
  std::vector<Shape> squares;
  for (int i = 0; i < 500; ++i) {
    const double x = 20 + (i % 40) * 25, y = 20 + (i / 40) * 40;
    squares.push_back({{Element::kMove, {x, y}},
                       {Element::kLine, {x + 1, y}},
                       {Element::kLine, {x + 1, y + 1}},
                       {Element::kLine, {x, y + 1}},
                       {Element::kClose, {}}});
  }
  return squares;
}

// Converts to the fixed-point pair the stored path takes.
runtime::FixedPoint F(double x, double y) {
  return {runtime::FixedFromFloat(x), runtime::FixedFromFloat(y)};
}

// The page's colour space: three additive components, no conversion.
class BenchRgb final : public raster::RasterColorSpace {
 public:
  int32_t ComponentCount() const override { return 3; }
  bool IsSubtractive() const override { return false; }
  // No converter is made, whatever the target space.
  runtime::PixelConverter* MakeConverter(runtime::ArenaAllocator&, const raster::RasterColorSpace&) override {
    return nullptr;
  }
};

// An RGB565 bitmap in memory, as the host's screen bitmaps are.
class Bitmap565 final : public runtime::HostBitmap {
 public:
  // Starts all white, 0xFFFF in RGB565, like cairo's surface painted white; the stride is kSize *
  // 2 bytes, two per pixel.
  Bitmap565() : pixels_(static_cast<size_t>(kSize) * kSize, 0xFFFF) {
    layout_ = {runtime::kHostRgb565, kSize, kSize, reinterpret_cast<uint8_t*>(pixels_.data()), kSize * 2};
  }
  // Begin and Layout hand back the same fixed layout, and End has nothing to release, since the
  // pixels live in the vector for the bitmap's lifetime.
  const runtime::HostPixelLayout* Begin(uintptr_t) override { return &layout_; }
  void End() override {}
  const runtime::HostPixelLayout* Layout() override { return &layout_; }
  const uint16_t* Data() const { return pixels_.data(); }

 private:
  std::vector<uint16_t> pixels_;
  runtime::HostPixelLayout layout_;
};

raster::StoredPath PathOf(runtime::ArenaAllocator& arena, const Shape& shape) {
  // Three points per element is the most any element adds (a curve); for the star's 1001 elements
  // that asks for 3004.
  raster::StoredPath path(arena, static_cast<uint32_t>(shape.size() * 3 + 1));
  for (const Element& e : shape) {
    switch (e.kind) {
      case Element::kMove: path.MoveTo(F(e.p[0], e.p[1])); break;
      case Element::kLine: path.LineTo(F(e.p[0], e.p[1])); break;
      case Element::kCurve:
        path.CurveTo(F(e.p[0], e.p[1]), F(e.p[2], e.p[3]), F(e.p[4], e.p[5]));
        break;
      case Element::kClose: path.Close(); break;
    }
  }
  return path;
}

// Writer, output, device and page region are built once before timing; inside the loop each shape
// gets its own ArenaScope, so what is allocated for one shape belongs to that shape's pass.
void BM_Ours(benchmark::State& state, const std::vector<Shape>& shapes) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 16384, 4096);
  BenchRgb rgb;
  Bitmap565 bitmap;
  const runtime::IntRect page{0, 0, kSize, kSize};
  const raster::HostRowWriter writer(arena, runtime::kHostRgb565);
  raster::HostBitmapRowOutput output(writer, bitmap, 0, 0, 0, 0);
  raster::RasterDevice* device = raster::RasterDevice::CreateForTarget(&context, arena, page, &rgb, &output);
  const raster::PixelRegion* region = raster::PixelRegion::FromRect(arena, page);
  for (auto _ : state) {
    for (const Shape& shape : shapes) {
      runtime::ArenaScope scope(arena);
      const raster::StoredPath path = PathOf(arena, shape);
      // The converter takes the path's points with an identity matrix and the page as its limit;
      // the false flag is passed as it stands.
      auto* coverage = runtime::NewInArena<raster::PathScanConverter>(arena, &context, arena, path.Points(),
                                                                       runtime::Matrix{}, page, false);
      const runtime::IntRect bounds = coverage->ShapeBounds();
      // A shape whose bounds come out empty is not painted; the scope still ends with the
      // continue.
      if (bounds.IsEmpty()) continue;
      // Paints over the shape's bounds with the page region, the converter as coverage and a solid
      // colour of kFixedOne, 0, 0, the same red cairo gets as (1, 0, 0).
      device->PaintSource(*raster::PixelRegion::FromRect(arena, bounds), region, nullptr, coverage,
                          raster::SolidColorSource::FromRgbFixed(arena, runtime::kFixedOne, 0, 0), nullptr);
    }
    // Keeps the bitmap's pixels observable so the frame's writes are not dropped.
    benchmark::DoNotOptimize(bitmap.Data());
  }
}

// Source colour, FAST anti-aliasing and the winding rule are set once before timing; cairo_fill
// consumes the current path, so each shape starts from an empty one.
void BM_Cairo(benchmark::State& state, const std::vector<Shape>& shapes) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  for (auto _ : state) {
    for (const Shape& shape : shapes) {
      for (const Element& e : shape) {
        switch (e.kind) {
          case Element::kMove: cairo_move_to(cr, e.p[0], e.p[1]); break;
          case Element::kLine: cairo_line_to(cr, e.p[0], e.p[1]); break;
          case Element::kCurve:
            cairo_curve_to(cr, e.p[0], e.p[1], e.p[2], e.p[3], e.p[4], e.p[5]);
            break;
          case Element::kClose: cairo_close_path(cr); break;
        }
      }
      cairo_fill(cr);
    }
    // Flushing has cairo finish pending drawing into the image data before the frame counts as
    // done.
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Each shape set is built once, on first use, when it is passed to the benchmark body, outside any
// timed loop.
const std::vector<Shape>& StarShapes() {
  static const std::vector<Shape> shapes{Star()};
  return shapes;
}
const std::vector<Shape>& CircleShapes() {
  static const std::vector<Shape> shapes{Circle()};
  return shapes;
}
const std::vector<Shape>& GlyphShapes() {
  static const std::vector<Shape> shapes = Glyphs();
  return shapes;
}

const std::vector<Shape>& TinySquareShapes() {
  static const std::vector<Shape> shapes = TinySquares();
  return shapes;
}

void BM_StarOurs(benchmark::State& state) { BM_Ours(state, StarShapes()); }
void BM_StarCairo(benchmark::State& state) { BM_Cairo(state, StarShapes()); }
void BM_CircleOurs(benchmark::State& state) { BM_Ours(state, CircleShapes()); }
void BM_CircleCairo(benchmark::State& state) { BM_Cairo(state, CircleShapes()); }
void BM_GlyphsOurs(benchmark::State& state) { BM_Ours(state, GlyphShapes()); }
void BM_GlyphsCairo(benchmark::State& state) { BM_Cairo(state, GlyphShapes()); }
void BM_TinySquaresOurs(benchmark::State& state) { BM_Ours(state, TinySquareShapes()); }
void BM_TinySquaresCairo(benchmark::State& state) { BM_Cairo(state, TinySquareShapes()); }

BENCHMARK(BM_StarOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StarCairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CircleOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CircleCairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphsOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphsCairo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TinySquaresOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TinySquaresCairo)->Unit(benchmark::kMicrosecond);

}  // namespace
