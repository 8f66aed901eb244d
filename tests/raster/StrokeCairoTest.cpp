// Our strokes against cairo's, pixel by pixel: random paths of lines and
// curves, every cap and join, widths 0.5 to 20, dashes, and page matrices
// that turn, squeeze and skew the pen. Each stroke covers cairo's area to
// within 1%, and the coverage of its pixels differs from cairo's by no more
// than the anti-aliasing of its outline allows (see PixelDifference), so
// that a stroke a pixel off, a bevel where a miter belongs or sides of the
// wrong widths fail even where the total area comes out right.
//
// cairo draws at a curve tolerance of 0.01 pixel here. At its default of 0.1
// it flattens curves and round pens into chords inside the true outline,
// which on thin curved strokes loses more than 1% of the area: stroke 61
// below covers 215.90 pixels at 0.1 and 218.29 at 0.01, where the exact
// area (cairo at 16 times the resolution and a tolerance of 0.001) is
// 218.35.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "raster/PaintObject.h"
#include "raster/PathEdges.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/raster/CoverageRaster.h"

namespace {

using runtime::FixedFromFloat;

constexpr int kStrokeCanvas = 160;

struct RandomStroke {
  struct Element {
    int kind;  // 0 move, 1 line, 2 curve, 3 close
    double p[6];
  };
  std::vector<Element> elements;
  double width = 1;
  int cap = 0, join = 0;
  double miter = 10;
  std::vector<double> dashes;  // empty: solid
  double dashPhase = 0;
  // The current matrix: a, b, c, d, e, f (cairo's xx, yx, xy, yy, x0, y0).
  double matrix[6] = {1, 0, 0, 1, 0, 0};
};

RandomStroke MakeRandomStroke(std::mt19937& random) {
  std::uniform_real_distribution<double> coordinate(25, kStrokeCanvas - 25);
  std::uniform_real_distribution<double> unit(0, 1);
  RandomStroke s;
  s.width = 0.5 + 19.5 * unit(random);
  s.cap = static_cast<int>(random() % 3);
  s.join = static_cast<int>(random() % 3);
  s.miter = 1 + 9 * unit(random);
  s.elements.push_back({0, {coordinate(random), coordinate(random)}});
  const int count = 1 + static_cast<int>(random() % 5);
  for (int i = 0; i < count; ++i) {
    if (unit(random) < 0.4) {
      s.elements.push_back({2,
                            {coordinate(random), coordinate(random), coordinate(random), coordinate(random),
                             coordinate(random), coordinate(random)}});
    } else {
      s.elements.push_back({1, {coordinate(random), coordinate(random)}});
    }
  }
  if (unit(random) < 0.3) s.elements.push_back({3, {}});
  return s;
}

std::string DescribeStroke(const RandomStroke& s) {
  std::string text;
  char buffer[160];
  for (const auto& e : s.elements) {
    static constexpr const char* kNames[] = {"", "", "c ", "z"};
    std::snprintf(buffer, sizeof buffer, "%s", kNames[e.kind]);
    text += buffer;
    const int count = e.kind == 2 ? 6 : (e.kind == 3 ? 0 : 2);
    for (int i = 0; i < count; ++i) {
      std::snprintf(buffer, sizeof buffer, "%.2f ", e.p[i]);
      text += buffer;
    }
  }
  return text;
}

// Coverage per pixel, 0 to 1, row by row over the canvas.
std::vector<double> CairoStrokeImage(const RandomStroke& s) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kStrokeCanvas, kStrokeCanvas);
  cairo_t* cr = cairo_create(surface);
  cairo_set_tolerance(cr, 0.01);
  cairo_matrix_t m;
  cairo_matrix_init(&m, s.matrix[0], s.matrix[1], s.matrix[2], s.matrix[3], s.matrix[4], s.matrix[5]);
  cairo_transform(cr, &m);
  for (const auto& e : s.elements) {
    switch (e.kind) {
      case 0:
        cairo_move_to(cr, e.p[0], e.p[1]);
        break;
      case 1:
        cairo_line_to(cr, e.p[0], e.p[1]);
        break;
      case 2:
        cairo_curve_to(cr, e.p[0], e.p[1], e.p[2], e.p[3], e.p[4], e.p[5]);
        break;
      default:
        cairo_close_path(cr);
        break;
    }
  }
  cairo_set_line_width(cr, s.width);
  static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
  static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
  cairo_set_line_cap(cr, kCaps[s.cap]);
  cairo_set_line_join(cr, kJoins[s.join]);
  cairo_set_miter_limit(cr, s.miter);
  if (!s.dashes.empty()) cairo_set_dash(cr, s.dashes.data(), static_cast<int>(s.dashes.size()), s.dashPhase);
  cairo_stroke(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<double> image;
  for (int y = 0; y < kStrokeCanvas; ++y)
    for (int x = 0; x < kStrokeCanvas; ++x) image.push_back(data[y * stride + x] / 255.0);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return image;
}

