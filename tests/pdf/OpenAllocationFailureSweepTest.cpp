// Every allocation of opening a document may fail: reading its
// cross-reference data, its page tree and, for an encrypted one, the
// password. The sweep fails the Nth heap request of the opening, once in
// passing (with the memory context's retries of it) and once with memory
// exhausted from there on, under the device's budget, and checks
// that the opening ends whole or in a clean out-of-memory error (never
// another error, a wrong page count or a refused password), that nothing
// stays on the cleanup chain or in the memory account once the document is
// closed, and that opening again without failures gives the whole document.
//
// CI tries a sample of the failure points of each file; FOLVANE_OOM_SWEEP=full
// (tools/dev oomsweep) tries every one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/Document.h"
#include "platform/Heap.h"
#include "runtime/host/HostServices.h"
#include "runtime/threads/ThreadState.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/AllocationFailurePoints.h"

namespace {
namespace openingsweep {

using testsupport::FailurePoints;

// Failure points CI tries on one file.
constexpr uint64_t kSampledPoints = 12;
constexpr int kPages = 40;

// `kPages` small pages under a two-level page tree.
std::string PlainFile() {
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string halves;
  for (int half = 0; half < 2; ++half) {
    const uint32_t node = 3 + static_cast<uint32_t>(half);
    std::string kids;
    for (int i = 0; i < kPages / 2; ++i) {
      const uint32_t page = 10 + static_cast<uint32_t>(2 * (half * kPages / 2 + i));
      kids += std::to_string(page) + " 0 R ";
      const std::string text = "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(page) + ") Tj ET";
      writer.Object(page, "<< /Type /Page /Parent " + std::to_string(node) +
                              " 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) + " 0 R >>");
      writer.Object(page + 1, "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    writer.Object(node, "<< /Type /Pages /Parent 2 0 R /Count " + std::to_string(kPages / 2) + " /Kids [" + kids +
                            "] >>");
    halves += std::to_string(node) + " 0 R ";
  }
  writer.Object(2, "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + halves + "] >>");
  writer.ClassicTable("/Root 1 0 R");
  return writer.Text();
}

struct OpenCase {
  const char* name;
  const char* qpdf;  // how qpdf rewrites the plain file; null: as written
  const char* password;
};

// What one opening did.
struct Opening {
  bool whole = false;
  runtime::ErrorRecord error{};
  int32_t pages = 0;
  bool injected = false;
  uint64_t requests = 0;
  uint64_t bytesLeft = 0;
  bool chainLeft = false;
};

// Opens `bytes` under the device budget with the `failAt`-th heap request
// failing (0: none), sets up its security, counts its pages and reads the
// first and last page's dictionaries.
Opening OpenOnce(const std::string& bytes, const char* password, uint64_t failAt,
                 testsupport::Shortage shortage = testsupport::Shortage::kPassing) {
  Opening opening;
  const testsupport::CleanupChainMark chain;
  runtime::LibraryContext context;
  context.memory.SetBudget(runtime::kHostMemoryBudget);
  const uint64_t bytesBefore = context.memory.bytesInUse;
  testsupport::FailingRequests failing(failAt, shortage);
  {
    std::optional<pdftest::OpenDocument> document;
    opening.whole = runtime::TryCatch(
        &context,
        [&] {
          document.emplace(&context, bytes);
          const std::string_view secret(password);
          const bool authorised = (*document)->SetupSecurity(
              "Standard", {reinterpret_cast<const uint8_t*>(secret.data()), secret.size()});
          if (!authorised) runtime::ThrowRuntime(runtime::kUnsupported);
          opening.pages = (*document)->GetPageCount();
          (*document)->GetPageDict(0);
          (*document)->GetPageDict(opening.pages - 1);
        },
        [&](const runtime::ErrorRecord& error) {
          opening.error = error;
          return runtime::kHandled;
        });
  }
  failing.Stop();
  opening.injected = failing.Injected();
  opening.requests = failing.Requests();
  opening.bytesLeft = context.memory.bytesInUse - bytesBefore;
  opening.chainLeft = chain.Left();
  return opening;
}

class OpenAllocationFailureSweep : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenAllocationFailureSweep, EveryFailedAllocationEndsCleanlyAndTheNextOpeningIsWhole) {
  const OpenCase& c = GetParam();
  std::string bytes = PlainFile();
  if (c.qpdf != nullptr) {
    bytes = pdftest::RewriteWithQpdf(bytes, c.qpdf, "open_sweep");
    if (bytes.empty()) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << "qpdf is missing";
      GTEST_SKIP() << "qpdf is missing";
    }
  }
  platform::GetHeapTestHooks() = {};
  const Opening clean = OpenOnce(bytes, c.password, 0);
  ASSERT_TRUE(clean.whole) << clean.error.domain << " " << clean.error.code;
  ASSERT_EQ(clean.pages, kPages);
  ASSERT_GT(clean.requests, 0u);
  ASSERT_EQ(clean.bytesLeft, 0u);
  const std::vector<uint64_t> points = FailurePoints(clean.requests, kSampledPoints);
  uint64_t failed = 0;
  for (const uint64_t n : points) {
    for (const testsupport::Shortage shortage : {testsupport::Shortage::kPassing, testsupport::Shortage::kExhausted}) {
      SCOPED_TRACE(std::string(c.name) + ": request " + std::to_string(n) + " of " + std::to_string(clean.requests) +
                   (shortage == testsupport::Shortage::kExhausted ? ", memory exhausted" : ", a passing shortage"));
      const Opening point = OpenOnce(bytes, c.password, n, shortage);
      EXPECT_TRUE(point.injected);
      if (point.whole) {
        EXPECT_EQ(point.pages, kPages) << "a page tree cut short passed for the document";
      } else {
        ++failed;
        EXPECT_TRUE(point.error.IsRuntime(runtime::kOutOfMemory)) << point.error.domain << " " << point.error.code;
      }
      EXPECT_EQ(point.bytesLeft, 0u);
      EXPECT_FALSE(point.chainLeft);
      const Opening again = OpenOnce(bytes, c.password, 0);
      EXPECT_TRUE(again.whole);
      EXPECT_EQ(again.pages, kPages);
      if (HasFailure()) break;
    }
    if (HasFailure()) break;
  }
  // Each point is tried twice: a passing shortage, then exhausted memory.
  std::printf("open sweep %s: %zu of %llu failure points tried, %llu of %zu runs ended in an error\n", c.name,
              points.size(), static_cast<unsigned long long>(clean.requests), static_cast<unsigned long long>(failed),
              2 * points.size());
}

INSTANTIATE_TEST_SUITE_P(Files, OpenAllocationFailureSweep,
                         ::testing::Values(OpenCase{"plain", nullptr, ""},
                                           OpenCase{"object_streams", "--object-streams=generate", ""},
                                           OpenCase{"linearised", "--linearize", ""},
                                           OpenCase{"encrypted", "--allow-weak-crypto --encrypt user owner 128 --", "user"}),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

}  // namespace openingsweep
}  // namespace
