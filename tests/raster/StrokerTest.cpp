// Stroking: caps, joins, miter limits, degenerate sub-paths, dashes, the
// stroke as a clip, and strokes of hostile size.
#include "raster/Stroker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "raster/ClipAccumulator.h"
#include "raster/Dasher.h"
#include "raster/PaintObject.h"
#include "raster/PathScanConverter.h"
#include "raster/PipelineDriver.h"
#include "raster/PixelRegion.h"
#include "raster/StrokeDriver.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/errors/SkipRecord.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/raster/CoverageRaster.h"

namespace {

using raster::StoredPath;
using runtime::Fixed;
using runtime::FixedFromFloat;
using runtime::FixedPoint;
using runtime::kFixedOne;
using runtime::StrokeStyle;

FixedPoint StrokerPoint(double x, double y) { return {FixedFromFloat(x), FixedFromFloat(y)}; }

class StrokerTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> Stroke(const StoredPath& path, const StrokeStyle& style, const runtime::IntRect& area,
                              const runtime::Matrix& matrix = runtime::Matrix{}) {
    raster::ScanConverter* converter =
        raster::PaintObject::CreateStroke(&context_, arena_, area, path.Points(), style, matrix);
    return testsupport::RenderCoverage(*converter);
  }
  std::vector<uint8_t> Fill(const StoredPath& path, const runtime::IntRect& area) {
    raster::PathScanConverter converter(&context_, arena_, path.Points(), runtime::Matrix{}, area, false);
    return testsupport::RenderCoverage(converter);
  }
  StrokeStyle Style(double width, int cap, int join = StrokeStyle::kMiterJoin, double miter = 10) {
    StrokeStyle style(&context_);
    style.width = FixedFromFloat(width);
    style.lineCap = cap;
    style.lineJoin = join;
    style.miterLimit = FixedFromFloat(miter);
    return style;
  }
  // Each value drawn after each other one covers what a fresh thread covers
  // drawing it first: what the stroker keeps per thread changes no pixel.
  template <typename Draw>
  void ExpectEachAsDrawnFirst(const Draw& draw, std::initializer_list<double> values, const char* name) {
    for (const double value : values) {
      std::vector<uint8_t> fresh;
      std::thread([&] { fresh = draw(value); }).join();
      for (const double before : values) {
        draw(before);
        EXPECT_EQ(draw(value), fresh) << name << " " << value << " after " << before;
      }
    }
  }
  static double Sum(const std::vector<uint8_t>& image) {
    return std::accumulate(image.begin(), image.end(), 0.0) / 255.0;
  }

  runtime::LibraryContext context_;
  runtime::ArenaAllocator arena_{&context_, 1 << 16, 4096};
};

TEST_F(StrokerTest, AButtCappedLineCoversItsRectangleExactly) {
  StoredPath line(arena_);
  line.MoveTo(StrokerPoint(10, 10));
  line.LineTo(StrokerPoint(30, 10));
  StoredPath rect(arena_);
  rect.MoveTo(StrokerPoint(10, 8));
  rect.LineTo(StrokerPoint(30, 8));
  rect.LineTo(StrokerPoint(30, 12));
  rect.LineTo(StrokerPoint(10, 12));
  rect.Close();
  const runtime::IntRect area{0, 0, 40, 20};
  EXPECT_EQ(Stroke(line, Style(4, StrokeStyle::kButtCap), area), Fill(rect, area));
}

TEST_F(StrokerTest, AZeroLengthSubpathIsADiscOnlyWithRoundCaps) {
  StoredPath dot(arena_);
  dot.MoveTo(StrokerPoint(10, 10));
  dot.LineTo(StrokerPoint(10, 10));
  const runtime::IntRect area{0, 0, 20, 20};
  const std::vector<uint8_t> round = Stroke(dot, Style(4, StrokeStyle::kRoundCap), area);
  EXPECT_NEAR(Sum(round), M_PI * 4, 1.0);
  // A disc: symmetric about its centre, nothing beyond its radius.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      EXPECT_EQ(round[y * 20 + x], round[(19 - y) * 20 + (19 - x)]) << x << "," << y;
      if (std::hypot(x + 0.5 - 10, y + 0.5 - 10) > 2.8) {
        EXPECT_EQ(round[y * 20 + x], 0) << x << "," << y;
      }
    }
  EXPECT_EQ(round[9 * 20 + 9], 255);
  for (const int cap : {StrokeStyle::kButtCap, StrokeStyle::kSquareCap})
    EXPECT_EQ(Sum(Stroke(dot, Style(4, cap), area)), 0.0) << cap;
  // A close alone is a zero-length sub-path too.
  StoredPath closed(arena_);
  closed.MoveTo(StrokerPoint(10, 10));
  closed.Close();
  EXPECT_EQ(Stroke(closed, Style(4, StrokeStyle::kRoundCap), area), round);
}

