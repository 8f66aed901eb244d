// Every allocation of a page's text extraction and of its reflow may fail.
// The sweeps fail the Nth heap request of the work (and the memory
// context's retries of it) under the device's budget: the work ends with
// the whole text or in a clean out-of-memory error, never with text cut
// short passed off as the page's; nothing stays in the memory account or
// on the cleanup chain once the document is closed; and the same work
// after the failure gives the whole text (no font or map cached half
// made).
//
// CI tries a sample of the failure points of each case;
// FOLVANE_OOM_SWEEP=full (tools/dev oomsweep) tries every one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "content/DocumentFontSource.h"
#include "platform/WideText.h"
#include "runtime/geometry/Fixed.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/support/AllocationFailureRun.h"
#include "tests/support/TextSweepDocuments.h"
#include "text/DocumentTextFontSource.h"
#include "text/PageModel.h"
#include "text/ReadingOrder.h"
#include "text/ReflowPage.h"

namespace {
namespace textsweep {

using testsupport::SweepFont;

// Failure points CI tries on one case.
constexpr uint64_t kSampledPoints = 8;

// A line of the page swept, as the document says it, and a word of it
// (a reflowed column breaks the lines anew).
constexpr const char* kShown = "Page 2 column 2 line 8 keeps memory";
constexpr const char* kShownWord = "memory";

struct SweepCase {
  const char* name;
  SweepFont font;
};

const SweepCase kCases[] = {
    {"standard", SweepFont::kStandard},
    {"truetype", SweepFont::kTrueType},
    {"cid", SweepFont::kCid},
};

std::string SweepBytes(const SweepCase& c) {
  std::string bytes = testsupport::TextSweepFile(c.font, 2);
  if (bytes.empty() && pdftest::UnderContinuousIntegration()) ADD_FAILURE() << "the system's font is missing";
  return bytes;
}

void AppendCharacters(std::string& out, const uint32_t* chars, uint32_t count) {
  std::u16string units;
  for (uint32_t i = 0; i < count; ++i) {
    if (chars[i] < 0x10000) units += static_cast<char16_t>(chars[i]);
  }
  out += platform::Utf8FromWide(units) + "\n";
}

// The second page's text as the probe's text command extracts it: the
// page's model in reading order, one line a line.
void ExtractText(pdf::Document& document, std::string& out) {
  content::DocumentFontSource fonts(document);
  text::DocumentTextFontSource unicode(document);
  text::PageModel model(document.Context());
  model.Build(document, 1, &fonts, &unicode, text::PageModel::kNoLimits);
  text::ReadingOrder::Apply(model);
  for (const text::TextLineRecord& line : model.Lines()) {
    AppendCharacters(out, model.Chars().begin() + line.firstChar, line.charCount);
  }
}

// The second page reflowed for the device's screen, one placed line a
// line.
void ReflowText(pdf::Document& document, std::string& out) {
  content::DocumentFontSource fonts(document);
  text::DocumentTextFontSource unicode(document);
  text::ReflowPage page(document.Context(), document, 1, &fonts, &unicode, runtime::FixedFromInt(180),
                           runtime::FixedFromInt(240));
  page.Build(text::ReflowPage::PageStyle(runtime::FixedFromInt(10)));
  const text::ReflowModel& model = page.Model();
  for (const text::TextLine& line : model.TextLines()) {
    AppendCharacters(out, model.Text().begin() + line.first, line.count);
  }
}

class TextAllocationFailureSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(TextAllocationFailureSweep, EveryFailedAllocationEndsCleanlyAndTheNextExtractionIsWhole) {
  const std::string bytes = SweepBytes(GetParam());
  if (bytes.empty()) GTEST_SKIP() << "the system's font is missing";
  testsupport::ExpectEveryFailureEndsCleanly("text", GetParam().name, bytes, kShown, kSampledPoints,
                                             ExtractText);
}

class ReflowAllocationFailureSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ReflowAllocationFailureSweep, EveryFailedAllocationEndsCleanlyAndTheNextReflowIsWhole) {
  const std::string bytes = SweepBytes(GetParam());
  if (bytes.empty()) GTEST_SKIP() << "the system's font is missing";
  testsupport::ExpectEveryFailureEndsCleanly("reflow", GetParam().name, bytes, kShownWord, kSampledPoints,
                                             ReflowText);
}

std::string CaseName(const ::testing::TestParamInfo<SweepCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Files, TextAllocationFailureSweep, ::testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Files, ReflowAllocationFailureSweep, ::testing::ValuesIn(kCases), CaseName);

}  // namespace textsweep
}  // namespace
