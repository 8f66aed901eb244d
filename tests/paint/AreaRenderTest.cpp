// A page drawn in parts must give exactly the pixels of the page drawn
// whole: the viewer draws a page by areas (the strips a scroll exposes,
// a bitmap's rows) and shows them side by side with areas drawn before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "color/ColorContext.h"
#include "content/DocumentFontSource.h"
#include "paint/PageRenderer.h"
#include "paint/Type3Painting.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/SmallPdfFile.h"

namespace {

// The page's device pixels (4 bytes each), put where each area's rows
// belong; given a window, only the window's pixels.
class PageBytes final : public paint::PageRowSink {
 public:
  explicit PageBytes(std::vector<uint8_t>& pixels, const runtime::IntRect& window = {})
      : pixels_(pixels), window_(window) {}
  void StartArea(int32_t x0) { x0_ = x0; }
  void Begin(int32_t width, int32_t height) override {
    if (window_.IsEmpty()) window_ = {0, 0, width, height};
    width_ = window_.x1 - window_.x0;
    const size_t rows = static_cast<size_t>(window_.y1 - window_.y0);
    if (pixels_.empty()) pixels_.assign(static_cast<size_t>(width_) * rows * 4, 0);
  }
  void Rows(int32_t y0, int32_t count, int32_t width, const uint8_t* first, int64_t rowStep) override {
    for (int32_t k = 0; k < count; ++k) {
      const size_t row = static_cast<size_t>(y0 + k - window_.y0), column = static_cast<size_t>(x0_ - window_.x0);
      std::memcpy(&pixels_[(row * static_cast<size_t>(width_) + column) * 4], first + k * rowStep,
                  static_cast<size_t>(width) * 4);
    }
  }

 private:
  std::vector<uint8_t>& pixels_;
  runtime::IntRect window_;
  int32_t x0_ = 0;
  int32_t width_ = 0;
};

// The first differing pixel of two pages of `width` pixels a row, as
// "(x, y)", or empty when they are equal.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width) {
  if (a.size() != b.size()) return "sizes differ";
  size_t count = 0;
  std::string first;
  for (size_t at = 0; at < a.size(); at += 4) {
    if (std::memcmp(&a[at], &b[at], 3) == 0) continue;
    if (count++ == 0) {
      const size_t pixel = at / 4;
      first = "(" + std::to_string(pixel % static_cast<size_t>(width)) + ", " +
              std::to_string(pixel / static_cast<size_t>(width)) + ")";
    }
  }
  return count == 0 ? std::string() : std::to_string(count) + " pixels, the first at " + first;
}

// The areas a page of `w` x `h` pixels is cut into: rows cut at odd
// places (a one-row band among them), columns, and quarters.
struct Split {
  const char* name;
  std::vector<runtime::IntRect> areas;
};

// `fine` adds rows of 1, 3 and 7, which cost a page's set-up per row: too
// dear for pages of large images, which are decoded again for every part.
std::vector<Split> SplitsOf(int32_t w, int32_t h, bool fine) {
  const auto rowsOf = [&](int32_t step) {
    std::vector<runtime::IntRect> rows;
    for (int32_t y = 0; y < h; y += step) rows.push_back({0, y, w, std::min(h, y + step)});
    return rows;
  };
  std::vector<Split> splits = {
      {"rows of 53", rowsOf(53)},
      {"rows at a third", {{0, 0, w, h / 3}, {0, h / 3, w, h}}},
      {"columns", {{0, 0, w / 2 + 1, h}, {w / 2 + 1, 0, w, h}}},
      {"quarters", {{0, 0, w / 3, h / 2}, {w / 3, 0, w, h / 2}, {0, h / 2, w / 3, h}, {w / 3, h / 2, w, h}}},
  };
  if (fine) {
    for (int32_t step : {1, 3, 7}) splits.push_back({step == 1 ? "rows of 1" : step == 3 ? "rows of 3" : "rows of 7", rowsOf(step)});
  }
  return splits;
}

