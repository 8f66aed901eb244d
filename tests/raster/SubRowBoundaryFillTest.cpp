// Fills of several small closed quads whose vertices lie exactly on sub-row
// boundaries, compared row by row with their exact area. A chain of one
// sub-path that runs on into the next, or an edge ending on a boundary that
// is filed or retired in the wrong sub-row, leaves a streak reaching from
// one quad to the other.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "raster/PathEdges.h"
#include "raster/PathScanConverter.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/raster/CoverageRaster.h"
#include "tests/raster/SamplingAllowance.h"

namespace subrowfill {

using Quad = std::array<runtime::FixedPoint, 4>;

double ToPixels(runtime::Fixed v) { return runtime::FixedToDouble(v & ~1); }

// Signed area of the part of a closed polygon within y0 <= y < y1.
double QuadAreaInStrip(const Quad& quad, double y0, double y1) {
  using Point = std::array<double, 2>;
  std::vector<Point> polygon;
  for (const auto& p : quad) polygon.push_back({ToPixels(p.x), ToPixels(p.y)});
  auto clip = [](const std::vector<Point>& in, double edge, bool keepBelow) {
    std::vector<Point> out;
    auto inside = [&](const Point& p) { return keepBelow ? p[1] <= edge : p[1] >= edge; };
    for (size_t i = 0; i < in.size(); ++i) {
      const Point& a = in[i];
      const Point& b = in[(i + 1) % in.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) {
        const double t = (edge - a[1]) / (b[1] - a[1]);
        out.push_back({a[0] + t * (b[0] - a[0]), edge});
      }
    }
    return out;
  };
  const auto strip = clip(clip(polygon, y0, false), y1, true);
  double sum = 0;
  for (size_t i = 0; i < strip.size(); ++i) {
    const Point& a = strip[i];
    const Point& b = strip[(i + 1) % strip.size()];
    sum += a[0] * b[1] - b[0] * a[1];
  }
  return sum / 2;
}

enum class Grid { k4, k16, kGlyph };
constexpr Grid kGrids[] = {Grid::k4, Grid::k16, Grid::kGlyph};
const char* GridName(Grid grid) {
  return grid == Grid::k4 ? "4x4" : (grid == Grid::k16 ? "16x16" : "glyph");
}

// Fills the quads (disjoint, so either rule gives the same coverage) through
// the converter of `grid` and returns a message for every pixel row whose
// coverage differs from the exact area by more than the sampling allowance
// (the conservative sub-pixels the edges touch) plus 1%.
std::vector<std::string> RowErrors(const std::vector<Quad>& quads, Grid grid, int size) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 16384, 4096);
  raster::StoredPath path(arena);
  std::vector<std::array<double, 4>> chords;
  for (const Quad& quad : quads) {
    path.MoveTo(quad[0]);
    for (int i = 1; i < 4; ++i) path.LineTo(quad[i]);
    path.Close();
    for (int i = 0; i < 4; ++i) {
      const auto& a = quad[i];
      const auto& b = quad[(i + 1) % 4];
      chords.push_back({ToPixels(a.x), ToPixels(a.y), ToPixels(b.x), ToPixels(b.y)});
    }
  }
  const runtime::IntRect target{0, 0, size, size};
  // The converters have no virtual destructor: each is held as itself.
  std::optional<raster::PathScanConverter> grid4;
  std::optional<raster::PathScanConverter16> grid16;
  std::optional<raster::GlyphScanConverter> glyph;
  raster::ScanConverter* converter = nullptr;
  switch (grid) {
    case Grid::k4:
      converter = &grid4.emplace(&context, arena, path.Points(), runtime::Matrix{}, target, false);
      break;
    case Grid::k16:
      converter = &grid16.emplace(&context, arena, path.Points(), runtime::Matrix{}, target, false);
      break;
    case Grid::kGlyph:
      converter = &glyph.emplace(&context, arena, path.Points(), runtime::Matrix{}, target);
      break;
  }
  const auto image = testsupport::RenderCoverage(*converter);
  // The glyph class rounds its edges to whole sub-pixels, which the 4 x 4
  // allowance covers twice over.
  const std::vector<double> allowance =
      testsupport::SamplingAllowance(chords, target, grid == Grid::k16 ? 16 : 4);
  const double slack = grid == Grid::kGlyph ? 2.0 : 1.0;
  std::vector<std::string> errors;
  for (int y = 0; y < size; ++y) {
    double exact = 0;
    for (const Quad& quad : quads) exact += std::fabs(QuadAreaInStrip(quad, y, y + 1));
    double ours = 0;
    for (int x = 0; x < size; ++x) {
      const uint8_t v = image[static_cast<size_t>(y * size + x)];
      ours += v == 255 ? 1.0 : v / 256.0;
    }
    const double tolerance = 0.01 * exact + slack * allowance[static_cast<size_t>(y)];
    if (std::fabs(ours - exact) > tolerance) {
      errors.push_back(std::string(GridName(grid)) + " row " + std::to_string(y) + ": " + std::to_string(ours) +
                       " px^2, exact " + std::to_string(exact) + ", tolerance " + std::to_string(tolerance));
    }
  }
  return errors;
}

