// Array and dictionary operands longer than the parser keeps: a page with
// one still paints all of its other operators within the memory budget,
// where mutool paints them, and the operator that would read such an
// operand is left out and reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/ContentToken.h"
#include "runtime/host/HostServices.h"
#include "tests/content/MutoolPage.h"
#include "tests/content/PagePixelSink.h"
#include "tests/support/SmallPdfFile.h"

namespace oversized_operand_test {

std::string Numbers(uint32_t count, const char* number) {
  std::string all;
  all.reserve(size_t{count} * 2);
  for (uint32_t i = 0; i < count; ++i) (all += number) += ' ';
  return all;
}

std::string ArrayOf(uint32_t count) { return "[" + Numbers(count, "1") + "]"; }

TEST(OversizedOperandTest, TheRestOfThePagePaintsWithinTheBudget) {
  constexpr uint32_t kBound = content::ContentToken::kMaxOperandValues;
  const std::string half = std::to_string(kBound / 2);
  struct Case {
    const char* name;
    // Played between a blue fill of the left half and a fill of the right
    // half of the 100 x 100 page.
    std::string middle;
    // Whether an operator is left out.
    bool skipped;
  };
  const Case cases[] = {
      {"two million numbers before d", "[" + Numbers(2000000, "0") + "] 0 d 1 0 0 rg", true},
      {"an array one past the bound, surplus before rg", ArrayOf(kBound + 1) + " 1 0 0 rg", false},
      {"an array one past the bound read by d", ArrayOf(kBound + 1) + " 0 d 1 0 0 rg", true},
      {"nested arrays past the bound together", "[" + ArrayOf(kBound / 2) + ArrayOf(kBound / 2) + "] 0 d 1 0 0 rg",
       true},
      {"references astride the bound", "[" + Numbers(kBound - 1, "1") + "4 0 R 4 0 R] 0 1 0 rg", false},
      {"a dictionary past the bound read by BDC",
       "/Span << " + Numbers(kBound / 2 + 1, "/A 1") + ">> BDC 1 0 0 rg EMC", true},
      {"an array at the bound", ArrayOf(kBound) + " 0 d 1 0 0 rg", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        testsupport::StreamBody("", "0 0 1 rg 0 0 50 100 re f " + c.middle + " 50 0 50 100 re f"),
    };
    contenttest::PagePixelSink pixels;
    paint::CountingPaintTarget told;
    const paint::PageRenderer::Result result =
        contenttest::RenderSmallFilePage(objects, pixels, &told, nullptr, 72.0, runtime::kHostMemoryBudget);
    EXPECT_FALSE(result.failed) << c.name << ": code " << result.error.code;
    EXPECT_EQ(result.skipped.count, c.skipped ? 1u : 0u) << c.name;
    if (c.skipped) {
      EXPECT_TRUE(result.skipped.first.IsRuntime(runtime::kMalformed)) << c.name;
    }

    contenttest::ExpectLikeMutool(testsupport::SmallPdfFile(objects), pixels, {{25, 50}, {75, 50}}, 2, c.name);
  }
}

}  // namespace oversized_operand_test
