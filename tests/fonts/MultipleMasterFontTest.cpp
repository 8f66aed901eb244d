// The multiple-master substitute: fitting to descriptors, the design
// vector, and the standard substitutes against the faces they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fonts/DesignVector.h"
#include "fonts/GlyphBitmapCache.h"
#include "fonts/MultipleMasterFont.h"
#include "content/SimpleFont.h"
#include "content/FontDict.h"
#include "content/StandardSubstitute.h"
#include "resources/StandardFontTables.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/SmallPdfFile.h"

namespace fonts {
namespace {

uint32_t GlyphNamed(const char* name) {
  for (uint32_t g = 0; g < resources::kStandardGlyphCount; ++g) {
    if (std::string(resources::kStandardGlyphNames[g]) == name) return g;
  }
  return 0;
}

// The instance a descriptor dictionary makes, through the font loader.
class DescriptorFont {
 public:
  // `widths`: the advances of codes 97 and 98 ("a" and "b").
  explicit DescriptorFont(const std::string& descriptor, const std::string& widths = "500 0")
      : bytes_(testsupport::SmallPdfFile(
            {"<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FirstChar 97 /LastChar 98"
             " /Widths [" + widths + "] /FontDescriptor " + descriptor + " >>"})),
        document_(&context_, bytes_),
        font_(content::FontDict::Create(*document_, document_->GetObject(1, 0))) {}
  MultipleMasterFont& Instance() {
    return *static_cast<MultipleMasterFont*>(static_cast<content::SimpleFont*>(font_.Get())->ProgramOrNull());
  }
  content::SimpleFont& Font() { return *static_cast<content::SimpleFont*>(font_.Get()); }
  runtime::LibraryContext* Context() { return &context_; }