// Renders page `page` of `bytes` at `dpi` whole and in every split, and
// expects the same bytes.
void ExpectPartsMatchTheWhole(const std::string& bytes, int32_t page, double dpi, const std::string& label,
                              bool fine = true) {
  runtime::LibraryContext context;
  pdftest::OpenDocument document(&context, bytes);
  color::ColorContext colors(&context, &*document);
  content::DocumentFontSource fonts(*document, &paint::Type3GlyphPainter());
  paint::PageRenderer renderer(*document, colors, &fonts);
  std::vector<uint8_t> whole;
  PageBytes wholeSink(whole);
  const paint::PageRenderer::Result result = renderer.Render(page, dpi, wholeSink, nullptr);
  for (const Split& split : SplitsOf(result.width, result.height, fine)) {
    std::vector<uint8_t> parts(whole.size(), 0);
    PageBytes sink(parts);
    for (const runtime::IntRect& area : split.areas) {
      paint::PageRenderer::Area a;
      a.pixels = area;
      sink.StartArea(area.x0);
      static_cast<void>(renderer.Render(page, dpi, sink, nullptr, &a));
    }
    EXPECT_EQ(FirstDifference(parts, whole, result.width), "") << label << " at " << dpi << " dpi, " << split.name;
  }
}

// Slanted edges, strokes of every thickness down to hairlines, small text,
// images, clips and shadings: a line cut at a band's edge went on with a
// slope rounded anew, a hairline just outside a band was culled although it
// is drawn a pixel wide, a glyph's pixel just past its run's box was lost to
// the band whose first row it lay on, an axial shading stepped along each
// run from where the run began, a glyph rasterised for a box cut by the
// part's edge had the pieces of its outline that crossed the edge bent, and
// the segments of a path a text object left unpainted were taken for the
// next path's (drawn or not as that path's box met the part), and a closed
// thin stroke whose closing line lay outside the part was stroked open.
TEST(AreaRenderTest, ShapesStrokesTextImagesAndShadingsDrawnInPartsEqualThePageDrawnWhole) {
  const char* contents[] = {
      "0 0 1 rg 10.3 10.37 m 60 33.1 l 20 70.7 l f",
      "0.5 0.2 0.1 rg 10.3 10.37 m 60 33.1 80 20 20 70.7 c f",
      "0 0 1 RG 0.2 w 10.3 10.37 m 60 33.1 l 20 70.7 l S",
      "0 0 1 RG 0 w 10.3 10.37 m 60 33.1 l 20 70.7 l S",
      "0 0 1 RG 1.3 w 10.3 10.37 m 60 33.1 l 20 70.7 l S",
      "0 0 1 RG 1 w [3 2] 0 d 10.3 10.37 m 60 33.1 l 20 70.7 l S",
      "1 0 0 RG 2 w 20 20 m 80 30 70 90 15 60 c S",
      // Curves stroked on from a segment (or a closing line) a part leaves
      // out for lying outside it: the part took the curve for the path's
      // end and pulled its butt end back.
      "0 0 1 RG 2 w 1 j 97 30 m 82 30 l 40 30 20 50 20 70 c S",
      "0 0 1 RG 2 w 1 j 97 30 m 82 30 l 40 30 20 50 20 70 c 97 70 l h S",
      "0 0 1 RG 1.3 w 1 j 97 50 m 97 72 79 90 57 90 c 35 90 17 72 17 50 c 17 28 35 10 57 10 c 79 10 97 28 97 50 c h S",
      // A thin round-capped outline led back to its start, its first
      // segment outside the part: the part stroked the next one on from a
      // cap instead of the join the whole path gives it, and the edges
      // begun elsewhere rounded a pixel differently far from that end.
      "1 0 0 1 50 30 cm 8 0 0 8 0 0 cm 0.02 w 1 J 0 0 m 4.3466 1.16483 l 2.7935 6.9603 l -1.5531 5.79547 l 0 0 l S",
      // Closed ellipses, thin and hairline: a part that saw none of the
      // closing line stroked the rest as an open path, its ends trimmed.
      "0 0 1 RG 0.6 w 90.3 50.2 m 90.3 71 72 88 50 88 c 28 88 9.7 71 9.7 50.2 c 9.7 29 28 12.3 50 12.3 c "
      "72 12.3 90.3 29 90.3 50.2 c h S",
      "0 0 1 RG 0 w 90.3 50.2 m 90.3 71 72 88 50 88 c 28 88 9.7 71 9.7 50.2 c 9.7 29 28 12.3 50 12.3 c "
      "72 12.3 90.3 29 90.3 50.2 c h S",
      // A frame stroked with a user width of thousands under a matrix that
      // shrinks it below 0.3 pixel (a chart drawn in its own tiny units,
      // its far corner past the coordinate range): the hairline width was
      // not divided like the path, so the outline grew a thousandfold and
      // each part cut it another way.
      "0.5 G 9525 w 1 j q 0.00007874016 0 0 -0.00007874016 10 90 cm 0.03681946 -0.4960938 5659458 4925567 re S Q",
      "BT /F1 11 Tf 5.3 50.7 Td (Hello World) Tj ET",
      "BT /F1 3 Tf 5.3 50.7 Td (Hello World tiny) Tj ET",
      // Runs carried on from where runs in another part ended: a part that
      // moves over a run it does not show without placing its glyphs must
      // move exactly as placing them does (spacing, scaling, TJ numbers),
      // and a run lowered by its rise into the part is drawn there.
      "BT /F1 6 Tf 0.4 Tc 2.7 Tw 87 Tz 4.1 85.3 Td [(Hi A) -317 (b c) 41.5 (d)] TJ -61.3 Ts (Wg) Tj 55 Ts (x y) Tj "
      "-33.1 Ts [(q) -900 (Pj)] TJ 3 Tr (h d) Tj 0 Tr -45 Ts (Ez) Tj ET",
      // Glyphs too large for the glyph cache, rasterised for the part's box.
      "BT /F1 150 Tf 0 -1 1 0 40.2 97.5 Tm (Sg) Tj ET",
      // A path left unpainted by a text object between it and its S.
      "1 0 0 RG 60.55 72.02 -22.93 -12.81 re BT ET S 0 0 1 RG 30.95 30.02 20 20 re S",
      "q 60.3 10 -7 40.7 10.2 20.9 cm /Im0 Do Q",
      "q 10.3 10.37 m 60 33.1 l 20 70.7 l W n 0 1 0 rg 0 0 100 100 re f Q",
      // A turned image over a stroke: its slanted sides were drawn through
      // the corners of the part of it each area read, which round apart
      // from the whole image's.
      "0 0 1 RG 3 w 20 50 m 80 50 l S q 62.3 25.1 -25.1 62.3 45.2 5.3 cm /Im1 Do Q",
      // The curves of a thin stroke that leave the part and come back into
      // it: the pieces outside were taken whole, which set where the next
      // pieces began, and those back in view were cut apart from the
      // whole page's.
      "0.2 G q 0.1 0 0 0.1 -200 -340 cm 1.892 w 2416.25 4020.25 m 2414.4 4039.79 2434.25 4031.25 v "
      "2454 4022.19 2724.6 3984.79 2984.25 3628.25 c 2592.6 4033.19 2416.25 4020.25 v h S Q",
      // A dotted circle: the dots passed over outside the part were
      // measured in one stride along the curve, and the dots back in view
      // stood apart from those the whole page walked to one by one.
      "0 0 1 RG 0.4 w [0.4 2] 0 d 90 50 m 90 72.1 72.1 90 50 90 c 27.9 90 10 72.1 10 50 c 10 27.9 27.9 10 50 10 c "
      "72.1 10 90 27.9 90 50 c h S",
      "0 0 1 RG 1 w 1 J [0 1.7] 0.3 d 90 50 m 90 72.1 72.1 90 50 90 c 27.9 90 10 72.1 10 50 c S",
      "/GS0 gs 0 0 1 rg 10.3 10.37 m 60 33.1 l 20 70.7 l f",
      "/Sh0 sh",
      "/Sh1 sh",
      "q 10.3 10.37 m 60 33.1 l 20 70.7 l W n /Sh0 sh Q",
      // A twisted Coons patch cut into pieces of different sizes: a small
      // piece's corner is moved onto its larger neighbour's chord, out past
      // the piece's own points, and a part those points missed by a pixel
      // or two left out the piece that the whole page painted there.
      "/Sh2 sh",
  };
  const std::string image = testsupport::StreamBody(
      "/Type /XObject /Subtype /Image /Width 3 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x10\x20\x30\x90\x80\x70\xff\xff\x00"
                  "\x00\xff\xff\xff\x00\xff\x50\x50\x50",
                  27));
  // 48 × 48 grey samples, a diagonal ramp.
  std::string ramp48;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) ramp48 += static_cast<char>((x * 5 + y * 3) % 256);
  }
  const std::string turned = testsupport::StreamBody(
      "/Type /XObject /Subtype /Image /Width 48 /Height 48 /ColorSpace /DeviceGray /BitsPerComponent 8", ramp48);
  const std::string ramp = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
  // One patch: a flag, twelve points on a byte grid over the page, and the
  // ramp's parameter at its four corners.
  const std::string patch = testsupport::StreamBody(
      "/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
      "/Decode [0 100 0 100 0 1] /Filter /ASCIIHexDecode " + ramp,
      "00 C73CEA6BAE9C51570D74608CC5FD71DFE59FF9FC59542D10 2948B8EC>");
  for (const char* content : contents) {
    const std::string bytes = testsupport::SmallPdfFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
        "/Font << /F1 5 0 R >> /XObject << /Im0 6 0 R /Im1 7 0 R >> /ExtGState << /GS0 << /ca 0.5 >> >> "
        "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 10 90 80] " + ramp + " >> "
        "/Sh1 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [40 45 5 55 50 45] " + ramp + " >> "
        "/Sh2 8 0 R >> >> >>",
        testsupport::StreamBody("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        image,
        turned,
        patch,
    });
    for (double dpi : {41.0, 72.0, 96.0, 133.7}) ExpectPartsMatchTheWhole(bytes, 0, dpi, content);
  }
}

