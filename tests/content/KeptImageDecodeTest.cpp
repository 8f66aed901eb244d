// A page that draws one large mask (or image) under many small draws is
// decoded once per page render, also when the page is drawn in pieces as
// the viewer draws it, and under the device's memory budget: the reduced
// rows of the first draw are kept for the others. The pixels are mutool's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/caches/ObjectCache.h"
#include "runtime/host/HostServices.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/objects/RefCount.h"
#include "runtime/threads/PerfFrequency.h"
#include "tests/content/MutoolPage.h"
#include "tests/content/PagePixelSink.h"
#include "tests/support/SmallPdfFile.h"

namespace kept_image_decode_test {

// 1-bit samples, set in the top-left and bottom-right quarters.
std::string QuarterBits(int width, int height) {
  const int rowBytes = (width + 7) / 8;
  std::string data(size_t(rowBytes) * height, '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((x < width / 2) == (y < height / 2)) data[size_t(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
  }
  return data;
}

// RGB samples, one colour per quarter.
std::string QuarterColours(int width, int height) {
  std::string data(size_t(width) * height * 3, '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int quarter = (x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2);
      static const char colours[4][3] = {{'\xE0', 0, 0}, {0, '\xA0', 0}, {0, 0, '\xE0'}, {'\xF0', '\xC0', 0}};
      std::copy_n(colours[quarter], 3, &data[(size_t(y) * width + x) * 3]);
    }
  }
  return data;
}

// Colour indices 0 to 3, one per quarter, for a palette in the order of
// QuarterColours.
std::string QuarterIndices(int width, int height) {
  std::string data(size_t(width) * height, '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      data[size_t(y) * width + x] = static_cast<char>((x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2));
    }
  }
  return data;
}

// Fills a page's pixels from several renders of parts of it.
class PiecesSink final : public paint::PageRowSink {
 public:
  explicit PiecesSink(contenttest::PagePixelSink& pixels) : pixels_(pixels) {}
  void Begin(int32_t width, int32_t height) override {
    if (!begun_) pixels_.Begin(width, height);
    begun_ = true;
  }
  void Rows(int32_t y0, int32_t count, int32_t width, const uint8_t* first, int64_t rowStep) override {
    pixels_.Rows(y0, count, width, first, rowStep);
  }

 private:
  contenttest::PagePixelSink& pixels_;
  bool begun_ = false;
};

// The context under the device's budget (unless `underBudget` is false),
// set before anything is allocated.
struct BudgetContext {
  explicit BudgetContext(bool underBudget) {
    if (underBudget) context.memory.SetBudget(runtime::kHostMemoryBudget);
  }
  runtime::LibraryContext context;
};

// A page renderer over `file` (whose bytes the document reads in place, so
// they must outlive it) under the device's budget, or with no limit.
struct BudgetRenderer : BudgetContext {
  explicit BudgetRenderer(const std::string& file, bool underBudget = true)
      : BudgetContext(underBudget),
        document(&context, file), colors(&context, &*document), fonts(*document, &paint::Type3GlyphPainter()),
        renderer(*document, colors, &fonts) {}
  pdftest::OpenDocument document;
  color::ColorContext colors;
  content::DocumentFontSource fonts;
  paint::PageRenderer renderer;
};

// Renders the page of `file` at 72 dpi in `pieces` bands of rows of equal
// height under the device's budget, as the viewer draws a page in pieces,
// into `pixels`; the number of image streams decoded.
uint32_t RenderInPieces(const std::string& file, int width, int height, int pieces,
                        contenttest::PagePixelSink& pixels, const std::string& name) {
  BudgetRenderer setup(file);
  runtime::LibraryContext& context = setup.context;
  paint::PageRenderer& renderer = setup.renderer;
  PiecesSink sink(pixels);
  paint::CountingPaintTarget told;
  const int rows = height / pieces;
  for (int piece = 0; piece < pieces; ++piece) {
    paint::PageRenderer::Area area;
    area.pixels = runtime::IntRect{0, rows * piece, width, piece + 1 == pieces ? height : rows * piece + rows};
    const paint::PageRenderer::Result result = renderer.Render(0, 72.0, sink, &told, &area);
    EXPECT_FALSE(result.failed) << name << ": code " << result.error.code;
  }
  EXPECT_LE(context.memory.peakBytes, runtime::kHostMemoryBudget) << name;
  return renderer.ReducedImages().Decodes();
}

