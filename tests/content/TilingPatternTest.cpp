// Tiling and shading patterns as a fill chooses them: the pattern
// dictionary and its checks, the translation kept small without moving the
// grid, the cells an area meets (all of them, and few enough to paint in
// bounded time), and the plain colour a fill falls back to.
#include "content/TilingPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/Pattern.h"
#include "pdf/Document.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/CaughtError.h"
#include "tests/support/SmallPdfFile.h"

namespace {

using content::Pattern;
using content::PatternPaint;
using content::PatternRequest;
using content::TilingPattern;
using runtime::FixedFromFloat;
using runtime::FixedFromInt;
using runtime::FixedToDouble;
using runtime::ObjectHandle;

// Each entry goes through FixedFromFloat, so a value such as 0.866 is kept only to the fixed-point
// resolution; the checks below that derive numbers from these matrices compare with small
// tolerances rather than exactly.
runtime::Matrix Make(double a, double b, double c, double d, double e, double f) {
  return {FixedFromFloat(a), FixedFromFloat(b), FixedFromFloat(c), FixedFromFloat(d), FixedFromFloat(e), FixedFromFloat(f)};
}

// Objects 1 and 2 are a catalog and an empty page tree; the given bodies
// are objects 3 on.
class ObjectsDoc {
 public:
  // bytes_ is declared before document_, and members are initialised in declaration order, so the
  // file text is complete before the document is opened on it.
  ObjectsDoc(runtime::LibraryContext* context, const std::vector<std::string>& bodies)
      : bytes_(Build(bodies)), document_(context, bytes_) {}
  // Generation 0 throughout; object 3 is the first of the bodies given to the constructor.
  ObjectHandle Object(uint32_t number) { return document_->GetObject(number, 0); }

