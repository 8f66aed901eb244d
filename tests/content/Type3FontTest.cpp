// Type 3 fonts built from generated files: glyphs drawn as coverage when
// every procedure opens with "d1", by procedure otherwise, the trial that
// decides it, the faults a file can provoke (a singular FontMatrix, a
// glyph that shows its own font) and the glyph thread that takes over when
// the stack runs low.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "color/ColorContext.h"
#include "paint/PageRenderer.h"
#include "paint/Renderer.h"
#include "paint/Type3Painting.h"
#include "content/DocumentFontSource.h"
#include "content/FontDict.h"
#include "content/GlyphProcedurePainter.h"
#include "content/Type3Font.h"
#include "runtime/errors/ErrorTrap.h"
#include "tests/content/MutoolPage.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/content/PagePixelSink.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/runtime/ThreadFixture.h"
#include "tests/support/SmallPdfFile.h"

namespace {

using Rgb = contenttest::PagePixelSink::Rgb;

// A 100 x 100 point page showing `content` with the Type 3 font /T3
// (object 5): FontMatrix `matrix`, codes 65 and 66 named /a and /b by
// `encoding`, glyph procedures `procedures` named /a, /b, ... in that order
// (objects 6 on), widths 50 each (or `metrics`); `fontExtra` adds entries
// to the font dictionary.
std::string Type3Pdf(const std::string& content, const std::string& matrix, const std::vector<std::string>& procedures,
                     const std::string& fontExtra = "",
                     const std::string& encoding = "<< /Differences [65 /a /b] >>",
                     const std::string& metrics = "/FirstChar 65 /LastChar 66 /Widths [50 50]") {
  std::string charProcs;
  for (size_t i = 0; i < procedures.size(); ++i)
    charProcs += "/" + std::string(1, static_cast<char>('a' + i)) + " " + std::to_string(6 + i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> >> "
      ">>",
      testsupport::StreamBody("", content),
      "<< /Type /Font /Subtype /Type3 /FontMatrix " + matrix + " /FontBBox [0 0 100 100] /CharProcs << " + charProcs +
          ">> /Encoding " + encoding + " " + metrics + " " + fontExtra + ">>",
  };
  for (const std::string& procedure : procedures) objects.push_back(testsupport::StreamBody("", procedure));
  return testsupport::SmallPdfFile(objects);
}

const std::string kUnit = "[0.01 0 0 0.01 0 0]";
const std::string kSquare = "100 0 0 0 100 100 d1 0 0 100 100 re f";

struct RenderedPage {
  contenttest::PagePixelSink pixels;
  paint::PageRenderer::Result result;
  paint::CountingPaintTarget told;
  Rgb At(int x, int y) const { return pixels.At(x, 99 - y); }
};

void RenderType3Page(runtime::LibraryContext& context, const std::string& bytes, RenderedPage& page) {
  pdftest::OpenDocument document(&context, bytes);
  color::ColorContext colors(&context, &*document);
  content::DocumentFontSource fonts(*document, &paint::Type3GlyphPainter());
  paint::PageRenderer renderer(*document, colors, &fonts);
  page.result = renderer.Render(0, 72.0, page.pixels, &page.told);
}

// The font object /T3 of the file, built with `painter` (the painter's own
// by default); the error it raised otherwise (code 99: none).
struct BuiltFont {
  runtime::CountedRef<runtime::FontBase> font;
  runtime::ErrorRecord error{runtime::kRuntimeDomain, 99, 0};
  content::Type3Font* Type3() const { return dynamic_cast<content::Type3Font*>(font.Get()); }
};

BuiltFont BuildFont(pdf::Document& document, content::GlyphProcedurePainter* painter = &paint::Type3GlyphPainter()) {
  BuiltFont built;
  runtime::ErrorRecord caught{};
  if (!runtime::TryCatch(
          document.Context(),
          [&] { built.font = content::FontDict::Create(document, document.GetObject(5, 0), nullptr, painter); },
          [&](const runtime::ErrorRecord& error) {
            caught = error;
            return runtime::kHandled;
          })) {
    built.error = caught;
  }
  return built;
}

class Type3FontTest : public ::testing::Test {
 protected:
  runtime::LibraryContext context;
};

// Glyph `glyph`'s coverage at `size` pixels per text unit, y down, from the
// font's cache.
const runtime::GlyphBitmapRecord* Type3GlyphCoverage(runtime::FontBase& font, uint32_t glyph, int size,
                                           runtime::ArenaAllocator& arena) {
  const runtime::Fixed s = runtime::FixedFromInt(size);
  return font.GlyphBitmap(glyph, runtime::Matrix{s, 0, 0, -s, 0, 0}, 0, {-1000, -1000, 1000, 1000}, true, arena);
}

TEST_F(Type3FontTest, D1SquareIsFullCoverageInsideAndAdvancesByWidthsTimesFontMatrixA) {
  const std::string bytes = Type3Pdf("q Q", kUnit, {kSquare});
  pdftest::OpenDocument document(&context, bytes);
  BuiltFont built = BuildFont(*document);
  ASSERT_NE(built.Type3(), nullptr) << built.error.code;
  EXPECT_TRUE(built.font->IsType3());
  EXPECT_FALSE(built.Type3()->DrawsByProcedure());
  const runtime::Rect box = built.font->GetFontBBox();
  EXPECT_EQ(box.x0, 0);
  // 0.01 reads as 655 / 65536: within a thousandth.
  EXPECT_NEAR(box.x1, runtime::kFixedOne, 66);

  const uint8_t codes[] = {'A', 'B'};
  runtime::GlyphInfo info;
  built.font->NextGlyph(codes, codes + 2, info);
  EXPECT_EQ(info.glyph, 1u);
  EXPECT_NEAR(info.advance, runtime::kFixedOne / 2, 66);  // 50 x 0.01
  // "B" names /b, which CharProcs lacks: glyph 0, an empty record.
  built.font->NextGlyph(codes + 1, codes + 2, info);
  EXPECT_EQ(info.glyph, 0u);
  runtime::ArenaAllocator arena(&context, 4096, 1024);
  const runtime::GlyphBitmapRecord* none = Type3GlyphCoverage(*built.font, 0, 20, arena);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->Width() <= 0 || none->Height() <= 0);