TEST(KeptImageDecodeTest, ALargeMaskDrawnManyTimesIsDecodedOncePerPageRender) {
  constexpr int kWidth = 8000, kHeight = 4000;
  const std::string bits = pdftest::Deflate(QuarterBits(kWidth, kHeight));
  const std::string size = "/Width " + std::to_string(kWidth) + " /Height " + std::to_string(kHeight);
  struct Case {
    const char* name;
    std::string image;  // object 5
    std::string mask;   // object 6
    uint32_t streams;   // distinct streams decoded
  };
  // 2 x 2 pixels: red, green / blue, yellow.
  const std::string smallRgb = std::string("\xE0\0\0\0\xA0\0", 6) + std::string("\0\0\xE0\xF0\xC0\0", 6);
  const Case cases[] = {
      {"a small image under a shared soft mask",
       testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                               "/BitsPerComponent 8 /SMask 6 0 R",
                               smallRgb),
       testsupport::StreamBody("/Type /XObject /Subtype /Image " + size +
                                   " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                               bits),
       2},
      {"a small image under a shared stencil mask",
       testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                               "/BitsPerComponent 8 /Mask 6 0 R",
                               smallRgb),
       testsupport::StreamBody("/Type /XObject /Subtype /Image " + size +
                                   " /ImageMask true /Decode [1 0] /Filter /FlateDecode",
                               bits),
       2},
      {"a large image mask", 
       testsupport::StreamBody("/Type /XObject /Subtype /Image " + size + " /ImageMask true /Filter /FlateDecode",
                               bits),
       "<< >>", 1},
      {"a large image",
       testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 1600 /Height 800 /ColorSpace /DeviceRGB "
                               "/BitsPerComponent 8 /Filter /FlateDecode",
                               pdftest::Deflate(QuarterColours(1600, 800))),
       "<< >>", 1},
      // Colour indices are converted before they are reduced: the packed
      // samples are kept, not the reduced rows, and inflated once.
      {"an indexed image",
       testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace [/Indexed "
                               "/DeviceRGB 3 <E0000000A0000000E0F0C000>] /BitsPerComponent 8 /Filter /FlateDecode",
                               pdftest::Deflate(QuarterIndices(256, 256))),
       "<< >>", 1},
  };
  // 40 draws of 40 x 20 points in a grid of 8 x 5 cells of 50 x 40.
  std::string content = "0 0.4 0.8 rg ";
  for (int k = 0; k < 40; ++k) {
    content += "q 40 0 0 20 " + std::to_string(5 + 50 * (k % 8)) + " " + std::to_string(10 + 40 * (k / 8)) +
               " cm /Im Do Q ";
  }
  // Quarter centres of the first, a middle and the last draw (y from the top).
  std::vector<std::pair<int, int>> probes;
  for (const int k : {0, 19, 39}) {
    const int left = 5 + 50 * (k % 8), top = 200 - (10 + 40 * (k / 8)) - 20;
    for (const int dx : {10, 30}) {
      for (const int dy : {5, 15}) probes.emplace_back(left + dx, top + dy);
    }
  }
  for (const Case& c : cases) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /XObject << /Im 5 0 R >> >> "
        "/Contents 4 0 R >>",
        testsupport::StreamBody("", content),
        c.image,
        c.mask,
    };
    const std::string file = testsupport::SmallPdfFile(objects);
    for (const bool inPieces : {false, true}) {
      const std::string name = std::string(c.name) + (inPieces ? ", drawn in four pieces" : ", drawn whole");
      contenttest::PagePixelSink pixels;
      EXPECT_EQ(RenderInPieces(file, 400, 200, inPieces ? 4 : 1, pixels, name), c.streams) << name;
      contenttest::ExpectLikeMutool(file, pixels, probes, 24, name);
    }
  }
}

