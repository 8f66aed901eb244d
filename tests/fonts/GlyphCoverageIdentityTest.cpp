// The rasteriser's fast paths (vertical edges, pieces wholly inside the
// box, rows that need no slope) against the plain computation of the same
// areas: every byte must agree, for outlines a font gives and for those a
// hostile file can make, each drawn into boxes that hold it whole, cut it
// and miss it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fonts/GlyphBitmapCache.h"
#include "fonts/GlyphCoverageRaster.h"
#include "fonts/GlyphOutline.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/fonts/ReferenceCoverageRaster.h"

namespace {

using fonts::GlyphOutline;
using fonts::PointKind;
using runtime::FixedPoint;

// One in 16.16 fixed point; scaling a pixel count by it gives the value the outline encoding and
// the placement matrices take.
constexpr runtime::Fixed kOne = 65536;

// Outlines in 16.16 units; pixels when placed by the identity.
struct OutlineBuilder {
  // The encoded outline, in the order it was built; both rasterisers read this same vector, so any
  // point added here reaches both.
  std::vector<FixedPoint> points;
  void Move(double x, double y) { Add(x, y, PointKind::kMove); }
  void Line(double x, double y) { Add(x, y, PointKind::kLine); }
  // Each piece appends three curve-kind points after the current point; the stray-kinds scene
  // calls Add directly to leave a piece with only two.
  void Curve(double x1, double y1, double x2, double y2, double x3, double y3) {
    Add(x1, y1, PointKind::kCurve);
    Add(x2, y2, PointKind::kCurve);
    Add(x3, y3, PointKind::kCurve);
  }
  // A close carries no position of its own (0, 0 is encoded), which is why the record test skips
  // close points when it finds the extremes.
  void Close() { points.push_back(GlyphOutline::Encode(0, 0, PointKind::kClose)); }
  // Goes round the four corners in the order given, so the winding's sign follows whether x0 < x1
  // and y0 < y1; equal values give a rectangle with no area.
  void Rect(double x0, double y0, double x1, double y1) {
    Move(x0, y0);
    Line(x1, y0);
    Line(x1, y1);
    Line(x0, y1);
    Close();
  }
  void Add(double x, double y, PointKind kind) {
    // Clamping to ±32767 keeps the scaled value no more than 32767 × 65536 = 2147418112, just
    // under 2^31; the cast then truncates toward zero.
    auto fixed = [](double v) { return static_cast<runtime::Fixed>(std::clamp(v, -32767.0, 32767.0) * kOne); };
    points.push_back(GlyphOutline::Encode(fixed(x), fixed(y), kind));
  }
};

// A default-made Scene draws the outline in pixels as built; the scene makers change only the
// placement fields they need.
struct Scene {
  OutlineBuilder outline;
  runtime::Matrix placement;  // identity unless a case says otherwise
};

using SceneMaker = void (*)(std::mt19937& random, Scene& scene);

// A fresh distribution per call, but every draw comes from the one engine, so a seed fixes a
// scene's whole sequence of outlines and boxes.
double Uniform(std::mt19937& random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}

// A glyph-like mix of lines and curves in [lo, hi]^2.
void RandomContours(std::mt19937& random, OutlineBuilder& out, double lo, double hi, int contours) {
  // Each contour is one move, then 1 to 8 pieces, chosen line or curve by a coin.
  for (int c = 0; c < contours; ++c) {
    out.Move(Uniform(random, lo, hi), Uniform(random, lo, hi));
    const int pieces = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < pieces; ++k) {
      if (random() % 2 == 0) {
        out.Line(Uniform(random, lo, hi), Uniform(random, lo, hi));
      } else {
        out.Curve(Uniform(random, lo, hi), Uniform(random, lo, hi), Uniform(random, lo, hi),
                  Uniform(random, lo, hi), Uniform(random, lo, hi), Uniform(random, lo, hi));
      }
    }
    // Three contours in four get a close; the rest end at the next move or at the end of the
    // points.
    if (random() % 4 != 0) out.Close();  // an open contour closes itself
  }
}

// Pixel edges, pixel centres and fractions of both: where cells and rows
// begin and end.
double GridValue(std::mt19937& random, double lo, double hi) {
  // Added to a whole value, these land on pixel edges, centres, quarters and a sixty-fourth either
  // side of an edge: with a floor of 7, 1/64 gives 7.015625.
  const double fractions[] = {0.0, 0.5, 1.0 / 64, 1.0 - 1.0 / 64, 0.25};
  // With integer bounds the floor is one of lo .. hi − 1, so GridValue(−2, 30) lies in [−2,
  // 29.984375].
  return std::floor(Uniform(random, lo, hi)) + fractions[random() % 5];
}

