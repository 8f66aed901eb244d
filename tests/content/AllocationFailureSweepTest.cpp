// Every allocation of a page render may fail. The sweep fails the Nth heap
// request of a render for N = 1, 2, ... up to the render's count, once in
// passing (the request and the memory context's retries of it after
// purging its caches) and once with memory exhausted from there on,
// within the device's memory budget, and checks that the render ends in a
// clean error or a finished page, that nothing is left on the thread's
// cleanup chain or in the memory account once the document is closed, and
// that a render after it gives the page an undisturbed render gives. A band
// that runs out of memory is painted again in shorter bands, so most
// failures also drive that retry. Under the sanitizers (CI runs them) a read
// of freed memory or a leak on any of these paths is reported.
//
// CI tries a sample of the failure points of each page; FOLVANE_OOM_SWEEP=full
// (tools/dev oomsweep) tries every one, up to kFullSweepLimit a page.
//
// The long strokes of the out-of-memory report (one path of 40,000 random
// segments, a dashed one of 20,000 and a 20-wide round-capped one) render
// under the device budget without any injected failure: their bands run out
// of memory by themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Heap.h"
#include "runtime/host/HostServices.h"
#include "runtime/threads/ThreadState.h"
#include "tests/content/PagePixelSink.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/support/AllocationFailurePoints.h"

namespace {

using testsupport::StreamBody;

using testsupport::FailurePoints;

// Failure points CI tries on one page.
constexpr uint64_t kSampledPoints = 6;

// Random integers from a fixed seed, so that every run draws the same page.
class Lcg {
 public:
  uint32_t Next(uint32_t range) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>((state_ >> 33) % range);
  }

 private:
  uint64_t state_ = 1;
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A page of `width` x `height` points with `content` and `resources`;
// `extra` are objects 5, 6, ...
std::string Page(const std::string& content, const std::string& resources = "",
                 const std::vector<std::string>& extra = {}, int width = 200, int height = 200) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Contents 4 0 R /Resources << " + resources + " >> >>",
      StreamBody("", content),
  };
  objects.insert(objects.end(), extra.begin(), extra.end());
  return testsupport::SmallPdfFile(objects);
}

// One path of `segments` random lines over a letter page, stroked in
// `style` (the report's pages).
std::string RandomStrokePage(const std::string& style, int segments) {
  Lcg random;
  std::string content = style;
  content.reserve(static_cast<size_t>(segments) * 9);
  for (int i = 0; i < segments; ++i) {
    content += std::to_string(random.Next(612)) + " " + std::to_string(random.Next(792)) + (i == 0 ? " m " : " l ");
  }
  return Page(content + "S", "", {}, 612, 792);
}

// Text in font F1 (object 5); `font` are objects 5, 6, ...
std::string TextPage(const std::vector<std::string>& font, const std::string& shown = "(Sweep 0123 abc)") {
  return Page("BT /F1 24 Tf 10 150 Td " + shown + " Tj 0 -40 Td 2 Tr " + shown + " Tj 0 -40 Td 7 Tr " + shown +
                  " Tj ET 0 0 1 rg 0 0 200 30 re f",
              "/Font << /F1 5 0 R >>", font);
}

std::string Widths() {
  std::string widths = "/FirstChar 32 /LastChar 126 /Widths [";
  for (int c = 32; c <= 126; ++c) widths += " 600";
  return widths + "]";
}

std::string Descriptor(const std::string& name, const std::string& program) {
  return "<< /Type /FontDescriptor /FontName /" + name +
         " /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700"
         " /StemV 80" + program + " >>";
}

constexpr const char* kTrueTypePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kType1Path = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
constexpr const char* kCffPath = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

struct SweepPage {
  const char* name;
  // The file's bytes; empty when what it needs is missing.
  std::function<std::string()> make;
  double dpi = 72.0;
};

// Test names and messages name the page.
void PrintTo(const SweepPage& page, std::ostream* out) { *out << page.name; }

