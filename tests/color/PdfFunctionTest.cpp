// PDF functions of every type built from document objects, their two
// evaluation forms, the calculator language and the limits on hostile
// input.
#include "color/PdfFunction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "color/CalculatorFunction.h"
#include "color/FunctionEvaluator.h"
#include "color/IdentityFunction.h"
#include "color/SampledFunction.h"
#include "color/StitchingFunction.h"
#include "tests/color/ColorTestDocument.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/SmallPdfFile.h"

namespace color {
namespace {

using colortest::ObjectsDocument;
using runtime::ObjectTag;
using testsupport::RaisedCode;
using testsupport::StreamBody;

constexpr Fixed kOne = 0x10000;

class PdfFunctionTest : public ::testing::Test {
 protected:
  PdfFunctionTest() { context_.memory.SetBudget(runtime::kNoLimit); }

  // The function of object 1 of a document made of `objects`.
  PdfFunctionRef Build(const std::vector<std::string>& objects) {
    documents_.push_back(std::make_unique<ObjectsDocument>(&context_, objects));
    return Function::Create(&context_, documents_.back()->Object(1), documents_.back()->Get());
  }
  std::optional<uint32_t> BuildCode(const std::vector<std::string>& objects) {
    return RaisedCode([&] { Build(objects); });
  }
  std::vector<Fixed> EvalFixed(const PdfFunctionRef& f, std::vector<Fixed> in) {
    std::vector<Fixed> out(f->Outputs());
    FunctionEvaluator(f).EvalFixed(out.data(), sizeof(Fixed), in.data(), sizeof(Fixed));
    return out;
  }
  std::vector<int> EvalBytes(const PdfFunctionRef& f, std::vector<uint8_t> in) {
    std::vector<uint8_t> out(f->Outputs());
    FunctionEvaluator(f).EvalBytes(out.data(), 1, in.data(), 1);
    return std::vector<int>(out.begin(), out.end());
  }
  // A calculator function over `program` with m inputs and n (0, 1) outputs.
  PdfFunctionRef Calculator(const std::string& program, int inputs = 0, int outputs = 1,
                            const std::string& range = "") {
    std::string domain, rangeText;
    for (int i = 0; i < inputs; ++i) domain += " 0 1";
    for (int j = 0; j < outputs; ++j) rangeText += range.empty() ? " -32767 32767" : " " + range;
    return Build({StreamBody("/FunctionType 4 /Domain [" + domain + "] /Range [" + rangeText + "]", program)});
  }

  runtime::LibraryContext context_;
  std::vector<std::unique_ptr<ObjectsDocument>> documents_;
};

TEST_F(PdfFunctionTest, ExponentialInterpolatesBetweenC0AndC1) {
  PdfFunctionRef f = Build({"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"});
  ASSERT_EQ(f->Outputs(), 3u);
  const std::vector<Fixed> out = EvalFixed(f, {0x8000});
  EXPECT_NEAR(out[0], 0x8000, 1);
  EXPECT_EQ(out[1], 0);
  EXPECT_NEAR(out[2], 0x8000, 1);
  // Without C0 and C1 the output is x^N.
  PdfFunctionRef square = Build({"<< /FunctionType 2 /Domain [0 1] /N 2 >>"});
  EXPECT_NEAR(EvalFixed(square, {0x8000})[0], 0x4000, 16);
}

// N 1, the linear blend most gradients are made of, gives x itself, not
// x through the power's logarithm and exponential, whose rounding moves
// the value a little: across the unit Domain, a wide one and near 0.
TEST_F(PdfFunctionTest, ExponentialOfPowerOneIsExactlyLinear) {
  struct Case {
    const char* domain;
    Fixed x;
  };
  const Case cases[] = {{"0 1", 1},         {"0 1", 0x1234},   {"0 1", 0x5556},   {"0 1", 0x8000},
                        {"0 1", 0xC001},    {"0 1", 0xFFFF},   {"0 1", kOne},     {"0 1000", 3 * kOne + 7},
                        {"0 1000", 517 * kOne + 0x9999},       {"-2 2", -kOne - 0x4321}};
  for (const Case& c : cases) {
    PdfFunctionRef f = Build({"<< /FunctionType 2 /Domain [" + std::string(c.domain) + "] /C0 [0 1] /C1 [1 0] /N 1 >>"});
    const std::vector<Fixed> out = EvalFixed(f, {c.x});
    EXPECT_EQ(out[0], c.x) << c.domain << " at " << c.x;
    EXPECT_EQ(out[1], kOne - c.x) << c.domain << " at " << c.x;
  }
}

TEST_F(PdfFunctionTest, ExponentialClipsItsInputToTheDomain) {
  PdfFunctionRef f = Build({"<< /FunctionType 2 /Domain [0 2] /C0 [0] /C1 [1] /N 1 >>"});
  EXPECT_EQ(EvalFixed(f, {3 * kOne})[0], 2 * kOne);
  EXPECT_EQ(EvalFixed(f, {-kOne})[0], 0);
}

TEST_F(PdfFunctionTest, ByteOutputsClampInsteadOfWrapping) {
  // Without a Range nothing limits these outputs to [0, 1].
  PdfFunctionRef f = Build({"<< /FunctionType 2 /Domain [0 1] /C0 [0 1] /C1 [2 -1] /N 1 >>"});
  EXPECT_EQ(EvalBytes(f, {255}), (std::vector<int>{255, 0}));
  EXPECT_EQ(EvalBytes(f, {0}), (std::vector<int>{0, 255}));
  // A Range within [0, 1] does not normalise, and a calculator's outputs
  // are not clipped to it: 2.5 and -0.5 must still end at 255 and 0.
  PdfFunctionRef calc = Calculator("{ 2.5 mul dup 3 sub }", 1, 2, "0 1");
  EXPECT_EQ(EvalBytes(calc, {255}), (std::vector<int>{255, 0}));
}

TEST_F(PdfFunctionTest, StitchingAtABoundUsesTheUpperFunction) {
  PdfFunctionRef f = Build({"<< /FunctionType 3 /Domain [0 2] /Bounds [1] /Encode [0 1 0 1] "
                            "/Functions [2 0 R 3 0 R] >>",
                            "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
                            "<< /FunctionType 2 /Domain [0 1] /C0 [2] /C1 [3] /N 1 >>"});
  EXPECT_EQ(EvalFixed(f, {kOne})[0], 2 * kOne);
  EXPECT_LT(EvalFixed(f, {kOne - 1})[0], kOne);
  EXPECT_EQ(EvalFixed(f, {2 * kOne})[0], 3 * kOne);
  // One sub-function and an empty Bounds: Encode maps the whole Domain.
  PdfFunctionRef single = Build({"<< /FunctionType 3 /Domain [0 2] /Bounds [] /Encode [1 0] "
                                 "/Functions [<< /FunctionType 2 /Domain [0 1] /N 1 >>] >>"});
  EXPECT_EQ(EvalFixed(single, {0})[0], kOne);
  EXPECT_EQ(EvalFixed(single, {2 * kOne})[0], 0);
  EXPECT_EQ(EvalBytes(single, {255})[0], 127);
}

TEST_F(PdfFunctionTest, SampledInterpolatesBetweenCorners) {
  // 2 x 2 grid, one output: corners 0, 100, 200, 40 (first input fastest).
  PdfFunctionRef f = Build({StreamBody("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] "
                                       "/BitsPerSample 8",
                                       std::string("\x00\x64\xC8\x28", 4))});
  const std::vector<int> middle = EvalBytes(f, {128, 128});
  EXPECT_NEAR(middle[0], (0 + 100 + 200 + 40) / 4, 1);
  // A fraction of 0 returns the corner's sample unchanged.
  EXPECT_EQ(EvalBytes(f, {255, 0})[0], 100);
  EXPECT_EQ(EvalBytes(f, {0, 255})[0], 200);
  EXPECT_EQ(EvalFixed(f, {kOne, kOne})[0], 40 * 257);
  // Decode is used in the Fixed form only.
  PdfFunctionRef decoded = Build({StreamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] "
                                             "/BitsPerSample 8 /Decode [1 0]",
                                             std::string("\x00\xFF", 2))});
  EXPECT_EQ(EvalFixed(decoded, {0})[0], kOne);
  EXPECT_EQ(EvalBytes(decoded, {0})[0], 0);
}