// Eight scenes; each maker fills a Scene from the shared engine, and the first test's expected
// count depends on there being eight.
const struct {
  const char* name;
  SceneMaker make;
} kScenes[] = {
    {"random lines and curves",
     [](std::mt19937& r, Scene& s) { RandomContours(r, s.outline, -4, 40, 3); }},
    {"tiny, within a pixel or two",
     [](std::mt19937& r, Scene& s) {
       // The position is drawn before the contours so the outline stays within 0.7 of a pixel and
       // only the translation moves it across the box.
       const double x = Uniform(r, 0, 20), y = Uniform(r, 0, 20);
       RandomContours(r, s.outline, 0, 0.7, 2);
       s.placement.e = static_cast<runtime::Fixed>(x * kOne);
       s.placement.f = static_cast<runtime::Fixed>(y * kOne);
     }},
    {"huge, far past the box and the position limit",
     [](std::mt19937& r, Scene& s) {
       RandomContours(r, s.outline, -30000, 30000, 2);
       // Matrix fields run a, b, c, d, e, f, as the record test applies them: x maps to x·a + y·c
       // + e and y to x·b + y·d + f. A scale of 20000 on contours spanning ±30000 units puts the
       // points far beyond any box.
       s.placement = {kOne * 20000, 0, kOne * 37, -kOne * 150, 0, 0};
     }},
    {"off the box on each side and across it",
     [](std::mt19937& r, Scene& s) {
       // Five offsets: past each side of the box, and far to the left.
       const double offsets[][2] = {{-300, 10}, {300, 10}, {10, -300}, {10, 300}, {-2000, -5}};
       const auto& o = offsets[r() % 5];
       RandomContours(r, s.outline, 0, 30, 1);
       // A 25-pixel square at the offset: wholly outside the neighbourhood box for the ±300 and
       // −2000 offsets.
       s.outline.Rect(o[0], o[1], o[0] + 25, o[1] + 25);
       // A triangle through the offset and its mirror, so it crosses the box: for {−300, 10}, the
       // corners are (−300, 10), (300, −10) and (300, 13).
       s.outline.Move(o[0], o[1]);
       s.outline.Line(-o[0], -o[1]);
       s.outline.Line(-o[0], o[1] + 3);
       s.outline.Close();
     }},
    {"axis-aligned edges on and between pixel edges",
     [](std::mt19937& r, Scene& s) {
       // Corners come in any order, so these rectangles wind either way and may be empty when two
       // draws coincide.
       for (int k = 0; k < 4; ++k) {
         s.outline.Rect(GridValue(r, -2, 30), GridValue(r, -2, 30), GridValue(r, -2, 30), GridValue(r, -2, 30));
       }
       // Running from y = −5 to 40, the edge enters the neighbourhood box above its first row and
       // leaves it below its last.
       s.outline.Move(GridValue(r, 0, 30), -5);
       s.outline.Line(GridValue(r, 0, 30), 40);  // a vertical and a slant
       s.outline.Line(GridValue(r, 0, 30), -5);
       s.outline.Close();
     }},
    {"coincident points, empty pieces and stray kinds",
     [](std::mt19937& r, Scene& s) {
       const double x = GridValue(r, 0, 20), y = GridValue(r, 0, 20);
       s.outline.Line(x, y);  // before any move: nothing to draw from
       s.outline.Curve(x, y, x, y, x + 3, y);
       s.outline.Move(x, y);
       s.outline.Line(x, y);
       s.outline.Curve(x, y, x, y, x, y);
       s.outline.Line(x + 7.5, y);
       s.outline.Curve(x + 7.5, y, x + 7.5, y + 9, x + 7.5, y + 9);
       s.outline.Line(x, y + 9);
       s.outline.Line(x, y + 9);
       // Two moves in a row: the first starts a contour with no pieces.
       s.outline.Move(x + 1, y + 1);
       s.outline.Move(x + 2, y + 2);
       s.outline.Close();
       s.outline.Close();
       s.outline.Move(x, y);
       s.outline.Line(x + 5, y + 5);
       s.outline.Line(x, y);  // back on itself: no area
       // The last contour is left without a close.
       s.outline.Move(x + 4, y + 4);
       s.outline.Add(x + 9, y + 4, PointKind::kCurve);  // a curve cut short
       s.outline.Add(x + 9, y + 9, PointKind::kCurve);
     }},
    {"turned and slanted glyphs",
     [](std::mt19937& r, Scene& s) {
       RandomContours(r, s.outline, -1, 1, 3);
       const double angle = Uniform(r, 0, 6.3), size = Uniform(r, 3, 60);
       // With no shear term this is a rotation by angle scaled by size; the uniform ±0.4 adds a
       // slant to the c term, and e, f of 10 to 30 pixels put the glyph inside the boxes.
       s.placement = {static_cast<runtime::Fixed>(size * std::cos(angle) * kOne),
                      static_cast<runtime::Fixed>(size * std::sin(angle) * kOne),
                      static_cast<runtime::Fixed>((Uniform(r, -0.4, 0.4) - std::sin(angle)) * size * kOne),
                      static_cast<runtime::Fixed>(size * std::cos(angle) * kOne),
                      static_cast<runtime::Fixed>(Uniform(r, 10, 30) * kOne),
                      static_cast<runtime::Fixed>(Uniform(r, 10, 30) * kOne)};
     }},
    {"windings past a cell's range",
     [](std::mt19937& r, Scene& s) {
       const double x = Uniform(r, 0, 5), y = Uniform(r, 0, 5);
       // 2100 copies of one rectangle stack its winding to 2100 inside it.
       for (int k = 0; k < 2100; ++k) s.outline.Rect(x, y, x + 11.3, y + 7.6);
       s.outline.Move(x - 50, y);
       // Every point lies on row y + 5, so after the first slant the contour runs back and forth
       // along that row.
       for (int k = 0; k < 1100; ++k) s.outline.Line(x + 3 + (k % 2) * 0.25, y + 5);
       s.outline.Close();
     }},
};