// Round caps and joins cover the circle's area, not that of chords inside
// it: averaged over sub-pixel positions, a dot covers πr² within 0.5%.
TEST_F(StrokerTest, RoundDotsCoverTheAreaOfTheirCircle) {
  const runtime::IntRect area{0, 0, 40, 40};
  for (const double width : {3.0, 5.0, 10.0, 20.0}) {
    double total = 0;
    const int positions = 16;
    for (int k = 0; k < positions; ++k) {
      StoredPath dot(arena_);
      const FixedPoint centre = StrokerPoint(20 + (k % 4) * 0.23, 20 + (k / 4) * 0.19);
      dot.MoveTo(centre);
      dot.LineTo(centre);
      total += Sum(Stroke(dot, Style(width, StrokeStyle::kRoundCap), area));
    }
    EXPECT_NEAR(total / positions / (M_PI * width * width / 4), 1.0, 0.005) << "width " << width;
  }
}

// The chords of half circles are kept from one stroke to the next, per
// thread: a dot drawn after dots of other sizes (other corner counts)
// covers exactly what it covers when a fresh thread draws it first.
TEST_F(StrokerTest, ARoundDotDoesNotDependOnTheDotsBeforeIt) {
  const runtime::IntRect area{0, 0, 40, 40};
  const auto dot = [&](double width) {
    StoredPath path(arena_);
    path.MoveTo(StrokerPoint(20.3, 19.6));
    path.LineTo(StrokerPoint(20.3, 19.6));
    return Stroke(path, Style(width, StrokeStyle::kRoundCap), area);
  };
  ExpectEachAsDrawnFirst(dot, {3, 7, 20, 33}, "width");
}

// A round join that starts as the one before it did but turns another
// way covers what it covers when drawn first.
TEST_F(StrokerTest, ARoundJoinDoesNotDependOnTheJoinsBeforeIt) {
  const runtime::IntRect area{0, 0, 40, 40};
  const auto join = [&](double degrees) {
    const double angle = degrees * M_PI / 180;
    StoredPath path(arena_);
    // The side walked back has the same first side for every turn.
    path.MoveTo(StrokerPoint(20.3 + 14 * std::cos(angle), 20.2 + 14 * std::sin(angle)));
    path.LineTo(StrokerPoint(20.3, 20.2));
    path.LineTo(StrokerPoint(34.3, 20.2));
    return Stroke(path, Style(9, StrokeStyle::kButtCap, StrokeStyle::kRoundJoin), area);
  };
  ExpectEachAsDrawnFirst(join, {30, 75, 120, -60}, "turn");
}

// The set-up of an undashed stroke is kept for the next stroke of the
// thread: a stroke that differs from the one before it in any number the
// set-up reads covers what it covers when a fresh thread draws it first.
TEST_F(StrokerTest, AStrokeDoesNotDependOnTheStrokeBeforeIt) {
  struct Setting {
    double width;
    int cap;
    int join;
    double miter;
    runtime::Matrix matrix;
    runtime::IntRect area;
  };
  const runtime::Matrix identity{};
  const runtime::IntRect whole{0, 0, 40, 40};
  // Round joins: under mitred ones the rectangle outside which a stroke is
  // cut short grows by ten widths, past where this path can show it.
  const Setting base{3, StrokeStyle::kButtCap, StrokeStyle::kRoundJoin, 10, identity, whole};
  const auto with = [&](auto change) {
    Setting s = base;
    change(s);
    return s;
  };
  struct Case {
    const char* name;
    Setting before, after;
  } cases[] = {
      {"width", base, with([](Setting& s) { s.width = 5; })},
      {"cap", base, with([](Setting& s) { s.cap = StrokeStyle::kRoundCap; })},
      {"join", base, with([](Setting& s) { s.join = StrokeStyle::kMiterJoin; })},
      {"miter limit", with([](Setting& s) { s.join = StrokeStyle::kMiterJoin; }), with([](Setting& s) {
         s.join = StrokeStyle::kMiterJoin;
         s.miter = 1.2;
       })},
      {"scale", base, with([](Setting& s) { s.matrix = {FixedFromFloat(0.8), 0, 0, FixedFromFloat(0.8), 0, 0}; })},
      {"axes scaled apart", base, with([](Setting& s) { s.matrix = {kFixedOne, 0, 0, FixedFromFloat(0.6), 0, 0}; })},
      {"moved", with([](Setting& s) { s.matrix = {kFixedOne, 0, 0, kFixedOne, FixedFromFloat(30), 0}; }), base},
      {"clip", with([](Setting& s) { s.area = {0, 0, 8, 40}; }), base},
  };
  StoredPath path(arena_);
  path.MoveTo(StrokerPoint(4, 4));
  path.LineTo(StrokerPoint(20, 28));
  path.CurveTo(StrokerPoint(24, 4), StrokerPoint(30, 4), StrokerPoint(36, 30));
  const auto stroke = [&](const Setting& s) {
    return Stroke(path, Style(s.width, s.cap, s.join, s.miter), s.area, s.matrix);
  };
  // Differs from every setting in every number, so that each case's first
  // stroke is set up anew.
  const Setting other{7, StrokeStyle::kSquareCap, StrokeStyle::kBevelJoin, 3,
                      runtime::Matrix{2 * kFixedOne, 0, 0, 2 * kFixedOne, kFixedOne, kFixedOne}, {1, 1, 39, 39}};
  for (const Case& c : cases) {
    std::vector<uint8_t> fresh;
    std::thread([&] { fresh = stroke(c.after); }).join();
    stroke(other);
    ASSERT_NE(stroke(c.before), fresh) << c.name << ": the case shows no difference";
    EXPECT_EQ(stroke(c.after), fresh) << c.name;
  }
}