  const runtime::GlyphBitmapRecord* square = Type3GlyphCoverage(*built.font, 1, 20, arena);
  ASSERT_NE(square, nullptr);
  // The square covers device (0, -20) .. (20, 0) relative to the origin.
  auto at = [&](int x, int y) {
    const int cx = x - square->originX - square->x0, cy = y - square->originY - square->y0;
    if (cx < 0 || cy < 0 || cx >= square->Width() || cy >= square->Height()) return 0;
    return static_cast<int>(square->Coverage()[cy * square->Width() + cx]);
  };
  for (int y = -19; y < 0; y += 3)
    for (int x = 1; x < 20; x += 3) EXPECT_EQ(at(x, y), 255) << x << "," << y;
  EXPECT_EQ(at(-1, -10), 0);
  EXPECT_EQ(at(21, -10), 0);
  EXPECT_EQ(at(10, 1), 0);
  // Cached: asked again, the same record.
  EXPECT_EQ(Type3GlyphCoverage(*built.font, 1, 20, arena), square);
}

// Matrices far below 16.16's resolution: the advance is the width times
// the matrix's a as written (1000 x 0.0001 read as 6 / 65536 gave 916
// thousandths; 0.00001 read as 0 made the font unusable), and the glyph
// is drawn at the matrix's scale.
TEST_F(Type3FontTest, TinyFontMatricesKeepTheirFullPrecision) {
  const struct {
    const char* a;
    double scale;
    const char* width;
    double advance;  // in em
  } cases[] = {
      {"0.0001", 0.0001, "10000", 1.0},
      {"0.00003", 0.00003, "20000", 0.6},
      {"0.00001", 0.00001, "100000", 1.0},
  };
  for (const auto& c : cases) {
    const std::string matrix = std::string("[") + c.a + " 0 0 " + c.a + " 0 0]";
    // A square of 0.3 em (content operands stop at 32767).
    const std::string side = std::to_string(static_cast<int>(0.3 / c.scale + 0.5));
    const std::string square = side + " 0 0 0 " + side + " " + side + " d1 0 0 " + side + " " + side + " re f";
    const std::string bytes = Type3Pdf("q Q", matrix, {square}, "", "<< /Differences [65 /a /b] >>",
                                       std::string("/FirstChar 65 /LastChar 65 /Widths [") + c.width + "]");
    pdftest::OpenDocument document(&context, bytes);
    BuiltFont built = BuildFont(*document);
    ASSERT_NE(built.Type3(), nullptr) << c.a << ": code " << built.error.code;
    const uint8_t code = 'A';
    runtime::GlyphInfo info;
    built.font->NextGlyph(&code, &code + 1, info);
    EXPECT_NEAR(info.advance, c.advance * runtime::kFixedOne, 2) << c.a;
    // The square: 6 pixels across at 20 pixels per unit, counted on its
    // middle row.
    runtime::ArenaAllocator arena(&context, 4096, 1024);
    const runtime::GlyphBitmapRecord* glyph = Type3GlyphCoverage(*built.font, 1, 20, arena);
    ASSERT_NE(glyph, nullptr) << c.a;
    ASSERT_GT(glyph->Height(), 0) << c.a;
    int covered = 0;
    const uint8_t* middle = glyph->Coverage() + (glyph->Height() / 2) * glyph->Width();
    for (int x = 0; x < glyph->Width(); ++x) covered += middle[x] >= 128 ? 1 : 0;
    EXPECT_EQ(covered, 6) << c.a;
  }
}

