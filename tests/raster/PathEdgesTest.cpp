#include "raster/PathEdges.h"

#include <gtest/gtest.h>

#include "tests/raster/RasterTestUnits.h"

#include <utility>
#include <vector>

#include "runtime/memory/ArenaAllocator.h"
#include "runtime/geometry/EdgeScanner.h"
#include "runtime/memory/LibraryContext.h"

namespace {

using raster::FixedClipBox;
using raster::PathEdges;
using runtime::EdgeRecord;
using runtime::FixedPoint;
using runtime::kFixedOne;

using rastertest::I;
FixedPoint Pt(int x, int y) { return {I(x), I(y)}; }

struct Piece {
  FixedPoint a, b;
  int zone;
};

class RecordingSink final : public raster::SegmentSink {
 public:
  void Segment(FixedPoint a, FixedPoint b, int zone) override { pieces.push_back({a, b, zone}); }
  std::vector<Piece> pieces;
};

class PathEdgesTest : public ::testing::Test {
 protected:
  // Runs one line through a PathEdges over the box (0,0)-(10,10) with the
  // given mode and identity mapping; returns the edges made for it (not those
  // of the closing line back).
  std::vector<EdgeRecord> Edges(int mode, FixedPoint a, FixedPoint b) {
    runtime::EdgeScanner scanner(&context_, &context_);
    PathEdges edges(&context_, arena_, scanner);
    edges.SetClip({0, 0, 10, 10}, mode);
    edges.SetMapping({0, 0}, runtime::Matrix{}, kFixedOne / 8);
    edges.MoveTo(a);
    edges.LineTo(b);
    edges.Finish();
    std::vector<EdgeRecord> result;
    for (EdgeRecord* head : edges.Chains()) {
      for (EdgeRecord* e = head; e != nullptr; e = e->chain) {
        if (e->tag == 0) result.push_back(*e);
      }
    }
    return result;
  }
  runtime::LibraryContext context_;
  runtime::ArenaAllocator arena_{&context_, 4096, 1024};
  const FixedClipBox box_{I(0), I(0), I(10), I(10), false};
};

TEST_F(PathEdgesTest, LinesBesideTheBoxBecomeItsSides) {
  // Modes 1-4: left of the box becomes a vertical edge on xmin with the
  // line's y extent clamped to the box; above it, nothing.
  auto left = Edges(1, Pt(-5, 2), Pt(-3, 20));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].x0, I(0));
  EXPECT_EQ(left[0].x1, I(0));
  EXPECT_EQ(left[0].y0, I(2));
  EXPECT_EQ(left[0].y1, I(10));
  EXPECT_EQ(left[0].direction, EdgeRecord::kDownward);
  EXPECT_TRUE(Edges(1, Pt(2, 12), Pt(8, 15)).empty());
  // Modes 5-8 exchange the axes.
  EXPECT_TRUE(Edges(5, Pt(-5, 2), Pt(-3, 20)).empty());
  auto above = Edges(5, Pt(2, 12), Pt(8, 15));
  ASSERT_EQ(above.size(), 1u);
  EXPECT_EQ(above[0].y0, I(10));
  EXPECT_EQ(above[0].x1, I(8));
  // Mode 0: from above-left to below-left only the middle piece counts.
  auto outside = Edges(0, Pt(-5, 15), Pt(-5, -5));
  ASSERT_EQ(outside.size(), 1u);
  EXPECT_EQ(outside[0].x0, I(0));
  EXPECT_EQ(outside[0].y0, I(0));
  EXPECT_EQ(outside[0].y1, I(10));
  EXPECT_EQ(outside[0].direction, EdgeRecord::kUpward);
  // Any other mode drops every line.
  EXPECT_TRUE(Edges(9, Pt(1, 1), Pt(8, 8)).empty());
}