// A map's tile that the page's frame cuts is kept as drawn, converted and
// reduced whole, when that copy is a quarter of its packed samples or less:
// it then outlives the pages between two views of the map. Drawn larger,
// only the part that shows is converted, and the packed samples are kept.
TEST(KeptImageDecodeTest, ACutTileIsKeptAsDrawnWhenThatCopyIsSmall) {
  const std::string tile = testsupport::StreamBody(
      "/Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace [/Indexed /DeviceRGB 3 "
      "<E0000000A0000000E0F0C000>] /BitsPerComponent 8 /Filter /FlateDecode",
      pdftest::Deflate(QuarterIndices(256, 256)));
  const struct {
    const char* name;
    int size;  // the tile's side on the page, in points (pixels at 72 dpi)
    bool keptAsDrawn;
  } cases[] = {
      {"a quarter of its size: kept as drawn", 64, true},
      {"at its size: its packed samples kept", 256, false},
  };
  for (const auto& c : cases) {
    // The tile reaches past the page's right and top edges.
    const int page = c.size * 3 / 4;
    const std::string size = std::to_string(c.size);
    const std::string file = testsupport::SmallPdfFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page) + " " + std::to_string(page) +
            "] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
        testsupport::StreamBody("", "q " + size + " 0 0 " + size + " 0 0 cm /Im Do Q"),
        tile,
    });
    BudgetRenderer setup(file);
    contenttest::PagePixelSink pixels;
    for (int draw = 0; draw < 2; ++draw) {
      const paint::PageRenderer::Result result = setup.renderer.Render(0, 72.0, pixels, nullptr);
      ASSERT_FALSE(result.failed) << c.name;
    }
    EXPECT_EQ(setup.renderer.ReducedImages().Decodes(), 1u) << c.name;
    bool asDrawn = false;
    const runtime::CostCache& kept = setup.renderer.ReducedImages().Cache();
    for (const runtime::CacheEntry* entry = kept.First(); entry != nullptr; entry = runtime::CostCache::Next(entry)) {
      raster::ReducedImageKey key;
      std::memcpy(&key, entry->key, sizeof key);
      asDrawn |= key.role == raster::ReducedImageKey::kImageAsDrawn;
    }
    EXPECT_EQ(asDrawn, c.keptAsDrawn) << c.name;
    // A point in the tile's lower left quarter (blue) and one in its upper
    // right (green), y from the top.
    const int quarter = c.size / 4;
    contenttest::ExpectLikeMutool(file, pixels, {{quarter, page - quarter}, {page - quarter / 2, quarter / 2}}, 24,
                                  c.name);
  }
}

}  // namespace kept_image_decode_test

namespace kept_image_decode_test {

// A decode of up to a third of the budget is kept: a photograph enlarged
// on a page drawn in bands, or on the pages after it, is decoded once (here
// 2,000 x 1,500 gray samples, 3 MB against 10 MiB). A larger one (3,000 x
// 1,500, 4.5 MB) is not kept: each draw decodes again. Either way the page
// renders within the budget, here a piece of it as the viewer draws it when
// zoomed in.
TEST(KeptImageDecodeTest, ADecodeUpToAThirdOfTheBudgetIsKeptAndALargerOneDecodedAtEachDraw) {
  struct Case {
    int width;
    uint32_t decodes;
  };
  for (const Case& c : {Case{2000, 1u}, Case{3000, 2u}}) {
    SCOPED_TRACE(c.width);
    const int half = c.width / 2;
    std::string samples(size_t(c.width) * 1500, '\0');
    for (size_t k = 0; k < samples.size(); ++k)
      samples[k] = static_cast<char>(int(k % size_t(c.width)) < half ? 40 : 200);
    const std::string size = std::to_string(c.width);
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size +
            " 3000] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
        testsupport::StreamBody("", "q " + size + " 0 0 1500 0 0 cm /Im Do Q q " + size +
                                        " 0 0 1500 0 1500 cm /Im Do Q"),
        testsupport::StreamBody("/Type /XObject /Subtype /Image /Width " + size +
                                    " /Height 1500 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                pdftest::Deflate(samples)),
    };
    const std::string file = testsupport::SmallPdfFile(objects);
    BudgetRenderer setup(file);
    runtime::LibraryContext& context = setup.context;
    paint::PageRenderer& renderer = setup.renderer;
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    paint::PageRenderer::Area area;
    // Across the seam of the two draws, on both halves of the samples.
    area.pixels = runtime::IntRect{half - 100, 1400, half + 100, 1600};
    const paint::PageRenderer::Result result = renderer.Render(0, 72.0, pixels, &told, &area);
    EXPECT_FALSE(result.failed) << "code " << result.error.code;
    EXPECT_EQ(renderer.ReducedImages().Decodes(), c.decodes);
    EXPECT_LE(context.memory.peakBytes, runtime::kHostMemoryBudget);
    // The sink keeps the piece's rows at their page rows, from its column 0.
    for (const auto& [x, y, level] : {std::tuple{50, 1450, 40}, std::tuple{150, 1550, 200}}) {
      const auto rgb = pixels.At(x, y);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(rgb[k], level) << "at " << x << ", " << y;
    }
  }
}

}  // namespace kept_image_decode_test