// Widths past LastChar are not widths: those codes advance by the missing
// width (0), however long the array, and a LastChar beyond the array ends
// with the array.
TEST_F(Type3FontTest, WidthsCoverFirstCharToLastCharOnly) {
  struct Case {
    const char* metrics;
    runtime::Fixed advanceA, advanceC;
  } cases[] = {
      {"/FirstChar 65 /LastChar 66 /Widths [50 50 70]", runtime::kFixedOne / 2, 0},
      {"/FirstChar 65 /LastChar 67 /Widths [50 50 70]", runtime::kFixedOne / 2, runtime::kFixedOne * 7 / 10},
      {"/FirstChar 65 /LastChar 300 /Widths [50 50]", runtime::kFixedOne / 2, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.metrics);
    const std::string bytes =
        Type3Pdf("q Q", kUnit, {kSquare, kSquare, kSquare}, "", "<< /Differences [65 /a /b /c] >>", test.metrics);
    pdftest::OpenDocument document(&context, bytes);
    BuiltFont built = BuildFont(*document);
    ASSERT_NE(built.Type3(), nullptr) << built.error.code;
    const uint8_t codes[] = {'A', 'C'};
    runtime::GlyphInfo info;
    built.font->NextGlyph(codes, codes + 2, info);
    EXPECT_NEAR(info.advance, test.advanceA, 66);
    built.font->NextGlyph(codes + 1, codes + 2, info);
    EXPECT_EQ(info.glyph, 3u);
    EXPECT_NEAR(info.advance, test.advanceC, 66);
  }
}