 private:
  runtime::LibraryContext context_;
  std::string bytes_;
  pdftest::OpenDocument document_;
  runtime::CountedRef<runtime::FontBase> font_;
};

TEST(MultipleMasterFontTest, DescriptorValuesAreDefaultedAndLimited) {
  struct Case {
    const char* descriptor;
    bool serif;
    uint16_t stemV, xHeight;
    runtime::Fixed slant;
  } cases[] = {
      // Bold faces take any stem down to 20. Faces that are not bold and
      // state a stem thinner than any real one are drawn at a regular
      // weight (monospaced ones at Courier's); light faces keep theirs.
      {"<< /Flags 262176 /StemV 10 >>", false, 20, 532, 0},
      {"<< /Flags 32 /StemV 10 >>", false, 80, 532, 0},
      {"<< /Flags 32 /StemV 44 >>", false, 80, 532, 0},
      {"<< /Flags 34 /StemV 50 >>", true, 80, 480, 0},
      {"<< /Flags 33 /StemV 44 >>", false, 55, 532, 0},
      {"<< /Flags 32 /StemV 55 >>", false, 80, 532, 0},
      {"<< /Flags 32 /StemV 56 >>", false, 56, 532, 0},
      {"<< /Flags 32 /StemV 64 >>", false, 64, 532, 0},
      {"<< /Flags 32 /StemV 400 >>", false, 300, 532, 0},
      {"<< /Flags 32 >>", false, 130, 532, 0},
      {"<< /Flags 32 /StemV 0 >>", false, 88, 532, 0},        // the face's own
      {"<< /Flags 34 /XHeight 520 >>", true, 130, 480, 0},
      {"<< /Flags 34 /XHeight 100 /StemV 95.7 >>", true, 95, 300, 0},
      {"<< /Flags 32 /ItalicAngle 12 >>", false, 130, 532, 0},
      {"<< /Flags 32 /ItalicAngle -60 >>", false, 130, 532, 65536},
      {"<< /Flags 32 /ItalicAngle -12 >>", false, 130, 532, 13930},
  };
  for (const Case& c : cases) {
    DescriptorFont font(c.descriptor);
    ASSERT_TRUE(font.Font().isUsable) << c.descriptor;
    EXPECT_EQ(font.Font().DrawnBy(), content::SimpleFont::Source::kMultipleMaster);
    MultipleMasterFont& mm = font.Instance();
    EXPECT_EQ(mm.IsSerif(), c.serif) << c.descriptor;
    EXPECT_EQ(mm.Record().stemV, c.stemV) << c.descriptor;
    EXPECT_EQ(mm.Record().xHeight, c.xHeight) << c.descriptor;
    EXPECT_EQ(mm.Record().capHeight, c.serif ? 662 : 718) << c.descriptor;
    EXPECT_EQ(mm.Slant(), c.slant) << c.descriptor;
    EXPECT_LE(mm.XHeightScale(), runtime::kFixedOne);
  }
}

TEST(MultipleMasterFontTest, CapsFlagsDrawCapitalsAndUnreachedGlyphsDrawNothing) {
  DescriptorFont font("<< /Flags 65568 >>");  // AllCap | Nonsymbolic
  MultipleMasterFont& mm = font.Instance();
  const uint32_t a = GlyphNamed("a");
  EXPECT_EQ(mm.DrawnGlyph(a), GlyphNamed("A"));
  EXPECT_EQ(mm.DrawnGlyph(GlyphNamed("germandbls")), GlyphNamed("germandbls"));
  EXPECT_EQ(mm.DrawnGlyph(GlyphNamed("dotlessi")), GlyphNamed("dotlessi"));
  EXPECT_EQ(MultipleMasterFont::CapitalOf(GlyphNamed("zcaron")), GlyphNamed("Zcaron"));
  EXPECT_EQ(mm.XHeightScale(), mm.CapHeightScale());
  EXPECT_EQ(mm.TargetWidth(a), 500);

  runtime::ArenaAllocator arena(font.Context(), 16384, 4096);
  runtime::ArenaVector<runtime::FixedPoint> points(arena, 64);
  Matrix orientation;
  const Matrix matrix{65536 * 20 / 1000, 0, 0, 65536 * 20 / 1000, 0, 0};
  mm.Glyph(a, matrix, points, arena, orientation);
  EXPECT_GT(points.Size(), 4u);
  points.Clear();
  mm.Glyph(GlyphNamed("b"), matrix, points, arena, orientation);  // width 0
  EXPECT_EQ(points.Size(), 0u);
  mm.Glyph(GlyphNamed("c"), matrix, points, arena, orientation);  // no code reaches it
  EXPECT_EQ(points.Size(), 0u);

  DescriptorFont small("<< /Flags 131104 /XHeight 400 >>");  // SmallCap
  EXPECT_EQ(small.Instance().XHeightScale(), 400 * 65536 / 718);
}

// One instance serves every drawing of its font, and render threads draw
// at once: a glyph's blend weights and offset stay with the drawing that
// solved them. They were kept on the instance and read back after calls
// that may yield, where another drawing could have replaced them. A
// drawing leaves no weights on the instance, and draws the same again.
TEST(MultipleMasterFontTest, AGlyphsBlendStaysWithItsDrawing) {
  DescriptorFont font("<< /Flags 32 /StemV 88 >>");
  MultipleMasterFont& mm = font.Instance();
  runtime::ArenaAllocator arena(font.Context(), 16384, 4096);
  const Matrix matrix{65536 * 20 / 1000, 0, 0, 65536 * 20 / 1000, 0, 0};
  auto outline = [&](uint32_t glyph) {
    runtime::ArenaVector<runtime::FixedPoint> points(arena, 64);
    Matrix orientation;
    mm.Glyph(glyph, matrix, points, arena, orientation);
    return std::vector<runtime::FixedPoint>(points.begin(), points.end());
  };
  const std::vector<runtime::FixedPoint> alone = outline(GlyphNamed("a"));
  ASSERT_FALSE(alone.empty());
  EXPECT_EQ(mm.WeightVector(), nullptr);
  EXPECT_EQ(outline(GlyphNamed("a")), alone);
}

TEST(MultipleMasterFontTest, DesignVectorRootsEdgesAndCorners) {
  const double stems[4] = {20, 200, 40, 280};
  const double widths[4] = {400, 500, 600, 700};
  // A point inside: stem and width exact.
  DesignSolution inside = SolveDesignVector(100, stems, 520, widths);
  EXPECT_EQ(inside.status, 0);
  double s = 0, w = 0;
  for (int m = 0; m < 4; ++m) {
    s += inside.weights[m] / 65536.0 * stems[m];
    w += inside.weights[m] / 65536.0 * widths[m];
  }
  EXPECT_NEAR(s, 100, 0.05);
  EXPECT_NEAR(w, 520, 0.05);
  EXPECT_EQ(inside.weights[0] + inside.weights[1] + inside.weights[2] + inside.weights[3], 65536);
  // Too wide for the stem: the stem's curve meets an edge, wider is
  // impossible, so the glyph is centred (status 2).
  EXPECT_EQ(SolveDesignVector(100, stems, 900, widths).status, 2);
  EXPECT_EQ(SolveDesignVector(100, stems, 100, widths).status, 1);
  // Equal masters: no root and no edge cut, the corner rule without any
  // division by zero.
  const double flat[4] = {80, 80, 80, 80};
  const DesignSolution corner = SolveDesignVector(120, flat, 500, flat);
  EXPECT_TRUE(corner.status == 1 || corner.status == 2);
  EXPECT_TRUE((corner.u == 0 || corner.u == 1) && (corner.v == 0 || corner.v == 1));
  EXPECT_FALSE(std::isnan(corner.blendedWidth));
  const DesignSolution same = SolveDesignVector(80, flat, 80, flat);
  EXPECT_FALSE(std::isnan(same.u));
}

// The design region of a glyph: the unit square, or an octagon around it
// that lets the glyph be blended past its masters. A root outside the
// square counts only inside the octagon; without one, the stem's curve is
// cut with the octagon's edges, and without a cut its nearest corner wins.
TEST(MultipleMasterFontTest, DesignRegionOctagonRootsCutsAndCorners) {
  const double stems[4] = {20, 200, 40, 280};
  const double widths[4] = {400, 500, 600, 700};
  const int16_t square[8] = {};
  const int16_t wider[8] = {0, 0, 0, 0, 0, 0, 512, 512};  // up to v = 1.5
  const int16_t heavier[8] = {0, 0, 512, 512, 0, 0, 0, 0};  // up to u = 1.5
  // Lighter at the narrow side only: the octagon is not convex there.
  const int16_t lighter[8] = {256, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    const int16_t* region;
    double stem, width;
    int status;
    double u, v;  // the chosen point (NAN: not checked)
  } cases[] = {
      {"inside the square", square, 100, 520, 0, NAN, NAN},
      {"too wide for the square", square, 100, 900, 2, NAN, NAN},
      {"wide enough past the square", wider, 100, 690, 0, NAN, NAN},
      {"too wide for the octagon too", wider, 100, 2000, 2, NAN, NAN},
      // Heavier than the heavy masters: no root in the square, the cut of
      // the stem's curve with the octagon's extended side.
      {"heavier than the masters", heavier, 300, 575, 0, NAN, NAN},
      // The same stem, too wide: the cut of its curve with the pushed-out
      // side nearest in width.
      {"heavier and too wide", heavier, 300, 800, 2, NAN, NAN},
      // A stem no point of the octagon reaches: its nearest corner, the
      // heavy wide one pushed out to u = 1.5.
      {"heavier than the octagon", heavier, 900, 800, 2, 1.5, 1},
      // Left of the square at the narrow side, inside the octagon's slanted
      // edge (where it is not convex).
      {"lighter at the narrow side", lighter, 5, 392, 0, NAN, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DesignSolution solution = SolveDesignVector(c.stem, stems, c.width, widths, c.region);
    EXPECT_EQ(solution.status, c.status) << solution.u << ", " << solution.v;
    if (!std::isnan(c.u)) {
      EXPECT_NEAR(solution.u, c.u, 1e-6);
      EXPECT_NEAR(solution.v, c.v, 1e-6);
    }
    double s = 0, w = 0;
    for (int m = 0; m < 4; ++m) {
      s += solution.weights[m] / 65536.0 * stems[m];
      w += solution.weights[m] / 65536.0 * widths[m];
    }
    EXPECT_NEAR(w, solution.blendedWidth, 0.1);
    if (c.status == 0) {
      EXPECT_NEAR(s, c.stem, 0.1);
      EXPECT_NEAR(w, c.width, 0.1);
    }
  }
  // The square as an octagon answers as the plain square does.
  for (double width : {100.0, 520.0, 900.0}) {
    const DesignSolution plain = SolveDesignVector(100, stems, width, widths);
    const DesignSolution octagon = SolveDesignVector(100, stems, width, widths, square);
    EXPECT_EQ(plain.status, octagon.status) << width;
    EXPECT_NEAR(plain.blendedWidth, octagon.blendedWidth, 1e-6) << width;
  }
}

// Serif glyphs take their width from their design region: an "a" asked
// wider than the wide masters was centred in its advance at the masters'
// width; its region lets it be drawn at the asked width. The sans face has
// no region and keeps the square.
TEST(MultipleMasterFontTest, SerifGlyphsTakeTheirWidthFromTheirRegion) {
  struct Case {
    const char* descriptor;
    int width;
    int status;
  } cases[] = {
      {"<< /Flags 34 /StemV 95 >>", 580, 0},
      {"<< /Flags 32 /StemV 88 >>", 800, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    DescriptorFont font(c.descriptor, std::to_string(c.width) + " 0");
    MultipleMasterFont& mm = font.Instance();
    const uint32_t a = GlyphNamed("a");
    Fixed scale;
    const DesignSolution solution = mm.Solve(a, &scale);
    EXPECT_EQ(solution.status, c.status) << solution.u << ", " << solution.v << ": " << solution.blendedWidth;
    if (c.status == 0) {
      EXPECT_NEAR(solution.blendedWidth, c.width, 1);
      EXPECT_GT(solution.v, 1);
    } else {
      EXPECT_LE(solution.v, 1);
    }
  }
}

// Most glyphs of the standard substitutes are exact: the solve answers 0
// and the blended advance is the standard width.
class StandardSubstituteFit : public ::testing::TestWithParam<int> {};

TEST_P(StandardSubstituteFit, SolvesExactlyForNearlyEveryGlyph) {
  runtime::LibraryContext context;
  runtime::CountedRef<FontProgram> program = content::StandardSubstitute::ForIndex(&context, GetParam());
  auto& mm = *static_cast<MultipleMasterFont*>(program.Get());
  int counted = 0, exact = 0;
  std::string misses;
  for (uint32_t g = 1; g < resources::kStandardGlyphCount; ++g) {
    if (mm.TargetWidth(g) == 0) continue;
    ++counted;
    Fixed scale;
    const DesignSolution solution = mm.Solve(g, &scale);
    if (solution.status == 0 && std::fabs(solution.blendedWidth - mm.TargetWidth(g)) <= 1) {
      ++exact;
    } else if (misses.size() < 300) {
      misses += std::string(resources::kStandardGlyphNames[g]) + " ";
    }
  }
  std::printf("standard index %d: %d of %d glyphs exact\n", GetParam(), exact, counted);
  EXPECT_GE(exact * 100, counted * 95) << exact << " of " << counted << ": " << misses;
}

INSTANTIATE_TEST_SUITE_P(HelveticaAndTimes, StandardSubstituteFit, ::testing::Values(4, 8));

struct InkBox {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
  void Add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x + 1);
    y1 = std::max(y1, y + 1);
  }
  bool RowsNear(const InkBox& o) const { return std::abs(y0 - o.y0) <= 1 && std::abs(y1 - o.y1) <= 1; }
  bool Near(const InkBox& o) const { return RowsNear(o) && std::abs(x0 - o.x0) <= 1 && std::abs(x1 - o.x1) <= 1; }
};

// A glyph's coverage sum and the box of its covered pixels (y down, the
// origin at 0).
struct Ink {
  double sum = 0;
  InkBox box;
};

Ink InkOf(const CoverageRecord& record) {
  Ink ink;
  for (int y = record.y0; y < record.y1; ++y) {
    for (int x = record.x0; x < record.x1; ++x) {
      ink.sum += record.At(x, y);
      if (record.At(x, y) != 0) ink.box.Add(x, y);
    }
  }
  return ink;
}

Ink InkOf(const FT_GlyphSlot slot) {
  Ink ink;
  const FT_Bitmap& bitmap = slot->bitmap;
  for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
    for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
      const int value = bitmap.buffer[row * bitmap.pitch + col];
      ink.sum += value;
      if (value != 0) ink.box.Add(slot->bitmap_left + col, row - slot->bitmap_top);
    }
  }
  return ink;
}

