// Pages whose objects live in one object stream far larger than the memory
// budget, drawn through the probe under that budget and by mutool. A
// stream decoding to more than a few MiB was copied whole and the page
// failed with "out of memory".
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/content/PageImages.h"
#include "tests/content/ProbeAndMutoolPages.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/SmallPdfFile.h"
#include "tests/text/ProbeTextSupport.h"

namespace {

constexpr uint32_t kMebibyte = 1u << 20;

// `data` deflated quickly: the large streams here are mostly repeated text.
std::string FastDeflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 1) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

// A file whose `plain` objects (the streams) stand in the file and whose
// `compressed` objects, in that order, stand in one deflated object stream;
// a cross-reference stream lists them all. Object 1 is the catalog.
std::string ObjectStreamFile(const std::vector<std::pair<uint32_t, std::string>>& plain,
                             const std::vector<std::pair<uint32_t, std::string>>& compressed) {
  uint32_t size = 0;
  for (const auto& [number, body] : plain) size = std::max(size, number + 1);
  for (const auto& [number, body] : compressed) size = std::max(size, number + 1);
  const uint32_t streamNumber = size;
  const uint32_t xrefNumber = size + 1;
  size += 2;

  std::string header;
  std::string members;
  for (const auto& [number, body] : compressed) {
    header += std::to_string(number) + " " + std::to_string(members.size()) + "\n";
    members += body + "\n";
  }
  const std::string decoded = header + members;
  const std::string encoded = FastDeflate(decoded);

  std::string text = "%PDF-1.5\n";
  std::vector<std::string> entries(size, std::string("\0\0\0\0\0\0\0\0\0", 9));
  const auto entry = [](uint8_t type, uint32_t field2, uint32_t field3) {
    std::string bytes(1, static_cast<char>(type));
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((field2 >> shift) & 0xFF);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((field3 >> shift) & 0xFF);
    return bytes;
  };
  for (const auto& [number, body] : plain) {
    entries[number] = entry(1, static_cast<uint32_t>(text.size()), 0);
    text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  for (uint32_t i = 0; i < compressed.size(); ++i) entries[compressed[i].first] = entry(2, streamNumber, i);
  entries[streamNumber] = entry(1, static_cast<uint32_t>(text.size()), 0);
  text += std::to_string(streamNumber) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(compressed.size()) +
          " /First " + std::to_string(header.size()) + " /Filter /FlateDecode /Length " +
          std::to_string(encoded.size()) + " >>\nstream\n" + encoded + "\nendstream\nendobj\n";
  const uint64_t xref = text.size();
  entries[xrefNumber] = entry(1, static_cast<uint32_t>(xref), 0);
  std::string table;
  for (const std::string& bytes : entries) table += bytes;
  text += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
          " /W [1 4 4] /Root 1 0 R /Length " + std::to_string(table.size()) + " >>\nstream\n" + table +
          "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return text;
}

// An object that fills about `bytes` of the decoded stream: an array of
// numbers, which compresses well but must be parsed past like any other.
std::string Padding(uint32_t bytes) {
  static const std::string kRun = "0.25 17 -3 42.5 [1 2] (pad) /Name ";
  std::string body = "[";
  while (body.size() + kRun.size() + 1 < bytes) body += kRun;
  return body + "]";
}

bool MutoolPresent() { return !pdftest::RunCommand("mutool -v 2>&1").out.empty(); }

// Draws page 1 of `text` by both and checks that ours ran within the
// budget and looks like mutool's.
void ExpectDrawnLikeMutool(const std::string& name, const std::string& text) {
  const std::string path = texttest::WriteTempPdf("large_object_stream", text);
  const contenttest::ProbeAndMutoolPage page = contenttest::DrawFirstPageByBoth(path);
  EXPECT_EQ(page.render.status, 0) << name << ": " << page.render.out;
  EXPECT_EQ(page.render.out.find("out of memory"), std::string::npos) << name << ": " << page.render.out;
  ASSERT_TRUE(page.drawn) << name;
  EXPECT_GE(pageimages::Psnr(page.ours, page.theirs), 30.0) << name;
  std::remove(path.c_str());
}

// Twelve squares, each painted through its own parameter set. The sets
// stand spread over the whole stream between padding, the page and its
// resources in the middle and the catalog last, and the content names the
// sets out of their order: objects are wanted both ahead of and behind
// the place the last one was read from.
TEST(LargeObjectStreamRenderTest, ObjectsAnywhereInAStreamLargerThanTheBudgetAreRead) {
  if (!MutoolPresent()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  constexpr int kSets = 12;
  constexpr uint32_t kFirstSet = 10;
  constexpr uint32_t kFirstPadding = 100;
  std::string content;
  std::string names;
  for (int i = 0; i < kSets; ++i) {
    const int set = i % 2 == 0 ? kSets - 1 - i / 2 : i / 2;
    char step[160];
    std::snprintf(step, sizeof(step), "q /G%d gs %.2f %.2f %.2f rg %d %d 40 40 re f Q\n", set, (set % 3) / 2.0,
                  (set % 4) / 3.0, (set % 5) / 4.0, 20 + (i % 4) * 50, 20 + (i / 4) * 50);
    content += step;
    names += " /G" + std::to_string(i) + " " + std::to_string(kFirstSet + static_cast<uint32_t>(i)) + " 0 R";
  }
  for (const uint32_t mebibytes : {4u, 16u, 64u}) {
    const uint32_t padding = mebibytes * kMebibyte / (2 * kSets) + 1024;
    std::vector<std::pair<uint32_t, std::string>> compressed;
    compressed.emplace_back(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    uint32_t paddingNumber = kFirstPadding;
    for (int i = 0; i < kSets; ++i) {
      char set[96];
      std::snprintf(set, sizeof(set), "<< /Type /ExtGState /ca %.2f /CA 1 >>", 0.3 + 0.05 * i);
      compressed.emplace_back(kFirstSet + static_cast<uint32_t>(i), set);
      compressed.emplace_back(paddingNumber++, Padding(padding));
      if (i == kSets / 2) {
        compressed.emplace_back(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 220 170] /Resources 4 0 R "
                                   "/Contents 5 0 R >>");
        compressed.emplace_back(4, "<< /ExtGState <<" + names + " >> >>");
      }
      compressed.emplace_back(paddingNumber++, Padding(padding));
    }
    compressed.emplace_back(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const std::string text = ObjectStreamFile({{5, testsupport::StreamBody("", content)}}, compressed);
    ExpectDrawnLikeMutool(std::to_string(mebibytes) + " MiB", text);
  }
}

// A page of tens of thousands of fills and unclosed saves, each fill with
// a parameter set of its own (fifty different ones among them), every
// object but the content in one object stream. Its parameter sets, one
// kept for each name, took the memory the page needed to draw; twice as
// large, the stream was decoded again from its start for nearly every set.
TEST(LargeObjectStreamRenderTest, AHeavyPageWithItsObjectsInOneStreamDrawsWithinTheBudget) {
  if (!MutoolPresent()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  constexpr uint32_t kFirstSet = 10;
  const struct {
    int sets;
    int saves;
    uint32_t streamBytes;
  } pages[] = {
      {30000, 46000, 13000000},
      {60000, 92000, 26000000},
  };
  for (const auto& page : pages) {
    const uint32_t setBytes = page.streamBytes / static_cast<uint32_t>(page.sets);
    std::string names;
    std::vector<std::pair<uint32_t, std::string>> compressed;
    compressed.emplace_back(1, "<< /Type /Catalog /Pages 2 0 R >>");
    compressed.emplace_back(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    compressed.emplace_back(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R "
                               "/Contents 5 0 R >>");
    for (int i = 0; i < page.sets; ++i) {
      names += " /G" + std::to_string(i) + " " + std::to_string(kFirstSet + i) + " 0 R";
    }
    compressed.emplace_back(4, "<< /ExtGState <<" + names + " >> >>");
    for (int i = 0; i < page.sets; ++i) {
      char set[96];
      std::snprintf(set, sizeof(set), "<< /Type /ExtGState /ca %.2f /CA 1 /Note ", 0.5 + (i % 50) / 100.0);
      std::string body = set;
      body += "(" + std::string(setBytes > body.size() + 8 ? setBytes - body.size() - 8 : 1, 'x') + ") >>";
      compressed.emplace_back(kFirstSet + static_cast<uint32_t>(i), body);
    }
    std::string content;
    char step[128];
    for (int i = 0; i < page.saves; ++i) {
      std::snprintf(step, sizeof(step), "q /G%d gs %.2f %.2f %.2f rg %d %d 5 5 re f\n", i % page.sets,
                    (i % 7) / 7.0, (i % 11) / 11.0, (i % 13) / 13.0, i % 100 * 6, i / 100 % 130 * 6);
      content += step;
    }
    const std::string text = ObjectStreamFile({{5, testsupport::StreamBody("", content)}}, compressed);
    ExpectDrawnLikeMutool(std::to_string(page.sets) + " sets", text);
  }
}

}  // namespace