TEST_F(StrokerTest, MiterJoinsMakeSquareCornersAndBevelAtLimitOne) {
  StoredPath square(arena_);
  square.MoveTo(StrokerPoint(10, 10));
  square.LineTo(StrokerPoint(30, 10));
  square.LineTo(StrokerPoint(30, 30));
  square.LineTo(StrokerPoint(10, 30));
  square.Close();
  const runtime::IntRect area{0, 0, 40, 40};
  const std::vector<uint8_t> mitred = Stroke(square, Style(4, StrokeStyle::kButtCap), area);
  // The outer corner pixels are full, the hole inside empty.
  for (const auto& [x, y] : {std::pair{8, 8}, {31, 8}, {31, 31}, {8, 31}}) EXPECT_EQ(mitred[y * 40 + x], 255);
  EXPECT_EQ(mitred[20 * 40 + 20], 0);
  EXPECT_EQ(mitred[20 * 40 + 12], 0);
  EXPECT_EQ(mitred[20 * 40 + 9], 255);
  // The mitred frame is exactly the ring between two squares, on whole
  // pixels.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool outer = x >= 8 && x < 32 && y >= 8 && y < 32;
      const bool hole = x >= 12 && x < 28 && y >= 12 && y < 28;
      EXPECT_EQ(mitred[y * 40 + x], outer && !hole ? 255 : 0) << x << "," << y;
    }

  const std::vector<uint8_t> bevelled =
      Stroke(square, Style(4, StrokeStyle::kButtCap, StrokeStyle::kMiterJoin, 1.0), area);
  EXPECT_EQ(bevelled[8 * 40 + 8], 0);
  EXPECT_EQ(bevelled[8 * 40 + 31], 0);
  EXPECT_GT(bevelled[9 * 40 + 9], 0);
  // Four corner triangles with legs of the half width.
  EXPECT_NEAR(Sum(mitred) - Sum(bevelled), 4 * 2.0 * 2.0 / 2, 0.5);
}

