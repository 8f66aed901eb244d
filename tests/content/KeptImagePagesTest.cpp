// An image read whole into a kept copy is not read from the file again
// while the copy lasts: the file's cached pages of its stream are let go
// once the copy is made, so that they do not push out what the next pages
// share (fonts and their glyphs), as a map page's tiles did by the megabyte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paint/Type3Painting.h"
#include "pdf/Document.h"
#include "runtime/host/HostServices.h"
#include "streams/FileStream.h"
#include "tests/content/PagePixelSink.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/ForgottenFilePages.h"
#include "tests/support/SmallPdfFile.h"

namespace kept_image_pages_test {

using streams::FileStream;

// Samples no compressor shrinks, so that the stream spans many pages.
std::string NoiseSamples(int count) {
  std::string data(size_t(count), '\0');
  uint32_t state = 0x9E3779B9u;
  for (char& sample : data) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<char>(state >> 24);
  }
  return data;
}

class KeptImagePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() / ("kept-image-pages-" + std::to_string(::getpid()) + ".pdf");
    context_.memory.SetBudget(runtime::kHostMemoryBudget);
  }
  void TearDown() override { std::filesystem::remove(path_); }

  runtime::LibraryContext context_;
  std::filesystem::path path_;
};

TEST_F(KeptImagePagesTest, TheFilePagesOfAnImageKeptWholeAreLetGo) {
  const std::string samples = pdftest::Deflate(NoiseSamples(256 * 256 * 3));
  ASSERT_GT(samples.size(), 8u * FileStream::kPageSize);
  const std::string file = testsupport::SmallPdfFile({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im 5 0 R >> >> "
      "/Contents 4 0 R >>",
      testsupport::StreamBody("", "q 180 0 0 180 10 10 cm /Im Do Q"),
      testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /Filter /FlateDecode",
                              samples),
  });
  const uint64_t dataStart = file.find(samples);
  ASSERT_NE(dataStart, std::string::npos);
  const uint64_t dataEnd = dataStart + samples.size();
  std::ofstream(path_, std::ios::binary).write(file.data(), std::streamsize(file.size()));

  const std::string name = path_.string();
  streams::Ref<FileStream> stream = FileStream::Open(&context_, std::u16string(name.begin(), name.end()).c_str());
  pdf::Document* document = pdf::Document::Open(&context_, stream);
  {
    color::ColorContext colors(&context_, document);
    content::DocumentFontSource fonts(*document, &paint::Type3GlyphPainter());
    paint::PageRenderer renderer(*document, colors, &fonts);
    for (int draw = 0; draw < 2; ++draw) {
      contenttest::PagePixelSink pixels;
      const paint::PageRenderer::Result result = renderer.Render(0, 72.0, pixels, nullptr);
      ASSERT_FALSE(result.failed) << "draw " << draw;
    }
    // The second draw used the kept copy: one decode in all.
    EXPECT_EQ(renderer.ReducedImages().Decodes(), 1u);
    testsupport::ExpectPagesInsideLetGo(*stream, file, dataStart, dataEnd);
  }
  runtime::DestroyAndFree(&context_, document);
}

}  // namespace kept_image_pages_test
