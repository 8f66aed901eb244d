// Pages that nest q thousands deep, painted: objects each in q without Q
// all show, and a Q deep down, one that ends a text object included, gives
// back the state of its own q.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "paint/PageRenderer.h"
#include "paint/Renderer.h"
#include "tests/content/PageImages.h"
#include "tests/content/ProbeAndMutoolPages.h"
#include "tests/content/PagePixelSink.h"
#include "tests/text/ProbeTextSupport.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/SmallPdfFile.h"

namespace {

std::string Repeat(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

TEST(DeepSavesRenderTest, EveryLevelPaintsAndRestoresItsOwnState) {
  struct Case {
    const char* name;
    std::string content;
    // Red, green and blue at user (50, 50) of the 100 x 100 point page.
    int red, green, blue;
  };
  const Case cases[] = {
      {"2000 objects in q without Q", Repeat("q 1 0 0 rg 0 0 100 100 re f ", 2000) + "q 0 0 1 rg 40 40 20 20 re f", 0,
       0, 255},
      {"Q ending a text object 600 deep", Repeat("q ", 600) + "0 0 1 rg q 1 0 0 rg BT Q 0 0 100 100 re f", 0, 0, 255},
      {"Q 1500 deep", Repeat("q ", 1500) + "0 1 0 rg q 1 0 0 rg Q 0 0 100 100 re f", 0, 255, 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        testsupport::StreamBody("", c.content),
    };
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, pixels, &told);
    EXPECT_FALSE(result.failed) << c.name << ": code " << result.error.code;
    const auto pixel = pixels.At(50, 49);
    EXPECT_NEAR(pixel[0], c.red, 2) << c.name;
    EXPECT_NEAR(pixel[1], c.green, 2) << c.name;
    EXPECT_NEAR(pixel[2], c.blue, 2) << c.name;
  }
}

// A one-page file of 65,000 objects (the page's resources name 64,995
// parameter sets) whose content opens 46,393 q it never closes, each around
// a small coloured square and a parameter set. Its held data (the big
// resource dictionary, the recorded content, the open saves) passed the
// device's 10 MiB and the page drew nothing: the open saves held 4.4 MB
// of it. The same page with its content twice as long ran out of memory
// while the whole recorded program was held for playbacks that can read
// the content again. Drawn through the probe under that budget, like
// mutool.
TEST(DeepSavesRenderTest, AManyObjectPageOfUnclosedSavesDrawsWithinTheBudget) {
  if (pdftest::RunCommand("mutool -v 2>&1").out.empty()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  constexpr int kObjects = 65000;
  constexpr int kFirstSet = 6;
  std::string sets;
  for (int i = kFirstSet; i <= kObjects; ++i) sets += " /G" + std::to_string(i) + " " + std::to_string(i) + " 0 R";
  for (const int saves : {46393, 2 * 46393}) {
    std::string content;
    char step[128];
    for (int i = 0; i < saves; ++i) {
      std::snprintf(step, sizeof(step), "q %.2f %.2f %.2f rg %d %d 5 5 re f /G%d gs\n", (i % 7) / 7.0,
                    (i % 11) / 11.0, (i % 13) / 13.0, i % 100 * 6, i / 100 % 130 * 6, kFirstSet + i % 97);
      content += step;
    }
    pdftest::PdfWriter writer;
    writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R /Contents 5 0 R >>")
        .Object(4, "<< /ExtGState <<" + sets + " >> >>")
        .Object(5, testsupport::StreamBody("", content));
    for (int i = kFirstSet; i <= kObjects; ++i) {
      writer.Object(static_cast<uint32_t>(i), "<< /Type /ExtGState /CA 1 /ca 1 >>");
    }
    writer.ClassicTable("/Root 1 0 R");
    const std::string path = texttest::WriteTempPdf("many_objects_deep_saves", writer.Text());
    const contenttest::ProbeAndMutoolPage page = contenttest::DrawFirstPageByBoth(path);
    EXPECT_EQ(page.render.status, 0) << saves << " saves: " << page.render.out;
    EXPECT_EQ(page.render.out.find("out of memory"), std::string::npos) << saves << " saves: " << page.render.out;
    ASSERT_TRUE(page.drawn) << saves << " saves";
    EXPECT_GE(pageimages::Psnr(page.ours, page.theirs), 30.0) << saves << " saves";
    std::remove(path.c_str());
  }
}

}  // namespace