TEST_F(StrokerTest, EachMitredCornerIsOneVertexOnTheLinesOfItsSides) {
  // A mitred corner between two straight sides is the one point where the
  // sides' lines meet: no vertex of the outline lies inside a straight run
  // of it, and sides along an axis keep their coordinate exactly up to and
  // through the corner.
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;
    bool closed;
  } cases[] = {
      {"closed square", {{10, 10}, {30, 10}, {30, 30}, {10, 30}}, true},
      {"open staircase", {{5, 5}, {15, 5}, {15, 12}, {27, 12}, {27, 33}}, false},
      {"closed square off the grid", {{10.3, 10.7}, {30.1, 10.7}, {30.1, 29.9}, {10.3, 29.9}}, true},
      {"open zigzag at 60 degrees", {{5, 30}, {12, 17.9}, {19, 30}, {26, 17.9}}, false},
  };
  for (const Case& c : cases) {
    StoredPath path(arena_);
    path.MoveTo(StrokerPoint(c.points[0].first, c.points[0].second));
    for (size_t i = 1; i < c.points.size(); ++i) path.LineTo(StrokerPoint(c.points[i].first, c.points[i].second));
    if (c.closed) path.Close();
    for (const double width : {1.5, 4.0}) {
      StoredPath outline(arena_);
      runtime::Matrix fillMatrix;
      raster::StrokeDriver::StrokePath(&context_, arena_, path.Points(), Style(width, StrokeStyle::kButtCap),
                                       runtime::Matrix{}, {0, 0, 40, 40}, outline, fillMatrix);
      // The outline's contours as point lists, repeated points dropped.
      std::vector<std::vector<FixedPoint>> contours;
      for (const FixedPoint& record : outline.Points()) {
        const int kind = StoredPath::KindOf(record);
        ASSERT_NE(kind, 2) << c.name << ": no curves in a mitred outline of lines";
        if (kind == 3) continue;
        const FixedPoint p = StoredPath::Coordinates(record);
        if (kind == 0) contours.emplace_back();
        if (contours.back().empty() || !(contours.back().back() == p)) contours.back().push_back(p);
      }
      int straightVertices = 0, offAxisSides = 0;
      for (const auto& contour : contours) {
        const size_t n = contour.size();
        for (size_t i = 0; i + 2 < n + (c.closed ? 2 : 0); ++i) {
          const FixedPoint a = contour[i % n], b = contour[(i + 1) % n], d = contour[(i + 2) % n];
          const double ux = b.x - a.x, uy = b.y - a.y, vx = d.x - b.x, vy = d.y - b.y;
          // b within a straight run: the sides on either side go on the
          // same way, within a hundredth of a degree.
          const double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
          if (dot > 0 && std::fabs(cross) <= 2e-4 * std::hypot(ux, uy) * std::hypot(vx, vy)) ++straightVertices;
          // A side that is nearly along an axis is exactly along it.
          const double dx = std::fabs(ux), dy = std::fabs(uy);
          if ((dx != 0 && dx <= 2 && dy > 100 * dx) || (dy != 0 && dy <= 2 && dx > 100 * dy))
            ++offAxisSides;
        }
      }
      EXPECT_EQ(straightVertices, 0) << c.name << ", width " << width;
      EXPECT_EQ(offAxisSides, 0) << c.name << ", width " << width;
    }
  }
}

TEST_F(StrokerTest, CapsExtendOpenEnds) {
  StoredPath line(arena_);
  line.MoveTo(StrokerPoint(10, 10));
  line.LineTo(StrokerPoint(20, 10));
  line.LineTo(StrokerPoint(30, 10.0001));  // two segments: the passes, not the single-line shortcut
  const runtime::IntRect area{0, 0, 40, 20};
  const double butt = Sum(Stroke(line, Style(4, StrokeStyle::kButtCap), area));
  const double round = Sum(Stroke(line, Style(4, StrokeStyle::kRoundCap), area));
  const double square = Sum(Stroke(line, Style(4, StrokeStyle::kSquareCap), area));
  EXPECT_NEAR(butt, 80, 1.5);
  EXPECT_NEAR(round, 80 + M_PI * 4, 1.5);
  EXPECT_NEAR(square, 80 + 16, 1.5);
}

TEST_F(StrokerTest, CurvesAndRoundJoinsStayWithinTheirWidth) {
  // A circle of radius 20 stroked 6 wide is a ring of radii 17 and 23.
  StoredPath circle(arena_);
  const double k = 0.5523 * 20;
  circle.MoveTo(StrokerPoint(50, 30));
  circle.CurveTo(StrokerPoint(50, 30 + k), StrokerPoint(30 + k, 50), StrokerPoint(30, 50));
  circle.CurveTo(StrokerPoint(30 - k, 50), StrokerPoint(10, 30 + k), StrokerPoint(10, 30));
  circle.CurveTo(StrokerPoint(10, 30 - k), StrokerPoint(30 - k, 10), StrokerPoint(30, 10));
  circle.CurveTo(StrokerPoint(30 + k, 10), StrokerPoint(50, 30 - k), StrokerPoint(50, 30));
  circle.Close();
  const runtime::IntRect area{0, 0, 60, 60};
  const std::vector<uint8_t> ring = Stroke(circle, Style(6, StrokeStyle::kButtCap, StrokeStyle::kRoundJoin), area);
  EXPECT_NEAR(Sum(ring), M_PI * (23 * 23 - 17 * 17), 12);
  EXPECT_EQ(ring[30 * 60 + 30], 0);
  EXPECT_EQ(ring[30 * 60 + 50], 255);
  EXPECT_EQ(ring[30 * 60 + 55], 0);
}

