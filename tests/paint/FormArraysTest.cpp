// A form's "BBox" and "Matrix" whose items are indirect numbers, as some
// writers emit them, paint as the same arrays written out; an item that is
// no number makes the form malformed, and the page reports it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "paint/PageRenderer.h"
#include "paint/Renderer.h"
#include "tests/content/PagePixelSink.h"
#include "tests/support/SmallPdfFile.h"

namespace {

struct FormCase {
  const char* name;
  const char* box;
  const char* matrix;
  bool malformed;
};

// A grey form over the left half of a 100 x 100 point page, moved right by
// its matrix: its box runs to x = 50 and its matrix moves it by 50, with
// object 6 the number 50 and object 7 a name.
TEST(FormArraysTest, IndirectNumbersInTheBoxAndMatrixAreResolved) {
  const FormCase cases[] = {
      {"direct", "[0 0 50 100]", "[1 0 0 1 50 0]", false},
      {"indirect box item", "[0 0 6 0 R 100]", "[1 0 0 1 50 0]", false},
      {"indirect matrix item", "[0 0 50 100]", "[1 0 0 1 6 0 R 0]", false},
      {"name in the box", "[0 0 7 0 R 100]", "[1 0 0 1 50 0]", true},
  };
  for (const FormCase& c : cases) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /G 5 0 R "
        ">> >> >>",
        testsupport::StreamBody("", "/G Do 1 0 0 rg 0 0 10 10 re f"),
        testsupport::StreamBody(std::string("/Type /XObject /Subtype /Form /BBox ") + c.box + " /Matrix " + c.matrix,
                                "0.5 g 0 0 100 100 re f"),
        "50",
        "/Fifty",
    };
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result = contenttest::RenderSmallFilePage(objects, pixels, &told);
    EXPECT_EQ(result.failed, c.malformed) << c.name;
    if (c.malformed) {
      EXPECT_TRUE(result.error.IsRuntime(runtime::kMalformed)) << c.name;
      continue;
    }
    // Grey where the form's box lands (user x 50 to 100), white left of it,
    // and the red square painted after the form.
    auto at = [&](int x, int y) { return pixels.At(x, 99 - y); };
    EXPECT_NEAR(at(75, 50)[0], 128, 2) << c.name;
    EXPECT_NEAR(at(75, 50)[2], 128, 2) << c.name;
    EXPECT_EQ(at(25, 50)[1], 255) << c.name;
    EXPECT_EQ(at(5, 5)[0], 255) << c.name;
    EXPECT_EQ(at(5, 5)[1], 0) << c.name;
  }
}

}  // namespace
