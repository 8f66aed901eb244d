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

// A fresh folder for one test's files, named for the test and the process.
std::string MakeFolder(const std::string& name) {
  const std::string folder = ::testing::TempDir() + name + "-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  return folder;
}

// Skips a comparison with `tool` where it is not installed, or fails it
// under continuous integration, where every reference must be; sanitizer
// builds skip it.
void RequireReference(const std::string& tool) {
  if (pdftest::kSanitizerBuild) GTEST_SKIP() << "reference comparison: normal build only";
  if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0) return;
  if (pdftest::UnderContinuousIntegration()) FAIL() << tool << " is missing";
  GTEST_SKIP() << "no " << tool;
}

// A document at `path` of two pages of one size (the media box's numbers)
// with the contents given.
std::string WriteTwoPages(const std::string& path, const std::string& box, const std::string& first,
                          const std::string& second) {
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents 4 0 R >>")
      .Object(4, "<< /Length " + std::to_string(first.size()) + " >>\nstream\n" + first + "\nendstream")
      .Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents 6 0 R >>")
      .Object(6, "<< /Length " + std::to_string(second.size()) + " >>\nstream\n" + second + "\nendstream")
      .ClassicTable("/Root 1 0 R");
  std::ofstream(path, std::ios::binary) << writer.Text();
  return path;
}

// Two 100 x 50 point pages, a red square on white and a blue one.
std::string WriteFixture(const std::string& folder) {
  return WriteTwoPages(folder + "/square.pdf", "0 0 100 50", "1 0 0 rg 10 10 30 30 re f", "0 0 1 rg 50 5 20 40 re f");
}

TEST(ProbeRenderOutputTest, PnmPngAndStandardOutputHoldTheSamePixels) {
  const std::string folder = MakeFolder("probe-output");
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
  const std::string folder = MakeFolder("probe-ranges");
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
  RequireReference("pdftoppm");
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string folder = MakeFolder("probe-widths");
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

// A row filled whole goes out as its fill around the columns written since,
// without reading the rest: rows filled in a colour other than the paper,
// rows filled again over earlier marks and then marked anew, marks at both
// edges and in the middle, the fill's colour changing from row to row and
// from page to page, and enough rows in parts that one write cannot take
// them all. Pages rendered as a range to standard output, and each alone
// to a file, must show mutool's pixels (whole points in pure colours at 72
// dpi have no edge to smooth; pdftoppm smooths the right edge of a fill of
// two rectangles).
TEST(ProbeRenderOutputTest, RowsFilledWholeAndMarkedInPartShowThePixelsMutoolShows) {
  RequireReference("mutool");
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string folder = MakeFolder("probe-filled-rows");
  const std::string marked =
      "0 0 1 rg 0 0 40 300 re f 1 0 0 rg 0 0 3 300 re f 0 1 0 rg 37 0 3 150 re f 1 1 0 rg 18 0 2 300 re f "
      "1 1 1 rg 0 100 40 20 re f 0 0 0 rg 10 105 5 5 re f 1 0 1 rg 2 112 3 3 re 30 112 4 3 re f "
      "0.2 0.6 0.4 rg 0 200 40 1 re f";
  const std::string pdf = WriteTwoPages(folder + "/filled.pdf", "0 0 40 300", marked, "0 1 1 rg 20 150 4 4 re f");
  const std::string probe = std::string(FOLVANE_BINARY_DIR) + "/tools/probe render '" + pdf + "' ";
  std::string references;
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::string number = std::to_string(page);
    pdftest::RunCommand("mutool draw -q -r 72 -c rgb -o '" + folder + "/ref" + number + ".pnm' '" + pdf + "' " + number +
                        " 2>/dev/null");
    const std::string reference = ReadAll(folder + "/ref" + number + ".pnm");
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(pdftest::RunCommand(probe + number + " -o '" + folder + "/ours.ppm' >/dev/null 2>&1").status, 0);
    EXPECT_TRUE(ReadAll(folder + "/ours.ppm") == reference) << "the page alone differs from mutool's";
    references += reference;
  }
  const pdftest::ProbeResult piped = pdftest::RunCommand(probe + "1-2 -o - 2>/dev/null");
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(piped.out == references) << "the range on standard output differs from mutool's pages";
  std::filesystem::remove_all(folder);
}

}  // namespace