// Round caps, joins and dots at several widths, turns and matrices (one
// that shrinks strokes below a pixel as small plots do, one that skews and
// narrows sides per direction) cover exactly what they covered when their
// chords were worked out angle by angle. A change to how arcs are cut
// shows here first; an intended one replaces the sums with the printed
// ones after the corpus pictures are compared.
TEST_F(StrokerTest, RoundCapsJoinsAndDotsKeepTheirCoverage) {
  const runtime::IntRect area{0, 0, 96, 96};
  const runtime::Matrix matrices[] = {
      runtime::Matrix{},
      runtime::Matrix{FixedFromFloat(0.5), 0, 0, FixedFromFloat(-0.5), 0, FixedFromFloat(96)},
      runtime::Matrix{FixedFromFloat(1.1), FixedFromFloat(0.3), 0, FixedFromFloat(0.7), 0, 0},
  };
  const double turns[] = {0, 17, 45, 90, 150, 179};
  enum Kind { kCap, kJoin, kDot };
  struct Case {
    Kind kind;
    double width;
    uint64_t hash;
  } cases[] = {
      {kCap, 0.7, 0xbcf8375be7dffaf3},   {kCap, 2, 0xa1f65df9eac6f1f7},  {kCap, 5, 0x04b8a54445811ed8},
      {kCap, 13, 0x6dc68001e6c94703},    {kCap, 40, 0x4d09d626a93cf8ba}, {kJoin, 0.7, 0xb50415fe7e27aac3},
      {kJoin, 2, 0x3e28b152dbd1007b},    {kJoin, 5, 0x039f8180e095f123}, {kJoin, 13, 0x701bc5657c100a3b},
      {kJoin, 40, 0x118bd5621a11d4ae},   {kDot, 0.7, 0xac92e6181c85e973}, {kDot, 2, 0x093fd344810cd5c6},
      {kDot, 5, 0x08dfe7f92863550f},     {kDot, 13, 0x0307d1f1c446b0a5}, {kDot, 40, 0xd50f21e41303fd38},
  };
  for (const Case& c : cases) {
    uint64_t hash = 1469598103934665603u;  // FNV-1a over every coverage byte
    for (const runtime::Matrix& matrix : matrices) {
      for (const double degrees : turns) {
        const double angle = degrees * M_PI / 180;
        StoredPath path(arena_);
        const double cx = 40.3, cy = 39.7;
        StrokeStyle style = Style(c.width, StrokeStyle::kRoundCap, StrokeStyle::kRoundJoin);
        if (c.kind == kCap) {
          path.MoveTo(StrokerPoint(cx, cy));
          path.LineTo(StrokerPoint(cx + 11 * std::cos(angle), cy + 11 * std::sin(angle)));
        } else if (c.kind == kJoin) {
          style.lineCap = StrokeStyle::kButtCap;
          path.MoveTo(StrokerPoint(cx - 12, cy + 0.2));
          path.LineTo(StrokerPoint(cx, cy));
          path.LineTo(StrokerPoint(cx + 12 * std::cos(angle), cy + 12 * std::sin(angle)));
        } else {
          const FixedPoint at = StrokerPoint(cx + degrees / 100, cy - degrees / 130);
          path.MoveTo(at);
          path.LineTo(at);
        }
        for (const uint8_t byte : Stroke(path, style, area, matrix)) {
          hash = (hash ^ byte) * 1099511628211u;
        }
      }
    }
    EXPECT_EQ(hash, c.hash) << "kind " << c.kind << " width " << c.width << ": 0x" << std::hex << hash;
  }
}

// Records the dashes the dasher hands on, as [start, end) along x.
class DashRecorder final : public raster::SubpathConsumer {
 public:
  void ProcessPath(const raster::SegmentPath& path, uint32_t) override {
    const auto segments = path.Segments();
    dashes.emplace_back(runtime::FixedToDouble(segments.front().Start().x),
                        runtime::FixedToDouble(segments.back().End().x));
  }
  std::vector<std::pair<double, double>> dashes;
};

