/*
 * Tests the resampling kernels: the box reducer, the unrolled separable kernels for 2 to 8 taps,
 * the general N-tap kernel, the weight tables built for each kernel kind and the choice of kernel
 * function. Every kernel takes an output count, the source samples with their row stride, one
 * ResampleTap per output (a start offset into the samples, then two phases) and parameters holding
 * the tap count and the weight rows, and writes one byte per output. Weights are int16 in 1/2048
 * units, so 2048 is a weight of 1.0.
 */
#include "raster/ResampleKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"

namespace raster {
namespace {

// One output sample of `kernel` over a block laid out row by row in
// `samples` (stride = width), with weight rows for phase 0 only.
uint8_t RunKernelOnce(SampleKernel kernel, const std::vector<uint8_t>& samples, int32_t width, int32_t taps,
               const int16_t* weights = nullptr) {
  // Offset 0 with both phases 0: the kernel reads the block from samples[0] and uses only the
  // first weight row.
  const ResampleTap tap{0, 0, 0};
  const SampleKernelParameters parameters{taps, weights, 0};
  // Prefilled with 0xAA, so the size-0 case's expected 0 proves the kernel really wrote its
  // output.
  uint8_t out = 0xAA;
  kernel(1, samples.data(), width, &tap, parameters, &out);
  return out;
}

// The box sums size × size samples and divides, rounding halves up. For size 2, 1 + 2 + 2 + 2 = 7
// and (7 + 2) >> 2 = 2. For size 3, five ones over nine samples is about 0.56, which rounds to 1.
TEST(ResampleKernelsTest, BoxFilterAveragesBlocksWithHalvesRoundingUp) {
  struct Case {
    const char* name;
    int32_t size;
    std::vector<uint8_t> samples;
    uint8_t expected;
  } cases[] = {
      {"size 1 copies the top-left sample", 1, {77}, 77},
      {"size 2 of 1,2,2,2 rounds (7 + 2) >> 2", 2, {1, 2, 2, 2}, 2},
      {"size 2 of 0,0,0,1 stays 0", 2, {0, 0, 0, 1}, 0},
      {"size 3 of 255s stays 255", 3, std::vector<uint8_t>(9, 255), 255},
      {"size 3 half way rounds up", 3, {0, 0, 0, 0, 1, 1, 1, 1, 1}, 1},
      {"size 10 unrolled", 10, std::vector<uint8_t>(100, 200), 200},
      {"size 12 general loop", 12, std::vector<uint8_t>(144, 13), 13},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Width and taps are both the block size, so the block is exactly one square whose stride is
    // its width.
    EXPECT_EQ(RunKernelOnce(BoxReduceSamples, test.samples, test.size, test.size), test.expected);
  }
  // A block size of 0 has no block: the kernel writes 0 and reads nothing.
  EXPECT_EQ(RunKernelOnce(BoxReduceSamples, {9}, 1, 0), 0);
}

TEST(ResampleKernelsTest, BoxFilterOfSizeOneCopiesEachBlocksFirstSample) {
  const std::vector<uint8_t> row{10, 20, 30, 40, 50, 60};
  const ResampleTap taps[3] = {{0, 0, 0}, {2, 0, 0}, {5, 0, 0}};
  uint8_t out[3] = {};
  // With size 1, three taps at offsets 0, 2 and 5 copy row[0], row[2] and row[5], giving 10, 30
  // and 60.
  BoxReduceSamples(3, row.data(), 6, taps, {1, nullptr, 0}, out);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 30);
  EXPECT_EQ(out[2], 60);
}

// Maps a tap count of 2 to 8 onto its unrolled kernel through index taps − 2. Callers here pass
// only that range.
SampleKernel UnrolledKernel(int32_t taps) {
  static const SampleKernel kernels[] = {SeparableKernel2, SeparableKernel3, SeparableKernel4, SeparableKernel5,
                                         SeparableKernel6, SeparableKernel7, SeparableKernel8};
  return kernels[taps - 2];
}

TEST(ResampleKernelsTest, SeparableKernelsPassOneTapThroughAndClampOvershoot) {
  for (int32_t taps = 2; taps <= 8; ++taps) {
    SCOPED_TRACE(taps);
    std::vector<uint8_t> block(static_cast<size_t>(taps * taps));
    // The values i × 37 + 11 wrap mod 256, so neighbouring samples differ and a wrong tap shows.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
    // Weight 2048 at tap 1 on both axes returns sample (1, 1) as it is.
    std::vector<int16_t> unit(static_cast<size_t>(taps), 0);
    // Tap 1 alone carries 2048, which is 1.0, on both axes. The output is therefore the sample at
    // row 1, column 1, which is index taps + 1 at this stride.
    unit[1] = 2048;
    const uint8_t sample = block[static_cast<size_t>(taps + 1)];
    EXPECT_EQ(RunKernelOnce(UnrolledKernel(taps), block, taps, taps, unit.data()), sample);
    EXPECT_EQ(RunKernelOnce(SeparableKernelN, block, taps, taps, unit.data()), sample);

    // Negative side lobes over a bright centre and dark rim overshoot both
    // ways; the results clamp to 0 and 255.
    std::vector<int16_t> lobes(static_cast<size_t>(taps), -512);
    // Each side tap weighs −512, and the centre is raised to keep the row sum at 2048. For 4 taps
    // the centre is 3584, or 1.75. A lone bright centre gives 255 × 1.75² ≈ 781, which clamps to
    // 255. A dark centre in a 255 rim gives 255 × (1 − 3.06) < 0, which clamps to 0.
    lobes[1] = static_cast<int16_t>(2048 + 512 * (taps - 1));
    std::vector<uint8_t> bright(block.size(), 0), dark(block.size(), 255);
    bright[static_cast<size_t>(taps + 1)] = 255;
    dark[static_cast<size_t>(taps + 1)] = 0;
    EXPECT_EQ(RunKernelOnce(UnrolledKernel(taps), bright, taps, taps, lobes.data()), 255);
    EXPECT_EQ(RunKernelOnce(UnrolledKernel(taps), dark, taps, taps, lobes.data()), 0);
  }
}

// Uses a fixed seed, so failures repeat. The weights lie in −300 to 1099 and do not sum to 2048,
// so rounding and clamping get exercised. The 64 outputs from the unrolled and the general kernel
// must match byte for byte.
TEST(ResampleKernelsTest, UnrolledKernelsAgreeWithTheGeneralOne) {
  std::mt19937 random(34);
  for (int32_t taps = 2; taps <= 8; ++taps) {
    SCOPED_TRACE(taps);
    constexpr int32_t kWidth = 40, kPhases = 4;
    std::vector<uint8_t> source(kWidth * kWidth);
    for (uint8_t& s : source) s = static_cast<uint8_t>(random());
    std::vector<int16_t> weights(static_cast<size_t>(kPhases * taps));
    for (int16_t& w : weights) w = static_cast<int16_t>(static_cast<int32_t>(random() % 1400) - 300);
    std::vector<ResampleTap> placed(64);
    for (ResampleTap& tap : placed) {
      // The offset is row × kWidth + column, with both below kWidth − taps, so each tap's block
      // stays inside the 40 × 40 source.
      tap = {static_cast<uint32_t>((random() % (kWidth - taps)) * kWidth + random() % (kWidth - taps)),
             static_cast<int16_t>(random() % kPhases), static_cast<int16_t>(random() % kPhases)};
    }
    std::vector<uint8_t> unrolled(placed.size()), general(placed.size());
    const SampleKernelParameters parameters{taps, weights.data(), 0};
    UnrolledKernel(taps)(64, source.data(), kWidth, placed.data(), parameters, unrolled.data());
    SeparableKernelN(64, source.data(), kWidth, placed.data(), parameters, general.data());
    EXPECT_EQ(unrolled, general);
  }
}

// Covers kinds 0 to 9, sub-kinds 0 to 2 and scales of 0.25, 0.6875, 1, 2.5 and 6 in 16.16. Each
// builds a 16-phase table, and every phase's weights must sum to exactly 2048.
TEST(ResampleKernelsTest, EveryKernelKindsWeightsSumToOne) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 16384, 4096);
  const runtime::Fixed scales[] = {0x4000, 0xB000, runtime::kFixedOne, 0x28000, 0x60000};
  for (int32_t kind = 0; kind <= 9; ++kind) {
    for (int32_t subKind = 0; subKind <= 2; ++subKind) {
      for (runtime::Fixed scale : scales) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " sub-kind " << subKind << " scale " << scale);
        runtime::ResampleKernel kernel;
        kernel.Setup({kind, subKind, scale, 0}, false);
        constexpr int32_t kPhases = 16;
        const int16_t* table = BuildSampleWeights(arena, kernel, kPhases);
        ASSERT_NE(table, nullptr);
        for (int32_t p = 0; p < kPhases; ++p) {
          int64_t sum = 0;
          // The table is phase-major: phase p's TapCount weights start at p × TapCount.
          for (int32_t t = 0; t < kernel.TapCount(); ++t) sum += table[p * kernel.TapCount() + t];
          // 1/2048 units: 1.0 within 1/65536 means exactly 2048.
          ASSERT_LE(std::abs(sum * 32 - 65536), 1) << "phase " << p;
        }
      }
    }
  }
}