namespace kept_image_decode_test {

// A 1-bit page scan drawn reduced by two, whose reduced rows (a byte a
// sample) are more than the cache keeps under the budget while its packed
// bits are not: the bits are kept, so the page drawn in pieces (as a tall
// page is drawn in bands) decodes the stream once, and every piece shows
// what mutool shows.
TEST(KeptImageDecodeTest, APageScanTooLargeToKeepReducedKeepsItsPackedSamples) {
  constexpr int kWidth = 3000, kHeight = 2800;
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000 1000] /Resources << /XObject << /Im 5 0 R >> >> "
      "/Contents 4 0 R >>",
      testsupport::StreamBody("", "q 1000 0 0 933 0 40 cm /Im Do Q"),
      testsupport::StreamBody("/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                                  std::to_string(kHeight) +
                                  " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                              pdftest::Deflate(QuarterBits(kWidth, kHeight))),
  };
  const std::string file = testsupport::SmallPdfFile(objects);
  // Quarter centres and points beside the seams of the pieces.
  const std::vector<std::pair<int, int>> probes = {{250, 260}, {750, 260}, {250, 730}, {750, 730},
                                                   {400, 249}, {600, 250}, {400, 501}, {600, 749}};
  for (const int pieces : {1, 4}) {
    const std::string name = std::to_string(pieces) + " pieces";
    contenttest::PagePixelSink pixels;
    EXPECT_EQ(RenderInPieces(file, 1000, 1000, pieces, pixels, name), 1u) << name;
    contenttest::ExpectLikeMutool(file, pixels, probes, 24, name);
  }
}

}  // namespace kept_image_decode_test

namespace kept_image_decode_test {

// 8-bit samples of `components` per pixel, one level per quarter with a
// few levels of noise, so that a reduction averaged from rounded averages
// differs from one averaged from the samples.
std::string NoisyQuarters(int width, int height, int components, const int (&levels)[4]) {
  std::string data(size_t(width) * height * components, '\0');
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int quarter = (x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2);
      for (int c = 0; c < components; ++c) {
        noise = noise * 1103515245u + 12345u;
        const int level = levels[quarter] - 8 * c + static_cast<int>((noise >> 16) % 7) - 3;
        data[(size_t(y) * width + x) * components + c] = static_cast<char>(level);
      }
    }
  }
  return data;
}

// One image (400 x 300, with or without a soft mask) drawn at a quarter of
// its size and then at an eighth, as a page shows a figure and a thumbnail
// of it: the first decode fills both reductions, so each stream is
// inflated once, whole or in pieces. The thumbnail's pixels are those of a
// page that draws only the thumbnail, whatever the first draw left kept,
// and both draws show what mutool shows.
TEST(KeptImageDecodeTest, AnImageDrawnAtTwoSizesIsDecodedOnce) {
  constexpr int kWidth = 400, kHeight = 300;
  const std::string size = "/Width " + std::to_string(kWidth) + " /Height " + std::to_string(kHeight);
  const std::string image = pdftest::Deflate(NoisyQuarters(kWidth, kHeight, 3, {220, 60, 140, 240}));
  const std::string mask = pdftest::Deflate(NoisyQuarters(kWidth, kHeight, 1, {250, 250, 130, 200}));
  const std::string figure = "q 100 0 0 75 20 100 cm /Im Do Q ";
  const std::string thumbnail = "q 45 0 0 34 250 20 cm /Im Do Q";
  struct Case {
    const char* name;
    bool softMask;
    uint32_t decodes;  // the streams, each once
  };
  const Case cases[] = {{"an image", false, 1}, {"an image under a soft mask", true, 2}};
  for (const Case& c : cases) {
    const auto file = [&](const std::string& content) {
      return testsupport::SmallPdfFile({
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /XObject << /Im 5 0 R >> >> "
          "/Contents 4 0 R >>",
          testsupport::StreamBody("", content),
          testsupport::StreamBody("/Type /XObject /Subtype /Image " + size +
                                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode" +
                                      (c.softMask ? " /SMask 6 0 R" : ""),
                                  image),
          testsupport::StreamBody("/Type /XObject /Subtype /Image " + size +
                                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                  mask),
      });
    };
    const std::string both = file(figure + thumbnail);
    contenttest::PagePixelSink alone;
    RenderInPieces(file(thumbnail), 400, 200, 1, alone, std::string(c.name) + ", the thumbnail alone");
    for (const int pieces : {1, 4}) {
      const std::string name = std::string(c.name) + ", " + std::to_string(pieces) + " pieces";
      contenttest::PagePixelSink pixels;
      EXPECT_EQ(RenderInPieces(both, 400, 200, pieces, pixels, name), c.decodes) << name;
      int differing = 0;
      for (int y = 140; y < 186; ++y) {
        for (int x = 244; x < 301; ++x) differing += pixels.At(x, y) != alone.At(x, y) ? 1 : 0;
      }
      EXPECT_EQ(differing, 0) << name << ": thumbnail pixels unlike the thumbnail drawn alone";
      contenttest::ExpectLikeMutool(both, pixels,
                                    {{45, 44}, {95, 44}, {45, 81}, {95, 81}, {261, 154}, {284, 154}, {261, 171},
                                     {284, 171}},
                                    24, name);
    }
  }
}

}  // namespace kept_image_decode_test