TEST_F(StrokerTest, DashesFollowThePhase) {
  struct Case {
    std::vector<double> pattern;
    double phase;
    std::vector<std::pair<double, double>> expected;
  };
  const Case cases[] = {
      {{3, 3}, 4, {{2, 5}, {8, 11}, {14, 17}}},
      {{2}, 0, {{0, 2}, {4, 6}, {8, 10}, {12, 14}, {16, 18}}},  // odd: as [2 2]
      {{3, 3}, 4 + 6 * 1000, {{2, 5}, {8, 11}, {14, 17}}},      // whole periods of phase are skipped
      {{3, 3}, -2, {{2, 5}, {8, 11}, {14, 17}}},                // negative: back from the start
      {{5, 1, 2}, 0, {{0, 5}, {6, 8}, {13, 14}, {16, 20}}},
      // Zero-length dashes (dots with round caps), the first at the start;
      // none where the path ends.
      {{0, 5}, 0, {{0, 0}, {5, 5}, {10, 10}, {15, 15}}},
  };
  for (const Case& c : cases) {
    std::vector<Fixed> pattern;
    for (const double d : c.pattern) pattern.push_back(FixedFromFloat(d));
    raster::StrokeParameters params = raster::StrokeParameters::Simple(kFixedOne, 0, 0, 10 * kFixedOne);
    params.dashes = pattern;
    params.dashPhase = FixedFromFloat(c.phase);
    DashRecorder recorder;
    raster::Dasher dasher(&context_, arena_, params, recorder);
    raster::SegmentPath path(arena_, params);
    path.LineTo({0, 0}, StrokerPoint(10, 0));
    path.LineTo(StrokerPoint(10, 0), StrokerPoint(20, 0));
    dasher.ProcessPath(path, 0);
    ASSERT_EQ(recorder.dashes.size(), c.expected.size()) << c.phase;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(recorder.dashes[i].first, c.expected[i].first, 0.01) << c.phase << " " << i;
      EXPECT_NEAR(recorder.dashes[i].second, c.expected[i].second, 0.01) << c.phase << " " << i;
    }
  }
}

TEST_F(StrokerTest, DegenerateDashPatternsStrokeSolid) {
  struct Case {
    std::vector<Fixed> pattern;
    Fixed phase;
  };
  const Case cases[] = {
      {{0, 0}, 0},                      // all zeros
      {{2, 2}, 0},                      // a period below 5/65536
      {{kFixedOne, -kFixedOne}, 0},     // a negative entry
      {{6, 6}, FixedFromFloat(30000)},  // [0.0001 0.0001] at phase 30000
  };
  for (const Case& c : cases) {
    raster::StrokeParameters params = raster::StrokeParameters::Simple(kFixedOne, 0, 0, 10 * kFixedOne);
    params.dashes = c.pattern;
    params.dashPhase = c.phase;
    DashRecorder recorder;
    raster::Dasher dasher(&context_, arena_, params, recorder);
    raster::SegmentPath path(arena_, params);
    path.LineTo({0, 0}, StrokerPoint(10, 0));
    path.LineTo(StrokerPoint(10, 0), StrokerPoint(20, 5));
    dasher.ProcessPath(path, 0);
    // Either never dashed, or given up within the first period: the whole
    // path goes on undashed.
    ASSERT_GE(recorder.dashes.size(), 1u);
    EXPECT_LE(recorder.dashes.size(), 3u);
    EXPECT_EQ(recorder.dashes.back().first, 0);
    EXPECT_EQ(recorder.dashes.back().second, 20);
  }
}

// Counts the dashes the dasher hands on.
class DashCounter final : public raster::SubpathConsumer {
 public:
  void ProcessPath(const raster::SegmentPath&, uint32_t) override { ++count; }
  int64_t count = 0;
};

// A sub-path holds at most kMaxDashesPerSubpath dashes that can show; the
// rest of it is left out (not stroked solid over the pattern), and the
// render's record is told. Sub-paths under the cap are dashed whole.
TEST_F(StrokerTest, DashesPastTheCapAreLeftOutAndReported) {
  struct Case {
    int lines;  // each 30,000 long: 480,000 periods of 1/16
    int64_t dashes;
    uint32_t reports;
  };
  const Case cases[] = {
      {2, 960000, 0},
      {3, raster::Dasher::kMaxDashesPerSubpath, 1},
  };
  for (const Case& c : cases) {
    raster::StrokeParameters params = raster::StrokeParameters::Simple(kFixedOne / 8, 0, 0, 10 * kFixedOne);
    const Fixed pattern[] = {kFixedOne / 32, kFixedOne / 32};
    params.dashes = pattern;
    DashCounter counter;
    raster::Dasher dasher(&context_, arena_, params, counter);
    raster::SegmentPath path(arena_, params);
    // A zigzag across and back.
    for (int i = 0; i < c.lines; ++i) {
      const double from = i % 2 == 0 ? -15000 : 15000;
      path.LineTo(StrokerPoint(from, i * 10), StrokerPoint(-from, i * 10 + 10));
    }
    runtime::SkipRecord record;
    {
      runtime::SkipRecordScope scope(&record);
      dasher.ProcessPath(path, 0);
    }
    // Under the cap, the path's length over the period (to the few dashes
    // that the lines' measured lengths leave at the corners); at it, exactly.
    EXPECT_NEAR(static_cast<double>(counter.count), static_cast<double>(c.dashes), c.reports == 0 ? 8 : 0)
        << c.lines;
    EXPECT_EQ(record.count, c.reports) << c.lines;
    if (c.reports != 0) {
      EXPECT_TRUE(record.first.IsRuntime(runtime::kBeyondLimit));
    }
  }
}

