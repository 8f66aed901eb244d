// The fill paths of real pages, filled by the scan converter and by cairo at
// the same grid (4 x 4 samples per pixel: cairo's "fast" anti-aliasing),
// compared pixel row by pixel row. The paths come from mutool's trace of
// each page at test time, mapped to 144 dpi.
//
// Tolerance per pixel row: 2% of the row's covered area, plus what the two
// sampling rules may differ by (SamplingAllowance.h): cairo counts the
// sub-pixels whose centre lies inside, the converter also every sub-pixel an
// edge touches.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "raster/PathEdges.h"
#include "raster/PathScanConverter.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/raster/CoverageRaster.h"
#include "tests/raster/SamplingAllowance.h"

namespace {

// Applied after the trace's own transform in map, so a transformed point (100, 50) lands on device
// pixel (200, 100).
constexpr double kScale = 2.0;  // 144 dpi
constexpr int kSamples = 4;     // sub-rows and sub-columns per pixel

// The environment variable overrides the compiled-in FOLVANE_CORPUS_DIR, so the corpus can be
// found elsewhere without a rebuild.
std::string FillCorpusDir() {
  const char* dir = std::getenv("FOLVANE_CORPUS_DIR");
  return dir != nullptr ? dir : FOLVANE_CORPUS_DIR;
}

// Only the exact value "true" makes a missing corpus or mutool a failure; any other value, or
// none, lets the test skip.
bool FillCorpusRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// One fill of the trace in device pixels: closed sub-paths of points, the
// curves kept as cubics.
struct TracedFill {
  // 'c' fills all six values (two control points, then the end point), 'm' and 'l' only p[0] and
  // p[1], 'h' none; the rest stay zero from the value-initialisation in TraceFills.
  struct Element {
    char kind;  // 'm', 'l', 'c', 'h'
    double p[6];
  };
  std::vector<Element> elements;
  bool evenOdd = false;
};

// The key carries a leading space and a trailing `="`, so "x" cannot match inside " x1=". atof
// stops at the closing quote, and a missing attribute reads as 0.
double AttributeOf(const std::string& line, const char* name) {
  const std::string key = std::string(" ") + name + "=\"";
  const size_t at = line.find(key);
  return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + key.size());
}

// 12 is the length of ` transform="`. The six numbers are a, b, c, d, e, f as map applies them,
// and without the attribute the identity is returned.
std::array<double, 6> TransformOf(const std::string& line) {
  std::array<double, 6> m{1, 0, 0, 1, 0, 0};
  const size_t at = line.find(" transform=\"");
  if (at == std::string::npos) return m;
  std::istringstream values(line.substr(at + 12));
  for (double& v : m) values >> v;
  return m;
}

// Runs mutool trace on one page through a pipe, with stderr discarded, and reads its output a line
// at a time. Each fill_path tag opens a TracedFill and sets the transform that every point until
// the closing tag goes through. Lines outside a fill, and unknown ones inside, are ignored. If
// popen fails the list is empty.
std::vector<TracedFill> TraceFills(const std::string& file, int page) {
  std::vector<TracedFill> fills;
  const std::string command = "mutool trace '" + file + "' " + std::to_string(page) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return fills;
  std::string line;
  char buffer[4096];
  bool inFill = false;
  std::array<double, 6> m{};
  // x' = 2(a·x + c·y + e) and y' = 2(b·x + d·y + f); with the identity, (10, 20) becomes (20, 40).
  auto map = [&](double x, double y, double* out) {
    out[0] = kScale * (m[0] * x + m[2] * y + m[4]);
    out[1] = kScale * (m[1] * x + m[3] * y + m[5]);
  };
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line = buffer;
    if (line.find("<fill_path ") != std::string::npos) {
      inFill = true;
      m = TransformOf(line);
      fills.push_back({});
      // Both spellings count as even-odd; any other winding, or none, is nonzero.
      fills.back().evenOdd = line.find("winding=\"eofill\"") != std::string::npos ||
                             line.find("winding=\"evenodd\"") != std::string::npos;
    } else if (line.find("</fill_path>") != std::string::npos) {
      inFill = false;
    } else if (inFill) {
      TracedFill::Element e{};
      if (line.find("<moveto ") != std::string::npos) {
        e.kind = 'm';
        map(AttributeOf(line, "x"), AttributeOf(line, "y"), e.p);
      } else if (line.find("<lineto ") != std::string::npos) {
        e.kind = 'l';
        map(AttributeOf(line, "x"), AttributeOf(line, "y"), e.p);
      } else if (line.find("<curveto ") != std::string::npos) {
        e.kind = 'c';
        map(AttributeOf(line, "x1"), AttributeOf(line, "y1"), e.p);
        map(AttributeOf(line, "x2"), AttributeOf(line, "y2"), e.p + 2);
        map(AttributeOf(line, "x3"), AttributeOf(line, "y3"), e.p + 4);
      } else if (line.find("<closepath") != std::string::npos) {
        e.kind = 'h';
      } else {
        // Unknown lines inside a fill are dropped, not stored as elements.
        continue;
      }
      fills.back().elements.push_back(e);
    }
  }
  pclose(pipe);
  return fills;
}

