// Every allocation of a search may fail. The sweep fails the Nth heap
// request of a search for a word over the pages of a document, as the
// viewer's Find Next runs it (a search job resumed from match to match),
// under the device's budget: the search finds every match and ends, or
// ends in a clean out-of-memory error (the viewer then says the search
// failed), never in a count cut short passed off as finished; nothing
// stays in the memory account or on the cleanup chain once the document is
// closed; and the search after it finds every match.
//
// CI tries a sample of the failure points of each case;
// FOLVANE_OOM_SWEEP=full (tools/dev oomsweep) tries every one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "content/DocumentFontSource.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/support/AllocationFailureRun.h"
#include "tests/support/TextSweepDocuments.h"
#include "text/DocumentTextFontSource.h"
#include "viewer/SearchJob.h"

namespace {
namespace searchsweep {

using testsupport::SweepFont;

// Failure points CI tries on one case.
constexpr uint64_t kSampledPoints = 8;
constexpr int kPages = 3;

// Each match, as "page.operation.string.glyph" lines.
class MatchList final : public viewer::SearchListener {
 public:
  explicit MatchList(std::string& out) : out_(out) {}
  bool AskResumeFromStart() override { return false; }
  bool AskResumeFromEnd() override { return false; }
  void ShowMatch(const runtime::TextRange& match) override {
    out_ += std::to_string(match.start.page) + "." + std::to_string(match.start.operation) + "." +
            std::to_string(match.start.string) + "." + std::to_string(match.start.glyph) + "\n";
  }

 private:
  std::string& out_;
};

// Finds "memory" from the document's start to its end, then the count.
void FindWord(pdf::Document& document, std::string& out) {
  content::DocumentFontSource fonts(document);
  text::DocumentTextFontSource unicode(document);
  const std::u16string word = u"memory";
  viewer::SearchJob job(document.Context(), document, &fonts, &unicode, runtime::TextPosition{}, word.data(),
                        static_cast<uint32_t>(word.size()), viewer::SearchOptions{});
  MatchList matches(out);
  while (job.Resume(matches)) {
  }
  out += "matches " + std::to_string(job.MatchCount()) + "\n";
}

struct SweepCase {
  const char* name;
  SweepFont font;
};

class SearchAllocationFailureSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SearchAllocationFailureSweep, EveryFailedAllocationEndsCleanlyAndTheNextSearchFindsEveryMatch) {
  const std::string bytes = testsupport::TextSweepFile(GetParam().font, kPages);
  if (bytes.empty()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "the system's font is missing";
    GTEST_SKIP() << "the system's font is missing";
  }
  // Four lines of each page say the word.
  const std::string count = "matches " + std::to_string(4 * kPages) + "\n";
  testsupport::ExpectEveryFailureEndsCleanly("search", GetParam().name, bytes, count, kSampledPoints, FindWord);
}

INSTANTIATE_TEST_SUITE_P(Files, SearchAllocationFailureSweep,
                         ::testing::Values(SweepCase{"standard", SweepFont::kStandard},
                                           SweepCase{"truetype", SweepFont::kTrueType},
                                           SweepCase{"cid", SweepFont::kCid}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace searchsweep
}  // namespace