// Kinds 0 and 1 give the box whatever the tap count, and kind 2 gives it when reducing. Otherwise
// 1 tap gives the box, 2 to 7 taps give their unrolled kernel, and with 9 taps a second size of 4
// or 8 picks that unrolled kernel. Twelve taps with no second size fall to the general kernel.
TEST(ResampleKernelsTest, KernelChoiceFollowsKindAndTapCount) {
  struct Case {
    const char* name;
    int32_t kind;
    bool boxReduction;
    int32_t taps, second;
    SampleKernel expected;
  } cases[] = {
      {"kind 0 is the box", 0, false, 4, 0, BoxReduceSamples},
      {"kind 1 is the box", 1, false, 6, 0, BoxReduceSamples},
      {"box function reducing", 2, true, 3, 0, BoxReduceSamples},
      {"four taps", 3, false, 4, 0, SeparableKernel4},
      {"second size 4", 3, false, 9, 4, SeparableKernel4},
      {"second size 8", 3, false, 9, 8, SeparableKernel8},
      {"one tap is the box", 3, false, 1, 0, BoxReduceSamples},
      {"two taps", 3, false, 2, 0, SeparableKernel2},
      {"three taps", 3, false, 3, 0, SeparableKernel3},
      {"five taps", 3, false, 5, 0, SeparableKernel5},
      {"six taps", 3, false, 6, 0, SeparableKernel6},
      {"seven taps", 3, false, 7, 0, SeparableKernel7},
      {"twelve taps", 3, false, 12, 0, SeparableKernelN},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(ChooseSampleKernel(test.kind, test.boxReduction, test.taps, test.second), test.expected);
  }
}

}  // namespace
}  // namespace raster