TEST(GlyphCoverageIdentity, FastPathsGiveThePlainComputationsBytes) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator scratch(&context, 65536, 16384);
  int compared = 0;
  for (const auto& scene : kScenes) {
    // Reseeding per scene makes each scene's trials independent of the others, so a failure
    // reported by scene and trial reproduces alone.
    std::mt19937 random(12345);
    for (int trial = 0; trial < 60; ++trial) {
      Scene s;
      scene.make(random, s);
      // The outline's own neighbourhood, a box cutting it at random, one
      // row and one column, and a box whose left edge is far right.
      std::vector<runtime::IntRect> boxes = {{-3, -3, 45, 45}, {0, 0, 1, 40}, {-5, 12, 50, 13}, {20, -4, 22, 60}};
      // Three more boxes with corners at −5 .. 34 and sides of 1 .. 30 pixels, so each trial uses
      // seven boxes.
      for (int k = 0; k < 3; ++k) {
        const int32_t x0 = static_cast<int32_t>(random() % 40) - 5, y0 = static_cast<int32_t>(random() % 40) - 5;
        boxes.push_back({x0, y0, x0 + 1 + static_cast<int32_t>(random() % 30),
                         y0 + 1 + static_cast<int32_t>(random() % 30)});
      }
      for (const runtime::IntRect& box : boxes) {
        const size_t bytes = static_cast<size_t>(box.x1 - box.x0) * (box.y1 - box.y0);
        // Different fill bytes make any pixel either rasteriser leaves unwritten show as a
        // mismatch.
        std::vector<uint8_t> ours(bytes, 0xAB), plain(bytes, 0xCD);
        scratch.Reset();
        fonts::GlyphCoverageRaster::Fill(&context, s.outline.points, s.placement, box, ours.data(), scratch);
        coveragereference::Fill(s.outline.points, s.placement, box, plain.data());
        ++compared;
        // When the buffers differ, the search below stops at the first differing byte, row-major
        // from the box's top-left corner.
        if (ours == plain) continue;
        size_t at = 0;
        while (ours[at] == plain[at]) ++at;
        const int32_t w = box.x1 - box.x0;
        ADD_FAILURE() << scene.name << ", trial " << trial << ", box (" << box.x0 << "," << box.y0 << ")-(" << box.x1
                      << "," << box.y1 << "): pixel (" << box.x0 + static_cast<int32_t>(at % w) << ","
                      << box.y0 + static_cast<int32_t>(at / w) << ") is " << int{ours[at]} << ", plainly "
                      << int{plain[at]};
        // Stopping here skips the trial's remaining boxes, so the count checked at the end also
        // falls short whenever a box fails.
        break;
      }
    }
  }
  EXPECT_EQ(compared, 8 * 60 * 7);
}