std::vector<SweepPage> CraftedPages() {
  return {
      {"stroke", [] { return RandomStrokePage("0.5 w ", 2500); }},
      {"dash", [] { return RandomStrokePage("1 w [3 2] 0 d ", 150); }},
      {"widestroke", [] { return RandomStrokePage("20 w 1 J 1 j ", 60); }},
      {"fill", [] {
         return Page("0.2 0.4 0.8 rg 10 10 m 190 30 l 100 190 l 60 20 150 180 30 120 c h f* "
                     "1 0 0 rg 20 20 50 50 re f 0 1 0 rg 100 100 m 180 100 180 180 100 180 c f");
       }},
      {"clip", [] {
         return Page("q 20 20 m 180 40 l 100 180 l h W n 0 0 1 rg 0 0 200 200 re f Q "
                     "q 50 50 100 100 re 70 70 60 60 re W* n 1 0 0 rg 0 0 200 200 re f Q");
       }},
      {"image", [] {
         std::string rgb, mask;
         for (int y = 0; y < 48; ++y)
           for (int x = 0; x < 48; ++x) rgb += {static_cast<char>(x * 5), static_cast<char>(y * 5), static_cast<char>(128)};
         for (int i = 0; i < 16 * 16 / 8; ++i) mask += static_cast<char>(i % 3 == 0 ? 0xAA : 0x3C);
         return Page("q 150 0 0 150 20 20 cm /Im0 Do Q q 60 0 0 60 120 120 cm 1 0 0 rg /Im1 Do Q",
                     "/XObject << /Im0 5 0 R /Im1 6 0 R >>",
                     {StreamBody("/Type /XObject /Subtype /Image /Width 48 /Height 48 /ColorSpace /DeviceRGB "
                                 "/BitsPerComponent 8 /Interpolate true",
                                 rgb),
                      StreamBody("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true", mask)});
       }},
      {"softmask", [] {
         return Page("/GS0 gs 1 0 0 rg 0 0 200 200 re f", "/ExtGState << /GS0 << /SMask << /S /Luminosity /G 5 0 R >> >> >>",
                     {StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS "
                                 "/DeviceRGB >> /Resources << /Shading << /Sh0 6 0 R >> >>",
                                 "/Sh0 sh"),
                      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0] /Function << /FunctionType 2 "
                      "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"});
       }},
      {"group", [] {
         return Page("0 1 0 rg 30 30 140 140 re f /Fm0 Do", "/XObject << /Fm0 5 0 R >>",
                     {StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /I true "
                                 "/K true >> /Resources << /ExtGState << /G0 << /CA 0.5 /ca 0.5 /BM /Multiply >> >> >>",
                                 "/G0 gs 1 0 0 rg 10 10 120 120 re f 0 0 1 rg 70 70 120 120 re f")});
       }},
      {"type3", [] {
         return TextPage({"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 750 750] "
                          "/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Differences [32 /a /b] >> "
                          "/FirstChar 32 /LastChar 33 /Widths [800 800] /Resources << >> >>",
                          StreamBody("", "800 0 0 0 750 750 d1 0 0 750 750 re f"),
                          StreamBody("", "800 0 d0 0.5 g 0 0 m 750 0 l 375 750 l f")},
                         "( ! !)");
       }},
      {"shading", [] {
         return Page("q 0 0 100 200 re W n /Sh0 sh Q /Pattern cs /P0 scn 100 0 100 200 re f",
                     "/Shading << /Sh0 5 0 R >> /Pattern << /P0 6 0 R >>",
                     {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 200] /Function << /FunctionType 2 "
                      "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
                      "<< /Type /Pattern /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceRGB "
                      "/Coords [150 100 0 150 100 80] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] "
                      "/C1 [0 0.5 0] /N 1 >> /Extend [true true] >> >>"});
       }},
      {"text_standard", [] {
         return TextPage({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
       }},
      {"text_truetype", [] {
         const std::string program = FileText(kTrueTypePath);
         if (program.empty()) return std::string();
         return TextPage({"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans " + Widths() +
                              " /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
                          Descriptor("DejaVuSans", " /FontFile2 7 0 R"),
                          StreamBody("/Length1 " + std::to_string(program.size()), program)});
       }},
      {"text_type1", [] {
         const std::string program = FileText(kType1Path);
         if (program.empty()) return std::string();
         return TextPage({"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular " + Widths() +
                              " /FontDescriptor 6 0 R >>",
                          Descriptor("NimbusSans-Regular", " /FontFile 7 0 R"), StreamBody("", program)});
       }},
      {"text_cff", [] {
         const std::string program = FileText(kCffPath);
         if (program.empty()) return std::string();
         return TextPage({"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans " + Widths() +
                              " /FontDescriptor 6 0 R >>",
                          Descriptor("NimbusSans", " /FontFile3 7 0 R"),
                          StreamBody("/Subtype /OpenType", program)});
       }},
      {"text_cid", [] {
         const std::string program = FileText(kTrueTypePath);
         if (program.empty()) return std::string();
         // Glyph ids of DejaVu Sans as two-byte codes.
         return TextPage({"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                          "/DescendantFonts [6 0 R] >>",
                          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry "
                          "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 600 >>",
                          Descriptor("DejaVuSans", " /FontFile2 8 0 R"),
                          StreamBody("/Length1 " + std::to_string(program.size()), program)},
                         "<0024002500260027004400450046>");
       }},
      {"text_cjk", [] {
         // Not embedded: the device's CJK font draws it.
         return TextPage({"<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /90ms-RKSJ-H "
                          "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho "
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> "
                          "/FontDescriptor << /Type /FontDescriptor /FontName /MS-Mincho /Flags 6 "
                          "/FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 "
                          "/StemV 80 >> >>] >>"},
                         "<82A082A282A482A682A8>");
       }},
  };
}