MultipleMasterFont& Unhinted(MultipleMasterFont& mm) {
  mm.SetHinting(false);
  return mm;
}

// A standard substitute and a Type 1 face of the URW set, both rendered
// unhinted at 48 px (ours through the glyph cache, theirs by FreeType).
class LetterPair {
 public:
  static constexpr int kPixels = 48;

  LetterPair(int index, const std::vector<uint8_t>& bytes)
      : program_(content::StandardSubstitute::ForIndex(&context_, index)),
        mm_(*static_cast<MultipleMasterFont*>(program_.Get())),
        face_(library_.get(), bytes),
        cache_(Unhinted(mm_), Matrix{kPixels * 65536, 0, 0, -kPixels * 65536, 0, 0}, 1, 1, {}, nullptr),
        arena_(&context_, 65536, 16384) {
    if (face_) FT_Set_Pixel_Sizes(face_.get(), 0, kPixels);
  }
  explicit operator bool() const { return static_cast<bool>(face_); }

  // The glyph named `name` from both; false when either fails.
  bool Render(const std::string& name, const CoverageRecord*& ours, FT_GlyphSlot& theirs) {
    arena_.Reset();
    if (FT_Load_Glyph(face_.get(), FT_Get_Name_Index(face_.get(), name.c_str()), FT_LOAD_NO_HINTING) != 0 ||
        FT_Render_Glyph(face_.get()->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      return false;
    }
    theirs = face_.get()->glyph;
    ours = cache_.RenderGlyph(GlyphNamed(name.c_str()), 0, nullptr, arena_);
    return ours != nullptr;
  }

 private:
  runtime::LibraryContext context_;
  runtime::CountedRef<FontProgram> program_;
  MultipleMasterFont& mm_;
  fonttest::FreeTypeLibrary library_;
  fonttest::FreeTypeFace face_;
  GlyphBitmapCache cache_;
  runtime::ArenaAllocator arena_;
};

// The bytes of a URW Type 1 face; empty when missing.
std::vector<uint8_t> UrwFace(const char* file) {
  return fonttest::ReadBytes(std::string(fonttest::kUrwType1Dir) + "/" + file);
}

// The Helvetica substitute's letters against NimbusSans-Regular rendered by
// FreeType at 48 px: coverage within 8%, boxes within a pixel.
TEST(MultipleMasterFontTest, HelveticaSubstituteLettersMatchFreeType) {
  const std::vector<uint8_t> bytes = UrwFace("NimbusSans-Regular.t1");
  if (bytes.empty()) {
    if (fonttest::UnderCi()) FAIL() << "NimbusSans-Regular.t1 missing";
    GTEST_SKIP() << "NimbusSans-Regular.t1 missing";
  }
  LetterPair pair(4, bytes);
  ASSERT_TRUE(pair);
  std::string misses;
  int letters = 0;
  for (const char* range : {"A", "a"}) {
    for (int i = 0; i < 26; ++i) {
      const std::string name(1, static_cast<char>(range[0] + i));
      const CoverageRecord* record = nullptr;
      FT_GlyphSlot slot = nullptr;
      ASSERT_TRUE(pair.Render(name, record, slot)) << name;
      ++letters;
      const Ink ours = InkOf(*record), theirs = InkOf(slot);
      if (!ours.box.Near(theirs.box) || std::fabs(ours.sum - theirs.sum) > 0.08 * theirs.sum) {
        misses += name + " (" + std::to_string(ours.sum / theirs.sum) + " box " + std::to_string(ours.box.x0) +
                  "," + std::to_string(ours.box.y0) + "-" + std::to_string(ours.box.x1) + "," +
                  std::to_string(ours.box.y1) + " vs " + std::to_string(theirs.box.x0) + "," +
                  std::to_string(theirs.box.y0) + "-" + std::to_string(theirs.box.x1) + "," +
                  std::to_string(theirs.box.y1) + ") ";
      }
    }
  }
  EXPECT_EQ(letters, 52);
  EXPECT_TRUE(misses.empty()) << misses;
}

// The bold standard substitutes are heavy masters blended in: their letters
// must still stand on the baseline and reach the cap height and x-height of
// the face, as the bold faces rendered by FreeType at 48 px do (ink rows
// within a pixel). Heavy masters once grew outwards in every direction, so
// bold text hung two pixels below its baseline and stood as far above the
// cap height.
TEST(MultipleMasterFontTest, BoldSubstitutesKeepBaselineAndHeights) {
  struct Face {
    int index;
    const char* file;
    // Letters the bold face draws to other heights than the regular one
    // the substitute comes from (a J that descends, a taller t).
    const char* redrawn;
  };
  for (const Face& bold : {Face{5, "NimbusSans-Bold.t1", ""}, Face{9, "NimbusRoman-Bold.t1", "Jt"}}) {
    SCOPED_TRACE(bold.file);
    const std::vector<uint8_t> bytes = UrwFace(bold.file);
    if (bytes.empty()) {
      if (fonttest::UnderCi()) FAIL() << bold.file << " missing";
      GTEST_SKIP() << bold.file << " missing";
    }
    LetterPair pair(bold.index, bytes);
    ASSERT_TRUE(pair);
    std::string misses;
    for (const char* range : {"A", "a"}) {
      for (int i = 0; i < 26; ++i) {
        const std::string name(1, static_cast<char>(range[0] + i));
        if (std::string(bold.redrawn).find(name) != std::string::npos) continue;
        const CoverageRecord* record = nullptr;
        FT_GlyphSlot slot = nullptr;
        ASSERT_TRUE(pair.Render(name, record, slot)) << name;
        // The first and last inked rows.
        const InkBox ours = InkOf(*record).box, theirs = InkOf(slot).box;
        if (!ours.RowsNear(theirs)) {
          misses += name + " (rows " + std::to_string(ours.y0) + ".." + std::to_string(ours.y1) + " vs " +
                    std::to_string(theirs.y0) + ".." + std::to_string(theirs.y1) + ") ";
        }
      }
    }
    EXPECT_TRUE(misses.empty()) << misses;
  }
}

}  // namespace
}  // namespace fonts
