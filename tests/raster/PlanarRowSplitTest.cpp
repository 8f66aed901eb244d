#include "raster/PlanarRowSplit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/raster/VectorLevelTesting.h"

namespace raster {
namespace {

class PlanarRowSplitTest : public ::testing::Test, public AtEachVectorLevel {
 protected:
  void SetUp() override { SkipAboveProcessor(); }
};

// Every channel count and widths around the sixteen-pixel steps: each
// plane byte must be its pixel's sample, and neither the bytes between the
// planes nor those after the last are written. The row is exactly `width`
// pixels long, so a step that reads past it shows under the sanitizers.
TEST_P(PlanarRowSplitTest, EveryPlaneGetsItsChannelAndNothingElseIsWritten) {
  constexpr uint8_t kUntouched = 0xEE;
  constexpr int64_t kGap = 5;
  for (int64_t channels = 1; channels <= 5; ++channels) {
    for (int64_t width : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100}) {
      std::vector<uint8_t> row(static_cast<size_t>(width * channels));
      // Distinct bytes, none equal to the marker of untouched ones.
      for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>((i * 7 + 3) % 229);
      const int64_t step = width + kGap;
      std::vector<uint8_t> planes(static_cast<size_t>(step * channels), kUntouched);
      SplitRowIntoPlanes(row.data(), planes.data(), step, width, channels);
      size_t wrong = 0;
      for (int64_t c = 0; c < channels; ++c) {
        for (int64_t k = 0; k < step; ++k) {
          const uint8_t expected =
              k < width ? row[static_cast<size_t>(k * channels + c)] : kUntouched;
          wrong += planes[static_cast<size_t>(c * step + k)] != expected;
        }
      }
      EXPECT_EQ(wrong, 0u) << channels << " channels, " << width << " pixels";
    }
  }
}

INSTANTIATE_AT_EACH_VECTOR_LEVEL(PlanarRowSplitTest);

}  // namespace
}  // namespace raster