// Corpus pages of other kinds: rotated text, knockout groups with a soft
// mask, a CJK font that is not embedded, a radial shading, a tiling
// pattern and a JPEG image.
const char* const kCorpusPages[] = {
    "hello_world_rotated.pdf", "knockout_smask.pdf", "noembed-sjis.pdf",
    "issue7847_radial.pdf",    "tiling-pattern-large-steps.pdf", "issue6413.pdf",
};

std::vector<SweepPage> SweepPages() {
  std::vector<SweepPage> pages = CraftedPages();
  for (const char* file : kCorpusPages) {
    pages.push_back({file, [file] { return FileText(pdftest::CorpusDir() + "/pdf/" + file); }});
  }
  return pages;
}

struct Outcome {
  bool failed = false;
  runtime::ErrorRecord error{};
  // Heap requests the render made.
  uint64_t requests = 0;
};

// Renders the first page of `document` into `sink`; an error raised outside
// the page's bands (setting the page up) is the outcome's error too.
Outcome RenderOnce(runtime::LibraryContext& context, pdf::Document& document, double dpi,
                   contenttest::PagePixelSink& sink) {
  Outcome outcome;
  const uint64_t before = platform::GetHeapTestHooks().requestCount;
  runtime::ErrorRecord caught{};
  if (!runtime::TryCatch(&context, [&] {
        color::ColorContext colors(&context, &document);
        content::DocumentFontSource fonts(document, &paint::Type3GlyphPainter());
        paint::PageRenderer renderer(document, colors, &fonts);
        paint::CountingPaintTarget target;
        const paint::PageRenderer::Result result = renderer.Render(0, dpi, sink, &target);
        outcome.failed = result.failed;
        outcome.error = result.error;
      }, [&](const runtime::ErrorRecord& error) {
        caught = error;
        return runtime::kHandled;
      })) {
    outcome.failed = true;
    outcome.error = caught;
  }
  outcome.requests = platform::GetHeapTestHooks().requestCount - before;
  return outcome;
}

// What one failure point left: how the failing render ended, whether the
// render after it matched the undisturbed page, and what was left over.
struct PointResult {
  Outcome failing;
  bool opened = true;
  // The failure point came: a request failed.
  bool injected = false;
  bool retryFailed = false;
  bool retryMatches = false;
  uint64_t bytesLeft = 0;
  bool chainLeft = false;
};

// Opens `bytes` under the device budget and renders its first page with the
// `failAt`-th heap request of the render failing (0: none), then again
// without failures.
PointResult RunPoint(const std::string& bytes, double dpi, uint64_t failAt, const std::vector<uint8_t>* expected,
                     std::vector<uint8_t>* pixels = nullptr, uint64_t* requests = nullptr,
                     testsupport::Shortage shortage = testsupport::Shortage::kPassing) {
  PointResult point;
  const testsupport::CleanupChainMark chain;
  runtime::LibraryContext context;
  context.memory.SetBudget(runtime::kHostMemoryBudget);
  const uint64_t bytesBefore = context.memory.bytesInUse;
  {
    std::optional<pdftest::OpenDocument> document;
    if (!runtime::TryCatch(&context, [&] { document.emplace(&context, bytes); }, runtime::TakeAnyError)) {
      point.opened = false;
    }
    if (point.opened) {
      testsupport::FailingRequests failing(failAt, shortage);
      contenttest::PagePixelSink first;
      point.failing = RenderOnce(context, **document, dpi, first);
      failing.Stop();
      point.injected = failing.Injected();
      if (requests != nullptr) *requests = point.failing.requests;
      if (pixels != nullptr) *pixels = first.Pixels();
      if (expected != nullptr) {
        contenttest::PagePixelSink second;
        const Outcome retry = RenderOnce(context, **document, dpi, second);
        point.retryFailed = retry.failed;
        point.retryMatches = second.Pixels() == *expected;
      }
    }
  }
  point.bytesLeft = context.memory.bytesInUse - bytesBefore;
  point.chainLeft = chain.Left();
  return point;
}

