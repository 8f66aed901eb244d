// A generated page painted through the painter, checked against colours
// worked out by hand (within one level; anti-aliased edges are not
// sampled): a red square, a 50%-alpha blue square over it, a "W n" clip, a
// form drawn twice (parsed once), a Multiply-blended transparency group,
// text in render modes 3 and 7, and the painted-area bounds.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "color/ColorContext.h"
#include "paint/PageRenderer.h"
#include "paint/Renderer.h"
#include "content/DocumentFontSource.h"
#include "raster/HostRowWriter.h"
#include "runtime/errors/ErrorTrap.h"
#include "tests/content/PagePixelSink.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/raster/MemoryHostBitmap.h"
#include "tests/support/SmallPdfFile.h"

namespace {

using Rgb = std::array<int, 3>;

using PixelSink = contenttest::PagePixelSink;

::testing::AssertionResult Near(const Rgb& pixel, const Rgb& expected) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(pixel[c] - expected[c]) > 1)
      return ::testing::AssertionFailure() << "(" << pixel[0] << "," << pixel[1] << "," << pixel[2] << ") expected ("
                                           << expected[0] << "," << expected[1] << "," << expected[2] << ")";
  return ::testing::AssertionSuccess();
}

struct RenderedPage {
  PixelSink pixels;
  paint::PageRenderer::Result result;
  uint32_t formBuilds = 0;
  paint::CountingPaintTarget told;
};

// A 100 x 100 point page with `content` and the resources below, rendered
// at `dpi` (72: user (x, y) is device pixel (x, 99 - y)) into `sink`.
paint::PageRenderer::Result RenderPageInto(const std::string& content, paint::PageRowSink& sink,
                                             paint::PaintTarget* target, uint32_t* formBuilds, double dpi = 72.0) {
  const std::string form = testsupport::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 100]",
                                                   "0.5 g 70 10 10 10 re f");
  // A group drawing yellow, composited with Multiply over what lies below.
  const std::string group = testsupport::StreamBody(
      "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>", "1 1 0 rg 10 60 20 20 re f");
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ExtGState << "
      "/Half << /ca 0.5 >> /Multiply << /BM /Multiply >> >> /XObject << /Fm1 5 0 R /Grp 6 0 R >> /Font << /F1 7 0 R "
      ">> >> >>",
      testsupport::StreamBody("", content),
      form,
      group,
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  return contenttest::RenderSmallFilePage(objects, sink, target, formBuilds, dpi);
}

void RenderPage(const std::string& content, RenderedPage& page) {
  page.result = RenderPageInto(content, page.pixels, &page.told, &page.formBuilds);
}

TEST(RendererPageTest, GeneratedPagePaintsTheHandComputedColours) {
  RenderedPage page;
  RenderPage(
      "1 0 0 rg 10 10 10 10 re f\n"
      "q /Half gs 0 0 1 rg 15 15 10 10 re f Q\n"
      "q 40 40 20 20 re W n 0 1 0 rg 30 30 40 40 re f Q\n"
      "/Fm1 Do q 1 0 0 1 0 15 cm /Fm1 Do Q\n"
      "0 1 1 rg 20 60 20 20 re f\n"
      "q /Multiply gs /Grp Do Q\n",
      page);
  ASSERT_FALSE(page.result.failed) << page.result.error.domain << " " << page.result.error.code;
  ASSERT_EQ(page.result.width, 100);
  const Rgb white{255, 255, 255}, red{255, 0, 0};
  auto at = [&](int x, int y) { return page.pixels.At(x, 99 - y); };
  EXPECT_TRUE(Near(at(12, 12), red));
  // Half blue over red, and over the paper.
  EXPECT_TRUE(Near(at(17, 17), {128, 0, 128}));
  EXPECT_TRUE(Near(at(22, 22), {128, 128, 255}));
  // Green only inside the clip.
  EXPECT_TRUE(Near(at(50, 50), {0, 255, 0}));
  EXPECT_TRUE(Near(at(35, 35), white));
  EXPECT_TRUE(Near(at(65, 65), white));
  // The form twice, from one parse (the group is the other form parsed);
  // its gray is the same in both places.
  EXPECT_EQ(page.formBuilds, 2u);
  EXPECT_TRUE(Near(at(75, 15), at(75, 30)));
  EXPECT_TRUE(Near(at(75, 15), {128, 128, 128}) || Near(at(75, 15), {127, 127, 127}));
  EXPECT_TRUE(Near(at(75, 22), white));
  // Yellow multiplied: over the cyan it leaves green, over the paper yellow.
  EXPECT_TRUE(Near(at(25, 70), {0, 255, 0}));
  EXPECT_TRUE(Near(at(15, 70), {255, 255, 0}));
  EXPECT_TRUE(Near(at(35, 70), {0, 255, 255}));
  // Everything painted lies inside the painted-area bounds.
  EXPECT_LE(page.result.painted.x0, 10);
  EXPECT_GE(page.result.painted.x1, 80);
  EXPECT_EQ(page.told.Count(paint::PaintNotice::kImageNotPainted), 0u);
}