namespace kept_image_decode_test {

// The figure on one page, the thumbnail on the next, and between them a
// purge that frees the least worth keeping: the reduction kept alongside
// the figure's decode is weighed as the decode it saves, not as the
// nothing its own build took, so the thumbnail is still served by it.
TEST(KeptImageDecodeTest, AReductionKeptAlongsideOutlastsAPurgeAsItsDecodeWould) {
  const std::string image = pdftest::Deflate(NoisyQuarters(400, 300, 3, {220, 60, 140, 240}));
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /XObject << /Im 5 0 R >> >> "
      "/Contents 4 0 R >>",
      testsupport::StreamBody("", "q 100 0 0 75 20 100 cm /Im Do Q"),
      testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 400 /Height 300 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /Filter /FlateDecode",
                              image),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /XObject << /Im 5 0 R >> >> "
      "/Contents 7 0 R >>",
      testsupport::StreamBody("", "q 45 0 0 34 250 20 cm /Im Do Q"),
  };
  const std::string file = testsupport::SmallPdfFile(objects);
  BudgetRenderer setup(file);
  paint::PageRenderer& renderer = setup.renderer;
  paint::CountingPaintTarget told;
  for (const int32_t page : {0, 1}) {
    // One entry goes: the one that scores least.
    if (page == 1) setup.context.cacheManager.FreeBytes(1, true);
    contenttest::PagePixelSink pixels;
    const paint::PageRenderer::Result result = renderer.Render(page, 72.0, pixels, &told);
    EXPECT_FALSE(result.failed) << "page " << page << ": code " << result.error.code;
  }
  EXPECT_EQ(renderer.ReducedImages().Decodes(), 1u);
}

}  // namespace kept_image_decode_test

namespace kept_image_decode_test {

// A photograph under a finer soft mask across a tall page (3.5 MB of
// reduced rows and 2.9 MB of mask): beside the page's bands of 4.25 MB the
// two do not both stay kept, and a band decoded again the one the other
// had pushed out. The page is drawn in shorter bands instead, so each stream
// is decoded once, within the budget, and the pixels are those of the page
// drawn without a budget, as one band.
TEST(KeptImageDecodeTest, AnImageAndItsMaskTooLargeToKeepBesideTheBandAreDecodedOnce) {
  constexpr int kWidth = 1300, kHeight = 890, kMaskWidth = 1900, kMaskHeight = 1500;
  const std::string size = "/Width " + std::to_string(kWidth) + " /Height " + std::to_string(kHeight);
  const std::string maskSize = "/Width " + std::to_string(kMaskWidth) + " /Height " + std::to_string(kMaskHeight);
  const std::string file = testsupport::SmallPdfFile({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000 1700] /Resources << /XObject << /Im 5 0 R >> >> "
      "/Contents 4 0 R >>",
      testsupport::StreamBody("", "q 1000 0 0 1700 0 0 cm /Im Do Q"),
      testsupport::StreamBody("/Type /XObject /Subtype /Image " + size +
                                  " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /SMask 6 0 R",
                              pdftest::Deflate(NoisyQuarters(kWidth, kHeight, 3, {220, 60, 140, 240}))),
      testsupport::StreamBody("/Type /XObject /Subtype /Image " + maskSize +
                                  " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                              pdftest::Deflate(NoisyQuarters(kMaskWidth, kMaskHeight, 1, {250, 120, 200, 60}))),
  });
  contenttest::PagePixelSink budgeted;
  {
    BudgetRenderer setup(file);
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result = setup.renderer.Render(0, 72.0, budgeted, &told);
    EXPECT_FALSE(result.failed) << "code " << result.error.code;
    EXPECT_EQ(setup.renderer.ReducedImages().Decodes(), 2u);
    EXPECT_LE(setup.context.memory.peakBytes, runtime::kHostMemoryBudget);
  }
  contenttest::PagePixelSink unlimited;
  {
    BudgetRenderer setup(file, false);
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result = setup.renderer.Render(0, 72.0, unlimited, &told);
    EXPECT_FALSE(result.failed) << "code " << result.error.code;
  }
  EXPECT_TRUE(budgeted.Pixels() == unlimited.Pixels());
}

}  // namespace kept_image_decode_test