// Two-input grids as function-based shadings use them: each point against
// the interpolation worked out in doubles from its Domain, Encode and
// samples, its grid position against the 128-bit interpolation that the
// quicker forms must equal, and the span form (what a shading's row calls)
// against the single form.
TEST_F(PdfFunctionTest, SampledGridsOfTwoInputsFollowTheirDomainAndEncode) {
  // A 3 x 2 grid of one output, input 0 fastest.
  const uint8_t samples[6] = {0, 200, 40, 255, 10, 90};
  struct Case {
    const char* name;
    double domain[4];
    double encode[4];
  } cases[] = {
      {"unit Domain", {0, 1, 0, 1}, {0, 2, 0, 1}},
      {"Domain of width 2 from -1", {-1, 1, 0, 2}, {0, 2, 0, 1}},
      {"reversed Encode of half the Domain's width", {-1, 1, 0, 2}, {1, 0, 1, 0}},
      {"reversed Encode", {0, 1, 0, 1}, {2, 0, 1, 0}},
      {"Domain of width 3", {0, 3, 0, 1}, {0, 2, 1, 0}},
      {"Encode past the grid", {0, 1, 0, 1}, {-1, 3, 0, 1}},
  };
  auto text = [](const double* values) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
      char number[32];
      std::snprintf(number, sizeof number, "%g ", values[i]);
      out += number;
    }
    return out;
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    PdfFunctionRef f = Build({StreamBody("/FunctionType 0 /Domain [" + text(test.domain) + "] /Encode [" +
                                             text(test.encode) + "] /Range [0 1] /Size [3 2] /BitsPerSample 8",
                                         std::string(reinterpret_cast<const char*>(samples), 6))});
    std::vector<Fixed> points;
    std::vector<double> expected;
    for (int i = -1; i <= 9; ++i) {
      for (int j = -1; j <= 9; ++j) {
        double encoded[2];
        for (int k = 0; k < 2; ++k) {
          const double d0 = test.domain[2 * k], d1 = test.domain[2 * k + 1];
          const double x = d0 + (d1 - d0) * (k == 0 ? i : j) / 8.0;
          // Odd points too, whose grid position is a quotient to round.
          points.push_back(static_cast<Fixed>(std::lround(x * 65536)) + (i + j) % 2);
          // The grid position, exactly as the 128-bit interpolation gives it.
          const Fixed low = static_cast<Fixed>(std::lround(d0 * 65536)), high = static_cast<Fixed>(std::lround(d1 * 65536));
          const Fixed wide = InterpolateWide(ClipToPair(points.back(), low, high), low, high,
                                             static_cast<Fixed>(std::lround(test.encode[2 * k] * 65536)),
                                             static_cast<Fixed>(std::lround(test.encode[2 * k + 1] * 65536)));
          EXPECT_EQ(static_cast<SampledFunction&>(*f).EncodeInput(static_cast<uint32_t>(k), points.back()),
                    std::clamp(wide, 0, (k == 0 ? 2 : 1) * kOne));
          const double clipped = std::clamp(points.back() / 65536.0, d0, d1);
          const double e = test.encode[2 * k] + (clipped - d0) * (test.encode[2 * k + 1] - test.encode[2 * k]) / (d1 - d0);
          encoded[k] = std::clamp(e, 0.0, k == 0 ? 2.0 : 1.0);
        }
        const int c0 = std::min(static_cast<int>(encoded[0]), 1), c1 = std::min(static_cast<int>(encoded[1]), 0);
        const double f0 = encoded[0] - c0, f1 = encoded[1] - c1;
        auto at = [&](int a, int b) { return samples[b * 3 + a] * 257.0; };
        expected.push_back((1 - f1) * ((1 - f0) * at(c0, c1) + f0 * at(c0 + 1, c1)) +
                           f1 * ((1 - f0) * at(c0, c1 + 1) + f0 * at(c0 + 1, c1 + 1)));
      }
    }
    const uint32_t count = static_cast<uint32_t>(expected.size());
    std::vector<Fixed> span(count);
    static_cast<SampledFunction&>(*f).EvaluateFixedSpan(points.data(), 2, count, span.data());
    for (uint32_t p = 0; p < count; ++p) {
      const Fixed single = EvalFixed(f, {points[2 * p], points[2 * p + 1]})[0];
      EXPECT_NEAR(single, expected[p], 3) << "point " << points[2 * p] / 65536.0 << ", " << points[2 * p + 1] / 65536.0;
      EXPECT_EQ(span[p], single) << "point " << p;
    }
  }
}