std::vector<double> OurStrokeImage(const RandomStroke& s) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 1 << 16, 4096);
  raster::StoredPath path(arena);
  auto point = [](double x, double y) { return runtime::FixedPoint{FixedFromFloat(x), FixedFromFloat(y)}; };
  for (const auto& e : s.elements) {
    switch (e.kind) {
      case 0:
        path.MoveTo(point(e.p[0], e.p[1]));
        break;
      case 1:
        path.LineTo(point(e.p[0], e.p[1]));
        break;
      case 2:
        path.CurveTo(point(e.p[0], e.p[1]), point(e.p[2], e.p[3]), point(e.p[4], e.p[5]));
        break;
      default:
        path.Close();
        break;
    }
  }
  runtime::StrokeStyle style(&context);
  style.width = FixedFromFloat(s.width);
  style.lineCap = s.cap;
  style.lineJoin = s.join;
  style.miterLimit = FixedFromFloat(s.miter);
  if (!s.dashes.empty()) {
    std::vector<runtime::Fixed> dashes;
    for (const double d : s.dashes) dashes.push_back(FixedFromFloat(d));
    style.SetDash(dashes, FixedFromFloat(s.dashPhase));
  }
  raster::ScanConverter* converter = raster::PaintObject::CreateStroke(
      &context, arena, {0, 0, kStrokeCanvas, kStrokeCanvas}, path.Points(), style,
      {FixedFromFloat(s.matrix[0]), FixedFromFloat(s.matrix[1]), FixedFromFloat(s.matrix[2]),
       FixedFromFloat(s.matrix[3]), FixedFromFloat(s.matrix[4]), FixedFromFloat(s.matrix[5])});
  std::vector<double> image;
  for (const uint8_t b : testsupport::RenderCoverage(*converter)) image.push_back(b / 255.0);
  return image;
}

double Sum(const std::vector<double>& image) {
  double total = 0;
  for (const double v : image) total += v;
  return total;
}

// How far our pixels are from cairo's, measured against the length of the
// outline. `difference` is the sum of the absolute coverage differences;
// `outline` is the total variation of cairo's image (the sum of the
// coverage steps between neighbouring pixels, across and down), which is
// about the outline's length in pixels, a little more on a diagonal. Both
// renderers sample the same outline, so they part only in the pixels the
// outline crosses, by a fraction of their coverage: the ratio stays a
// small fraction. A stroke moved by one pixel differs by about the
// variation along that axis (a ratio near 0.5), one moved by a quarter
// pixel by a quarter of that, a bevel where cairo draws a miter by the
// tip's area.
struct PixelDifference {
  double ours = 0, reference = 0;  // areas
  double difference = 0, outline = 0;

  double Ratio() const { return outline > 0 ? difference / outline : 0; }
  double AreaDifference() const { return reference > 0 ? std::fabs(ours - reference) / reference : 0; }
  void Add(const PixelDifference& other) {
    ours += other.ours;
    reference += other.reference;
    difference += other.difference;
    outline += other.outline;
  }
};

