// What a render says of a page it could not draw whole: the parts left out
// to their fall-backs (counted, with the first error) and the page values
// read in place of damaged ones, while the page is still painted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/Renderer.h"
#include "pdf/PageBoxes.h"
#include "tests/content/PagePixelSink.h"

namespace {

TEST(RenderSkipRecordTest, ARenderReportsWhatItLeftOutAndWhatItRepaired) {
  struct Case {
    const char* name;
    std::string pageKeys;  // added to the page dictionary (object 3)
    std::string content;
    bool skips;
    uint8_t repairs;
  };
  const Case cases[] = {
      {"a whole page", "", "1 0 0 rg 0 0 20 20 re f", false, 0},
      {"a colour space that cannot be read", "/Resources << /ColorSpace << /CS0 [/Indexed /DeviceRGB] >> >>",
       "/CS0 cs 0 sc 0 0 20 20 re f", true, 0},
      {"a font that cannot be read", "/Resources << /Font << /F1 7 0 R >> >>",
       "BT /F1 12 Tf 2 2 Td (A) Tj ET 1 0 0 rg 0 0 20 20 re f", true, 0},
      {"a rotation between quarter turns", "/Rotate 100", "1 0 0 rg 0 0 20 20 re f", false,
       pdf::PageBoxes::kRotationBetweenQuarterTurns},
      {"a parent chain that loops", "/Parent 5 0 R", "1 0 0 rg 0 0 20 20 re f", false,
       pdf::PageBoxes::kParentChainLoops},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string parent = c.pageKeys.find("/Parent") == std::string::npos ? "/Parent 2 0 R " : "";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page " + parent + c.pageKeys + " /MediaBox [0 0 20 20] /Contents 4 0 R >>",
        testsupport::StreamBody("", c.content),
        "<< /Type /Pages /Parent 6 0 R /Kids [3 0 R] >>",
        "<< /Type /Pages /Parent 5 0 R /Kids [5 0 R] >>",
        "<< /Type /Font /Subtype /Type0 /DescendantFonts 8 >>",
    };
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, pixels, &told);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.skipped.count != 0, c.skips) << result.skipped.first.domain << " " << result.skipped.first.code;
    EXPECT_EQ(result.repairs, c.repairs);
    // Text in a font that cannot be drawn is told to the paint target.
    EXPECT_EQ(told.Count(paint::PaintNotice::kUndrawableFont), c.pageKeys.find("/Font") != std::string::npos ? 1u : 0u);
  }
}

TEST(RenderSkipRecordTest, TextInAnUnusableFontIsToldAndStillClips) {
  // A composite font with no program and no collection a device font could
  // stand in for cannot place its glyphs. The target is told once; in a
  // clipping mode the text still clips, to nothing, so the fill it was to
  // reveal does not cover the page; in a painting mode nothing is clipped.
  struct Case {
    const char* name;
    int renderMode;
    bool redAway;  // the fill shows far from the text
  } cases[] = {
      {"fill", 0, true},
      {"invisible", 3, true},
      {"fill and clip", 4, false},
      {"clip only", 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /MediaBox [0 0 20 20] /Contents 4 0 R >>",
        testsupport::StreamBody("", "BT /F1 6 Tf " + std::to_string(c.renderMode) +
                                        " Tr 1 1 Td <0001> Tj ET 1 0 0 rg 0 0 20 20 re f"),
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /FontDescriptor << /Flags 4 >> >>",
    };
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, pixels, &told);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(told.Count(paint::PaintNotice::kUndrawableFont), 1u);
    const contenttest::PagePixelSink::Rgb red{255, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(pixels.At(15, 5), c.redAway ? red : white);
  }
}

}  // namespace