TEST_F(PdfFunctionTest, SampledSpansOfTwoInputsMatchPointEvaluation) {
  // A shading row walks the grid in a straight line: the span evaluator,
  // which reads a cell's corners once while points stay in it, must give
  // each point what a point evaluation gives, for every output count it
  // unrolls (1, 3, 4) and the others, and whichever way the row crosses
  // the cells.
  struct Grid {
    const char* name;
    int outputs;
    int bits;
    const char* range;  // per output, repeated
    const char* decode = nullptr;  // per output, repeated; none: the Range
  } grids[] = {
      {"one output", 1, 8, "0 1"},
      {"two outputs", 2, 16, "0 1"},
      {"three outputs, Range narrower than the samples", 3, 8, "0.2 0.7"},
      // Decode [0 1] keeps the span's own loop, which then clips.
      {"three outputs clipped to a narrower Range", 3, 8, "0.2 0.7", "0 1"},
      {"four outputs of 1-bit samples (full sample 1.0)", 4, 1, "0 1"},
      {"four outputs of 16-bit samples", 4, 16, "0 1"},
      {"four outputs of 16-bit samples clipped to a narrower Range", 4, 16, "0.1 0.9", "0 1"},
      {"five outputs", 5, 8, "0 1"},
      {"eight outputs, the most a span unrolls, clipped", 8, 16, "0.1 0.9", "0 1"},
  };
  struct Walk {
    const char* name;
    double u, v, du, dv;  // start and step, in Domain units
  } walks[] = {
      {"upright", -0.1, 0.3, 0.03, 0},
      {"flipped", 1.1, 0.6, -0.03, 0},
      {"turned", 0.4, -0.1, 0, 0.03},
      {"sheared", -0.05, 1.05, 0.029, -0.031},
      {"along the Domain's top edge", 0, 1, 0.026, 0},
      {"zigzag over a cell edge", 0.5, 0.5, 0, 0},  // see below
  };
  for (const Grid& grid : grids) {
    SCOPED_TRACE(grid.name);
    const int n = grid.outputs, points = 3 * 3;
    std::string samples, range;
    for (int i = 0; i < points * n; ++i) {
      const int value = (i * 97 + 31) % 256;
      if (grid.bits == 1) {
        if (i % 8 == 0) samples.push_back(0);
        if ((value & 1) != 0) samples.back() = static_cast<char>(samples.back() | (0x80 >> (i % 8)));
      } else if (grid.bits == 8) {
        samples.push_back(static_cast<char>(value));
      } else {
        // 0 and 65535 among the samples: the widest differences.
        const int wide = value < 40 ? 0 : (value > 215 ? 65535 : value * 257);
        samples.push_back(static_cast<char>(wide >> 8));
        samples.push_back(static_cast<char>(wide & 0xFF));
      }
    }
    std::string decode;
    for (int j = 0; j < n; ++j) {
      range += std::string(" ") + grid.range;
      if (grid.decode != nullptr) decode += std::string(" ") + grid.decode;
    }
    if (grid.decode != nullptr) decode = " /Decode [" + decode + "]";
    PdfFunctionRef f = Build({StreamBody("/FunctionType 0 /Domain [0 1 0 1] /Range [" + range + "]" + decode +
                                             " /Size [3 3] /BitsPerSample " + std::to_string(grid.bits),
                                         samples)});
    ASSERT_TRUE(f);
    for (const Walk& walk : walks) {
      SCOPED_TRACE(walk.name);
      std::vector<Fixed> inputs;
      for (int k = 0; k < 48; ++k) {
        double u = walk.u + k * walk.du, v = walk.v + k * walk.dv;
        if (walk.du == 0 && walk.dv == 0) {
          // Back and forth across the middle grid line in both inputs,
          // returning to a cell left one point before.
          u += (k % 3 == 0 ? 0.02 : -0.02) + k * 1e-4;
          v += (k % 2 == 0 ? 0.02 : -0.02);
        }
        inputs.push_back(static_cast<Fixed>(std::lround(u * 65536)));
        inputs.push_back(static_cast<Fixed>(std::lround(v * 65536)));
      }
      const uint32_t count = static_cast<uint32_t>(inputs.size() / 2);
      // Points two apart, as a caller with a wider stride lays them out.
      std::vector<Fixed> spaced(4 * count, 0x7EADBEEF);
      for (uint32_t p = 0; p < count; ++p) {
        spaced[4 * p] = inputs[2 * p];
        spaced[4 * p + 1] = inputs[2 * p + 1];
      }
      std::vector<Fixed> span(static_cast<size_t>(count) * n);
      static_cast<SampledFunction&>(*f).EvaluateFixedSpan(spaced.data(), 4, count, span.data());
      for (uint32_t p = 0; p < count; ++p) {
        const std::vector<Fixed> single = EvalFixed(f, {inputs[2 * p], inputs[2 * p + 1]});
        for (int j = 0; j < n; ++j)
          EXPECT_EQ(span[p * n + j], single[j]) << "point " << p << " (" << inputs[2 * p] / 65536.0 << ", "
                                                 << inputs[2 * p + 1] / 65536.0 << ") output " << j;
      }
    }
  }
}

TEST_F(PdfFunctionTest, SampleWidthsScaleToSixteenBits) {
  struct Case {
    int bits;
    std::string data;
    Fixed last;
  };
  const Case cases[] = {
      {1, std::string("\x40", 1), 0x10000},     // 0 1
      {2, std::string("\x30", 1), 0xFFFF},      // 0 3
      {4, std::string("\x0F", 1), 0xFFFF},      // 0 15
      {8, std::string("\x00\xFF", 2), 0xFFFF},
      {12, std::string("\x00\x0F\xFF", 3), 0xFFFF},
      {16, std::string("\x00\x00\xFF\xFF", 4), 0xFFFF},
      {24, std::string("\x00\x00\x00\x80\x00\x11", 6), 0x8000},
      {32, std::string("\x00\x00\x00\x00\x12\x34\x56\x78", 8), 0x1234},
  };
  for (const Case& c : cases) {
    PdfFunctionRef f = Build({StreamBody("/FunctionType 0 /Domain [0 1] /Range [0 2] /Size [2] /BitsPerSample " +
                                             std::to_string(c.bits) + " /Decode [0 1]",
                                         c.data)});
    EXPECT_EQ(EvalFixed(f, {kOne})[0], c.last) << c.bits;
    EXPECT_EQ(EvalFixed(f, {0})[0], 0) << c.bits;
  }
}