runtime::FixedPoint Raw(int32_t x, int32_t y) { return {x, y}; }

// A thin slanted quad (a dash of a stroked line) whose vertices are moved by
// (dx, dy) pixels.
Quad Shifted(const Quad& quad, double dx, double dy) {
  Quad out = quad;
  for (auto& p : out) {
    p.x += runtime::FixedFromFloat(dx);
    p.y += runtime::FixedFromFloat(dy);
  }
  return out;
}

// The quad's corners from corner `first` on, the other way round when
// `reverse`: the same shape, its path starting elsewhere.
Quad Restarted(const Quad& quad, int first, bool reverse) {
  Quad out;
  for (int i = 0; i < 4; ++i) {
    out[static_cast<size_t>(i)] = quad[static_cast<size_t>((first + (reverse ? 4 - i : i)) % 4)];
  }
  return out;
}

// The two dashes the fault was found with: the first has a vertex exactly
// on y = 46.25.
const Quad kDashA = {Raw(4426495, 2988131), Raw(4443576, 3035060), Raw(4454620, 3031040), Raw(4437539, 2984111)};
const Quad kDashB = {Raw(6443799, 8530626), Raw(6460879, 8577554), Raw(6471923, 8573534), Raw(6454843, 8526606)};

runtime::FixedPoint Px(double x, double y) { return {runtime::FixedFromFloat(x), runtime::FixedFromFloat(y)}; }

}  // namespace subrowfill

