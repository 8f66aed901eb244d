// A page painted in bands whose transparency group needs a layer as large
// as the band: when the band and the layer would take most of the budget
// together, the band is cut to shorter bands before the group's content
// plays (rather than after it ran out of memory part way through), and the
// pixels are those of the page painted without a budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color/ColorContext.h"
#include "content/DocumentFontSource.h"
#include "paint/PageRenderer.h"
#include "runtime/host/ApplicationServices.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/SmallPdfFile.h"

namespace {

// Every band's height, and the page's pixels (blue, green, red, unused).
class BandPixelSink final : public paint::PageRowSink {
 public:
  void Begin(int32_t width, int32_t height) override {
    width_ = width;
    pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  }
  void Rows(int32_t y0, int32_t count, int32_t width, const uint8_t* first, int64_t rowStep) override {
    bandRows.push_back(count);
    for (int32_t k = 0; k < count; ++k) {
      const uint8_t* row = first + k * rowStep;
      std::copy(row, row + int64_t{width} * 4, &pixels[(static_cast<size_t>(y0 + k) * width_) * 4]);
    }
  }
  std::vector<int32_t> bandRows;
  std::vector<uint8_t> pixels;

 private:
  int32_t width_ = 0;
};

struct Painted {
  std::vector<int32_t> bandRows;
  std::vector<uint8_t> pixels;
  uint64_t peakBytes = 0;
};

Painted PaintPage(const std::string& file, double dpi, uint32_t budget) {
  runtime::LibraryContext context;
  context.memory.SetBudget(budget);
  pdftest::OpenDocument document(&context, file);
  color::ColorContext colors(&context, &*document);
  content::DocumentFontSource fonts(*document, &paint::Type3GlyphPainter());
  paint::PageRenderer renderer(*document, colors, &fonts);
  BandPixelSink sink;
  const paint::PageRenderer::Result result = renderer.Render(0, dpi, sink, nullptr);
  EXPECT_FALSE(result.failed) << "code " << result.error.code;
  return {sink.bandRows, sink.pixels, context.memory.peakBytes};
}

TEST(GroupLayerBandTest, ABandLeavingTooLittleBesideAGroupLayerIsShortenedBeforeTheGroupPlays) {
  // A 100-point page at 1440 dpi: 2000 pixels square, planned as 5 bands of
  // 400 rows (4 MB of device each).
  constexpr double kDpi = 1440.0;
  constexpr int32_t kPlannedRows = 400;
  const struct {
    const char* name;
    const char* group;  // the form's group dictionary
    const char* box;    // the form's bounding box
    const char* draw;   // the page's content
    bool shortened;
    int64_t layerBytesPerPixel;
  } cases[] = {
      // A translucent group takes a layer of 5 bytes a pixel: 8 MB with its
      // band.
      {"translucent page group", "/S /Transparency", "0 0 100 100", "/Half gs /Grp Do", true, 5},
      // An opaque group in another colour space takes one of 6 bytes.
      {"CMYK page group", "/S /Transparency /CS /DeviceCMYK /I true", "0 0 100 100", "/Grp Do", true, 6},
      // A group over a fifth of the page leaves room enough.
      {"small group", "/S /Transparency", "0 0 20 100", "/Half gs /Grp Do", false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = testsupport::SmallPdfFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /XObject << /Grp 5 0 R "
        ">> /ExtGState << /Half << /ca 0.5 >> >> >> >>",
        testsupport::StreamBody("", std::string("0 1 0 rg 0 0 100 100 re f ") + c.draw),
        testsupport::StreamBody(std::string("/Type /XObject /Subtype /Form /BBox [") + c.box + "] /Group << " +
                                    c.group + " >>",
                                "0 0 1 rg 0 0 100 100 re f 1 0 0 rg 10 30 50 40 re f"),
    });
    const Painted budgeted = PaintPage(file, kDpi, runtime::kHostMemoryBudget);
    const Painted unlimited = PaintPage(file, kDpi, runtime::kNoLimit);
    const std::vector<int32_t> planned(5, kPlannedRows);
    EXPECT_EQ(unlimited.bandRows, planned);
    EXPECT_EQ(budgeted.bandRows, c.shortened ? std::vector<int32_t>(10, kPlannedRows / 2) : planned);
    if (c.shortened) {
      // The band of planned height was given up before its layer was made.
      constexpr int64_t kBandBytes = int64_t{2000} * kPlannedRows * 5;
      EXPECT_LT(budgeted.peakBytes, static_cast<uint64_t>(kBandBytes + int64_t{2000} * kPlannedRows *
                                                                             c.layerBytesPerPixel));
    }
    EXPECT_LE(budgeted.peakBytes, runtime::kHostMemoryBudget);
    EXPECT_TRUE(budgeted.pixels == unlimited.pixels);
  }
}

}  // namespace