// Clips past the program's quota of inline segments, kept by stream
// position: a part that a clip lies outside takes it as clipping all away
// without reading it again, which must leave what follows it unpainted in
// that part just as the clip read whole does.
TEST(AreaRenderTest, ClipsKeptByPositionDrawnInPartsEqualThePageDrawnWhole) {
  // 40,000 segments of tiny squares, one fill: every path after it is kept
  // by position. Such paths share a box ten at a time (from the tenth path
  // painted on): each clip is the last of its ten, after small squares
  // inside it, so that its box is its own, and the page-wide paint it
  // clips starts the next ten.
  std::string content = "0.5 g ";
  for (int i = 0; i < 8000; ++i) content += "1 1 0.01 0.01 re ";
  content += "f\n";
  const auto clipGroup = [&](int squares, const char* square, const char* clip, const char* paint) {
    content += "q ";
    for (int i = 0; i < squares; ++i) content += square;
    content += std::string(clip) + " " + paint + " Q\n";
  };
  clipGroup(8, "20 20 1 1 re f ", "10.3 10.4 m 40 12 l 30 40.7 l h W n", "0 1 0 rg 0 0 100 100 re f");
  clipGroup(9, "70 70 1 1 re f ", "60 60 30 30 re W* n", "1 0 0 rg 0 0 100 100 re f");
  clipGroup(9, "70 20 1 1 re f ", "55 5 m 95 5 l 95 45 l h W n", "0 0 1 RG 2 w 0 0 m 100 100 l S");
  const std::string bytes = testsupport::SmallPdfFile({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
      testsupport::StreamBody("", content),
  });
  for (double dpi : {72.0, 133.7}) ExpectPartsMatchTheWhole(bytes, 0, dpi, "clips by position", false);
}