PixelDifference ComparePixels(const RandomStroke& s) {
  const std::vector<double> reference = CairoStrokeImage(s);
  const std::vector<double> ours = OurStrokeImage(s);
  PixelDifference d;
  d.ours = Sum(ours);
  d.reference = Sum(reference);
  for (int y = 0; y < kStrokeCanvas; ++y) {
    for (int x = 0; x < kStrokeCanvas; ++x) {
      const size_t i = static_cast<size_t>(y) * kStrokeCanvas + x;
      d.difference += std::fabs(ours[i] - reference[i]);
      if (x + 1 < kStrokeCanvas) d.outline += std::fabs(reference[i + 1] - reference[i]);
      if (y + 1 < kStrokeCanvas) d.outline += std::fabs(reference[i + kStrokeCanvas] - reference[i]);
    }
  }
  return d;
}

// The most a stroke's pixels may differ from cairo's, as a fraction of its
// outline's length (PixelDifference::Ratio).
constexpr double kPixelLimit = 0.1;

TEST(StrokeCairoTest, RandomStrokesMatchCairosPixels) {
  std::mt19937 random(20261211);
  double worst = 0, total = 0, worstPixels = 0;
  for (int i = 0; i < 100; ++i) {
    const RandomStroke stroke = MakeRandomStroke(random);
    const PixelDifference d = ComparePixels(stroke);
    const double difference = d.AreaDifference();
    worst = std::max(worst, difference);
    total += difference;
    worstPixels = std::max(worstPixels, d.Ratio());
    EXPECT_LT(difference, 0.01) << "stroke " << i << ": width " << stroke.width << " cap " << stroke.cap << " join "
                                 << stroke.join << " miter " << stroke.miter << " ours " << d.ours << " cairo "
                                 << d.reference << " path " << DescribeStroke(stroke);
    EXPECT_LT(d.Ratio(), kPixelLimit) << "stroke " << i << ": width " << stroke.width << " cap " << stroke.cap
                                      << " join " << stroke.join << " miter " << stroke.miter << " path "
                                      << DescribeStroke(stroke);
  }
  std::printf("area difference from cairo: mean %.3f%%, largest %.3f%%; pixels %.3f of the outline at most\n",
              total / 100 * 100, worst * 100, worstPixels);
  EXPECT_LT(total / 100, 0.003);
}

// The same under a rotated and scaled page matrix: the pen turns and
// scales with the page, and the sides are narrowed by their direction on
// the device.
TEST(StrokeCairoTest, RotatedStrokesMatchCairosPixels) {
  std::mt19937 random(4242);
  const double angle = 0.5, scale = 0.9, centre = kStrokeCanvas / 2.0;
  const double a = scale * std::cos(angle), b = scale * std::sin(angle);
  double worst = 0, total = 0, worstPixels = 0;
  for (int i = 0; i < 40; ++i) {
    RandomStroke stroke = MakeRandomStroke(random);
    const double m[6] = {a, b, -b, a, centre - (a * centre - b * centre), centre - (b * centre + a * centre)};
    std::copy(m, m + 6, stroke.matrix);
    const PixelDifference d = ComparePixels(stroke);
    const double difference = d.AreaDifference();
    worst = std::max(worst, difference);
    total += difference;
    worstPixels = std::max(worstPixels, d.Ratio());
    EXPECT_LT(difference, 0.01) << "stroke " << i << ": width " << stroke.width << " ours " << d.ours << " cairo "
                                 << d.reference << " path " << DescribeStroke(stroke);
    EXPECT_LT(d.Ratio(), kPixelLimit) << "stroke " << i << ": width " << stroke.width << " path "
                                      << DescribeStroke(stroke);
  }
  std::printf("rotated: area difference from cairo: mean %.3f%%, largest %.3f%%; pixels %.3f of the outline at most\n",
              total / 40 * 100, worst * 100, worstPixels);
  EXPECT_LT(total / 40, 0.003);
}