TEST(RendererPageTest, InvisibleTextPaintsNothingAndClippingTextOnlyClips) {
  RenderedPage page;
  RenderPage(
      "BT /F1 40 Tf 3 Tr 10 50 Td (HH) Tj ET\n"
      "q BT /F1 40 Tf 7 Tr 10 10 Td (HH) Tj ET 0 0 1 rg 0 0 100 100 re f Q\n",
      page);
  ASSERT_FALSE(page.result.failed);
  int blue = 0, other = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const Rgb p = page.pixels.At(x, y);
      if (p == Rgb{255, 255, 255}) continue;
      // Mode 3 leaves the upper half white; the clip keeps the blue to the
      // glyphs of the lower line.
      (99 - y < 45 && p[2] > p[0] ? blue : other)++;
    }
  EXPECT_GT(blue, 100);
  EXPECT_EQ(other, 0);
}

TEST(RendererPageTest, PaintedBoundsCoverOneSquareExactly) {
  RenderedPage page;
  RenderPage("q 0 0 1 rg 5 85 10 10 re f Q", page);
  // User (5, 85)-(15, 95) is device x 5-15, y 5-15.
  EXPECT_EQ(page.result.painted.x0, 5);
  EXPECT_EQ(page.result.painted.y0, 5);
  EXPECT_EQ(page.result.painted.x1, 15);
  EXPECT_EQ(page.result.painted.y1, 15);
}

// Tiny runs whose glyph coverage reaches a pixel past the run's box, over
// which the alpha-scaled fill is made: at fill alpha 0 nothing shows, and at
// 0.5 every pixel lies halfway between white and the opaque run's pixel,
// those past the box included. No pixel may be read from outside the fill.
TEST(RendererPageTest, PointFillsLeaveThePagesPixelsAsTheyWere) {
  // A rectangle of neither width nor height is a point, which paints
  // nothing: on a pixel's corner or inside one, filled by either rule, and
  // on the clip's corners.
  RenderedPage plain, points;
  const std::string base = "0 0 1 rg 0 0 100 100 re f q 10 10 26 26 re W n 1 1 1 rg 0 0 100 100 re f\n";
  RenderPage(base + "Q\n", plain);
  RenderPage(base +
                 "1 0 0 rg 20 20 0 0 re f 20.5 30.25 0 0 re f* 36 36 0 0 re f 35.99 35.99 0 0 re f*\n"
                 "10 10 0 0 re f 10.01 35.99 0 0 re f Q\n",
             points);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(points.pixels.At(x, y), plain.pixels.At(x, y)) << x << ", " << y;
}

TEST(RendererPageTest, TinyTranslucentTextScalesEveryGlyphPixel) {
  const auto render = [](const std::string& run, const char* fillAlpha, PixelSink& pixels) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 7 5] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        "/ExtGState << /A << /ca " + std::string(fillAlpha) + " >> >> >> >>",
        testsupport::StreamBody("", "BT /A gs " + run + " ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
    };
    const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, pixels, nullptr);
    EXPECT_FALSE(result.failed) << result.error.domain << " " << result.error.code;
    EXPECT_EQ(result.width, 7);
    EXPECT_EQ(result.height, 5);
  };
  int inked = 0;
  for (int i = 0; i < 60; ++i) {
    char run[96];
    std::snprintf(run, sizeof run, "/F1 %.2f Tf 1 0 0 1 %.2f %.2f Tm (AVW) Tj", 0.3 + 0.13 * i,
                  (i * 37 % 600) / 100.0, (i * 53 % 400) / 100.0);
    SCOPED_TRACE(run);
    PixelSink opaque, half, clear;
    render(run, "1", opaque);
    render(run, "0.5", half);
    render(run, "0", clear);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(clear.At(x, y), (Rgb{255, 255, 255})) << x << "," << y;
        const int ink = 255 - opaque.At(x, y)[0];
        inked += ink > 0;
        EXPECT_TRUE(Near(half.At(x, y), Rgb{255 - ink / 2, 255 - ink / 2, 255 - ink / 2})) << x << "," << y;
      }
  }
  EXPECT_GT(inked, 100);
}

