// The process's memory while it renders a page: the library keeps its own
// account within the budget, but the user's device has to hold the whole
// process, the heap's retention and rounding included. Each page is drawn
// by the probe in a child process, as a user draws it, and the child's peak
// resident set is held against the budget plus what the same program takes
// for a blank page (its code, libraries and a small page's work) plus the
// heap's stated overhead.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Heap.h"
#include "runtime/host/ApplicationServices.h"
#include "tests/content/PageImages.h"
#include "tests/content/ProbeAndMutoolPages.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/support/SmallPdfFile.h"

namespace process_memory {
namespace {

// Never more than this, whatever a blank page takes.
constexpr long kCeilingKib = 24'000'000 / 1024;

// Runs the probe with `arguments` in a child process; its peak resident set
// in KiB, or -1 if it could not run or was killed.
long ProbePeakKib(const std::vector<std::string>& arguments) {
  const std::string probe = std::string(FOLVANE_BINARY_DIR) + "/tools/probe";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(probe.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The page's own messages (an out-of-memory band, the stats) are not
    // the test's.
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr) {
      _exit(126);
    }
    execv(probe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126) return -1;
  return usage.ru_maxrss;
}

std::string Folder() {
  const std::string folder = ::testing::TempDir() + "process-memory-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  return folder;
}

std::string Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A letter-size page whose only content is `content`, with `resources`.
std::string OnePage(const std::string& content, const std::string& resources, const std::string& extra = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources " + resources + " >>",
      testsupport::StreamBody("", content),
  };
  if (!extra.empty()) objects.push_back(extra);
  return testsupport::SmallPdfFile(objects);
}

// One path of 40,000 segments between points spread over the page, stroked
// with `style` (width, caps, dash): its flattened outline and arena far
// outgrow the budget, which the render meets by stroking it a piece at a
// time (round caps and joins), or else by failing or banding.
std::string LongStroke(const std::string& style) {
  std::string content = style + "\n";
  uint32_t state = 12345;
  // A coordinate below `range` points, in tenths.
  const auto next = [&state](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    const uint32_t tenths = (state >> 8) % (range * 10);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  };
  content += next(612) + " " + next(792) + " m\n";
  for (int k = 0; k < 40000; ++k) content += next(612) + " " + next(792) + " l\n";
  return OnePage(content + "S", "<< >>");
}

// A 2000 x 2000 RGB photograph-sized image over the whole page, deflated.
std::string LargeImage() {
  constexpr int kSide = 2000;
  std::string pixels(size_t{kSide} * kSide * 3, '\0');
  for (size_t y = 0; y < kSide; ++y) {
    for (size_t x = 0; x < kSide * 3; ++x) pixels[y * kSide * 3 + x] = static_cast<char>((x * 255 / (kSide * 3) + y) & 255);
  }
  uLongf packedSize = compressBound(pixels.size());
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(pixels.data()),
                pixels.size(), 6) != Z_OK) {
    return {};
  }
  packed.resize(packedSize);
  return OnePage("q 612 0 0 792 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                 testsupport::StreamBody("/Type /XObject /Subtype /Image /Width 2000 /Height 2000 /ColorSpace "
                                         "/DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                                         packed));
}

TEST(ProcessMemoryTest, ThePeakOfAPageRenderIsTheBudgetPlusAFixedOverhead) {
  if (pdftest::kSanitizerBuild) {
    GTEST_SKIP() << "the address sanitizer's shadow and quarantine are most of the process there";
  }
  const std::string folder = Folder();
  const std::string blank = Write(folder + "/blank.pdf", OnePage("", "<< >>"));
  const std::string wide = Write(folder + "/wide-stroke.pdf", LongStroke("20 w 1 J 1 j"));
  const std::string dashed = Write(folder + "/dashed-stroke.pdf", LongStroke("0.5 w 1 J 1 j [3 2] 0 d"));
  const std::string image = LargeImage();
  ASSERT_FALSE(image.empty());
  const std::string photo = Write(folder + "/image.pdf", image);
  const std::string output = folder + "/page.png";

  const long blankKib = ProbePeakKib({"render", blank, "1", "--dpi", "36", "-o", output});
  ASSERT_GT(blankKib, 0) << "the probe did not run";
  const long limitKib = std::min(blankKib + static_cast<long>(runtime::kHostMemoryBudget / 1024) + static_cast<long>(platform::kHeapOverheadBytes / 1024),
                                 kCeilingKib);
  struct Case {
    const char* name;
    std::string file;
    const char* dpi;
  } cases[] = {
      {"a wide round-capped stroke at 36 dpi", wide, "36"},
      {"a wide round-capped stroke at 150 dpi", wide, "150"},
      {"a wide round-capped stroke at 600 dpi", wide, "600"},
      {"a thin dashed stroke at 150 dpi", dashed, "150"},
      {"a large image at 40 dpi", photo, "40"},
      {"a large image at 150 dpi", photo, "150"},
      {"a large image at 600 dpi", photo, "600"},
  };
  for (const Case& c : cases) {
    const long peakKib = ProbePeakKib({"render", c.file, "1", "--dpi", c.dpi, "-o", output});
    ASSERT_GT(peakKib, 0) << c.name << ": the probe did not run";
    EXPECT_LE(peakKib, limitKib) << c.name << ": peak resident set in KiB (a blank page: " << blankKib << " KiB)";
  }
  std::filesystem::remove_all(folder);
}

// The long path drawn whole, round-capped and round-joined: its outline is
// stroked a piece at a time, each piece's given back before the next, so
// the page draws within the budget as mutool draws it. Whole, the outline
// and its edges take three to five times the budget, and the page was
// left blank or drawn in part and said to be incomplete.
TEST(ProcessMemoryTest, ALongRoundJoinedStrokeIsDrawnWholeWithinTheBudget) {
  if (pdftest::RunCommand("mutool -v 2>&1").out.empty()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  const std::string folder = Folder();
  // mutool takes ten seconds or more for each of these pages, the more
  // the higher the resolution: 36 dpi only.
  const struct {
    const char* name;
    const char* style;
  } cases[] = {
      // Blue over the whole page.
      {"a wide stroke", "0 0 1 RG 20 w 1 J 1 j"},
      // A mesh with white holes.
      {"a thin stroke", "0 0 1 RG 1.5 w 1 J 1 j"},
  };
  for (const auto& c : cases) {
    const std::string path = Write(folder + "/long-stroke.pdf", LongStroke(c.style));
    const contenttest::ProbeAndMutoolPage page = contenttest::DrawFirstPageByBoth(path, 36);
    EXPECT_EQ(page.render.status, 0) << c.name << ": " << page.render.out;
    ASSERT_TRUE(page.drawn) << c.name;
    EXPECT_GE(pageimages::Psnr(page.ours, page.theirs), 30.0) << c.name;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace process_memory