namespace {

using subrowfill::Quad;

TEST(SubRowBoundaryFillTest, QuadsWithVerticesOnSubRowBoundariesMatchTheirExactArea) {
  using subrowfill::kDashA;
  using subrowfill::kDashB;
  using subrowfill::Px;
  using subrowfill::Restarted;
  // Both ends of one edge on a boundary (y = 20.25 and 22.5), and a quad
  // whose top and bottom vertices both lie on boundaries.
  const Quad bothEnds = {Px(30.3, 20.25), Px(31.1, 22.5), Px(33.7, 21.9), Px(32.6, 19.8)};
  const Quad topAndBottom = {Px(100.2, 60.75), Px(98.4, 63.3), Px(101.6, 64.5), Px(103.1, 61.7)};
  // A sliver whose path starts at its foot on y = 150.25 with a flat edge
  // along that boundary, and ends with a flat edge just below it.
  const Quad flatFoot = {subrowfill::Raw(3244032, 9846784), subrowfill::Raw(3178496, 9846784),
                         subrowfill::Raw(3272704, 9816795), subrowfill::Raw(3272405, 9850880)};
  struct Case {
    const char* name;
    std::vector<Quad> quads;
  } cases[] = {
      {"the two dashes", {kDashA, kDashB}},
      {"the two dashes, other order", {kDashB, kDashA}},
      {"the second dash 20 px left", {kDashA, subrowfill::Shifted(kDashB, -20, 0)}},
      {"three sub-paths", {kDashA, bothEnds, kDashB}},
      {"three sub-paths, reversed", {kDashB, bothEnds, kDashA}},
      {"edge with both ends on boundaries, then a dash", {bothEnds, kDashB}},
      {"a dash, then an edge with both ends on boundaries", {kDashB, bothEnds}},
      {"top and bottom on boundaries, with a dash", {topAndBottom, kDashA, kDashB}},
      {"a dash, then top and bottom on boundaries", {kDashA, topAndBottom}},
      // The first dash's path starting at its foot: the flat edge there
      // comes last, or first, in its sub-path.
      {"starting at the foot, flat edge first", {Restarted(kDashA, 1, false), kDashB}},
      {"starting at the foot, flat edge last", {Restarted(kDashA, 2, false), kDashB}},
      {"the other way round from the foot", {Restarted(kDashA, 1, true), kDashB}},
      {"the other way round, flat edge first", {Restarted(kDashA, 2, true), kDashB}},
      {"the other way round from the top", {Restarted(kDashA, 0, true), kDashB}},
      {"flat edges on and below the boundary at the foot", {flatFoot, kDashB}},
      {"the same, the other way round", {Restarted(flatFoot, 0, true), kDashB}},
      {"the same, started elsewhere", {Restarted(flatFoot, 3, false), kDashB}},
  };
  for (const Case& c : cases) {
    for (subrowfill::Grid grid : subrowfill::kGrids) {
      for (const std::string& error : subrowfill::RowErrors(c.quads, grid, 160)) {
        ADD_FAILURE() << c.name << ": " << error;
      }
    }
  }
}

}  // namespace

namespace {

TEST(SubRowBoundaryFillTest, RandomQuadsSnappedToSubRowBoundariesMatchTheirExactArea) {
  // Many small quads in one path, one to a cell so that none overlaps
  // another, their vertices mostly on sub-row boundaries of the 4 x 4 grid
  // (and so of the 16 x 16 one), some on boundaries of the 16 x 16 grid
  // only; each quad starts at a random corner and runs either way round.
  std::mt19937 random(28);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto snap = [&](double v) {
    const double r = unit(random);
    if (r < 0.6) return std::round(v * 4) / 4;
    if (r < 0.8) return std::round(v * 16) / 16;
    return v;
  };
  int failures = 0;
  for (int trial = 0; trial < 60 && failures < 20; ++trial) {
    std::vector<Quad> quads;
    for (int cell = 0; cell < 64; ++cell) {
      const double cx = 10 + 20 * (cell % 8) + 4 * (unit(random) - 0.5);
      const double cy = 10 + 20 * (cell / 8) + 4 * (unit(random) - 0.5);
      // A star-shaped quad: corners at increasing angles, random radii, so
      // thin dashes and kites both come up.
      const double turn = 2 * M_PI * unit(random);
      std::array<std::array<double, 2>, 4> corners;
      for (int i = 0; i < 4; ++i) {
        const double angle = turn + (i + 0.6 * unit(random)) * M_PI / 2;
        // Every other trial's quads are tiny, so that several corners of
        // one quad share a sub-row or its boundary.
        const double r = trial % 2 == 1 ? 0.05 + 1.5 * unit(random) : 0.3 + 5 * unit(random);
        corners[static_cast<size_t>(i)] = {snap(cx + r * std::cos(angle)), snap(cy + r * std::sin(angle))};
      }
      Quad quad;
      for (int i = 0; i < 4; ++i) {
        quad[static_cast<size_t>(i)] = subrowfill::Px(corners[static_cast<size_t>(i)][0],
                                                      corners[static_cast<size_t>(i)][1]);
      }
      const int first = static_cast<int>(unit(random) * 4) % 4;
      quads.push_back(subrowfill::Restarted(quad, first, unit(random) < 0.5));
    }
    for (subrowfill::Grid grid : subrowfill::kGrids) {
      for (const std::string& error : subrowfill::RowErrors(quads, grid, 160)) {
        ADD_FAILURE() << "trial " << trial << ": " << error;
        ++failures;
      }
    }
  }
}

}  // namespace