TEST(AreaRenderTest, CorpusPagesDrawnInPartsEqualThePagesDrawnWhole) {
  struct Case {
    const char* document;
    int32_t page;
    double dpi;
    bool fine;
  };
  // Text and vector figures, and large images reduced and interpolated
  // (a part read its image with no neighbours past its own edge, and a
  // reduction block cut short where the part ended), and patch meshes (a
  // span cut by the part's edge took its first colour from a division of
  // its own instead of the steps the whole span takes), a tiling
  // pattern whose one cell fills the page (a part smaller than the cell
  // drew the cell over itself, the whole page tiled and resampled it),
  // and glyphs that overrun their font's box.
  const Case cases[] = {
      {"tracemonkey_with_editable_annotations.pdf", 0, 41.0, true},
      {"tracemonkey_with_editable_annotations.pdf", 0, 57.3, true},
      {"tracemonkey_with_editable_annotations.pdf", 3, 72.0, true},
      {"images.pdf", 0, 20.0, false},
      {"images.pdf", 0, 33.3, false},
      {"tensor-allflags-withfunction.pdf", 0, 41.0, true},
      {"tensor-allflags-withfunction.pdf", 0, 96.0, true},
      {"coons-allflags-withfunction.pdf", 0, 57.3, true},
      {"issue8565.pdf", 0, 41.0, false},
      {"issue8565.pdf", 0, 96.0, false},
      // Icons whose ink overruns the box their font declares: a band only
      // that ink reached dropped the text.
      {"bug1146106.pdf", 0, 65.5, true},
      // A Type 3 glyph drawn by its procedure that shows text of another
      // Type 3 font, whose glyph shows large text far past its box: a part
      // that the glyph's box missed by more than an em dropped that text.
      {"ContentStreamNoCycleType3insideType3.pdf", 0, 36.0, true},
  };
  for (const Case& c : cases) {
    const std::string path = pdftest::CorpusDir() + "/pdf/" + c.document;
    if (!std::filesystem::exists(path)) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << "no corpus file " << path;
      GTEST_SKIP() << "no corpus";
    }
    ExpectPartsMatchTheWhole(pdftest::ReadFile(path), c.page, c.dpi,
                             std::string(c.document) + " page " + std::to_string(c.page), c.fine);
  }
}