// A glyph is drawn over the box of its placed points (close points hold
// no position), found by the plain extremes of every point. A record up to
// kTrimmedRecordBytes keeps the rows and columns of that box that the plain
// computation inks, a larger one the whole box; either holds the plain
// computation's bytes, and a glyph that inks nothing gives an empty record.
TEST(GlyphCoverageIdentity, RecordSpansThePlacedPoints) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator scratch(&context, 65536, 16384);
  runtime::ArenaAllocator records(&context, 65536, 16384);
  const runtime::IntRect unbounded{-0x4000000, -0x4000000, 0x4000000, 0x4000000};
  int drawn = 0, trimmable = 0, whole = 0;
  for (const auto& scene : kScenes) {
    std::mt19937 random(777);
    for (int trial = 0; trial < 40; ++trial) {
      Scene s;
      scene.make(random, s);
      if (trial % 2 == 1) {
        // An odd count whose last point, a lone move, sets the box's corner.
        if (s.outline.points.size() % 2 == 1) s.outline.Close();
        s.outline.Move(Uniform(random, -9, 60), Uniform(random, -9, 60));
      }
      const runtime::Matrix& m = s.placement;
      int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
      for (const FixedPoint& p : s.outline.points) {
        if (GlyphOutline::KindOf(p) == PointKind::kClose) continue;
        // The lowest bit of each coordinate is cleared before placing it, and the expected box is
        // built from these values.
        const int64_t x = p.x & ~1, y = p.y & ~1;
        // 64-bit products, then an arithmetic shift that floors: x = 2 px (131072) with a = 65536
        // gives 131072, or 2 px, before e is added.
        const int64_t dx = ((x * m.a + y * m.c) >> 16) + m.e, dy = ((x * m.b + y * m.d) >> 16) + m.f;
        x0 = std::min(x0, dx);
        x1 = std::max(x1, dx);
        y0 = std::min(y0, dy);
        y1 = std::max(y1, dy);
      }
      scratch.Reset();
      records.Reset();
      const fonts::CoverageRecord* record =
          fonts::GlyphBitmapCache::Rasterise(&context, s.outline.points, m, unbounded, scratch, records);
      const std::string where = std::string(scene.name) + ", trial " + std::to_string(trial);
      const auto pixel = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -0x4000000, 0x4000000)); };
      // Floor of the minimum and ceiling of the maximum plus one: extremes of 1.5 and 3.25 px give
      // columns 1 to 5, clamped to the unbounded clip.
      const runtime::IntRect box{pixel(x0 >> 16), pixel(y0 >> 16), pixel((x1 + 0xFFFF) >> 16) + 1,
                                 pixel((y1 + 0xFFFF) >> 16) + 1};
      // Multiplied in 64 bits, since each side may reach 2^27 after clamping; a box over the limit
      // must give no record.
      if (uint64_t(box.x1 - box.x0) * uint64_t(box.y1 - box.y0) > fonts::GlyphBitmapCache::kMaxRecordBytes) {
        EXPECT_EQ(record, nullptr) << where;
        continue;
      }
      ASSERT_NE(record, nullptr) << where;
      const int32_t width = box.x1 - box.x0, height = box.y1 - box.y0;
      std::vector<uint8_t> plain(static_cast<size_t>(width) * static_cast<size_t>(height));
      coveragereference::Fill(s.outline.points, m, box, plain.data());
      runtime::IntRect kept = box;
      // Both kinds must turn up, as the checks at the end require.
      ++(plain.size() <= fonts::GlyphBitmapCache::kTrimmedRecordBytes ? trimmable : whole);
      if (plain.size() <= fonts::GlyphBitmapCache::kTrimmedRecordBytes) {
        kept = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t y = 0; y < height; ++y) {
          for (int32_t x = 0; x < width; ++x) {
            if (plain[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] == 0) continue;
            kept = {std::min(kept.x0, box.x0 + x), std::min(kept.y0, box.y0 + y), std::max(kept.x1, box.x0 + x + 1),
                    std::max(kept.y1, box.y0 + y + 1)};
          }
        }
        // Nothing inked: the record must be empty, all four bounds 0.
        if (kept.x0 == INT32_MAX) kept = {0, 0, 0, 0};
      }
      EXPECT_EQ(record->x0, kept.x0) << where;
      EXPECT_EQ(record->y0, kept.y0) << where;
      EXPECT_EQ(record->x1, kept.x1) << where;
      EXPECT_EQ(record->y1, kept.y1) << where;
      // When the bounds differ, the rows are not compared; the mismatch is already reported.
      if (record->x0 != kept.x0 || record->y0 != kept.y0 || record->x1 != kept.x1 || record->y1 != kept.y1) continue;
      for (int32_t y = kept.y0; y < kept.y1; ++y) {
        // Row y − box.y0 of the whole box, starting at the kept column kept.x0 − box.x0.
        const size_t at = static_cast<size_t>(y - box.y0) * static_cast<size_t>(width) + static_cast<size_t>(kept.x0 - box.x0);
        ASSERT_EQ(std::memcmp(record->Coverage() + static_cast<size_t>(y - kept.y0) * static_cast<size_t>(record->Width()),
                              plain.data() + at, static_cast<size_t>(kept.x1 - kept.x0)),
                  0)
            << where << ", row " << y;
      }
      ++drawn;
    }
  }
  // Of 320 trials, more than 200 must reach and pass the row comparison.
  EXPECT_GT(drawn, 200);
  EXPECT_GT(trimmable, 100);
  EXPECT_GT(whole, 0);
}

}  // namespace
