// The probe's render output: PNG, binary PNM by the name's ending, and
// binary PNM on standard output for "-" (a page range's pictures one after
// another), all holding the same pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/PngPicture.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two 100 x 50 point pages, a red square on white and a blue one.
std::string WriteFixture(const std::string& folder) {
  const std::string content = "1 0 0 rg 10 10 30 30 re f";
  const std::string second = "0 0 1 rg 50 5 20 40 re f";
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents 4 0 R >>")
      .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream")
      .Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents 6 0 R >>")
      .Object(6, "<< /Length " + std::to_string(second.size()) + " >>\nstream\n" + second + "\nendstream")
      .ClassicTable("/Root 1 0 R");
  const std::string path = folder + "/square.pdf";
  std::ofstream(path, std::ios::binary) << writer.Text();
  return path;
}

TEST(ProbeRenderOutputTest, PnmPngAndStandardOutputHoldTheSamePixels) {
  const std::string folder = ::testing::TempDir() + "probe-output-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string pdf = WriteFixture(folder);
  const std::string probe = std::string(FOLVANE_BINARY_DIR) + "/tools/probe render '" + pdf + "' 1 --dpi 144 -o ";

  ASSERT_EQ(pdftest::RunCommand(probe + "'" + folder + "/page.png' >/dev/null 2>&1").status, 0);
  testsupport::Picture png;
  ASSERT_TRUE(testsupport::ReadPng(folder + "/page.png", png));
  ASSERT_EQ(png.width, 200);
  ASSERT_EQ(png.height, 100);

  for (const char* name : {"page.ppm", "page.pnm"}) {
    ASSERT_EQ(pdftest::RunCommand(probe + "'" + folder + "/" + name + "' >/dev/null 2>&1").status, 0) << name;
    const std::string pnm = ReadAll(folder + "/" + name);
    const std::string header = "P6\n200 100\n255\n";
    ASSERT_EQ(pnm.substr(0, header.size()), header) << name;
    EXPECT_EQ(pnm.size(), header.size() + png.rgb.size()) << name;
    EXPECT_TRUE(pnm.compare(header.size(), std::string::npos,
                            std::string(png.rgb.begin(), png.rgb.end())) == 0)
        << name << ": the PNM pixels differ from the PNG's";
  }

  // "-" writes the image as PNM, and only the image (the statistics go to
  // standard error), to standard output.
  const pdftest::ProbeResult piped = pdftest::RunCommand(probe + "- --stats 2>/dev/null");
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(piped.out == ReadAll(folder + "/page.ppm")) << "standard output is not the PNM file";

  // The null device receives nothing and the render still runs.
  EXPECT_EQ(pdftest::RunCommand(probe + "/dev/null 2>&1").status, 0);
  std::filesystem::remove_all(folder);
}

// A page range renders its pages in order, to standard output one picture
// after another; a range that is not one of the document's is refused.
TEST(ProbeRenderOutputTest, PageRangesRenderTheirPagesInOrder) {
  const std::string folder = ::testing::TempDir() + "probe-ranges-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string pdf = WriteFixture(folder);
  const std::string probe = std::string(FOLVANE_BINARY_DIR) + "/tools/probe render '" + pdf + "' ";
  for (int page = 1; page <= 2; ++page) {
    const std::string name = folder + "/page" + std::to_string(page) + ".ppm";
    ASSERT_EQ(pdftest::RunCommand(probe + std::to_string(page) + " -o '" + name + "' >/dev/null 2>&1").status, 0);
  }
  const std::string first = ReadAll(folder + "/page1.ppm"), second = ReadAll(folder + "/page2.ppm");
  ASSERT_FALSE(first.empty());
  ASSERT_NE(first, second);
  const struct {
    const char* range;
    std::string expected;  // empty: refused
  } cases[] = {{"1-2", first + second}, {"2-2", second}, {"1-1", first}, {"all", first + second},
               {"2-1", ""},         {"0-1", ""},      {"1-3", ""},     {"1-", ""},
               {"-2", ""},          {"1-2x", ""},     {"1--2", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const pdftest::ProbeResult result = pdftest::RunCommand(probe + c.range + " -o - 2>/dev/null");
    if (c.expected.empty()) {
      EXPECT_NE(result.status, 0);
      EXPECT_TRUE(result.out.empty());
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_TRUE(result.out == c.expected) << "the pages differ from the ones rendered alone";
    }
  }
  std::filesystem::remove_all(folder);
}

// Rows of every width from 1 to 11 pixels and of widths around sixteen and
// thirty-two: the conversion of device rows to RGB takes pixels in
// sixteens, in fours, one at a time and byte by byte, and a pixel
// misplaced or dropped at the change from one to the next, or a byte
// written past the row, shows at one of these widths. Stripes of whole
// points in pure colours at 72 dpi have no edge to smooth, so pdftoppm's
// picture is the exact expectation.
TEST(ProbeRenderOutputTest, RowsOfEveryWidthShowThePixelsPdftoppmShows) {
  if (pdftest::kSanitizerBuild) GTEST_SKIP() << "reference comparison: normal build only";
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftoppm is missing";
    GTEST_SKIP() << "no pdftoppm";
  }
  const std::string folder = ::testing::TempDir() + "probe-widths-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string content =
      "1 0 0 rg 0 0 2 3 re f 0 0 1 rg 2 0 3 3 re f 0 1 0 rg 5 0 20 3 re f 1 1 0 rg 0 3 30 2 re f";
  for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 21, 22, 31, 32, 33, 38}) {
    SCOPED_TRACE("width " + std::to_string(width));
    pdftest::PdfWriter writer;
    writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) +
                       " 5] /Contents 4 0 R >>")
        .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream")
        .ClassicTable("/Root 1 0 R");
    const std::string pdf = folder + "/stripes" + std::to_string(width) + ".pdf";
    std::ofstream(pdf, std::ios::binary) << writer.Text();
    ASSERT_EQ(pdftest::RunCommand(std::string(FOLVANE_BINARY_DIR) + "/tools/probe render '" + pdf + "' 1 -o '" +
                                  folder + "/ours.ppm' >/dev/null 2>&1")
                  .status,
              0);
    pdftest::RunCommand("pdftoppm -r 72 -singlefile '" + pdf + "' '" + folder + "/ref' 2>/dev/null");
    const std::string reference = ReadAll(folder + "/ref.ppm");
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(ReadAll(folder + "/ours.ppm") == reference);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