 private:
  static std::string Build(const std::vector<std::string>& bodies) {
    // The catalog and the empty page tree take objects 1 and 2, which is what makes the first
    // given body object 3.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    objects.insert(objects.end(), bodies.begin(), bodies.end());
    return testsupport::SmallPdfFile(objects);
  }
  std::string bytes_;
  pdftest::OpenDocument document_;
};

// Prefixes /PatternType 1 to the caller's entries and gives every cell the same content, a filled
// 5 by 5 square.
std::string TilingStream(const std::string& entries) {
  return testsupport::StreamBody("/PatternType 1 " + entries, "0 0 5 5 re f");
}

class TilingPatternTest : public ::testing::Test {
 protected:
  // Builds a one-object file around the pattern stream and parses object 3 with `base` as the
  // matrix the pattern's own matrix is combined with.
  TilingPattern ParseOne(const std::string& entries, const runtime::Matrix& base = {}) {
    ObjectsDoc doc(&context, {TilingStream(entries)});
    return TilingPattern::Parse(doc.Object(3), base);
  }
  // The runtime code raised while parsing, or -1 when parsing raised nothing, matching the case
  // table's convention.
  long ParseCode(const std::string& entries) {
    return testsupport::RuntimeCodeOf(&context, [&] { ParseOne(entries); });
  }
  runtime::LibraryContext context;
};

// The accepted cases show PaintType 1 and 2 and TilingType up to 3; a non-integer or missing
// PaintType, a zero step, a missing YStep or BBox, and a Matrix that is short or not an array each
// raise kMalformed.
TEST_F(TilingPatternTest, DictionaryChecks) {
  const std::string good = " /BBox [0 0 10 10] /XStep 10 /YStep 10";
  struct Case {
    std::string entries;
    long code;  // -1: parses
  } cases[] = {
      {"/PaintType 1 /TilingType 1" + good, -1},
      {"/PaintType 2 /TilingType 3" + good, -1},
      {"/PaintType 1 /TilingType 4" + good, runtime::kMalformed},
      {"/PaintType 3 /TilingType 1" + good, runtime::kMalformed},
      {"/PaintType 0 /TilingType 1" + good, runtime::kMalformed},
      {"/TilingType 1" + good, runtime::kMalformed},                 // no PaintType
      {"/PaintType 1.0 /TilingType 1" + good, runtime::kMalformed},  // not an integer
      {"/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 0 /YStep 10", runtime::kMalformed},
      {"/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10", runtime::kMalformed},
      {"/PaintType 1 /TilingType 1 /XStep 10 /YStep 10", runtime::kMalformed},  // no BBox
      {"/PaintType 1 /TilingType 1 /Matrix [1 0 0 1]" + good, runtime::kMalformed},
      {"/PaintType 1 /TilingType 1 /Matrix 5" + good, runtime::kMalformed},
  };
  for (const Case& test : cases) EXPECT_EQ(ParseCode(test.entries), test.code) << test.entries;

  // A box written with x0 greater than x1 comes back ordered, a negative XStep is kept with its
  // sign, and 6.5 is only near because of fixed-point rounding.
  const TilingPattern uncoloured = ParseOne("/PaintType 2 /TilingType 1 /BBox [10 0 0 10] /XStep -4 /YStep 6.5");
  EXPECT_TRUE(uncoloured.uncoloured);
  EXPECT_EQ(uncoloured.bbox, (runtime::Rect{0, 0, FixedFromInt(10), FixedFromInt(10)}));
  EXPECT_EQ(uncoloured.xStep, FixedFromInt(-4));
  EXPECT_NEAR(FixedToDouble(uncoloured.yStep), 6.5, 1e-4);
}

// The translation moves by whole steps: what moved is a lattice vector of
// the grid, and what is left lies within one step of the origin.
TEST_F(TilingPatternTest, TranslationNormalisedOnTheGrid) {
  // The cases cover identity, scaling, rotation and shear, with negative as well as positive
  // steps, so the lattice check cannot pass by treating e and f independently.
  struct Case {
    runtime::Matrix m;
    double xStep, yStep;
  } cases[] = {
      {Make(1, 0, 0, 1, 10000, 10000), 100, 100},
      {Make(1, 0, 0, 1, -10000, 250), 100, 100},
      {Make(2, 0, 0, 2, 12345, -6789), 7, 9},
      {Make(0.866, 0.5, -0.5, 0.866, 3000, 4000), 12, 20},
      {Make(1, 0, 0.5, -1, 777, 5555), 10, -11},
  };
  for (const Case& test : cases) {
    const runtime::Matrix n = TilingPattern::NormaliseTranslation(test.m, FixedFromFloat(test.xStep),
                                                                  FixedFromFloat(test.yStep));
    const double a = FixedToDouble(test.m.a), b = FixedToDouble(test.m.b);
    const double c = FixedToDouble(test.m.c), d = FixedToDouble(test.m.d);
    const double de = FixedToDouble(n.e) - FixedToDouble(test.m.e), df = FixedToDouble(n.f) - FixedToDouble(test.m.f);
    // (de, df) = i (a, b) xStep + j (c, d) yStep for whole i and j.
    const double det = a * d - b * c;
    // Cramer's rule on the two by two system; in the first case (identity, step 100, e = 10000)
    // only n.e = 0 is within 50 of the origin, giving de = -10000 and i = -100, a whole number.
    const double i = (de * d - df * c) / det / test.xStep, j = (df * a - de * b) / det / test.yStep;
    EXPECT_NEAR(i, std::round(i), 1e-3) << test.xStep;
    EXPECT_NEAR(j, std::round(j), 1e-3) << test.xStep;
    // The origin of pattern space now lies in the cell at the origin.
    const double pe = FixedToDouble(n.e), pf = FixedToDouble(n.f);
    // (u, v) are the pattern-space coordinates the new translation corresponds to; being within
    // half a step means the walk rounded to the nearest lattice point, not merely toward zero.
    const double u = (pe * d - pf * c) / det, v = (pf * a - pe * b) / det;
    EXPECT_LE(std::fabs(u), std::fabs(test.xStep) / 2 + 1e-3) << test.xStep;
    EXPECT_LE(std::fabs(v), std::fabs(test.yStep) / 2 + 1e-3) << test.xStep;
    // Only the translation may change; the linear part is checked through a and d.
    EXPECT_EQ(n.a, test.m.a);
    EXPECT_EQ(n.d, test.m.d);
  }
}

// The whole steps the translation moves by are counted up to 32768 either
// way, a count of 32767.5 or more taking 32768: past that the translation
// keeps the rest, still on the grid.
TEST_F(TilingPatternTest, TranslationStepsSaturateAt32768) {
  // Worked from the cases with step 0.5: e = 30000 is 60000 steps, capped at 32768 (16384 units),
  // leaving 13616; -16383.75 is 32767.5 steps, which round to 32768 and leave 0.25; -16383.625 is
  // 32767.25 steps, which round to 32767 (16383.5 units) and leave -0.125.
  struct Case {
    const char* name;
    double e, f, step;
    double expectedE, expectedF;
  } cases[] = {
      {"60,000 steps each way", 30000, -30000, 0.5, 30000 - 16384, -30000 + 16384},
      {"32,767.5 steps", -16383.75, 0, 0.5, -16383.75 + 16384, 0},
      {"32,767.25 steps", -16383.625, 0, 0.5, -16383.625 + 16383.5, 0},
  };
  for (const Case& c : cases) {
    const runtime::Matrix n =
        TilingPattern::NormaliseTranslation(Make(1, 0, 0, 1, c.e, c.f), FixedFromFloat(c.step), FixedFromFloat(c.step));
    EXPECT_NEAR(FixedToDouble(n.e), c.expectedE, 1e-4) << c.name;
    EXPECT_NEAR(FixedToDouble(n.f), c.expectedF, 1e-4) << c.name;
  }
}

// The device positions of the cells VisitCells gives over an area.
std::set<std::pair<double, double>> CellOrigins(const TilingPattern& pattern, const runtime::Rect& area) {
  // Origins are rounded to thousandths so that fixed-point noise does not split two equal
  // positions into separate set entries.
  std::set<std::pair<double, double>> origins;
  bool complete = false;
  pattern.VisitCells(area, TilingPattern::kMaxCells, complete,
                     [](void* user, int32_t, int32_t, const runtime::Matrix& m) {
                       static_cast<std::set<std::pair<double, double>>*>(user)->insert(
                           {std::round(FixedToDouble(m.e) * 1000) / 1000, std::round(FixedToDouble(m.f) * 1000) / 1000});
                     },
                     &origins);
  // kMaxCells is the visit limit here, so every caller of this helper expects areas small enough
  // to finish.
  EXPECT_TRUE(complete);
  return origins;
}

TEST_F(TilingPatternTest, FarTranslationPaintsTheSameGrid) {
  const std::string entries = "/PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 100 /YStep 100";
  // The base flips y about 792, so pattern y = 0 lands on device y = 792 and rows run downward.
  const runtime::Matrix base = Make(1, 0, 0, -1, 0, 792);
  const TilingPattern far = ParseOne(entries + " /Matrix [1 0 0 1 10000 10000]", base);
  const TilingPattern near = ParseOne(entries + " /Matrix [1 0 0 1 0 0]", base);
  // 10000 is exactly 100 steps of 100, so normalisation reduces the far translation to the near
  // one and the two matrices must compare equal.
  EXPECT_EQ(far.matrix, near.matrix);
  const runtime::Rect page{0, 0, FixedFromInt(612), FixedFromInt(792)};
  const auto origins = CellOrigins(far, page);
  EXPECT_EQ(origins, CellOrigins(near, page));
  // Cells 20 units wide every 100: columns 0..6 start left of x = 612 and
  // rows 0..7 below y = 792.
  EXPECT_EQ(origins.size(), 7u * 8u);
  // Column 6 starts at x = 600, and row 0 sits at y = 792 after the flip.
  EXPECT_TRUE(origins.count({600, 792}));
}

// Device corners of cell (i, j)'s box.
std::vector<std::pair<double, double>> CellCorners(const TilingPattern& p, int i, int j) {
  std::vector<std::pair<double, double>> corners;
  // The matrix is applied with x' = a u + c v + e and y' = b u + d v + f, the same row-vector
  // convention the normalisation test solves against.
  const double m[6] = {FixedToDouble(p.matrix.a), FixedToDouble(p.matrix.b), FixedToDouble(p.matrix.c),
                       FixedToDouble(p.matrix.d), FixedToDouble(p.matrix.e), FixedToDouble(p.matrix.f)};
  // Corner order is (x0, y0), (x0, y1), (x1, y0), (x1, y1), which CellMeetsArea relies on when it
  // takes cell[2] - cell[0] and cell[1] - cell[0] as the two edge directions.
  for (double x : {FixedToDouble(p.bbox.x0), FixedToDouble(p.bbox.x1)}) {
    for (double y : {FixedToDouble(p.bbox.y0), FixedToDouble(p.bbox.y1)}) {
      const double u = x + i * FixedToDouble(p.xStep), v = y + j * FixedToDouble(p.yStep);
      corners.push_back({m[0] * u + m[2] * v + m[4], m[1] * u + m[3] * v + m[5]});
    }
  }
  return corners;
}

// Separating-axis test of a cell's parallelogram against the area.
bool CellMeetsArea(const std::vector<std::pair<double, double>>& cell, double x0, double y0, double x1, double y1) {
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (auto [x, y] : cell) minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  // First the area's own axes, through the bounding box; the comparisons use <= and >=, so a cell
  // that only touches the area's edge does not count as meeting it.
  if (maxX <= x0 || minX >= x1 || maxY <= y0 || minY >= y1) return false;
  const std::pair<double, double> edges[2] = {{cell[2].first - cell[0].first, cell[2].second - cell[0].second},
                                              {cell[1].first - cell[0].first, cell[1].second - cell[0].second}};
  const double area[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  // Two convex parallelograms overlap unless some axis from their four edge directions separates
  // them; the area's two directions were tested above, and these are the normals of the cell's two
  // directions.
  for (auto [ex, ey] : edges) {
    const double nx = -ey, ny = ex;
    double cMin = 1e300, cMax = -1e300, aMin = 1e300, aMax = -1e300;
    for (auto [x, y] : cell) cMin = std::min(cMin, nx * x + ny * y), cMax = std::max(cMax, nx * x + ny * y);
    for (auto& p : area) aMin = std::min(aMin, nx * p[0] + ny * p[1]), aMax = std::max(aMax, nx * p[0] + ny * p[1]);
    if (cMax <= aMin || aMax <= cMin) return false;
  }
  return true;
}

TEST_F(TilingPatternTest, EveryCellThatMeetsTheAreaIsVisited) {
  struct Case {
    const char* entries;
    runtime::Matrix base;
  } cases[] = {
      {"/BBox [0 0 10 10] /XStep 12 /YStep 12 /Matrix [0.866 0.5 -0.5 0.866 3 4]", {}},
      {"/BBox [-5 -5 25 8] /XStep 10 /YStep 6 /Matrix [1 0 2 1 0 0]", Make(1.5, 0, 0, -1.5, 0, 150)},
      {"/BBox [0 0 10 10] /XStep -12 /YStep 14", Make(0, 1, 1, 0, 0, 0)},
  };
  const double x0 = 10, y0 = 20, x1 = 110, y1 = 90;
  const runtime::Rect area{FixedFromFloat(x0), FixedFromFloat(y0), FixedFromFloat(x1), FixedFromFloat(y1)};
  for (const Case& test : cases) {
    const TilingPattern pattern = ParseOne(std::string("/PaintType 1 /TilingType 1 ") + test.entries, test.base);
    std::set<std::pair<int, int>> visited;
    bool complete = false;
    pattern.VisitCells(area, TilingPattern::kMaxCells, complete,
                       [](void* user, int32_t i, int32_t j, const runtime::Matrix&) {
                         static_cast<std::set<std::pair<int, int>>*>(user)->insert({i, j});
                       },
                       &visited);
    ASSERT_TRUE(complete);
    int meeting = 0;
    // A brute-force reference over indices -60 to 60; every cell it finds meeting the area must
    // have been visited.
    for (int i = -60; i <= 60; ++i) {
      for (int j = -60; j <= 60; ++j) {
        if (!CellMeetsArea(CellCorners(pattern, i, j), x0, y0, x1, y1)) continue;
        ++meeting;
        EXPECT_TRUE(visited.count({i, j})) << test.entries << " cell " << i << "," << j;
      }
    }
    // Few cells beyond those that meet: the rows are narrowed to the area.
    EXPECT_GT(meeting, 0);
    // Extra cells are allowed only up to twice the meeting count plus ten, which a walk that did
    // not narrow each row to the area would exceed.
    EXPECT_LE(static_cast<int>(visited.size()), meeting * 2 + 10) << test.entries;
    // CountCells, capped far above this count, must agree exactly with what VisitCells handed out.
    EXPECT_EQ(pattern.CountCells(area, 1u << 20), visited.size()) << test.entries;
  }
}

TEST_F(TilingPatternTest, TinyCellsOverALargeAreaStopAtTheLimit) {
  const TilingPattern pattern =
      ParseOne("/PaintType 1 /TilingType 1 /BBox [0 0 0.01 0.01] /XStep 0.01 /YStep 0.01", Make(1, 0, 0, -1, 0, 792));
  const runtime::Rect page{0, 0, FixedFromInt(612), FixedFromInt(792)};
  // About 4.8 billion cells; the count stops at its cap.
  EXPECT_EQ(pattern.CountCells(page, 1000000), 1000000u);
  // complete starts true so the test can see VisitCells clear it when it stops at the limit.
  bool complete = true;
  uint32_t calls = 0;
  const uint32_t visited = pattern.VisitCells(
      page, TilingPattern::kMaxCells, complete, [](void* user, int32_t, int32_t, const runtime::Matrix&) { ++*static_cast<uint32_t*>(user); },
      &calls);
  EXPECT_EQ(visited, TilingPattern::kMaxCells);
  EXPECT_EQ(calls, TilingPattern::kMaxCells);
  EXPECT_FALSE(complete);
}

// A pattern squeezed so that the page crosses hundreds of thousands of its
// rows, none of which holds a cell over the page: the walk examines a
// bounded number of rows, and says it stopped early, instead of visiting
// every one (with a smaller step, billions: a minute per fill). Each row
// examined is charged to the work budget.
TEST_F(TilingPatternTest, ManyRowsWithoutCellsStopAtTheRowLimit) {
  // With d = 0.00002, a YStep of 100 is 0.002 device units, so the 792-unit page crosses about
  // 396000 rows; each box is 10000 wide on a 30000 step from x = -19950, so the columns fall at
  // -19950 to -9950 and 10050 to 20050, and neither meets 0 to 612.
  const TilingPattern pattern = ParseOne(
      "/PaintType 1 /TilingType 1 /BBox [0 0 10000 10000] /XStep 30000 /YStep 100 /Matrix [1 0 0 0.00002 -19950 0]",
      Make(1, 0, 0, -1, 0, 792));
  const runtime::Rect page{0, 0, FixedFromInt(612), FixedFromInt(792)};
  EXPECT_EQ(pattern.CountCells(page, 1000), 1000u);
  bool complete = true;
  uint32_t calls = 0;
  // Starting from a known budget makes the per-row charge visible in the final comparison.
  context.workBudget = runtime::kWorkBudget;
  const uint32_t visited = pattern.VisitCells(
      page, TilingPattern::kMaxCells, complete,
      [](void* user, int32_t, int32_t, const runtime::Matrix&) { ++*static_cast<uint32_t*>(user); }, &calls,
      &context);
  EXPECT_EQ(visited, 0u);
  EXPECT_EQ(calls, 0u);
  EXPECT_FALSE(complete);
  EXPECT_LT(context.workBudget, runtime::kWorkBudget);
}

TEST_F(TilingPatternTest, EmptyBoxOrSingularMatrixPaintsNothing) {
  // The first box has zero width, and [1 1 1 1] has determinant zero; both patterns must report
  // that they paint nothing.
  for (const char* entries : {"/BBox [0 0 0 10] /XStep 10 /YStep 10", "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [1 1 1 1 0 0]"}) {
    const TilingPattern pattern = ParseOne(std::string("/PaintType 1 /TilingType 1 ") + entries);
    EXPECT_TRUE(pattern.PaintsNothing()) << entries;
    bool complete = false;
    const runtime::Rect area{0, 0, FixedFromInt(100), FixedFromInt(100)};
    // With nothing to paint, the walk raises no error and reports itself complete, so a null user
    // pointer is never reached by the empty callback.
    EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] {
                pattern.VisitCells(area, 10, complete, [](void*, int32_t, int32_t, const runtime::Matrix&) {}, nullptr);
              }),
              -1);
    EXPECT_TRUE(complete);
  }
}