// Page matrices that scale the two axes apart or skew them: the pen
// becomes an ellipse on the device and each side is narrowed by what the
// scan converter adds across it there, so that a stroke squeezed to half a
// pixel across one axis covers what cairo covers and no more. Widths run
// from 0.5 to 4 device pixels across the squeezed axis.
TEST(StrokeCairoTest, SqueezedAndSkewedStrokesMatchCairosPixels) {
  struct MatrixCase {
    double m[4];
    double smaller;  // the matrix's smaller scale (singular value)
  };
  const MatrixCase cases[] = {
      {{1, 0, 0, 0.2}, 0.2},   {{0.2, 0, 0, 1}, 0.2},     {{1, 0, 0, 0.5}, 0.5},
      {{0.8, 0, 0, 1}, 0.8},   {{1, 0, 0.8, 1}, 0.6770},  {{1, 0.5, 0, 1}, 0.7808},
      // A quarter turn of a squeeze: 0.9 along one diagonal, 0.3 along the other.
      {{0.6, 0.3, 0.3, 0.6}, 0.3},
  };
  std::mt19937 random(757575);
  std::uniform_real_distribution<double> deviceWidth(0.5, 4);
  for (const MatrixCase& c : cases) {
    PixelDifference worst, total;
    for (int i = 0; i < 12; ++i) {
      RandomStroke stroke = MakeRandomStroke(random);
      stroke.width = deviceWidth(random) / c.smaller;
      // cairo applies the miter limit to the angle the sides make on the
      // device, we to the angle in user space where the path's geometry is
      // given; under a squeezing matrix the two disagree on joins near the
      // limit (either way round), so the comparison keeps to a limit that no
      // join here reaches.
      stroke.miter = 1000;
      const double centre = kStrokeCanvas / 2.0;
      const double m[6] = {c.m[0], c.m[1], c.m[2], c.m[3], centre - c.m[0] * centre - c.m[2] * centre,
                           centre - c.m[1] * centre - c.m[3] * centre};
      std::copy(m, m + 6, stroke.matrix);
      const PixelDifference d = ComparePixels(stroke);
      total.Add(d);
      if (d.Ratio() > worst.Ratio()) worst = d;
      EXPECT_LT(d.AreaDifference(), 0.03) << "matrix " << c.m[0] << " " << c.m[1] << " " << c.m[2] << " " << c.m[3]
                                          << " stroke " << i << ": width " << stroke.width << " cap " << stroke.cap
                                          << " join " << stroke.join << " miter " << stroke.miter << " ours " << d.ours
                                          << " cairo " << d.reference << " path " << DescribeStroke(stroke);
      EXPECT_LT(d.Ratio(), kPixelLimit) << "matrix " << c.m[0] << " " << c.m[1] << " " << c.m[2] << " " << c.m[3]
                                        << " stroke " << i << ": width " << stroke.width;
    }
    std::printf("matrix [%g %g %g %g]: area %+.2f%% from cairo, pixels %.3f of the outline (worst %.3f)\n", c.m[0],
                c.m[1], c.m[2], c.m[3], (total.ours - total.reference) / total.reference * 100, total.Ratio(),
                worst.Ratio());
  }
}

// Widths from 0.3 pixel (the thinnest not drawn as a hairline) to one
// pixel are drawn by area, not as hairlines. Below about half a pixel the
// narrowing that makes up for the scan converter's excess on diagonals
// takes the whole width: a diagonal side then lies on the centre line
// rather than keeping a part of its width, which left strokes of 0.3 to
// 0.45 pixel up to 15% heavier than cairo's.
TEST(StrokeCairoTest, SubPixelStrokesMatchCairosPixels) {
  struct WidthRange {
    const char* name;
    uint32_t seed;
    double from, to;
    double areaLimit;   // per stroke
    double pixelLimit;  // per stroke, as PixelDifference::Ratio
    double totalLimit;  // the area of all strokes together
  };
  // Below 0.36 pixel a diagonal side has no width left to give up: every
  // sub-row of an edge covers at least the sub-pixels the edge crosses,
  // which on a diagonal is as much as a line 0.354 pixel wide. Such strokes
  // stay that much heavier than cairo's, and a line along an axis covers
  // one or two quarter-pixel columns where cairo covers its true width, so
  // their pixels differ more.
  const WidthRange ranges[] = {{"half to one pixel", 3003, 0.5, 1.0, 0.03, kPixelLimit, 0.03},
                               {"0.36 to half a pixel", 3004, 0.36, 0.5, 0.05, kPixelLimit, 0.02},
                               {"0.3 to 0.36 pixel", 3005, 0.3, 0.36, 0.12, 0.2, 0.06}};
  for (const WidthRange& range : ranges) {
    std::mt19937 random(range.seed);
    std::uniform_real_distribution<double> width(range.from, range.to);
    PixelDifference total;
    for (int i = 0; i < 30; ++i) {
      RandomStroke stroke = MakeRandomStroke(random);
      stroke.width = width(random);
      const PixelDifference d = ComparePixels(stroke);
      total.Add(d);
      EXPECT_LT(d.AreaDifference(), range.areaLimit) << range.name << ", stroke " << i << ": width " << stroke.width
                                                     << " ours " << d.ours << " cairo " << d.reference << " path "
                                                     << DescribeStroke(stroke);
      EXPECT_LT(d.Ratio(), range.pixelLimit) << range.name << ", stroke " << i << ": width " << stroke.width << " pixels " << d.Ratio() << " path "
                                        << DescribeStroke(stroke);
    }
    const double area = (total.ours - total.reference) / total.reference;
    std::printf("sub-pixel widths, %s: area %+.2f%% from cairo, pixels %.3f of the outline\n", range.name,
                area * 100, total.Ratio());
    EXPECT_LT(std::fabs(area), range.totalLimit) << range.name;
  }
}