// Converts to fixed point and clears the lowest bit, so each coordinate lands on an even fixed
// value. Cairo's path and the tolerance segments use these snapped values, while the stored path
// given to the converter uses plain FixedFromFloat.
double Snap(double v) { return runtime::FixedToDouble(runtime::FixedFromFloat(v) & ~1); }

// The fill flattened into straight segments (fine chords for curves), for
// the tolerance.
std::vector<std::array<double, 4>> Segments(const TracedFill& fill) {
  // (cx, cy) is the current point and (sx, sy) the sub-path's start. A new moveto, a closepath or
  // the end of the fill closes an open sub-path with a segment back to its start, unless the
  // current point is already there.
  std::vector<std::array<double, 4>> segments;
  double cx = 0, cy = 0, sx = 0, sy = 0;
  bool open = false;
  for (const TracedFill::Element& e : fill.elements) {
    if (e.kind == 'm') {
      if (open && (cx != sx || cy != sy)) segments.push_back({cx, cy, sx, sy});
      cx = sx = Snap(e.p[0]);
      cy = sy = Snap(e.p[1]);
      open = true;
    } else if (e.kind == 'l') {
      segments.push_back({cx, cy, Snap(e.p[0]), Snap(e.p[1])});
      cx = Snap(e.p[0]);
      cy = Snap(e.p[1]);
    } else if (e.kind == 'c') {
      const double q[6] = {Snap(e.p[0]), Snap(e.p[1]), Snap(e.p[2]), Snap(e.p[3]), Snap(e.p[4]), Snap(e.p[5])};
      double px = cx, py = cy;
      // Each cubic becomes 64 chords through points of its Bernstein form at t = k/64; at k = 32,
      // t = 0.5 gives (P0 + 3P1 + 3P2 + P3)/8.
      for (int k = 1; k <= 64; ++k) {
        const double t = k / 64.0, u = 1 - t;
        const double x = u * u * u * cx + 3 * u * u * t * q[0] + 3 * u * t * t * q[2] + t * t * t * q[4];
        const double y = u * u * u * cy + 3 * u * u * t * q[1] + 3 * u * t * t * q[3] + t * t * t * q[5];
        segments.push_back({px, py, x, y});
        px = x;
        py = y;
      }
      cx = q[4];
      cy = q[5];
    } else if (open) {
      if (cx != sx || cy != sy) segments.push_back({cx, cy, sx, sy});
      cx = sx;
      cy = sy;
    }
  }
  // The last sub-path is closed even without a closepath, as a fill would close it.
  if (open && (cx != sx || cy != sy)) segments.push_back({cx, cy, sx, sy});
  return segments;
}

struct PageCase {
  const char* file;
  int page;
};

// Lets gtest print a case as its file and page in names and failures.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.file << " page " << c.page; }

class FillCorpusTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(FillCorpusTest, RowsMatchCairoAtTheSameGrid) {
  const std::string path = FillCorpusDir() + "/pdf/" + GetParam().file;
  // Either the PDF or mutool missing skips the test locally and fails it under CI.
  if (!std::filesystem::exists(path) || std::system("mutool -v >/dev/null 2>&1") != 0) {
    if (FillCorpusRequired()) FAIL() << "corpus file or mutool missing: " << path;
    GTEST_SKIP() << "corpus file or mutool missing";
  }
  const std::vector<TracedFill> fills = TraceFills(path, GetParam().page);
  // No fills means mutool found none or could not run, and that fails rather than passing with
  // nothing compared.
  ASSERT_FALSE(fills.empty());
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 16384, 4096);
  int compared = 0;
  // At most the first 400 fills of a page are compared.
  for (size_t index = 0; index < fills.size() && index < 400; ++index) {
    const TracedFill& fill = fills[index];
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    raster::StoredPath stored(arena);
    for (const TracedFill::Element& e : fill.elements) {
      // Only point-bearing elements widen the bounds; a closepath has none.
      const int points = e.kind == 'c' ? 3 : (e.kind == 'h' ? 0 : 1);
      for (int i = 0; i < points; ++i) {
        x0 = std::min(x0, e.p[2 * i]), x1 = std::max(x1, e.p[2 * i]);
        y0 = std::min(y0, e.p[2 * i + 1]), y1 = std::max(y1, e.p[2 * i + 1]);
      }
      auto at = [&](int i) { return runtime::FixedPoint{runtime::FixedFromFloat(e.p[2 * i]), runtime::FixedFromFloat(e.p[2 * i + 1])}; };
      switch (e.kind) {
        case 'm': stored.MoveTo(at(0)); break;
        case 'l': stored.LineTo(at(0)); break;
        case 'c': stored.CurveTo(at(0), at(1), at(2)); break;
        default: stored.Close(); break;
      }
    }
    // The fill's pixels within a page of 1700 x 2200 (A4 and letter at 144 dpi).
    const runtime::IntRect target{std::max(0, static_cast<int>(std::floor(x0)) - 1),
                                  std::max(0, static_cast<int>(std::floor(y0)) - 1),
                                  std::min(1700, static_cast<int>(std::ceil(x1)) + 2),
                                  std::min(2200, static_cast<int>(std::ceil(y1)) + 2)};
    // The target box is one pixel before and two after the bounds, then clamped to the page: x
    // from 10.3 to 20.7 gives columns 9 to 23. Fills wider than 1600 pixels, empty after clamping,
    // or without elements are skipped.
    if (target.IsEmpty() || x1 - x0 > 1600 || fill.elements.empty()) continue;
    const int width = target.x1 - target.x0, height = target.y1 - target.y0;
    // The points are already in device pixels, so the matrix is the identity, and coverage is
    // limited to the target.
    raster::PathScanConverter converter(&context, arena, stored.Points(), runtime::Matrix{}, target, fill.evenOdd);
    const std::vector<uint8_t> ours = testsupport::RenderCoverage(converter);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
    cairo_set_fill_rule(cr, fill.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Shifting by the target's origin puts device pixel (x0, y0) at the surface's first byte, in
    // line with row 0 of ours.
    cairo_translate(cr, -target.x0, -target.y0);
    for (const TracedFill::Element& e : fill.elements) {
      switch (e.kind) {
        case 'm': cairo_move_to(cr, Snap(e.p[0]), Snap(e.p[1])); break;
        case 'l': cairo_line_to(cr, Snap(e.p[0]), Snap(e.p[1])); break;
        case 'c':
          cairo_curve_to(cr, Snap(e.p[0]), Snap(e.p[1]), Snap(e.p[2]), Snap(e.p[3]), Snap(e.p[4]), Snap(e.p[5]));
          break;
        default: cairo_close_path(cr); break;
      }
    }
    cairo_fill(cr);
    cairo_surface_flush(surface);
    const uint8_t* theirs = cairo_image_surface_get_data(surface);
    // Cairo's rows are stride bytes apart, which can be more than width, while ours are packed at
    // width.
    const int stride = cairo_image_surface_get_stride(surface);
    const std::vector<double> allowance = testsupport::SamplingAllowance(Segments(fill), target);
    for (int y = 0; y < height; ++y) {
      double a = 0, b = 0;
      for (int x = 0; x < width; ++x) {
        const uint8_t v = ours[static_cast<size_t>(y * width + x)];
        // Our 255 counts as full; any lower byte is read as v/256, and cairo's as v/255. Our 128
        // is 0.5, cairo's 128 about 0.502.
        a += v == 255 ? 1.0 : v / 256.0;
        b += theirs[y * stride + x] / 255.0;
      }
      // Rows empty in both are neither checked nor counted.
      if (a == 0 && b == 0) continue;
      ++compared;
      // A row of 40.0 in ours against 40.5 in cairo's passes, since 0.5 ≤ 0.02 × 40.5 = 0.81 plus
      // the row's allowance.
      EXPECT_LE(std::fabs(a - b), 0.02 * std::max(a, b) + allowance[static_cast<size_t>(y)])
          << "fill " << index << " row " << (target.y0 + y) << ": ours " << a << ", cairo " << b;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Resetting the arena after each compared fill keeps memory from growing over up to 400 fills.
    arena.Reset();
  }
  // A page whose fills were all skipped or blank must fail, not pass with no rows checked.
  EXPECT_GT(compared, 0);
}

// Pages whose fills are shapes, strokes turned outlines, text outlines and
// hairline rules of many kinds.
const PageCase kFillPages[] = {
    {"bug1721218_reduced.pdf", 1}, {"issue12810.pdf", 1},      {"bug1703683_page2_reduced.pdf", 1},
    {"issue12798_page1_reduced.pdf", 1}, {"issue18032.pdf", 1}, {"issue19971.pdf", 1},
    {"pdfjs_wikipedia.pdf", 1},    {"transparent.pdf", 1},     {"issue840.pdf", 1},
    {"160F-2019.pdf", 1},
};

// The index prefix keeps names unique, and every character that is not a letter or digit becomes
// '_'; index 1, issue12810.pdf, page 1 gives 1_issue12810_pdf_p1.
std::string FillPageName(const ::testing::TestParamInfo<PageCase>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char* c = info.param.file; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name + "_p" + std::to_string(info.param.page);
}

INSTANTIATE_TEST_SUITE_P(CorpusPages, FillCorpusTest, ::testing::ValuesIn(kFillPages), FillPageName);

}  // namespace