TEST_F(StrokerTest, AClosedPathJoinsItsLastDashWithItsFirst) {
  raster::StrokeParameters params = raster::StrokeParameters::Simple(kFixedOne, 0, 0, 10 * kFixedOne);
  const Fixed pattern[] = {FixedFromFloat(6), FixedFromFloat(4)};
  params.dashes = pattern;
  params.dashPhase = FixedFromFloat(0);
  DashRecorder recorder;
  raster::Dasher dasher(&context_, arena_, params, recorder);
  raster::SegmentPath path(arena_, params);
  // A 10 x 10 square, 40 long: on [0,6) [10,16) [20,26) [30,36), so the last
  // dash ends 4 before the start; with phase 0 the walk ends in a gap and the
  // first dash is emitted alone, last.
  path.LineTo({0, 0}, StrokerPoint(10, 0));
  path.LineTo(StrokerPoint(10, 0), StrokerPoint(10, 10));
  path.LineTo(StrokerPoint(10, 10), StrokerPoint(0, 10));
  path.ClosePath(StrokerPoint(0, 10), StrokerPoint(0, 0));
  dasher.ProcessPath(path, 0);
  ASSERT_EQ(recorder.dashes.size(), 4u);
  // Phase 8: on [2,8) [12,18) [22,28) [32,40) + [0,4): joined around the corner.
  DashRecorder joined;
  params.dashPhase = FixedFromFloat(8);
  raster::Dasher second(&context_, arena_, params, joined);
  second.ProcessPath(path, 0);
  ASSERT_EQ(joined.dashes.size(), 4u);
  EXPECT_NEAR(joined.dashes.back().first, 0, 0.01);   // from (0, 8) on the left side ...
  EXPECT_NEAR(joined.dashes.back().second, 0, 0.01);  // ... round the corner to (0, 0)+
}

TEST_F(StrokerTest, AStrokeClipsExactlyLikeItsOutlineFilled) {
  StoredPath zigzag(arena_);
  zigzag.MoveTo(StrokerPoint(4, 4));
  zigzag.LineTo(StrokerPoint(20, 28));
  zigzag.CurveTo(StrokerPoint(24, 4), StrokerPoint(30, 4), StrokerPoint(36, 30));
  const StrokeStyle style = Style(5, StrokeStyle::kRoundCap, StrokeStyle::kRoundJoin);
  const runtime::IntRect area{0, 0, 40, 32};
  const raster::PixelRegion* region = raster::PixelRegion::FromRect(arena_, area);

  raster::ClipAccumulator clip(&context_, arena_, *region);
  clip.AddStroke(zigzag.Points(), style, runtime::Matrix{});
  ASSERT_NE(clip.ClipNode(), nullptr);
  auto* clipCoverage = static_cast<raster::ScanConverter*>(clip.ClipNode());
  StoredPath outline(arena_);
  runtime::Matrix fillMatrix;
  raster::StrokeDriver::StrokePath(&context_, arena_, zigzag.Points(), style, runtime::Matrix{}, area, outline,
                                   fillMatrix);
  EXPECT_EQ(testsupport::RenderCoverage(*clipCoverage), Fill(outline, area));
  EXPECT_EQ(Stroke(zigzag, style, area), Fill(outline, area));
}

TEST_F(StrokerTest, HugeWidthsAndMitersAreCutNotWrapped) {
  StoredPath line(arena_);
  line.MoveTo(StrokerPoint(10, 10));
  line.LineTo(StrokerPoint(30, 12));
  line.LineTo(StrokerPoint(10, 14));  // a sharp turn: a miter far out
  const runtime::IntRect area{0, 0, 40, 40};
  for (const double width : {1000.0, 30000.0}) {
    const std::vector<uint8_t> huge =
        Stroke(line, Style(width, StrokeStyle::kSquareCap, StrokeStyle::kMiterJoin, 1000), area);
    EXPECT_EQ(Sum(huge), 1600.0) << width;  // every pixel covered
  }
  // A matrix that enlarges a moderate width beyond the 16.16 range.
  const std::vector<uint8_t> scaled = Stroke(line, Style(500, StrokeStyle::kRoundCap), area,
                                             runtime::Matrix{100 * kFixedOne, 0, 0, 100 * kFixedOne, 0, 0});
  EXPECT_EQ(Sum(scaled), 1600.0);
}

