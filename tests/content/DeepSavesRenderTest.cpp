// Pages that nest q thousands deep, painted: objects each in q without Q
// all show, and a Q deep down, one that ends a text object included, gives
// back the state of its own q.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/PageRenderer.h"
#include "paint/Renderer.h"
#include "tests/content/PagePixelSink.h"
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

}  // namespace