TEST_F(Type3FontTest, PagesShowCoverageGlyphsAndProcedureGlyphsWithTheirOwnColours) {
  struct Case {
    const char* name;
    std::vector<std::string> procedures;
    bool byProcedure;
    Rgb ink;
  };
  const std::vector<Case> cases = {
      {"d1 square, painted in the fill colour", {kSquare, kSquare}, false, {0, 0, 255}},
      // d1 glyphs ignore their colour operators.
      {"d1 square setting a colour", {"100 0 0 0 100 100 d1 1 0 0 rg 0 0 100 100 re f"}, false, {0, 0, 255}},
      {"d0 square keeps its own colour", {"100 0 d0 1 0 0 rg 0 0 100 100 re f"}, true, {255, 0, 0}},
      {"one d0 among d1 glyphs", {kSquare, "100 0 d0 0 0 100 100 re f"}, true, {0, 0, 255}},
      {"a comment before d1", {"% box\n100 0 0 0 100 100 d1 0 0 100 100 re f"}, false, {0, 0, 255}},
      {"d1 with too few operands", {"100 0 0 100 100 d1 0 0 100 100 re f"}, true, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Type3Pdf("0 0 1 rg BT /T3 20 Tf 10 10 Td (AA) Tj ET", kUnit, c.procedures);
    {
      pdftest::OpenDocument document(&context, bytes);
      BuiltFont built = BuildFont(*document);
      ASSERT_NE(built.Type3(), nullptr);
      EXPECT_EQ(built.Type3()->DrawsByProcedure(), c.byProcedure);
      if (c.byProcedure) {
        // Boxes unknown: (0, 0, 1/s, 1/s) in glyph space (0.01 is read as
        // 16.16, a little less).
        const runtime::Rect box = built.Type3()->GlyphSpaceBox();
        EXPECT_EQ(box.x0, 0);
        EXPECT_EQ(box.y0, 0);
        EXPECT_NEAR(box.x1, 100 * runtime::kFixedOne, runtime::kFixedOne / 10);
        EXPECT_NEAR(box.y1, 100 * runtime::kFixedOne, runtime::kFixedOne / 10);
      }
    }
    RenderedPage page;
    RenderType3Page(context, bytes, page);
    EXPECT_FALSE(page.result.failed) << page.result.error.code;
    // Two 20-point squares 10 points apart: 10 .. 40 along x.
    EXPECT_EQ(page.At(15, 20), c.ink);
    EXPECT_EQ(page.At(35, 20), c.ink);
    EXPECT_EQ(page.At(45, 20), (Rgb{255, 255, 255}));
    EXPECT_EQ(page.At(15, 35), (Rgb{255, 255, 255}));
  }
}

TEST_F(Type3FontTest, AProcedureThatMovesTheTextMatrixLeavesTheRunWhereItWas) {
  // A glyph procedure with text objects of its own resets and moves the
  // text and line matrices; the string after the glyph still starts where
  // the glyph's advance left it, and a later line moves from the line start.
  struct Case {
    const char* name;
    std::string procedure;
  } cases[] = {
      {"an empty text object", "100 0 d0 0 0 100 100 re f BT ET"},
      {"a text object that moves", "100 0 d0 0 0 100 100 re f BT 300 200 Td 0 0 TD ET"},
      {"a text object left open", "100 0 d0 0 0 100 100 re f BT 300 200 Td"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderedPage page;
    RenderType3Page(context, Type3Pdf("0 0 1 rg BT /T3 20 Tf 10 10 Td (A) Tj (A) Tj 0 40 Td (A) Tj ET", kUnit,
                                      {c.procedure}),
                    page);
    EXPECT_FALSE(page.result.failed) << page.result.error.code;
    // Two squares side by side from (10, 10), one more above the first.
    EXPECT_EQ(page.At(15, 20), (Rgb{0, 0, 255}));
    EXPECT_EQ(page.At(35, 20), (Rgb{0, 0, 255}));
    EXPECT_EQ(page.At(15, 60), (Rgb{0, 0, 255}));
    EXPECT_EQ(page.At(35, 60), (Rgb{255, 255, 255}));
    EXPECT_EQ(page.At(5, 5), (Rgb{255, 255, 255}));
  }
}

// A painter that fails in a chosen way, for the trial's outcomes.
class FailingPainter final : public content::GlyphProcedurePainter {
 public:
  explicit FailingPainter(uint32_t code) : code_(code) {}
  void PaintCoverage(content::Type3Font&, uint32_t, const runtime::Matrix&, const runtime::IntRect&, uint8_t*) override {
    ++calls;
    runtime::ThrowRuntime(code_);
  }
  int calls = 0;

 private:
  uint32_t code_;
};

// The error a glyph's trial raised out of TryGlyph (code 99: none).
runtime::ErrorRecord TryGlyph(content::Type3Font& font, uint32_t glyph) {
  runtime::ErrorRecord error{runtime::kRuntimeDomain, 99, 0};
  runtime::ErrorRecord caught{};
  if (!runtime::TryCatch(font.Context(), [&] { font.TryGlyph(glyph); }, [&](const runtime::ErrorRecord& error) {
        caught = error;
        return runtime::kHandled;
      })) {
    error = caught;
  }
  return error;
}

// The trial runs per glyph, on its first showing, and its failure decides
// for the whole font.
TEST_F(Type3FontTest, TheTrialSwitchesToProceduresOnErrorsAndPassesCancellationOn) {
  const std::string bytes = Type3Pdf("q Q", kUnit, {kSquare, kSquare});
  {
    FailingPainter malformed(runtime::kMalformed);
    pdftest::OpenDocument document(&context, bytes);
    BuiltFont built = BuildFont(*document, &malformed);
    ASSERT_NE(built.Type3(), nullptr);
    EXPECT_EQ(malformed.calls, 0);  // loading runs no procedure
    EXPECT_FALSE(built.Type3()->DrawsByProcedure());
    EXPECT_EQ(TryGlyph(*built.Type3(), 2).code, 99u);
    EXPECT_TRUE(built.Type3()->DrawsByProcedure());
    EXPECT_EQ(TryGlyph(*built.Type3(), 1).code, 99u);
    EXPECT_EQ(malformed.calls, 1);  // the first failure decides
  }
  {
    FailingPainter cancelled(runtime::kCancelled);
    pdftest::OpenDocument document(&context, bytes);
    BuiltFont built = BuildFont(*document, &cancelled);
    ASSERT_NE(built.Type3(), nullptr);
    EXPECT_TRUE(TryGlyph(*built.Type3(), 1).IsRuntime(runtime::kCancelled));
    EXPECT_FALSE(built.Type3()->DrawsByProcedure());
    // Cancelled, the trial has no answer: it runs again when next shown.
    EXPECT_TRUE(TryGlyph(*built.Type3(), 1).IsRuntime(runtime::kCancelled));
    EXPECT_EQ(cancelled.calls, 2);
  }
  // A real procedure whose content fails (an inline image without data)
  // during its trial: the glyphs tried before it keep the font drawn as
  // coverage; once it is tried, the whole font is drawn by procedure. (The
  // font has resources of its own: without them the image's /CS alone
  // would have it drawn by procedure from the start.)
  {
    const std::string failing = Type3Pdf(
        "q Q", kUnit, {kSquare, "100 0 0 0 100 100 d1 BI /W 4 /H 4 /BPC 8 /CS /G /F /AHx ID zz"}, "/Resources << >> ");
    pdftest::OpenDocument document(&context, failing);
    BuiltFont built = BuildFont(*document);
    ASSERT_NE(built.Type3(), nullptr);
    EXPECT_EQ(TryGlyph(*built.Type3(), 1).code, 99u);
    EXPECT_FALSE(built.Type3()->DrawsByProcedure());
    EXPECT_EQ(TryGlyph(*built.Type3(), 2).code, 99u);
    EXPECT_TRUE(built.Type3()->DrawsByProcedure());
  }
}

// A font of many procedures of which a page shows a few, rendered by the
// probe: glyphs tried as they are shown give the page mutool draws,
// whether or not a procedure the page does not show, or one it shows
// after others, fails.
TEST_F(Type3FontTest, AFontOfManyProceduresShowsThePageMutoolDraws) {
  if (pdftest::kSanitizerBuild) GTEST_SKIP() << "reference comparison: normal build only";
  if (!contenttest::HaveMutool()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "no mutool";
  }
  constexpr int kProcedures = 20000;
  // Glyph n: a notched bar whose height and notch follow n.
  const auto procedure = [](int n) {
    const std::string height = std::to_string(300 + n % 600), notch = std::to_string(100 + n % 300);
    return "600 0 50 0 550 " + height + " d1 50 0 m 550 0 l 550 " + height + " l 300 " + notch + " l 50 " + height +
           " l h f";
  };
  const std::string kFails = " BI /W 4 /H 4 /BPC 8 /CS /G /F /AHx ID zz";
  const struct {
    const char* name;
    int failing;  // the procedure that fails its trial; -1 for none
  } cases[] = {
      {"every procedure sound", -1},
      {"a procedure the page does not show fails", 7},
      {"the fourth glyph shown fails", 3 * (kProcedures - 1) / 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string charProcs, differences;
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> "
        ">> >>",
        testsupport::StreamBody("", "BT /T3 40 Tf 20 120 Td (ABCDEFGH) Tj 0 -80 Td (HGFEDCBA) Tj ET"),
        "",
    };
    for (int n = 0; n < kProcedures; ++n) {
      charProcs += "/g" + std::to_string(n) + " " + std::to_string(6 + n) + " 0 R ";
      objects.push_back(testsupport::StreamBody("", procedure(n) + (n == c.failing ? kFails : "")));
    }
    for (int shown = 0; shown < 8; ++shown) differences += " /g" + std::to_string(shown * (kProcedures - 1) / 7);
    objects[4] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                 "/CharProcs << " + charProcs + ">> /Encoding << /Differences [65" + differences +
                 "] >> /FirstChar 65 /LastChar 72 /Widths [600 600 600 600 600 600 600 600] >>";
    const std::string bytes = testsupport::SmallPdfFile(objects);

    char pattern[] = "/tmp/folvane-type3-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/page.pdf", std::ios::binary) << bytes;
    const pdftest::ProbeResult probe =
        pdftest::RunProbe("render '" + folder + "/page.pdf' 1 --dpi 72 -o '" + folder + "/page.png'", true);
    pageimages::RgbImage ours;
    const bool read = pageimages::ReadPng(folder + "/page.png", ours);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(probe.status, 0) << probe.out;
    ASSERT_TRUE(read);
    const std::optional<pageimages::RgbImage> theirs = contenttest::MutoolPage(bytes);
    ASSERT_TRUE(theirs.has_value());
    ASSERT_EQ(ours.width, theirs->width);
    ASSERT_EQ(ours.height, theirs->height);
    // Pixels inked in one rendering and blank in the other, past the
    // anti-aliased edges where the two differ a little.
    int inked = 0, different = 0;
    for (size_t i = 0; i < ours.pixels.size(); i += 3) {
      const bool ourInk = ours.pixels[i] < 64, theirInk = theirs->pixels[i] < 64;
      const bool ourBlank = ours.pixels[i] > 192, theirBlank = theirs->pixels[i] > 192;
      inked += theirInk ? 1 : 0;
      different += (ourInk && theirBlank) || (ourBlank && theirInk) ? 1 : 0;
    }
    EXPECT_GT(inked, 16 * 20 * 8);  // sixteen glyphs, each bar 20 points wide and 8 or more high
    EXPECT_LT(different, inked / 100) << probe.out;
  }
}

TEST_F(Type3FontTest, UnusableFontsAreRefusedAndThePageGoesOn) {
  struct Case {
    const char* name;
    std::string matrix;
    std::string encoding;
  };
  const std::vector<Case> cases = {
      {"all-zero FontMatrix", "[0 0 0 0 0 0]", "<< >>"},
      {"FontMatrix of rank one", "[1 2 2 4 0 0]", "<< >>"},
      {"FontMatrix of five numbers", "[1 0 0 1 0]", "<< >>"},
      {"an Encoding that names no encoding", kUnit, "/Latin9"},
      {"an Encoding of another kind", kUnit, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes =
        Type3Pdf("BT /T3 20 Tf 10 10 Td (AA) Tj ET 1 0 0 rg 60 60 20 20 re f", c.matrix, {kSquare}, "", c.encoding);
    {
      pdftest::OpenDocument document(&context, bytes);
      const BuiltFont built = BuildFont(*document);
      EXPECT_EQ(built.font.Get(), nullptr);
      EXPECT_TRUE(built.error.IsRuntime(runtime::kMalformed)) << built.error.code;
    }
    RenderedPage page;
    RenderType3Page(context, bytes, page);
    EXPECT_EQ(page.At(70, 70), (Rgb{255, 0, 0}));
    EXPECT_EQ(page.At(15, 20), (Rgb{255, 255, 255}));
  }
}

TEST_F(Type3FontTest, AGlyphThatShowsItsOwnFontEndsWithCode4AndThePageGoesOn) {
  const std::string self = "/Resources << /Font << /Me 5 0 R >> >> ";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"d1", "100 0 0 0 100 100 d1 0 0 50 50 re f BT /Me 1 Tf (A) Tj ET"},
      {"d0", "100 0 d0 0 0 50 50 re f BT /Me 1 Tf (A) Tj ET"},
  };
  for (const auto& [name, procedure] : cases) {
    SCOPED_TRACE(name);
    RenderedPage page;
    RenderType3Page(context,
                    Type3Pdf("BT /T3 20 Tf 10 10 Td (A) Tj ET 1 0 0 rg 60 60 20 20 re f", kUnit, {procedure}, self),
                    page);
    EXPECT_TRUE(page.result.failed);
    EXPECT_TRUE(page.result.error.IsRuntime(runtime::kStackExhausted)) << page.result.error.code;
    EXPECT_EQ(page.At(70, 70), (Rgb{255, 0, 0}));
  }
}