// Takes each band's rows into one RGB565 bitmap as they are painted and
// into another when the band is finished.
class BothWaysSink final : public paint::PageRowSink {
 public:
  void Begin(int32_t width, int32_t height) override {
    live.emplace(runtime::kHostRgb565, width, height, 0x11);
    finished.emplace(runtime::kHostRgb565, width, height, 0x22);
    output.emplace(writer, *live, 0, 0, 0, 0);
  }
  raster::DeviceRowOutput* LiveRows() override { return &*output; }
  // A sink that says so reads only the rows as they were sent: the band is
  // then not taken.
  bool ReadsOnlyWrittenPixels() const override { return onlyLive; }
  void Rows(int32_t y0, int32_t count, int32_t width, const uint8_t* first, int64_t rowStep) override {
    if (onlyLive) return;
    writer.Write(*finished->Begin(0), 0, y0, width, count, first, rowStep, 0, y0);
    finished->End();
  }

  bool onlyLive = false;

  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 4096, 1024};
  raster::HostRowWriter writer{arena, runtime::kHostRgb565};
  std::optional<testsupport::MemoryHostBitmap> live, finished;
  std::optional<raster::HostBitmapRowOutput> output;
};

// A page shown while it paints, every row as soon as it is composited,
// ends as the finished page written at once: fills, a translucent paint, a
// clip, forms, a blended group, text and anti-aliased curves.
// A sink that reads only the rows sent gets the same page, though the
// pixels nothing paints are then never written with the paper: a page of
// everything, and one line of text on a page left blank.
TEST(RendererPageTest, RowsTakenWhilePaintingEqualTheFinishedPage) {
  const char* const contents[] = {
      "1 0 0 rg 10 10 10 10 re f\n"
      "q /Half gs 0 0 1 rg 15 15 10 10 re f Q\n"
      "q 40 40 20 20 re W n 0 1 0 rg 30 30 40 40 re f Q\n"
      "/Fm1 Do q 1 0 0 1 0 15 cm /Fm1 Do Q\n"
      "0 1 1 rg 20 60 20 20 re f\n"
      "q /Multiply gs /Grp Do Q\n"
      "0.2 0.4 0.6 rg 50 50 m 90 55 95 95 55 90 c 52 70 l h f\n"
      "BT /F1 14 Tf 5 88 Td (Wavy) Tj ET\n",
      "BT /F1 9 Tf 30 40 Td (Wavy) Tj ET\n",
  };
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    BothWaysSink sink, onlyLive;
    onlyLive.onlyLive = true;
    for (BothWaysSink* into : {&sink, &onlyLive}) {
      paint::CountingPaintTarget told;
      uint32_t formBuilds = 0;
      const paint::PageRenderer::Result result = RenderPageInto(content, *into, &told, &formBuilds, 150.0);
      ASSERT_FALSE(result.failed) << result.error.domain << " " << result.error.code;
      ASSERT_TRUE(into->live.has_value());
      EXPECT_EQ(into->live->begun, into->live->ended);
    }
    // The bitmaps start different: every pixel must have been written.
    int differing = 0, differingLive = 0, inked = 0;
    const runtime::HostPixelLayout& page = *sink.finished->Layout();
    for (int32_t y = 0; y < page.height; ++y)
      for (int32_t x = 0; x < page.width; ++x) {
        differing += sink.live->Word(x, y) != sink.finished->Word(x, y);
        differingLive += onlyLive.live->Word(x, y) != sink.finished->Word(x, y);
        inked += sink.finished->Word(x, y) != 0xffff;
      }
    EXPECT_GT(page.height, 100);
    EXPECT_GT(inked, 50);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(differingLive, 0);
  }
}

// The bands a page is painted in, as the sink receives them.
class BandSink final : public paint::PageRowSink {
 public:
  struct Band {
    int32_t y0, rows;
    bool allBlue;
  };
  void Begin(int32_t width, int32_t height) override { width_ = width, height_ = height; }
  void Rows(int32_t y0, int32_t count, int32_t width, const uint8_t* first, int64_t rowStep) override {
    bool allBlue = width == width_;
    for (int32_t k = 0; k < count && allBlue; ++k)
      for (int32_t x = 0; x < width && allBlue; ++x) {
        const uint8_t* p = first + k * rowStep + 4 * x;
        allBlue = p[0] == 255 && p[1] == 0 && p[2] == 0;
      }
    bands.push_back({y0, count, allBlue});
  }
  int32_t width_ = 0, height_ = 0;
  std::vector<Band> bands;
};

