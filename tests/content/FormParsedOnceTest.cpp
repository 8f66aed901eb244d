// The programs that a page plays many times are parsed once for the page:
// a tiling pattern's cell, played for every cell of every fill, and an
// appearance form that several annotations share come from the document's
// form cache. The pixels are mutool's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/content/MutoolPage.h"
#include "tests/content/PagePixelSink.h"
#include "tests/support/SmallPdfFile.h"

namespace form_parsed_once_test {

TEST(FormParsedOnceTest, PatternCellsAndSharedAppearancesAreParsedOnce) {
  struct Case {
    const char* name;
    std::string pageEntries;
    std::string content;
    // Device pixels (x, y from the top) compared with mutool.
    std::vector<std::pair<int, int>> probes;
  };
  const Case cases[] = {
      // 100 cells in each of two fills.
      {"a tiling pattern filling the page twice", "/Resources << /Pattern << /P 5 0 R >> >>",
       "/Pattern cs /P scn 0 0 100 50 re f 0 50 100 50 re f",
       {{2, 97}, {7, 97}, {12, 42}, {17, 42}}},
      {"two annotations sharing one appearance", "/Annots [6 0 R 7 0 R]", "",
       {{20, 80}, {70, 30}, {50, 50}}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] " + c.pageEntries + " /Contents 4 0 R >>",
        testsupport::StreamBody("", c.content),
        testsupport::StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                                "/Resources << >>",
                                "1 0 0 rg 0 0 5 5 re f"),
        "<< /Type /Annot /Subtype /Square /Rect [10 10 30 30] /AP << /N 8 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [60 60 80 80] /AP << /N 8 0 R >> >>",
        testsupport::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 1 rg 0 0 20 20 re f"),
    };
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    uint32_t builds = 0;
    const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, pixels, &told, &builds);
    EXPECT_FALSE(result.failed) << c.name << ": code " << result.error.code;
    EXPECT_EQ(builds, 1u) << c.name;
    contenttest::ExpectLikeMutool(testsupport::SmallPdfFile(objects), pixels, c.probes, 2, c.name);
  }
}

}  // namespace form_parsed_once_test