// Dashes cut from curves (a circle, an S curve) and a line: short dashes on
// gentle curves are stroked as their chords, longer ones and those on tight
// curves by offset curves, and butt ends on curves are pulled back like
// those on lines (each dash adds two). Each covers cairo's area to within
// 1%.
TEST(StrokeCairoTest, DashedCurvesMatchCairosPixels) {
  constexpr double kArc = 0.5522847498;  // control distance of a quarter circle
  struct DashCase {
    double radius;  // a circle about the canvas centre; 0 an S curve, -1 a line
    double width;
    int cap;
    std::vector<double> dashes;
    double phase;
  };
  const DashCase cases[] = {
      {70, 1, 1, {3, 2}, 1},  {70, 2, 1, {12, 6}, 0}, {70, 2, 2, {2, 3}, 0},  {70, 6, 0, {4, 4}, 0},
      {70, 6, 2, {20, 5}, 7}, {70, 2, 0, {12, 6}, 0}, {70, 1, 0, {6, 3}, 0},  {12, 4, 1, {2, 4}, 3},
      {12, 2, 0, {5, 3}, 0},  {0, 3, 1, {4, 9}, 2},   {0, 10, 2, {30, 10}, 5}, {0, 2, 0, {12, 6}, 0},
      {0, 6, 0, {5, 5}, 0},   {-1, 6, 0, {12, 6}, 0}, {-1, 2, 1, {1, 3}, 0.5},
      // Dashes of no length: dots with round caps, squares turned along the
      // path with square caps.
      {-1, 4, 1, {0, 8}, 0},  {-1, 4, 2, {0, 8}, 0},  {70, 3, 2, {0, 7}, 0},  {0, 5, 2, {0, 9}, 3},
  };

  for (const DashCase& c : cases) {
    RandomStroke stroke;
    stroke.width = c.width;
    stroke.cap = c.cap;
    stroke.join = 1;
    stroke.dashes = c.dashes;
    stroke.dashPhase = c.phase;
    const double centre = kStrokeCanvas / 2.0;
    if (c.radius > 0) {
      const double r = c.radius;
      stroke.elements.push_back({0, {centre + r, centre}});
      for (int q = 0; q < 4; ++q) {
        const double a0 = q * M_PI / 2, a1 = (q + 1) * M_PI / 2;
        const double x0 = std::cos(a0), y0 = std::sin(a0), x1 = std::cos(a1), y1 = std::sin(a1);
        stroke.elements.push_back({2,
                                   {centre + r * (x0 - kArc * y0), centre + r * (y0 + kArc * x0),
                                    centre + r * (x1 + kArc * y1), centre + r * (y1 - kArc * x1), centre + r * x1,
                                    centre + r * y1}});
      }
      stroke.elements.push_back({3, {}});
    } else if (c.radius < 0) {
      stroke.elements.push_back({0, {20, 30}});
      stroke.elements.push_back({1, {140, 130}});
    } else {
      stroke.elements.push_back({0, {20, 140}});
      stroke.elements.push_back({2, {60, -20, 100, 180, 140, 20}});
    }
    const PixelDifference d = ComparePixels(stroke);
    std::printf("dashed curve radius %g width %g cap %d: pixels %.3f of the outline\n", c.radius, c.width, c.cap,
                d.Ratio());
    EXPECT_LT(d.AreaDifference(), 0.01) << "radius " << c.radius << " width " << c.width << " cap " << c.cap
                                        << " ours " << d.ours << " cairo " << d.reference;
    EXPECT_LT(d.Ratio(), kPixelLimit) << "radius " << c.radius << " width " << c.width << " cap " << c.cap;
  }
}