// Every band plays the page's content again, so a page is cut into as few
// bands as its size allows, of equal height: one band for a page a little
// over the band size (a letter or A4 page at 96 dpi is), none above it by
// more than a row, and together every row once, painted.
TEST(RendererPageTest, PagesArePaintedInTheFewestBandsOfEqualHeight) {
  constexpr int64_t kLargest = paint::PageRenderer::kBandBytes + paint::PageRenderer::kBandSlackBytes;
  // A 100-point page at `dpi` is about 1.39·dpi pixels square; a pixel
  // takes 5 bytes.
  const struct {
    double dpi;
    size_t bands;
  } cases[] = {
      {72.0, 1},     // far below the band size
      {670.0, 1},    // 931 pixels square: over kBandBytes, within the slack
      {710.0, 2},    // 986 pixels square: just over the slack
      {1440.0, 5},   // 2000 pixels square: several bands
      {1441.0, 5},   // rows that do not divide evenly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    BandSink sink;
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        testsupport::StreamBody("", "0 0 1 rg -10 -10 120 120 re f"),
    };
    const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, sink, nullptr, nullptr, c.dpi);
    ASSERT_FALSE(result.failed) << result.error.domain << " " << result.error.code;
    const int64_t rowBytes = int64_t{sink.width_} * 5;
    ASSERT_EQ(sink.bands.size(), c.bands);
    // The fewest: one band fewer could not hold the page.
    EXPECT_GT(int64_t{sink.height_} * rowBytes, int64_t(c.bands - 1) * kLargest);
    int32_t next = 0;
    for (size_t i = 0; i < sink.bands.size(); ++i) {
      const BandSink::Band& band = sink.bands[i];
      EXPECT_EQ(band.y0, next) << "band " << i;
      EXPECT_LE(int64_t{band.rows - 1} * rowBytes, kLargest) << "band " << i;
      // Equal heights: only the last band may be shorter, by less than one
      // row per band.
      if (i + 1 < sink.bands.size()) {
        EXPECT_EQ(band.rows, sink.bands[0].rows) << "band " << i;
      }
      EXPECT_GT(band.rows + static_cast<int32_t>(sink.bands.size()), sink.bands[0].rows) << "band " << i;
      EXPECT_TRUE(band.allBlue) << "band " << i;
      next = band.y0 + band.rows;
    }
    EXPECT_EQ(next, sink.height_);
  }
}

// A clip of fifty one-point teeth (a hundred edges in every row) serves
// three fills in a row, each painted in an arena scope of its own. On a page
// taller than one band of the scan converter the fills and the part of the
// clip they show lie wholly in its second band, loaded while the first fill
// paints. Every fill paints, and keeps to the teeth.
TEST(RendererPageTest, ManyEdgedClipServesEveryFillThroughIt) {
  for (const int height : {100, 8100}) {
    SCOPED_TRACE(height);
    std::string content = "q ";
    for (int k = 0; k < 50; ++k) content += std::to_string(2 * k) + " 0 1 " + std::to_string(height) + " re ";
    content += "W n 1 0 0 rg 0 10 100 20 re f 0 1 0 rg 0 40 100 20 re f 0 0 1 rg 0 70 100 20 re f Q\n";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 " + std::to_string(height) + "] /Contents 4 0 R >>",
        testsupport::StreamBody("", content),
    };
    PixelSink pixels;
    const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, pixels, nullptr);
    ASSERT_FALSE(result.failed) << result.error.domain << " " << result.error.code;
    ASSERT_EQ(result.height, height);
    const Rgb white{255, 255, 255};
    const std::pair<int, Rgb> strips[] = {{20, {255, 0, 0}}, {50, {0, 255, 0}}, {80, {0, 0, 255}}};
    for (const auto& [userY, colour] : strips) {
      int wrong = 0;
      for (int x = 0; x < 100; ++x) wrong += pixels.At(x, height - 1 - userY) != (x % 2 == 0 ? colour : white);
      EXPECT_EQ(wrong, 0) << "strip at " << userY;
    }
    EXPECT_EQ(pixels.At(0, height - 1 - 35), white);
  }
}

}  // namespace