TEST_F(PdfFunctionTest, MalformedFunctionsAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> objects;
    uint32_t code;
  };
  const std::string eight = "/BitsPerSample 8";
  const Case cases[] = {
      {"real FunctionType", {"<< /FunctionType 2.0 /Domain [0 1] /N 1 >>"}, 2},
      {"unknown FunctionType", {"<< /FunctionType 1 /Domain [0 1] /N 1 >>"}, 2},
      {"no Domain", {"<< /FunctionType 2 /N 1 >>"}, 2},
      {"odd Domain", {"<< /FunctionType 2 /Domain [0 1 2] /N 1 >>"}, 2},
      {"Range pair reversed", {"<< /FunctionType 2 /Domain [0 1] /Range [1 0] /N 1 >>"}, 2},
      {"exponential without N", {"<< /FunctionType 2 /Domain [0 1] >>"}, 2},
      {"exponential of two inputs", {"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>"}, 2},
      {"C1 longer than C0", {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1 1] /N 1 >>"}, 2},
      {"sampled without Range", {StreamBody("/FunctionType 0 /Domain [0 1] /Size [2] " + eight, "ab")}, 2},
      {"sampled Size 0", {StreamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] " + eight, "ab")}, 2},
      {"sampled Size beyond 32767",
       {StreamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [40000] " + eight, "ab")}, 2},
      {"sampled grid too large",
       {StreamBody("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [32767 32767 32767] " + eight, "ab")}, 2},
      {"sampled too little data",
       {StreamBody("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1] /Size [2] " + eight, "abc")}, 2},
      {"sampled BitsPerSample 3",
       {StreamBody("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3", "ab")}, 2},
      {"sampled Size shorter than Domain",
       {StreamBody("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2] " + eight, "abcd")}, 2},
      {"stitching without functions", {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [] /Functions [] >>"}, 2},
      {"stitching Bounds too short",
       {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1 0 1] /Functions [2 0 R 2 0 R] >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}, 2},
      {"stitching Bounds descending",
       {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.6 0.4] /Encode [0 1 0 1 0 1] /Functions [2 0 R 2 0 R 2 0 R] >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}, 2},
      {"stitching bound beyond Domain",
       {"<< /FunctionType 3 /Domain [0 1] /Bounds [2] /Encode [0 1 0 1] /Functions [2 0 R 2 0 R] >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}, 2},
      {"stitching outputs differ",
       {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [2 0 R 3 0 R] >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 >>", "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>"},
       2},
      {"stitching refers to itself",
       {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [1 0 R] >>"}, 2},
      {"calculator token outside braces", {StreamBody("/FunctionType 4 /Domain [0 1] /Range [0 1]", "1 { }")}, 1},
      {"calculator unknown name", {StreamBody("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ dupe }")}, 2},
      {"calculator unclosed", {StreamBody("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 { 2 }")}, 2},
      {"calculator stray brace", {StreamBody("/FunctionType 4 /Domain [0 1] /Range [0 1]", "}")}, 2},
      {"calculator if without procedure", {StreamBody("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ true 1 if }")}, 2},
      {"calculator bad character", {StreamBody("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 [ }")}, 2},
      {"calculator nesting too deep",
       {StreamBody("/FunctionType 4 /Domain [0 1] /Range [0 1]", std::string(100, '{') + std::string(100, '}'))}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildCode(c.objects), c.code) << c.name;
}

TEST_F(PdfFunctionTest, StitchingNestsNineLevelsButNotTen) {
  auto nested = [](int levels) {
    std::vector<std::string> objects;
    for (int i = 1; i <= levels; ++i) {
      objects.push_back("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [" +
                        std::to_string(i + 1) + " 0 R] >>");
    }
    objects.push_back("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    return objects;
  };
  EXPECT_EQ(BuildCode(nested(9)), std::nullopt);
  EXPECT_EQ(BuildCode(nested(10)), 2u);
}

// The calculator's whole stack after running `program` on no inputs.
struct CalcCase {
  const char* program;
  std::vector<CalcValue> stack;
};

CalcValue Int(int32_t v) { return {ObjectTag::kInteger, v}; }
CalcValue Real(Fixed v) { return {ObjectTag::kReal, v}; }
CalcValue Bool(bool v) { return {ObjectTag::kBoolean, v ? 1 : 0}; }

TEST_F(PdfFunctionTest, CalculatorOperators) {
  const CalcCase cases[] = {
      {"{ 2 3 mul }", {Real(6 * kOne)}},
      {"{ 2 3 add }", {Int(5)}},
      {"{ 7 2 sub }", {Int(5)}},
      {"{ 7 2.5 sub }", {Real(0x48000)}},
      {"{ 1 1.0 eq }", {Bool(true)}},
      {"{ 40000 1.0 eq }", {Bool(false)}},
      {"{ 2.5 2 gt }", {Bool(true)}},
      {"{ 2 2.5 ge }", {Bool(false)}},
      {"{ 2 2.5 lt 2.5 2 le }", {Bool(true), Bool(false)}},
      {"{ true 1 eq }", {Bool(false)}},
      {"{ 1 2 3 3 1 roll }", {Int(3), Int(1), Int(2)}},
      {"{ 1 2 3 3 -1 roll }", {Int(2), Int(3), Int(1)}},
      {"{ 1 2 3 2 copy }", {Int(1), Int(2), Int(3), Int(2), Int(3)}},
      {"{ 1 2 3 2 index }", {Int(1), Int(2), Int(3), Int(1)}},
      {"{ 1 2 exch pop dup }", {Int(2), Int(2)}},
      {"{ -2147483648 abs -2147483648 neg }", {Int(INT32_MAX), Int(INT32_MAX)}},
      {"{ -2147483648 -1 idiv -2147483648 -1 mod }", {Int(INT32_MAX), Int(0)}},
      {"{ -7 2 idiv -7 2 mod }", {Int(-3), Int(-1)}},
      {"{ 2147483647 1 add }", {Int(INT32_MAX)}},
      {"{ 100000 cvr -100000 cvr 3 cvr }", {Real(runtime::kFixedMax), Real(runtime::kFixedMin), Real(3 * kOne)}},
      {"{ -2.5 cvi 2.5 cvi }", {Int(-2), Int(2)}},
      {"{ -2.5 truncate -2.5 floor -2.5 ceiling 2.75 round }",
       {Real(-2 * kOne), Real(-3 * kOne), Real(-2 * kOne), Real(3 * kOne)}},
      {"{ 1 4 bitshift 256 -4 bitshift 1 40 bitshift }", {Int(16), Int(16), Int(0)}},
      {"{ 12 10 and 12 10 or 12 10 xor 0 not true false or }", {Int(8), Int(14), Int(6), Int(-1), Bool(true)}},
      {"{ true { 1 } if false { 2 } if }", {Int(1)}},
      // Integer operators take reals that hold whole numbers, as cvi would.
      {"{ 2.75 floor 4 mul 3.0 mod -7.0 2 idiv }", {Int(2), Int(-3)}},
      {"{ 1.0 4.0 bitshift 12.0 10 and 12 10.0 or 12.0 10.0 xor -1.0 not }",
       {Int(16), Int(8), Int(14), Int(6), Int(0)}},
      {"{ false { 1 } { 2 } ifelse }", {Int(2)}},
      {"{ 1 2 div 4 sqrt }", {Real(0x8000), Real(2 * kOne)}},
      {"{ 2 3 exp }", {Real(8 * kOne)}},
      {"{ 0 1 atan 1 0 atan -1 0 atan }", {Real(0), Real(90 * kOne), Real(270 * kOne)}},
      {"{ 90 sin 0 cos }", {Real(kOne), Real(kOne)}},
      {"{ 1 ln 10 log }", {Real(0), Real(kOne)}},
      {"{ 5 } junk after the braces", {Int(5)}},
      {"{ 1 % a comment }\n 2 }", {Int(1), Int(2)}},
  };
  for (const CalcCase& c : cases) {
    PdfFunctionRef f = Calculator(c.program);
    CalcValue result[16];
    uint32_t depth = 0;
    ASSERT_EQ(RaisedCode([&] { depth = static_cast<CalculatorFunction&>(*f).Run(nullptr, 0, result, 16); }),
              std::nullopt)
        << c.program;
    ASSERT_EQ(depth, c.stack.size()) << c.program;
    for (uint32_t i = 0; i < depth; ++i) {
      EXPECT_EQ(result[i].tag, c.stack[i].tag) << c.program << " #" << i;
      // Logarithms and roots are near, not exact.
      EXPECT_NEAR(result[i].value, c.stack[i].value, result[i].tag == ObjectTag::kReal ? 64 : 0)
          << c.program << " #" << i;
    }
  }
}

TEST_F(PdfFunctionTest, CalculatorRunTimeFaults) {
  struct Case {
    const char* program;
    uint32_t code;
  };
  const Case cases[] = {
      {"{ 1 { 2 } }", 1},      {"{ 0 1 roll }", 2},     {"{ 1 0 idiv }", 1},   {"{ 1 0 mod }", 1},
      {"{ 0 0 atan }", 1},     {"{ -1 sqrt }", 1},      {"{ -2 0.5 exp }", 1}, {"{ 0 ln }", 1},
      {"{ -1 log }", 1},       {"{ 1 0 div }", 1},      {"{ pop }", 1},        {"{ 1 -1 index }", 2},
      {"{ 1 5 index }", 1},    {"{ true 1 add }", 2},         {"{ 1.5 2 idiv }", 2},
      {"{ true 1 gt }", 2},    {"{ 1 true and }", 2},   {"{ 1 3 copy }", 1},
      // A real with a fraction is no integer.
      {"{ 7 2.5 mod }", 2},    {"{ 1 0.5 bitshift }", 2}, {"{ 1.5 not }", 2},    {"{ 3 -0.5 xor }", 2},
      {"{ 1.0 true or }", 2},  {"{ 1 0.0 idiv }", 1},
  };
  for (const Case& c : cases) {
    PdfFunctionRef f = Calculator(c.program);
    CalcValue result[4];
    EXPECT_EQ(RaisedCode([&] { static_cast<CalculatorFunction&>(*f).Run(nullptr, 0, result, 4); }), c.code)
        << c.program;
  }
  // The operand stack is bounded.
  std::string many = "{";
  for (int i = 0; i < 300; ++i) many += " 1";
  PdfFunctionRef f = Calculator(many + " }");
  CalcValue result[1];
  EXPECT_EQ(RaisedCode([&] { static_cast<CalculatorFunction&>(*f).Run(nullptr, 0, result, 1); }), 1u);
}

TEST_F(PdfFunctionTest, CalculatorEvaluationForms) {
  // Two inputs, two outputs; leftovers of one run do not reach the next.
  PdfFunctionRef f = Calculator("{ 2 copy add 3 1 roll mul 0 }", 2, 2, "0 1");
  // Stack after: x+y, x*y, 0 -> outputs take the top two: x*y, 0.
  std::vector<Fixed> first = EvalFixed(f, {0x8000, 0x8000});
  EXPECT_EQ(first[0], 0x4000);
  EXPECT_EQ(first[1], 0);
  std::vector<Fixed> second = EvalFixed(f, {kOne, kOne});
  EXPECT_EQ(second[0], kOne);
  // Range (0, 255): the byte form maps 127.5 to 127.
  PdfFunctionRef scaled = Calculator("{ 255 mul }", 1, 1, "0 255");
  EXPECT_EQ(EvalBytes(scaled, {128})[0], 128);
  PdfFunctionRef half = Calculator("{ pop 127.5 }", 1, 1, "0 255");
  EXPECT_EQ(EvalBytes(half, {0})[0], 127);
  // An integer result reaches the Fixed form as a number.
  PdfFunctionRef whole = Calculator("{ pop 7 2 sub }", 1, 1);
  EXPECT_EQ(EvalFixed(whole, {0})[0], 5 * kOne);
}

TEST_F(PdfFunctionTest, IdentityCopiesAndUnknownTypesHaveNoEvaluator) {
  PdfFunctionRef identity = IdentityFunction::Create(&context_, 3);
  EXPECT_EQ(EvalBytes(identity, {1, 2, 3}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(EvalFixed(identity, {5, -6, 7}), (std::vector<Fixed>{5, -6, 7}));
  EXPECT_EQ(RaisedCode([&] { IdentityFunction::Create(&context_, 0); }), 2u);
}

// A row of pixels evaluated together gives what each pixel gives alone,
// repeats of a colour (taken from the pixel before) and changes in one
// component alike, whatever the layout of the row.
TEST_F(PdfFunctionTest, RowsOfBytesMatchPixelByPixel) {
  struct Case {
    const char* name;
    PdfFunctionRef function;
    FunctionEvaluator::Precision precision;
  };
  const Case cases[] = {
      {"calculator, exact", Calculator("{ 2 copy mul 3 1 roll sub abs 2 copy add }", 2, 3, "0 1"),
       FunctionEvaluator::kExact},
      {"calculator, sampled", Calculator("{ 360 mul sin exch 180 mul cos add 0.5 mul 0.5 add dup dup }", 2, 3, "0 1"),
       FunctionEvaluator::kSampled},
      {"identity", IdentityFunction::Create(&context_, 2), FunctionEvaluator::kExact},
  };
  // Pixels of four bytes, the function's two inputs at bytes 1 and 3: runs
  // of one colour, a change in the first input only, then in the second.
  const uint8_t pairs[][2] = {{0, 0},     {0, 0},     {0, 0},   {200, 0}, {200, 0}, {200, 17}, {200, 17},
                              {255, 255}, {255, 254}, {1, 254}, {1, 254}, {0, 0},   {0, 0},    {128, 128}};
  constexpr uint32_t kPixels = sizeof(pairs) / sizeof(pairs[0]);
  uint8_t row[kPixels * 4];
  for (uint32_t k = 0; k < kPixels; ++k) {
    row[4 * k] = static_cast<uint8_t>(k);
    row[4 * k + 1] = pairs[k][0];
    row[4 * k + 2] = static_cast<uint8_t>(255 - k);
    row[4 * k + 3] = pairs[k][1];
  }
  for (const Case& c : cases) {
    FunctionEvaluator evaluator(c.function, c.precision);
    const uint32_t n = c.function->Outputs();
    std::vector<uint8_t> want(kPixels * n), got(kPixels * n, 0xAB);
    for (uint32_t k = 0; k < kPixels; ++k) evaluator.EvalBytes(&want[k * n], 1, row + 4 * k + 1, 2);
    evaluator.EvalBytesRow(got.data(), kPixels, row + 1, 2, 4);
    EXPECT_EQ(got, want) << c.name;
  }
}

// The register form a program is compiled to gives what the interpreter
// gives, values and faults alike, over inputs on both sides of each
// program's branches and faults; programs whose stack the compiler cannot
// settle stay with the interpreter.
TEST_F(PdfFunctionTest, CalculatorRegisterFormMatchesTheInterpreter) {
  struct Case {
    const char* name;
    const char* program;
    int inputs, outputs;
    bool compiled;
  };
  std::string nested = "{", longer = "{";
  for (int i = 0; i < 60; ++i) nested += " dup 0.5 gt {";
  nested += " 0.5 mul";
  for (int i = 0; i < 60; ++i) nested += " } if";
  for (int i = 0; i < 5000; ++i) longer += " 1 add";
  nested += " }";
  longer += " }";
  const Case cases[] = {
      {"sixty nested branches", nested.c_str(), 1, 1, true},
      {"a program longer than the register form holds", longer.c_str(), 1, 1, false},
      {"band: a branch leaves an integer or a real",
       "{ pop exch 360 mul sin 2 add 4 div sub abs .1 exch sub dup 0 lt { pop 0 } if 10 mul sqrt 1 exch sub "
       "dup dup }",
       3, 3, true},
      {"copy and roll", "{ 2 copy add 3 1 roll mul 0 }", 2, 2, true},
      {"index and negative roll", "{ 1 index 2 index sub 3 -1 roll mul }", 2, 2, true},
      {"integer product by its size", "{ 300 mul cvi 300 mul }", 1, 1, true},
      {"division by zero at one point", "{ 0.5 sub 1 exch div }", 1, 1, true},
      {"square root below zero", "{ 0.5 sub sqrt }", 1, 1, true},
      {"idiv of a fraction", "{ 4 mul 2 idiv }", 1, 1, true},
      {"bitwise on whole reals", "{ 2 mul floor 3 and }", 1, 1, true},
      {"ifelse of an integer and a real", "{ 0.5 lt { 1 } { 0.25 } ifelse 1 add }", 1, 1, true},
      {"nested branches",
       "{ dup 0.5 lt { dup 0.25 lt { pop 1 } { 2 mul } ifelse } { 3 mul } ifelse }", 1, 1, true},
      {"booleans compared and combined", "{ 2 copy gt 3 1 roll pop 1.5 lt xor true eq { 1 } { 0 } ifelse }", 2, 1,
       true},
      {"atan, exp, ln", "{ dup 1 atan exch 2 exp add abs 0.001 add ln }", 1, 1, true},
      {"an unread input", "{ exch pop 2 div }", 2, 1, true},
      // Operands known to be reals run without their tags read: each
      // comparison both ways round, on equal and unequal inputs.
      {"lt of two reals", "{ lt { 1 } { 0 } ifelse }", 2, 1, true},
      {"le of two reals", "{ le { 1 } { 0 } ifelse }", 2, 1, true},
      {"gt of two reals", "{ gt { 1 } { 0 } ifelse }", 2, 1, true},
      {"ge of two reals", "{ ge { 1 } { 0 } ifelse }", 2, 1, true},
      {"eq and ne of two reals", "{ 2 copy eq { 1 } { 0 } ifelse 3 1 roll ne { 2 } { 0 } ifelse }", 2, 2, true},
      {"reals against integer literals", "{ dup 1 lt exch dup -1 exch le exch 0 eq or or { 1 } { 0 } ifelse }", 1, 1,
       true},
      // The largest integer literal compares by its ceiling rule: 32767 is
      // not below a real that saturated past it.
      {"a saturated real against the largest integers",
       "{ 32767 mul dup 32767 exch ge { 1 } { 0 } ifelse exch -32767 exch le { 2 } { 0 } ifelse }", 1, 2, true},
      {"sums of integers stay integers beside reals", "{ 2 3 add 40000 add exch 1 add exch 2 copy add 3 1 roll sub }",
       1, 2, true},
      {"products, negation and absolute value saturating", "{ 20000 mul dup neg abs 3 mul neg 2 copy mul 3 1 roll add }",
       1, 2, true},
      {"a branch leaves an integer or a real, then added",
       "{ 0.5 lt { 2 } { 0.5 } ifelse 3 add dup 4.5 gt { 1 } { 0 } ifelse add }", 1, 1, true},
      {"a branch's real compared", "{ dup 0.5 lt { 2 mul } { 0.25 add } ifelse 1 gt { 1 } { 0 } ifelse }", 1, 1,
       true},
      // sub is a neg and an add; the two become one subtraction only where
      // nothing else reads the negation.
      {"subtractions", "{ 2 copy sub 3 1 roll exch sub 0.25 exch sub }", 2, 2, true},
      {"a negation added to itself", "{ neg dup add }", 1, 1, true},
      {"a negation left on the stack", "{ dup neg exch 1 index add }", 1, 2, true},
      {"atan at the origin", "{ 0.5 sub dup atan }", 1, 1, true},
      {"sine and cosine, a quotient", "{ 90 mul dup sin exch cos 2 copy 0.5 add div }", 1, 3, true},
      {"branches of different depths", "{ dup 0 eq { pop pop } if }", 1, 1, false},
      {"a branch leaves a boolean or a number", "{ dup 0.5 gt { pop true } if }", 1, 1, false},
      {"index of a computed count", "{ dup cvi index }", 1, 1, false},
      {"bitshift", "{ cvi 1 bitshift }", 1, 1, false},
      {"a boolean output", "{ 0.5 gt }", 1, 1, false},
      {"too few outputs", "{ pop }", 1, 1, false},
  };
  // The interpreter's EvaluateFixed: the top n of the stack as reals.
  auto interpret = [](CalculatorFunction& f, const Fixed* in, int inputs, Fixed* out, int outputs) {
    CalcValue operands[4], stack[CalculatorFunction::kMaxOperands];
    for (int i = 0; i < inputs; ++i) operands[i] = {ObjectTag::kReal, in[i]};
    const uint32_t depth = f.Run(operands, static_cast<uint32_t>(inputs), stack, CalculatorFunction::kMaxOperands);
    if (depth < static_cast<uint32_t>(outputs)) runtime::ThrowRuntime(runtime::kOverflow);
    for (int j = outputs; j-- > 0;) {
      const CalcValue& v = stack[depth - static_cast<uint32_t>(outputs) + static_cast<uint32_t>(j)];
      if (v.tag == ObjectTag::kBoolean) runtime::ThrowRuntime(runtime::kMalformed);
      out[j] = v.tag == ObjectTag::kReal ? v.value : runtime::FixedFromIntSat(v.value);
    }
  };
  // -2..2 in eighths on one and two inputs, in halves on three.
  for (const Case& c : cases) {
    PdfFunctionRef ref = Calculator(c.program, c.inputs, c.outputs);
    auto& f = static_cast<CalculatorFunction&>(*ref);
    EXPECT_EQ(f.Compiled(), c.compiled) << c.name;
    const Fixed step = c.inputs <= 2 ? kOne / 8 : kOne / 2;
    const int values = static_cast<int>(4 * kOne / step) + 1;
    int points = 1;
    for (int i = 0; i < c.inputs; ++i) points *= values;
    int mismatches = 0;
    for (int p = 0; p < points && mismatches < 3; ++p) {
      Fixed in[4];
      for (int i = 0, rest = p; i < c.inputs; ++i, rest /= values) in[i] = -2 * kOne + (rest % values) * step;
      Fixed want[3] = {}, got[3] = {};
      const std::optional<uint32_t> wantCode = RaisedCode([&] { interpret(f, in, c.inputs, want, c.outputs); });
      const std::optional<uint32_t> gotCode = RaisedCode([&] { f.EvaluateFixed(in, got); });
      const bool same = wantCode == gotCode && (wantCode || std::equal(want, want + c.outputs, got));
      if (!same) ++mismatches;
      EXPECT_TRUE(same) << c.name << " at " << in[0] / 65536.0 << ": want " << want[0] << " code "
                        << wantCode.value_or(0) << ", got " << got[0] << " code " << gotCode.value_or(0);
    }
  }
}

// Where the register form shows an input unread, the table leaves it out
// of its grid; read from the table, the function must still follow the
// program along every input.
TEST_F(PdfFunctionTest, CalculatorInputsTheProgramNeverReads) {
  struct Case {
    const char* program;
    int inputs;
    std::vector<bool> read;
  };
  const Case cases[] = {
      {"{ pop exch 360 mul sin 2 add 4 div sub abs }", 3, {true, true, false}},
      {"{ exch pop 2 div }", 2, {false, true}},
      {"{ 3 1 roll pop pop 0.5 gt { 1 } { 0 } ifelse }", 3, {false, false, true}},
      {"{ 0.5 gt { 1 } { 0 } ifelse }", 1, {true}},
      // The interpreter's programs read every input.
      {"{ pop cvi 1 bitshift }", 2, {true, true}},
  };
  for (const Case& c : cases) {
    PdfFunctionRef ref = Calculator(c.program, c.inputs, 1, "0 1");
    auto& f = static_cast<CalculatorFunction&>(*ref);
    int read = 0;
    for (int i = 0; i < c.inputs; ++i) {
      EXPECT_EQ(f.ReadsInput(static_cast<uint32_t>(i)), c.read[i]) << c.program << " " << i;
      read += c.read[i] ? 1 : 0;
    }
    // The table over an unread input against the program, at points off
    // the grid.
    FunctionEvaluator exact(ref), sampled(ref, FunctionEvaluator::kSampled);
    int64_t worst = 0;
    for (int p = 0; p < 729; ++p) {
      Fixed in[3];
      for (int i = 0, rest = p; i < c.inputs; ++i, rest /= 9) in[i] = static_cast<Fixed>((rest % 9) * kOne / 8 - 7 * i);
      Fixed want = 0, got = 0;
      exact.EvalFixed(&want, sizeof(Fixed), in, sizeof(Fixed));
      sampled.EvalFixed(&got, sizeof(Fixed), in, sizeof(Fixed));
      worst = std::max(worst, std::abs(int64_t{got} - want));
    }
    EXPECT_LE(worst, kOne / 255) << c.program;
    // The grid spans the inputs read, at their count's finer spacing.
    const CalculatorTable* table = f.Table();
    ASSERT_NE(table, nullptr) << c.program;
    const uint32_t cellsPerInput = (CalculatorTable::PointsFor(static_cast<uint32_t>(read)) - 1) / 2;
    uint32_t cells = 1;
    for (int i = 0; i < read; ++i) cells *= cellsPerInput;
    EXPECT_EQ(table->CheckedCells(), cells) << c.program;
  }
}

// A calculator function read at every pixel comes from its table: within
// one level of an output of the program's own value at any point, steps
// and kinks included (the cells around them run the program), with the
// table made only where it can be.
TEST_F(PdfFunctionTest, CalculatorTableStaysWithinOneLevelOfTheProgram) {
  struct Case {
    const char* name;
    const char* program;
    int inputs, outputs;
    bool smooth;  // no cell needs the program
  };
  const Case cases[] = {
      {"sine, one input", "{ 360 mul sin 1 add 2 div }", 1, 1, true},
      {"step, one input", "{ 0.3 gt { 1 } { 0 } ifelse }", 1, 1, false},
      {"square root, one input", "{ sqrt }", 1, 1, false},
      {"square-root kink, one input", "{ 0.3 sub abs sqrt }", 1, 1, false},
      {"square-root kink, two inputs", "{ 0.3 sub abs sqrt exch 0.6 sub abs sqrt add 2 div }", 2, 1, false},
      {"product of half waves, two inputs", "{ 180 mul sin exch 180 mul sin mul }", 2, 1, true},
      {"product of waves, two inputs", "{ 360 mul sin exch 540 mul cos mul 1 add 2 div }", 2, 1, true},
      {"step along a curve, two inputs", "{ exch 360 mul sin 0.25 mul 0.5 add lt { 1 } { 0 } ifelse }", 2, 1, false},
      // A band with square-root edges around a sine, on three inputs.
      {"kinked band, three inputs",
       "{ pop exch 360 mul sin 2 add 4 div sub abs .1 exch sub dup 0 lt { pop 0 } if 10 mul sqrt 1 exch sub "
       "dup dup }",
       3, 3, false},
      {"CMYK to RGB, four inputs",
       "{ 1 exch sub 4 1 roll 1 exch sub 3 index mul 4 1 roll 1 exch sub 2 index mul 4 1 roll 1 exch sub "
       "1 index mul exch pop 3 1 roll }",
       4, 3, true},
  };
  constexpr int64_t kLevel = kOne / 255;
  for (const Case& c : cases) {
    PdfFunctionRef f = Calculator(c.program, c.inputs, c.outputs, "0 1");
    FunctionEvaluator exact(f), sampled(f, FunctionEvaluator::kSampled);
    // Points off the grid: 97 steps per input on one and two inputs, 13
    // on three and four.
    const int steps = c.inputs <= 2 ? 97 : 13;
    int points = 1;
    for (int i = 0; i < c.inputs; ++i) points *= steps + 1;
    int64_t worst = 0;
    for (int p = 0; p < points; ++p) {
      Fixed in[4];
      for (int i = 0, rest = p; i < c.inputs; ++i, rest /= steps + 1)
        in[i] = static_cast<Fixed>(int64_t{rest % (steps + 1)} * kOne / steps);
      Fixed want[3], got[3];
      exact.EvalFixed(want, sizeof(Fixed), in, sizeof(Fixed));
      sampled.EvalFixed(got, sizeof(Fixed), in, sizeof(Fixed));
      for (int j = 0; j < c.outputs; ++j) worst = std::max(worst, std::abs(int64_t{got[j]} - want[j]));
    }
    EXPECT_LE(worst, kLevel) << c.name;
    const CalculatorTable* table = static_cast<CalculatorFunction&>(*f).Table();
    ASSERT_NE(table, nullptr) << c.name;
    if (c.smooth) {
      EXPECT_EQ(table->MarkedCells(), 0u) << c.name;
    } else {
      // Where the program must run, and only there.
      EXPECT_GT(table->MarkedCells(), 0u) << c.name;
      EXPECT_LT(table->MarkedCells(), table->CheckedCells() / 2) << c.name;
    }
  }
}

TEST_F(PdfFunctionTest, CalculatorTableStepsAsideForWhatItCannotHold) {
  // A program that faults at a grid point (0) but not where it is asked:
  // no table, and the program's value.
  PdfFunctionRef faulting = Calculator("{ dup 0 eq { pop pop } if }", 1, 1, "0 1");
  FunctionEvaluator sampled(faulting, FunctionEvaluator::kSampled);
  Fixed in = 0x8000, out = 0;
  sampled.EvalFixed(&out, sizeof(Fixed), &in, sizeof(Fixed));
  EXPECT_EQ(out, 0x8000);
  EXPECT_EQ(static_cast<CalculatorFunction&>(*faulting).Table(), nullptr);
  // Outside the Domain the program runs: nothing is clamped that the
  // program would not clamp.
  PdfFunctionRef narrow = Build({StreamBody("/FunctionType 4 /Domain [0.25 0.75] /Range [0 4]", "{ 2 mul }")});
  FunctionEvaluator narrowSampled(narrow, FunctionEvaluator::kSampled);
  for (Fixed x : {Fixed{0}, Fixed{0x8000}, kOne}) {
    narrowSampled.EvalFixed(&out, sizeof(Fixed), &x, sizeof(Fixed));
    EXPECT_EQ(out, 2 * x);
  }
  EXPECT_NE(static_cast<CalculatorFunction&>(*narrow).Table(), nullptr);
  // Five inputs are beyond any table.
  PdfFunctionRef five = Calculator("{ add add add add 5 div }", 5, 1, "0 1");
  Fixed many[5] = {kOne, kOne, kOne, kOne, 0};
  FunctionEvaluator(five, FunctionEvaluator::kSampled).EvalFixed(&out, sizeof(Fixed), many, sizeof(Fixed));
  EXPECT_NEAR(out, 4 * kOne / 5, 1);
  EXPECT_EQ(static_cast<CalculatorFunction&>(*five).Table(), nullptr);
}

}  // namespace
}  // namespace color
