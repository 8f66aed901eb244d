#pragma once
// Tests of the image reductions run once per vector level, so that the
// narrower loops, which a processor with wider vectors never takes, are
// checked on it too. Levels above the processor's are skipped: the cap
// cannot lift the loops to them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "raster/VectorLevel.h"

namespace raster {

inline const char* VectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::kPlain: return "plain";
    case VectorLevel::kSse: return "sse";
    case VectorLevel::kAvx2: return "avx2";
    case VectorLevel::kAvx512: return "avx512";
  }
  return "unknown";
}

// Names the level in a failed test's parameter.
inline void PrintTo(VectorLevel level, std::ostream* out) { *out << VectorLevelName(level); }

// A fixture's mixin: the cap is the test's level for the fixture's life.
// Call SkipAboveProcessor from SetUp.
class AtEachVectorLevel : public ::testing::WithParamInterface<VectorLevel> {
 protected:
  void SkipAboveProcessor() {
    if (GetParam() > ProcessorVectorLevel()) GTEST_SKIP() << "the processor lacks " << VectorLevelName(GetParam());
  }

 private:
  ScopedVectorLevelCap cap_{GetParam()};
};

#define INSTANTIATE_AT_EACH_VECTOR_LEVEL(Fixture)                                                             \
  INSTANTIATE_TEST_SUITE_P(EachVectorLevel, Fixture,                                                          \
                           ::testing::Values(VectorLevel::kPlain, VectorLevel::kSse, VectorLevel::kAvx2,      \
                                             VectorLevel::kAvx512),                                           \
                           [](const ::testing::TestParamInfo<VectorLevel>& info) {                            \
                             return std::string(VectorLevelName(info.param));                                 \
                           })

}  // namespace raster
