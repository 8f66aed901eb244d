// An embedded TrueType program whose outlines cannot be built (a "hhea"
// that counts no horizontal metric) is drawn as any unusable program is:
// in the substitute, with the render saying so. It drew nothing and the
// render told of no loss. mutool and pdftoppm read such outlines anyway,
// so the ink of the line is held against theirs, not its pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/content/MutoolPage.h"
#include "tests/content/ProbeAndMutoolPages.h"
#include "tests/content/PageImages.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/SmallPdfFile.h"
#include "tests/text/ProbeTextSupport.h"

namespace unusabletruetypetest {

// Path of a system font read in full by the test; if the file is absent, ReadBytes returns nothing
// and the test stops at the ASSERT_FALSE on emptiness.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector, because
// a failed stream gives an empty iterator range.
std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Folds `bytes` bytes from `at`, most significant first. For example, 00 0F at offset 4 with bytes
// 2 gives 15. The caller must keep at + bytes within `b`.
uint32_t BigEndian(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | b[at + i];
  return v;
}

// The program with the "hhea" table's numberOfHMetrics set to `count`.
std::vector<uint8_t> WithHorizontalMetricCount(std::vector<uint8_t> program, uint16_t count) {
  // The table count is the 16-bit value at offset 4 of the TrueType header.
  const uint32_t tables = BigEndian(program, 4, 2);
  for (uint32_t i = 0; i < tables; ++i) {
    // Table records start at offset 12 and are 16 bytes each: tag, checksum, offset and length.
    const size_t record = 12 + 16 * size_t{i};
    if (BigEndian(program, record, 4) != 0x68686561) continue;  // "hhea"
    // The table's offset is the third field of its record; numberOfHMetrics sits 34 bytes into
    // "hhea".
    const size_t at = BigEndian(program, record + 8, 4) + 34;
    // The count is written big-endian over two bytes. A count of 0 leaves both bytes zero, which
    // is the case the test needs.
    program[at] = static_cast<uint8_t>(count >> 8);
    program[at + 1] = static_cast<uint8_t>(count);
  }
  return program;
}

// Builds a one-page PDF that draws one line of 24-point text with `program` embedded as the
// FontFile2 of a TrueType font.
std::string LinePage(const std::vector<uint8_t>& program) {
  std::string widths;
  // FirstChar 32 to LastChar 126 is 95 codes, so 95 widths of 600 are emitted to match.
  for (int c = 32; c <= 126; ++c) widths += " 600";
  const std::string content = "BT /F1 24 Tf 10 20 Td (Hello World, quite heavy text) Tj ET";
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 60] /Contents 4 0 R"
                 " /Resources << /Font << /F1 5 0 R >> >> >>")
      .Object(4, testsupport::StreamBody("", content))
      .Object(5, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [" +
                     widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>")
      .Object(6, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /ItalicAngle 0 /Ascent 900 /Descent -200"
                 " /CapHeight 700 /StemV 80 /FontBBox [-1000 -400 2000 1000] /FontFile2 7 0 R >>")
      .Object(7, testsupport::StreamBody("/Length1 " + std::to_string(program.size()),
                                         std::string(program.begin(), program.end())))
      .ClassicTable("/Root 1 0 R");
  return writer.Text();
}

TEST(UnusableTrueTypeRenderTest, OutlinesWithoutHorizontalMetricsDrawInTheSubstituteAndSaySo) {
  // The renderer comparison needs both external tools. Under CI their absence is a failure;
  // locally the test is skipped.
  if (!contenttest::HaveMutool() || pdftest::RunCommand("pdftoppm -v 2>&1").out.empty()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool or pdftoppm is missing";
    GTEST_SKIP() << "mutool or pdftoppm is missing";
  }
  const std::vector<uint8_t> intact = ReadBytes(kDejaVuSans);
  ASSERT_FALSE(intact.empty());
  // `substitute` is whether the probe's output is expected to mention the substitute face.
  struct Case {
    const char* label;
    std::vector<uint8_t> program;
    bool substitute;
  } cases[] = {
      {"intact", intact, false},
      {"numberOfHMetrics 0", WithHorizontalMetricCount(intact, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bytes = LinePage(c.program);
    const std::string path = texttest::WriteTempPdf("unusable_truetype", bytes);
    pageimages::RgbImage ours;
    pdftest::ProbeResult render;
    // Renders at 72 dpi into `ours`; `render` keeps the probe's status and text output for the
    // checks below.
    const bool read = contenttest::DrawFirstPageByProbe(path, 72, ours, render);
    // The temporary file is removed before any ASSERT can leave the test early.
    std::remove(path.c_str());
    ASSERT_EQ(render.status, 0) << render.out;
    ASSERT_TRUE(read) << render.out;
    EXPECT_EQ(render.out.find("substitute") != std::string::npos, c.substitute) << render.out;
    for (const auto& [peer, theirs] : {std::pair{"mutool", contenttest::MutoolPage(bytes)},
                                       std::pair{"pdftoppm", contenttest::PdftoppmPage(bytes)}}) {
      SCOPED_TRACE(peer);
      ASSERT_TRUE(theirs.has_value());
      // Ink is compared as a ratio, not pixel by pixel. If ours inks 900 and theirs 1000, the
      // ratio is 0.9 and passes; a blank render gives 0 and fails the lower bound.
      const double ratio = pageimages::InkOf(ours) / pageimages::InkOf(*theirs);
      EXPECT_GE(ratio, 0.6);
      EXPECT_LE(ratio, 1.6);
    }
  }
}

}  // namespace unusabletruetypetest