// A long dashed line through a zoomed view: of its millions of periods
// only the few hundred in view can show, and they keep their pattern
// however many more lie off the page.
TEST(StrokeCairoTest, DashesOfALongLineThroughAZoomedViewKeepTheirPattern) {
  RandomStroke stroke;
  stroke.width = 0.025;
  stroke.cap = 0;
  // At a zoom of 64 the dashes are one pixel and the gaps half a pixel,
  // wider than the quarter pixel below which gaps count as closed; 1.35
  // million periods over the line's 31,600, about 130 in the view. The
  // lengths are whole 65536ths, so that both sides dash the same pattern
  // a million periods on. The line runs at a slant, so that its dash ends
  // meet the sub-pixel grid at every phase (see DashedLinesMatchCairosPixels).
  stroke.dashes = {0.015625, 0.0078125};
  stroke.matrix[0] = stroke.matrix[3] = 64;
  stroke.elements.push_back({0, {-13000, -9000 + 1.2}});
  stroke.elements.push_back({1, {13000, 9000 + 1.2}});
  const PixelDifference d = ComparePixels(stroke);
  std::printf("long dashed line: area %.1f (cairo %.1f), pixels %.3f of the outline\n", d.ours, d.reference,
              d.Ratio());
  EXPECT_LT(d.AreaDifference(), 0.03) << "ours " << d.ours << " cairo " << d.reference;
  EXPECT_LT(d.Ratio(), kPixelLimit);
}

// Butt-capped dashes on straight lines from the axis to the diagonal, wide
// and tiny, some under a turned and scaled page. The scan converter adds to
// each dash the sub-pixel square swept round its outline; the sides and
// ends are narrowed for it, but on a diagonal the corners lose more than the
// square adds there, which took 3% off dashes 1 wide and 7-15% off dashes
// 0.5 wide before the ends were pulled back by less. Each case is the sum
// over four positions a sixteenth of a pixel apart across the line: a
// boundary along an axis or at exactly 45 degrees meets the 4 x 4 sub-pixel
// grid at one phase all along, so a single position swings by several
// percent (solid lines too) whatever the ends do. Tiny dashes are held to
// 2%: on an axis cairo's own sampling grid leaves it up to 1.2% short of the
// exact area, and at exactly 45 degrees the grid's phase error remains.
TEST(StrokeCairoTest, DashedLinesMatchCairosPixels) {
  struct LineCase {
    double degrees;
    double width;
    std::vector<double> dashes;
    double limit;
    double turn = 0;  // a page matrix turning by this (radians) and scaling by 0.9
  };
  const LineCase cases[] = {
      {0, 2, {12, 6}, 0.01},        {20, 2, {12, 6}, 0.01},         {40, 2, {12, 6}, 0.01},
      {45, 2, {12, 6}, 0.01},       {63, 2, {12, 6}, 0.01},         {90, 2, {12, 6}, 0.01},
      {30, 6, {4, 4}, 0.01},        {35, 1, {2, 2}, 0.01},          {0, 0.5, {1, 1}, 0.02},
      {20, 0.5, {1, 1}, 0.02},      {40, 0.5, {1, 1}, 0.02},        {45, 0.5, {1, 1}, 0.02},
      {60, 0.5, {1, 1}, 0.02},      {0, 2, {12, 6}, 0.01, 0.6},     {10, 0.5, {1, 1}, 0.02, 0.5},
      {-20, 1, {2, 2}, 0.01, 1.2},
  };
  for (const LineCase& c : cases) {
    PixelDifference total;
    for (int position = 0; position < 4; ++position) {
      RandomStroke stroke;
      stroke.width = c.width;
      stroke.cap = 0;
      stroke.dashes = c.dashes;
      if (c.turn != 0) {
        const double a = 0.9 * std::cos(c.turn), b = 0.9 * std::sin(c.turn), centre = kStrokeCanvas / 2.0;
        const double m[6] = {a, b, -b, a, centre - (a * centre - b * centre), centre - (b * centre + a * centre)};
        std::copy(m, m + 6, stroke.matrix);
      }
      // Positions step across the line, each to another phase of the grid.
      const double angle = c.degrees * M_PI / 180, centre = kStrokeCanvas / 2.0, half = 55, step = position / 16.0;
      const double cx = centre + 0.3 - step * std::sin(angle), cy = centre + 0.2 + step * std::cos(angle);
      const double dx = half * std::cos(angle), dy = half * std::sin(angle);
      stroke.elements.push_back({0, {cx - dx, cy - dy}});
      stroke.elements.push_back({1, {cx + dx, cy + dy}});
      total.Add(ComparePixels(stroke));
    }
    const double difference = (total.ours - total.reference) / total.reference;
    std::printf("dashed line at %g degrees, width %g, page turned %g: %+.2f%% from cairo, pixels %.3f of the outline\n",
                c.degrees, c.width, c.turn, difference * 100, total.Ratio());
    EXPECT_LT(std::fabs(difference), c.limit)
        << "angle " << c.degrees << " width " << c.width << " ours " << total.ours << " cairo " << total.reference;
    EXPECT_LT(total.Ratio(), kPixelLimit) << "angle " << c.degrees << " width " << c.width;
  }
}