class AllocationFailureSweep : public ::testing::TestWithParam<SweepPage> {};

TEST_P(AllocationFailureSweep, EveryFailedAllocationEndsCleanlyAndTheNextRenderIsRight) {
  const SweepPage& page = GetParam();
  const std::string bytes = page.make();
  if (bytes.empty()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "missing what " << page.name << " needs";
    GTEST_SKIP() << "missing what " << page.name << " needs";
  }
  platform::GetHeapTestHooks() = {};
  std::vector<uint8_t> expected;
  uint64_t count = 0;
  const PointResult clean = RunPoint(bytes, page.dpi, 0, nullptr, &expected, &count);
  ASSERT_TRUE(clean.opened);
  ASSERT_FALSE(clean.failing.failed) << clean.failing.error.code;
  ASSERT_GT(count, 0u);
  // The page shows something: a sweep over a blank page would prove little.
  ASSERT_NE(std::count(expected.begin(), expected.end(), uint8_t{255}), static_cast<long>(expected.size()));

  const std::vector<uint64_t> points = FailurePoints(count, kSampledPoints);
  uint64_t failedRenders = 0;
  for (const uint64_t n : points) {
    for (const testsupport::Shortage shortage : {testsupport::Shortage::kPassing, testsupport::Shortage::kExhausted}) {
      SCOPED_TRACE(std::string(page.name) + ": request " + std::to_string(n) + " of " + std::to_string(count) +
                   (shortage == testsupport::Shortage::kExhausted ? ", memory exhausted" : ", a passing shortage"));
      const PointResult point = RunPoint(bytes, page.dpi, n, &expected, nullptr, nullptr, shortage);
      if (point.failing.failed) {
        ++failedRenders;
        EXPECT_TRUE(point.failing.error.IsRuntime(runtime::kOutOfMemory))
            << point.failing.error.domain << " " << point.failing.error.code;
      }
      EXPECT_TRUE(point.injected);
      EXPECT_FALSE(point.retryFailed);
      EXPECT_TRUE(point.retryMatches);
      EXPECT_EQ(point.bytesLeft, 0u);
      EXPECT_FALSE(point.chainLeft);
      if (HasFailure()) break;
    }
    if (HasFailure()) break;
  }
  // Each point is tried twice: a passing shortage, then exhausted memory.
  std::printf("sweep %s: %zu of %llu failure points tried, %llu of %zu runs ended in an error\n", page.name,
              points.size(), static_cast<unsigned long long>(count), static_cast<unsigned long long>(failedRenders),
              2 * points.size());
}

INSTANTIATE_TEST_SUITE_P(Files, AllocationFailureSweep, ::testing::ValuesIn(SweepPages()),
                         [](const ::testing::TestParamInfo<SweepPage>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// The pages of the report, at their size, rendered at 72 dpi under the
// device budget: each ends in a finished page or a clean out-of-memory
// error (the dashed path's outline alone passes the budget), with nothing
// left behind.
class ReportedStrokePage : public ::testing::TestWithParam<SweepPage> {};

TEST_P(ReportedStrokePage, RendersUnderTheDeviceBudgetWithoutFault) {
  const SweepPage& page = GetParam();
  platform::GetHeapTestHooks() = {};
  std::vector<uint8_t> pixels;
  const PointResult result = RunPoint(page.make(), page.dpi, 0, nullptr, &pixels);
  ASSERT_TRUE(result.opened);
  if (result.failing.failed) {
    EXPECT_TRUE(result.failing.error.IsRuntime(runtime::kOutOfMemory)) << result.failing.error.code;
  } else {
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), uint8_t{255}), static_cast<long>(pixels.size()));
  }
  EXPECT_EQ(result.bytesLeft, 0u);
  EXPECT_FALSE(result.chainLeft);
}

INSTANTIATE_TEST_SUITE_P(Files, ReportedStrokePage,
                         ::testing::Values(SweepPage{"stroke", [] { return RandomStrokePage("1 w ", 40000); }},
                                           SweepPage{"dash", [] { return RandomStrokePage("1 w [3 2] 0 d ", 20000); }},
                                           SweepPage{"widestroke",
                                                     [] { return RandomStrokePage("20 w 1 J 1 j ", 20000); }}),
                         [](const ::testing::TestParamInfo<SweepPage>& info) { return std::string(info.param.name); });

}  // namespace
