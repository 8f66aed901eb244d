// A page's parsed program is kept by the renderer for the page's next draw
// while memory allows: drawing a page again parses it no more, a purge of
// the caches makes the next draw parse it again, and a program too large
// to keep (past a megabyte, and past what the budget has room for) gives
// back what it has played and reads its content again for the next band
// and the next draw. Every draw is compared with mutool.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "color/ColorContext.h"
#include "content/DocumentFontSource.h"
#include "paint/PageRenderer.h"
#include "paint/Type3Painting.h"
#include "runtime/host/ApplicationServices.h"
#include "tests/content/MutoolPage.h"
#include "tests/content/PagePixelSink.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/SmallPdfFile.h"

namespace page_program_kept_test {

// A page 100 points wide and `height` high: `squares` small squares of
// changing colours across it (each a different operation, so the program
// grows with their count), then blue squares at its top and bottom and a
// red one in its middle.
std::vector<std::string> SquaresPage(int height, int squares) {
  std::string content;
  char step[128];
  for (int i = 0; i < squares; ++i) {
    std::snprintf(step, sizeof(step), "%.3f %.3f 0.5 rg %d %d 2 2 re f\n", (i % 97) / 97.0, (i % 89) / 89.0,
                  i % 48 * 2 + 2, 60 + (i / 48) * (height - 120) / (squares / 48 + 1));
    content += step;
  }
  content += "0 0 1 rg 10 10 30 30 re f 10 " + std::to_string(height - 40) + " 30 30 re f ";
  content += "1 0 0 rg 60 " + std::to_string(height / 2) + " 30 30 re f";
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 " + std::to_string(height) + "] /Contents 4 0 R >>",
      testsupport::StreamBody("", content),
  };
}

TEST(PageProgramKeptTest, ADrawnPageIsParsedOnceUnlessPurgedOrTooLargeToKeep) {
  struct Case {
    const char* name;
    int height;
    int squares;
    // The memory budget (kNoLimit: none).
    uint32_t budget;
    // Programs built over three draws, the caches purged before the third.
    uint32_t builds;
  };
  const Case cases[] = {
      {"a short page", 200, 200, runtime::kNoLimit, 2},
      // About 8 MB of pixels: painted in two bands that share the program.
      {"a tall page painted in bands", 20000, 200, runtime::kNoLimit, 2},
      // A program of more than a megabyte: its content is read for each
      // band and each draw.
      {"a page whose program is too large to keep", 20000, 40000, runtime::kNoLimit, 3},
      // The same program within the device's budget, which has room for it
      // beside a band: kept for the second band and the next draw.
      {"a large program the budget has room for", 20000, 40000, runtime::kHostMemoryBudget, 2},
      // A budget that a band nearly fills: read again for each band.
      {"a large program the budget has no room for", 20000, 40000, 6u << 20, 3},
      // Room for the program once, not for it counted twice (its own lists
      // among what the budget already holds): kept.
      {"a large program the budget has room for once", 20000, 40000, 15u << 19, 2},
  };
  if (!contenttest::HaveMutool()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  for (const Case& c : cases) {
    const std::string file = testsupport::SmallPdfFile(SquaresPage(c.height, c.squares));
    runtime::LibraryContext context;
    context.memory.SetBudget(c.budget);
    // The document reads these bytes in place.
    pdftest::OpenDocument document(&context, file);
    color::ColorContext colors(&context, &*document);
    content::DocumentFontSource fonts(*document, &paint::Type3GlyphPainter());
    paint::PageRenderer renderer(*document, colors, &fonts);
    // The top, middle and bottom squares, the first small one (drawn
    // first, in the last band) and a gap, in device pixels from the top.
    const std::vector<std::pair<int, int>> probes = {
        {25, c.height - 25}, {75, c.height / 2 - 15}, {25, 25}, {3, c.height - 61}, {5, c.height / 2}};
    for (int draw = 0; draw < 3; ++draw) {
      if (draw == 2) context.cacheManager.PurgeTo(0, false);
      contenttest::PagePixelSink pixels;
      paint::CountingPaintTarget told;
      const paint::PageRenderer::Result result = renderer.Render(0, 72.0, pixels, &told);
      const std::string label = std::string(c.name) + ", draw " + std::to_string(draw + 1);
      EXPECT_FALSE(result.failed) << label << ": code " << result.error.code;
      contenttest::ExpectLikeMutool(file, pixels, probes, 2, label);
    }
    EXPECT_EQ(renderer.Programs().Builds(), c.builds) << c.name;
  }
}

}  // namespace page_program_kept_test