TEST_F(PathEdgesTest, SplittingFollowsTheBoxLines) {
  struct Case {
    const char* name;
    FixedPoint a, b;
    std::vector<int> zones;
  } cases[] = {
      {"same zone: one piece", Pt(-5, -5), Pt(-2, -9), {33}},
      {"above-left to below-left", Pt(-5, 15), Pt(-5, -5), {9, 17, 33}},
      {"through a corner: a zero-length piece there", Pt(-5, -5), Pt(5, 5), {33, 17, 18}},
      {"across the box", Pt(-5, 5), Pt(15, 5), {17, 18, 20}},
      {"diagonal across two corners", Pt(-5, -4), Pt(15, 16), {33, 17, 18, 10, 12}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    raster::SplitSegment(box_, sink, c.a, raster::Outcode::Of(box_, c.a), c.b,
                         raster::Outcode::Of(box_, c.b));
    std::vector<int> zones;
    for (const Piece& piece : sink.pieces) zones.push_back(piece.zone);
    EXPECT_EQ(zones, c.zones) << c.name;
    ASSERT_FALSE(sink.pieces.empty());
    EXPECT_EQ(sink.pieces.front().a, c.a) << c.name;
    EXPECT_EQ(sink.pieces.back().b, c.b) << c.name;
    for (size_t i = 1; i < sink.pieces.size(); ++i) {
      EXPECT_EQ(sink.pieces[i].a, sink.pieces[i - 1].b) << c.name;
    }
  }
  RecordingSink corner;
  raster::SplitSegment(box_, corner, Pt(-5, -5), 33, Pt(5, 5), 18);
  ASSERT_EQ(corner.pieces.size(), 3u);
  EXPECT_EQ(corner.pieces[1].a, Pt(0, 0));
  EXPECT_EQ(corner.pieces[1].b, Pt(0, 0));
}

// A long line cut by boxes at different places (the bands and windows of a
// page at a high zoom): each cut lies where the line itself crosses the box
// line, rounded once. A slope rounded to 16.16 first put a cut 9,000 pixels
// from the line's start a tenth of a pixel off, so a strip drawn on its own
// showed the line's edge apart from the same rows drawn with the window.
TEST_F(PathEdgesTest, ALongLineIsCutWhereItCrossesEachBoxWhereverTheBoxLies) {
  // Nearly 45° and nearly vertical, far beyond every box, both ways.
  const std::pair<FixedPoint, FixedPoint> lines[] = {
      {{-8789 * kFixedOne - 20001, 9231 * kFixedOne + 45873}, {9337 * kFixedOne + 7771, -8895 * kFixedOne - 30011}},
      {{9337 * kFixedOne + 7771, -8895 * kFixedOne - 30011}, {-8789 * kFixedOne - 20001, 9231 * kFixedOne + 45873}},
      {{-4000 * kFixedOne + 123, 12000 * kFixedOne + 4567}, {-3990 * kFixedOne - 891, -14000 * kFixedOne - 2345}},
  };
  const FixedClipBox boxes[] = {
      {I(-600), I(-1), I(500), I(456)},
      {I(-600), I(391), I(500), I(456)},
      {I(-605), I(-1), I(500), I(40)},
      {I(-4100), I(-3000), I(-3995), I(2000)},
  };
  // The point of the line at y (or x), rounded to the nearest unit, in
  // integers: the ends' differences here keep every product within 63 bits.
  const auto along = [](int64_t a0, int64_t a1, int64_t v0, int64_t v1, int64_t v) {
    int64_t numerator = (v - v0) * (a1 - a0), denominator = v1 - v0;
    if (denominator < 0) numerator = -numerator, denominator = -denominator;
    const int64_t twice = 2 * numerator + (numerator >= 0 ? denominator : -denominator);
    return a0 + twice / (2 * denominator);
  };
  int cuts = 0;
  for (const auto& [a, b] : lines) {
    for (const FixedClipBox& box : boxes) {
      RecordingSink sink;
      raster::SplitSegment(box, sink, a, raster::Outcode::Of(box, a), b, raster::Outcode::Of(box, b));
      for (size_t i = 1; i < sink.pieces.size(); ++i) {
        const FixedPoint p = sink.pieces[i].a;
        if (p.y == box.ymin || p.y == box.ymax) {
          EXPECT_EQ(p.x, along(a.x, b.x, a.y, b.y, p.y)) << "cut at y " << p.y << " of box " << box.ymin;
          ++cuts;
        } else if (p.x == box.xmin || p.x == box.xmax) {
          EXPECT_EQ(p.y, along(a.y, b.y, a.x, b.x, p.x)) << "cut at x " << p.x << " of box " << box.xmin;
          ++cuts;
        }
      }
    }
  }
  EXPECT_GE(cuts, 20);
}

TEST_F(PathEdgesTest, CurvesFlattenIntoChains) {
  runtime::EdgeScanner scanner(&context_, &context_);
  PathEdges edges(&context_, arena_, scanner);
  edges.SetClip({-100, -100, 100, 100}, 0);
  edges.SetMapping({0, 0}, runtime::Matrix{}, kFixedOne / 8);
  // Control points on the end points: one chord.
  edges.MoveTo(Pt(0, 0));
  edges.CurveTo(Pt(0, 0), Pt(20, 30), Pt(20, 30));
  EXPECT_EQ(scanner.edgeCount, 1u);
  // A round curve: many chords, and closing makes one loop of two chains.
  edges.MoveTo(Pt(0, 0));
  edges.CurveTo(Pt(0, 40), Pt(40, 40), Pt(40, 0));
  edges.Finish();
  EXPECT_GT(scanner.edgeCount, 8u);
  uint32_t walked = 0;
  for (EdgeRecord* head : edges.Chains()) {
    for (EdgeRecord* e = head; e != nullptr; e = e->chain) {
      ++walked;
      ASSERT_LE(walked, scanner.edgeCount);  // no loops
      if (e->chain != nullptr) {
        EXPECT_LE(e->y0, e->chain->y0);
      }
    }
  }
  EXPECT_EQ(walked, scanner.edgeCount);
}

// What a path leaves behind: its edges chain by chain, its bounds and the
// edge counts.
struct EdgeOutcome {
  std::vector<std::vector<int64_t>> edges;
  runtime::Rect bounds;
  uint32_t count = 0, weighted = 0;
};

// A curve whose points all lie in the clip box has its chords made into
// edges together; one with a control point outside the box (the curve
// itself inside) has each chord clipped and added alone. Both must leave
// the same edges, chains, bounds and counts, in the 4 x 4 sub-sampled space
// the scan converter maps into.
TEST_F(PathEdgesTest, CurvesInsideTheBoxMakeTheEdgesOfClippedChords) {
  auto outcome = [&](const runtime::IntRect& box, FixedPoint start, FixedPoint lineTo, const FixedPoint (&curve)[3]) {
    runtime::EdgeScanner scanner(&context_, &context_);
    PathEdges edges(&context_, arena_, scanner);
    edges.SetClip(box, 0);
    edges.SetMapping({0, 0}, runtime::Matrix{4 * kFixedOne, 0, 0, 4 * kFixedOne, 0, 0}, kFixedOne / 32);
    edges.MoveTo(start);
    edges.LineTo(lineTo);
    edges.CurveTo(curve[0], curve[1], curve[2]);
    edges.Finish();
    EdgeOutcome result;
    for (EdgeRecord* head : edges.Chains()) {
      uint32_t walked = 0;
      for (EdgeRecord* e = head; e != nullptr && walked <= scanner.edgeCount; e = e->chain, ++walked) {
        result.edges.push_back({e->x0, e->y0, e->x1, e->y1, e->slope, e->direction, e->tag});
      }
      result.edges.push_back({});  // the end of a chain
    }
    result.bounds = edges.Bounds();
    result.count = scanner.edgeCount;
    result.weighted = scanner.weightedEdgeCount;
    return result;
  };
  auto at = [](double x, double y) { return FixedPoint{runtime::FixedFromFloat(x), runtime::FixedFromFloat(y)}; };
  struct Case {
    const char* name;
    runtime::IntRect tight;  // holds the curve, not all its control points
    FixedPoint start, lineTo;
    FixedPoint curve[3];
  } cases[] = {
      {"an arch: one turn", {-1, -1, 41, 31}, Pt(40, 0), Pt(0, 0), {Pt(0, 40), Pt(40, 40), Pt(40, 0)}},
      {"an S: turns, and chords within a sub-row",
       {-1, -5, 41, 45},
       at(0.3, 0.1),
       at(0.2, 0.15),
       {Pt(30, -20), Pt(10, 60), at(40.7, 40.2)}},
      {"a wide arc: more chords than one batch",
       {-1, -1, 121, 95},
       Pt(120, 0),
       Pt(0, 0),
       {Pt(0, 120), Pt(120, 120), Pt(120, 0)}},
      {"a glyph-sized arch", {0, 0, 9, 7}, at(8.3, 0.7), at(0.3, 0.7), {at(0.3, 8.7), at(8.3, 8.7), at(8.3, 0.7)}},
  };
  for (const Case& c : cases) {
    const EdgeOutcome together = outcome({-200, -200, 200, 200}, c.start, c.lineTo, c.curve);
    const EdgeOutcome alone = outcome(c.tight, c.start, c.lineTo, c.curve);
    EXPECT_GT(together.count, 3u) << c.name;
    EXPECT_EQ(together.edges, alone.edges) << c.name;
    EXPECT_EQ(together.bounds.x0, alone.bounds.x0) << c.name;
    EXPECT_EQ(together.bounds.y0, alone.bounds.y0) << c.name;
    EXPECT_EQ(together.bounds.x1, alone.bounds.x1) << c.name;
    EXPECT_EQ(together.bounds.y1, alone.bounds.y1) << c.name;
    EXPECT_EQ(together.count, alone.count) << c.name;
    EXPECT_EQ(together.weighted, alone.weighted) << c.name;
  }
}

// A hostile matrix whose two products of a row each reach 2^62: their sum
// passes the 64-bit range unless it is taken apart. The point lands far
// beyond the device and its lines are projected onto the clip box.
TEST_F(PathEdgesTest, ExtremeMatricesMapWithoutOverflow) {
  runtime::EdgeScanner scanner(&context_, &context_);
  PathEdges edges(&context_, arena_, scanner);
  edges.SetClip({-100, -100, 100, 100}, 0);
  edges.SetMapping({0, 0}, runtime::Matrix{}, kFixedOne / 8);
  raster::StoredPath path(arena_);
  path.MoveTo({runtime::kFixedLowest, runtime::kFixedLowest});
  path.LineTo(Pt(0, 0));
  path.LineTo(Pt(0, 50));
  path.Close();
  const runtime::Matrix extreme{runtime::kFixedLowest, runtime::kFixedLowest, runtime::kFixedLowest,
                                runtime::kFixedLowest, 0, 0};
  edges.FeedPath(path.Points(), extreme);
  const runtime::Rect& bounds = edges.Bounds();
  EXPECT_GE(bounds.x0, I(-101));
  EXPECT_LE(bounds.x1, I(101));
  EXPECT_GE(bounds.y0, I(-101));
  EXPECT_LE(bounds.y1, I(101));
}

}  // namespace