TEST_F(TilingPatternTest, PaintChosenFromTheColourAndTheResources) {
  // Object 3 holds the resources and names objects 4 to 9: a coloured tiling, an uncoloured
  // tiling, a shading pattern, a PatternType 3, a dictionary without a PatternType, and a type 2
  // pattern without a Shading.
  ObjectsDoc doc(&context,
                 {"<< /Pattern << /T 4 0 R /U 5 0 R /S 6 0 R /Bad 7 0 R /NoType 8 0 R /NoShading 9 0 R >> >>",
                  TilingStream("/PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10"),
                  TilingStream("/PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10"),
                  "<< /PatternType 2 /Matrix [2 0 0 2 5 5] /ExtGState << /CA 0.5 >> /Shading << /ShadingType 2 "
                  "/ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >>",
                  "<< /PatternType 3 >>", "<< /Shading << >> >>", "<< /PatternType 2 >>"});
  const ObjectHandle resources = doc.Object(3);
  struct Case {
    bool patternSpace, underlying, named;
    const char* name;
    long code;  // -1: chosen
    PatternPaint::Kind kind;
  } cases[] = {
      {false, false, false, "", -1, PatternPaint::Kind::kPlain},
      {true, true, false, "", -1, PatternPaint::Kind::kPlain},  // a plain colour of the underlying space
      {true, false, true, "Missing", -1, PatternPaint::Kind::kPlain},
      {true, false, true, "T", -1, PatternPaint::Kind::kTiling},
      {true, true, true, "U", -1, PatternPaint::Kind::kTiling},
      {true, false, true, "U", runtime::kMalformed, PatternPaint::Kind::kPlain},
      {true, false, true, "S", -1, PatternPaint::Kind::kShading},
      {true, false, true, "Bad", runtime::kMalformed, PatternPaint::Kind::kPlain},
      {true, false, true, "NoType", runtime::kMalformed, PatternPaint::Kind::kPlain},
      {true, false, true, "NoShading", runtime::kMalformed, PatternPaint::Kind::kPlain},
  };
  const runtime::Matrix base = Make(1, 0, 0, -1, 0, 100);
  for (const Case& test : cases) {
    PatternRequest request;
    request.patternSpace = test.patternSpace;
    request.hasUnderlying = test.underlying;
    request.hasPatternName = test.named;
    request.name = test.name;
    request.resources = &resources;
    request.base = base;
    PatternPaint paint;
    EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { paint = Pattern::SetupPaint(request); }), test.code)
        << test.name;
    if (test.code != -1) continue;
    EXPECT_EQ(paint.kind, test.kind) << test.name;
    if (paint.kind == PatternPaint::Kind::kShading) {
      // The pattern's matrix, then the base; the ExtGState is not applied.
      EXPECT_EQ(paint.matrix, Make(2, 0, 0, -2, 5, 95));
      EXPECT_EQ(paint.shading.Tag(), runtime::ObjectTag::kDictionary);
    }
    // Only the U case with an underlying space reaches this point, because its other case returned
    // an error code and was skipped.
    if (std::string(test.name) == "U") {
      EXPECT_TRUE(paint.tiling.uncoloured);
    }
  }
}

TEST_F(TilingPatternTest, HighlightLightensOrHalves) {
  struct Case {
    bool colour;
    double in, out;
  } cases[] = {{true, 0.9, 1.0}, {true, 0.5, 0.7}, {false, 0.9, 0.45}, {false, 0.5, 0.25}};
  for (const Case& test : cases) {
    runtime::Fixed value = FixedFromFloat(test.in);
    Pattern::Highlight(&value, 1, test.colour);
    EXPECT_NEAR(FixedToDouble(value), test.out, 1e-4) << test.in << " " << test.colour;
  }
}

}  // namespace