// Records the thread each glyph is drawn on, and fails when asked to.
class ThreadRecordingPainter final : public content::GlyphProcedurePainter {
 public:
  explicit ThreadRecordingPainter(runtime::Scheduler& scheduler) : scheduler_(scheduler) {}
  void PaintCoverage(content::Type3Font&, uint32_t, const runtime::Matrix&, const runtime::IntRect& box,
                     uint8_t* coverage) override {
    drawnOn = scheduler_.current;
    stackLow = runtime::StackNearlyExhausted(scheduler_.context);
    if (fail) runtime::ThrowRuntime(runtime::kMalformed);
    coverage[0] = 255;
    (void)box;
  }
  runtime::ThreadState* drawnOn = nullptr;
  bool stackLow = true;
  bool fail = false;

 private:
  runtime::Scheduler& scheduler_;
};

class Type3GlyphThreadTest : public runtime::ThreadFixture {};

// Descends with large frames until the stack is nearly used up, then runs
// `body`.
template <class Body>
int DescendThenRun(runtime::LibraryContext* context, int depth, Body& body) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (!runtime::StackNearlyExhausted(context) && depth < 100000) return DescendThenRun(context, depth + 1, body) + frame[0];
  body();
  return frame[0];
}

TEST_F(Type3GlyphThreadTest, WithTheStackNearlyUsedUpGlyphsAreDrawnOnAFreshThreadAndTheirErrorsComeBack) {
  ThreadRecordingPainter painter(scheduler);
  const std::string bytes = Type3Pdf("q Q", kUnit, {kSquare, kSquare});
  pdftest::OpenDocument document(&context, bytes);
  BuiltFont built = BuildFont(*document, &painter);
  ASSERT_NE(built.Type3(), nullptr);
  ASSERT_FALSE(built.Type3()->DrawsByProcedure());

  runtime::ThreadState* caller = nullptr;
  const runtime::GlyphBitmapRecord* drawn = nullptr;
  runtime::ErrorRecord failure{runtime::kRuntimeDomain, 99, 0};
  Start([&](runtime::LibraryContext* ctx) {
    auto body = [&] {
      caller = scheduler.current;
      runtime::ArenaAllocator arena(ctx, 4096, 1024);
      drawn = Type3GlyphCoverage(*built.font, 1, 20, arena);
      painter.fail = true;
      failure = Caught([&] { Type3GlyphCoverage(*built.font, 2, 20, arena); });
    };
    DescendThenRun(ctx, 0, body);
  });
  scheduler.RunUntil([] { return false; });
  ASSERT_NE(caller, nullptr);
  EXPECT_NE(painter.drawnOn, caller);
  EXPECT_NE(painter.drawnOn, &scheduler.mainThread);
  EXPECT_FALSE(painter.stackLow);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->Coverage()[0], 255);
  EXPECT_TRUE(failure.IsRuntime(runtime::kMalformed)) << failure.code;
}

}  // namespace