namespace kept_image_decode_test {

// What the caches hold from pages long gone (glyphs, parsed objects): each
// item holds real memory and took longer to build per byte than an image's
// inflate, as glyphs do.
struct LeftOver {
  LeftOver(runtime::LibraryContext* owner, uint32_t bytes)
      : context(owner), block(runtime::AllocOrThrow(owner, bytes)) {}
  ~LeftOver() { context->memory.Free(block); }
  runtime::RefCount refCount;
  runtime::LibraryContext* context;
  void* block;
};

// A slide at 150 dpi, as a reader zooms into it: a photograph behind the
// whole page and a picture over its middle, drawn in bands under the
// device's budget beside 3 MB of left-overs. Bands and purges must keep
// the page's two decodes over the left-overs: drawn twice, each stream is
// inflated once, and the pixels are those of the page drawn without a
// budget.
TEST(KeptImageDecodeTest, ASlideDrawnTwiceDecodesItsImagesOnce) {
  const std::string file = testsupport::SmallPdfFile({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1024 768] /Resources << /XObject << /Photo 5 0 R "
      "/Picture 6 0 R >> >> /Contents 4 0 R >>",
      testsupport::StreamBody("", "q 1024 0 0 768 0 0 cm /Photo Do Q q 1000 0 0 700 12 34 cm /Picture Do Q"),
      testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 1024 /Height 768 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /Filter /FlateDecode",
                              pdftest::Deflate(NoisyQuarters(1024, 768, 3, {200, 90, 150, 230}))),
      testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 1000 /Height 700 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /Filter /FlateDecode",
                              pdftest::Deflate(NoisyQuarters(1000, 700, 3, {60, 240, 120, 30}))),
  });
  constexpr double kDpi = 150.0;
  contenttest::PagePixelSink budgeted[2];
  {
    BudgetRenderer setup(file);
    runtime::LibraryContext& context = setup.context;
    // 3 MB of left-overs at a microsecond a byte.
    constexpr uint32_t kLeftOverBytes = 10000;
    runtime::ObjectCache<LeftOver, uint32_t> leftOvers(&context);
    for (uint32_t key = 0; key < 300; ++key) {
      using Cache = runtime::ObjectCache<LeftOver, uint32_t>;
      leftOvers.Get(key, [&] {
        return Cache::Built{Cache::Ref::Adopt(&context, runtime::NewObject<LeftOver>(&context, &context, kLeftOverBytes)),
                            kLeftOverBytes};
      });
      leftOvers.Cache().UpdateEntryCost(&key, static_cast<uint64_t>(runtime::GetPerfFrequency() / 100), 0);
    }
    paint::CountingPaintTarget told;
    for (int pass = 0; pass < 2; ++pass) {
      const paint::PageRenderer::Result result = setup.renderer.Render(0, kDpi, budgeted[pass], &told);
      EXPECT_FALSE(result.failed) << "pass " << pass << ": code " << result.error.code;
      EXPECT_EQ(setup.renderer.ReducedImages().Decodes(), 2u) << "after pass " << pass;
    }
    EXPECT_LE(context.memory.peakBytes, runtime::kHostMemoryBudget);
  }
  contenttest::PagePixelSink unlimited;
  {
    BudgetRenderer setup(file, false);
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result = setup.renderer.Render(0, kDpi, unlimited, &told);
    EXPECT_FALSE(result.failed) << "code " << result.error.code;
  }
  for (const contenttest::PagePixelSink& pass : budgeted) EXPECT_TRUE(pass.Pixels() == unlimited.Pixels());
}

}  // namespace kept_image_decode_test