TEST_F(StrokerTest, HairlinesAreOnePixelWide) {
  StoredPath line(arena_);
  line.MoveTo(StrokerPoint(2, 10.5));
  line.LineTo(StrokerPoint(38, 10.5));
  line.LineTo(StrokerPoint(38, 30.5));
  const runtime::IntRect area{0, 0, 40, 40};
  // Width 0 is the thinnest line the device shows, at full strength; a
  // thin width keeps the footprint and shows the ink of that width.
  struct HairCase {
    double width;
    double ink;
  };
  for (const HairCase c : {HairCase{0.0, 1.0}, HairCase{0.1, 0.1}}) {
    const std::vector<uint8_t> hair = Stroke(line, Style(c.width, StrokeStyle::kButtCap), area);
    EXPECT_NEAR(Sum(hair), (36 + 20) * c.ink, 4 * c.ink) << c.width;
    EXPECT_GT(hair[10 * 40 + 20], 200 * c.ink) << c.width;
    EXPECT_EQ(hair[12 * 40 + 20], 0) << c.width;
  }
}

}  // namespace

namespace {

// Hostile strokes: coordinates and widths anywhere in the 16.16 range,
// miter limits, dash patterns and matrices from a random stream. Nothing may
// crash, hang or read outside its buffers; errors are allowed.
TEST(HostileStrokeTest, ExtremeStrokesRenderOrFailCleanly) {
  runtime::LibraryContext context;
  std::mt19937 random(7);
  auto anyFixed = [&] {
    switch (random() % 4) {
      case 0:
        return static_cast<Fixed>(random());
      case 1:
        return static_cast<Fixed>(static_cast<int32_t>(random()) >> 12);
      case 2:
        return static_cast<Fixed>(static_cast<int32_t>(random() % 200 - 100) * kFixedOne);
      default:
        return static_cast<Fixed>(static_cast<int32_t>(random() % 5) - 2);
    }
  };
  for (int round = 0; round < 300; ++round) {
    runtime::ArenaAllocator arena(&context, 1 << 16, 4096);
    runtime::TryCatch(&context, [&] {
          StrokeStyle style(&context);
          style.width = anyFixed();
          style.miterLimit = anyFixed();
          style.lineCap = static_cast<int32_t>(random() % 3);
          style.lineJoin = static_cast<int32_t>(random() % 3);
          if (random() % 2 == 0) {
            const Fixed pattern[3] = {anyFixed(), anyFixed(), anyFixed()};
            style.SetDash({pattern, random() % 4}, anyFixed());
          }
          const Fixed scale = random() % 3 == 0 ? anyFixed() : kFixedOne;
          const runtime::Matrix matrix{scale, random() % 4 == 0 ? anyFixed() : 0, 0, scale, anyFixed(), anyFixed()};
          StoredPath path(arena);
          path.MoveTo({anyFixed(), anyFixed()});
          const int count = 1 + static_cast<int>(random() % 8);
          for (int i = 0; i < count; ++i) {
            switch (random() % 4) {
              case 0:
                path.CurveTo({anyFixed(), anyFixed()}, {anyFixed(), anyFixed()}, {anyFixed(), anyFixed()});
                break;
              case 1:
                path.Close();
                break;
              default:
                path.LineTo({anyFixed(), anyFixed()});
                break;
            }
          }
          raster::ScanConverter* converter =
              raster::PaintObject::CreateStroke(&context, arena, {0, 0, 48, 48}, path.Points(), style, matrix);
          testsupport::RenderCoverage(*converter);
        }, runtime::TakeAnyError);
  }
}

// A side running the whole fixed-point range: its normal is computed
// without negating the most negative coordinate.
TEST(HostileStrokeTest, ASideAcrossTheWholeRangeStrokesCleanly) {
  runtime::LibraryContext context;
  for (const int32_t cap : {0, 1, 2}) {
    runtime::ArenaAllocator arena(&context, 1 << 16, 4096);
    runtime::TryCatch(&context, [&] {
          StrokeStyle style(&context);
          style.width = 4 * kFixedOne;
          style.lineCap = cap;
          StoredPath path(arena);
          path.MoveTo({0, 0});
          path.LineTo({0, INT32_MIN});
          path.LineTo({INT32_MIN, INT32_MIN});
          raster::ScanConverter* converter = raster::PaintObject::CreateStroke(
              &context, arena, {0, 0, 48, 48}, path.Points(), style, runtime::Matrix{kFixedOne, 0, 0, kFixedOne, 0, 0});
          testsupport::RenderCoverage(*converter);
        }, runtime::TakeAnyError);
  }
}

}  // namespace