// A window far into a page at the viewer's highest zooms, where the page
// is 18,000 pixels across, drawn in parts (the strips a drag exposes) must
// give the pixels of the window drawn whole. A line from one corner of the
// page to the other was cut at each part's edge a tenth of a pixel apart
// from where the window's edge cut it, so every strip showed its edges a
// level or more apart from the rest; with the cuts exact, lines at other
// slopes still crossed the rows a sub-pixel apart (see the thin lines).
TEST(AreaRenderTest, AWindowFarIntoAPageAtAHighZoomDrawnInPartsEqualsItDrawnWhole) {
  const char* contents[] = {
      // Crossing diagonals over a translucent sheet.
      "1 0 1 rg /GS0 gs 0 0 996.27 996.27 re f 0 G /GS1 gs 0.99628 w 0 0 m 996.27686 996.27686 l S "
      "0 996.27686 m 996.27686 0 l S",
      // Thin lines through the middle at six slopes: cut at the clip box far
      // outside each part, they went on with slopes rounded to 16.16 from
      // cuts that lay apart, and crossed each row a sub-pixel apart.
      "0 0 1 RG 0.4 w 98.1 378.1 m 898.1 618.1 l 98.1 214.1 m 898.1 782.1 l 98.1 -49.9 m 898.1 1046.1 l "
      "98.1 -661.9 m 898.1 1658.1 l 98.1 718.1 m 898.1 278.1 l 98.1 1218.1 m 898.1 -221.9 l S",
      // A filled sliver, nearly diagonal, and a circle as large as the page.
      "0 g 0 1 m 1 0 l 996.27686 995.27686 l 995.27686 996.27686 l h f",
      "0 0 1 RG 0.99628 w 995.77872 498.13843 m 995.77872 772.9811 772.9811 995.77872 498.13843 995.77872 c "
      "223.29575 995.77872 0.49814 772.9811 0.49814 498.13843 c 0.49814 223.29575 223.29575 0.49814 498.13843 "
      "0.49814 c 772.9811 0.49814 995.77872 223.29575 995.77872 498.13843 c h S",
  };
  struct View {
    runtime::Matrix matrix;
    runtime::IntRect window;
  };
  // The viewer's page matrix at 1,310 dpi, upright and turned a quarter;
  // windows of a handheld's size about the page's middle and on the circle.
  const View views[] = {
      {{1192390, 0, 0, -1192390, 0, 1187930454}, {8789, 8503, 9225, 8960}},
      {{1192390, 0, 0, -1192390, 0, 1187930454}, {15111, 2300, 15351, 2620}},
      {{0, 1192390, 1192390, 0, 0, 0}, {9001, 8700, 9437, 9157}},
  };
  constexpr int32_t kPagePixels = 18127;
  for (const char* content : contents) {
    const std::string bytes = testsupport::SmallPdfFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 996.26 996.26] /Contents 4 0 R /Resources << "
        "/ExtGState << /GS0 << /ca 0.3 >> /GS1 << /CA 0.5 >> >> >> >>",
        testsupport::StreamBody("", content),
    });
    runtime::LibraryContext context;
    pdftest::OpenDocument document(&context, bytes);
    color::ColorContext colors(&context, &*document);
    content::DocumentFontSource fonts(*document, &paint::Type3GlyphPainter());
    paint::PageRenderer renderer(*document, colors, &fonts);
    for (const View& view : views) {
      const runtime::IntRect& w = view.window;
      const auto draw = [&](const std::vector<runtime::IntRect>& areas) {
        std::vector<uint8_t> pixels;
        PageBytes sink(pixels, w);
        for (const runtime::IntRect& area : areas) {
          paint::PageRenderer::Area a;
          a.pixels = {area.x0 + w.x0, area.y0 + w.y0, area.x1 + w.x0, area.y1 + w.y0};
          a.pageMatrix = &view.matrix;
          a.width = a.height = kPagePixels;
          sink.StartArea(a.pixels.x0);
          static_cast<void>(renderer.Render(0, 72.0, sink, nullptr, &a));
        }
        return pixels;
      };
      const std::vector<uint8_t> whole = draw({{0, 0, w.x1 - w.x0, w.y1 - w.y0}});
      // The figure passes through every window.
      ASSERT_TRUE(std::ranges::any_of(whole, [](uint8_t v) { return v < 0x80; })) << content;
      for (const Split& split : SplitsOf(w.x1 - w.x0, w.y1 - w.y0, false)) {
        EXPECT_EQ(FirstDifference(draw(split.areas), whole, w.x1 - w.x0), "")
            << content << " in the window at (" << w.x0 << ", " << w.y0 << "), " << split.name;
      }
    }
  }
}

}  // namespace