// Lines thinner than 0.3 device pixel keep a footprint of one pixel but
// show only the ink of their width: a grid of 0.2 pixel lines is light grey,
// as cairo draws it, not black. Each case is a grid of horizontal, vertical
// and slanted lines at positions off the pixel grid, under the identity and
// under a zoom that brings a thinner user width to the same device width.
// Its area is held to cairo's, and no pixel may be darker than the line's
// own width allows beyond cairo's darkest.
TEST(StrokeCairoTest, ThinLinesShowTheirWidth) {
  struct ThinCase {
    double deviceWidth;
    double zoom;
  };
  const ThinCase cases[] = {{0.05, 1}, {0.1, 1}, {0.2, 1}, {0.29, 1}, {0.2, 2.5}, {0.12, 0.7}};
  for (const ThinCase& c : cases) {
    RandomStroke grid;
    grid.width = c.deviceWidth / c.zoom;
    grid.matrix[0] = grid.matrix[3] = c.zoom;
    const double extent = (kStrokeCanvas - 20) / c.zoom, origin = 10 / c.zoom;
    for (int i = 0; i < 9; ++i) {
      const double at = origin + (i * 15.3 + 0.37) / c.zoom;
      grid.elements.push_back({0, {origin, at}});
      grid.elements.push_back({1, {origin + extent, at}});
      grid.elements.push_back({0, {at, origin}});
      grid.elements.push_back({1, {at, origin + extent}});
    }
    grid.elements.push_back({0, {origin, origin}});
    grid.elements.push_back({1, {origin + extent, origin + extent * 0.6}});
    const std::vector<double> reference = CairoStrokeImage(grid);
    const std::vector<double> ours = OurStrokeImage(grid);
    const double referenceArea = Sum(reference), ourArea = Sum(ours);
    const double darkest = *std::max_element(ours.begin(), ours.end());
    const double referenceDarkest = *std::max_element(reference.begin(), reference.end());
    std::printf("thin grid, device width %g at zoom %g: area %.1f (cairo %.1f), darkest %.3f (cairo %.3f)\n",
                c.deviceWidth, c.zoom, ourArea, referenceArea, darkest, referenceDarkest);
    EXPECT_LT(std::fabs(ourArea - referenceArea) / referenceArea, 0.08)
        << "width " << c.deviceWidth << " zoom " << c.zoom << " ours " << ourArea << " cairo " << referenceArea;
    // Crossings add two lines' ink in one pixel.
    EXPECT_LE(darkest, std::min(1.0, 2 * c.deviceWidth + 0.02) ) << "width " << c.deviceWidth << " zoom " << c.zoom;
  }
}

}  // namespace
