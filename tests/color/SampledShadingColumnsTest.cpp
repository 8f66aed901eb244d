// Rows of an upright function-based shading worked from kept columns: the
// split interpolation must quantise to the bytes of the whole one, and the
// columns kept from row to row must give every row the bytes its own
// points give, however the rows start, end and cross the grid.
#include "color/SampledShadingColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "color/ColorConverter.h"
#include "color/FixedBytes.h"
#include "color/SampledGeometry.h"
#include "color/SampledSpanKernels.h"
#include "tests/color/ColorTestDocument.h"
#include "tests/support/SmallPdfFile.h"

namespace color {
namespace {

using colortest::ObjectsDocument;
using runtime::Fixed;

constexpr Fixed kUnit = 0x10000;

TEST(SampledSpanKernelsTest, SplitInterpolationQuantisesAsTheWhole) {
  struct Case {
    const char* name;
    uint32_t outputs;
    Fixed corners[4];  // near low, near high, far low, far high (every output, shifted per output)
    Fixed low, high;   // the Range of every output
  } cases[] = {
      {"full steps up and down, unit Range", 4, {0, 65535, 65535, 0}, 0, kUnit},
      {"1-bit samples (full is 1.0)", 3, {0, kUnit, kUnit, 0}, 0, kUnit},
      {"one output, flat near row", 1, {40000, 40000, 3, 65535}, 0, kUnit},
      {"Range wider than the samples", 4, {123, 54321, 65535, 7}, -kUnit / 2, 3 * kUnit / 2},
      {"Range narrower than the samples", 4, {0, 65535, 65535, 0}, kUnit / 5, 7 * kUnit / 10},
      {"Range narrower on three outputs", 3, {10, 60000, 30000, 65535}, kUnit / 4, kUnit / 2},
      {"five outputs clipped", 5, {0, kUnit, 0, 65535}, kUnit / 10, 9 * kUnit / 10},
      {"eight outputs, the most", 8, {65535, 0, 1, 65534}, 0, kUnit},
      {"reversed Range pair", 4, {0, 65535, 65535, 0}, 7 * kUnit / 10, kUnit / 5},
  };
  const Fixed fractions[] = {0, 1, 0x7FFF, 0x8000, 0x8001, 0xFFFF};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    BilinearCell cell;
    for (uint32_t j = 0; j < test.outputs; ++j) {
      // Each output's corners turned one further, so that the outputs of a
      // pixel differ.
      const Fixed* c = test.corners;
      const Fixed nearLow = c[j % 4], nearHigh = c[(j + 1) % 4], farLow = c[(j + 2) % 4], farHigh = c[(j + 3) % 4];
      cell.nearLow[j] = nearLow;
      cell.nearStep[j] = nearHigh - nearLow;
      cell.farLow[j] = farLow;
      cell.farStep[j] = farHigh - farLow;
      cell.low[j] = test.low;
      cell.high[j] = test.high;
    }
    // Spans that end inside a block of eight pixels and past several.
    for (uint32_t count : {1u, 7u, 8u, 9u, 37u}) {
      std::vector<Fixed> first(count), second(count);
      for (uint32_t p = 0; p < count; ++p) {
        // Whole parts vary too: only the fractions may be read.
        first[p] = static_cast<Fixed>((p % 3) << 16) + (p < 6 ? fractions[p] : static_cast<Fixed>((p * 7919) & 0xFFFF));
      }
      const uint32_t n = test.outputs;
      std::vector<Fixed> nears(count * n), steps(count * n), whole(count * n);
      CellEdgeSpan(cell, n, first.data(), count, nears.data(), steps.data());
      for (Fixed fraction : fractions) {
        const Fixed row = (2 << 16) + fraction;
        std::fill(second.begin(), second.end(), row);
        InterpolateCellSpan(cell, n, first.data(), second.data(), count, whole.data());
        std::vector<uint8_t> bytes(count * n + 1, 0xA5);
        QuantiseCellRow(cell, n, row, nears.data(), steps.data(), count, bytes.data());
        for (uint32_t k = 0; k < count * n; ++k)
          ASSERT_EQ(bytes[k], ClampedFixedToByte(whole[k])) << "count " << count << " value " << k << " row fraction "
                                                           << fraction;
        EXPECT_EQ(bytes[count * n], 0xA5) << "written past the span";
      }
    }
  }
}

class SampledShadingColumnsTest : public ::testing::Test {
 protected:
  SampledShadingColumnsTest() { context_.memory.SetBudget(runtime::kNoLimit); }

  // A 3 x 3 grid of four outputs over the unit Domain.
  SampledFunction& MakeGrid(const std::string& entries, int bits) {
    std::string samples;
    for (int i = 0; i < 3 * 3 * 4; ++i) {
      const int value = (i * 97 + 31) % 256;
      if (bits == 8) {
        samples.push_back(static_cast<char>(value));
      } else {
        const int wide = value < 40 ? 0 : (value > 215 ? 65535 : value * 257);
        samples.push_back(static_cast<char>(wide >> 8));
        samples.push_back(static_cast<char>(wide & 0xFF));
      }
    }
    document_ = std::make_unique<ObjectsDocument>(
        &context_, std::vector<std::string>{testsupport::StreamBody(
                       "/FunctionType 0 /Domain [0 1 0 1] /Size [3 3] /BitsPerSample " + std::to_string(bits) + " " +
                           entries,
                       samples)});
    function_ = Function::Create(&context_, document_->Object(1), document_->Get());
    return static_cast<SampledFunction&>(*function_);
  }

  runtime::LibraryContext context_;
  std::unique_ptr<ObjectsDocument> document_;
  PdfFunctionRef function_;
};

TEST_F(SampledShadingColumnsTest, RowsGiveTheBytesOfTheirOwnPoints) {
  struct Grid {
    const char* name;
    const char* entries;
    int bits;
  } grids[] = {
      {"8-bit samples, unit Range", "/Range [0 1 0 1 0 1 0 1]", 8},
      {"16-bit samples, narrower Range", "/Range [0.1 0.9 0 1 0.2 0.6 0 1] /Decode [0 1 0 1 0 1 0 1]", 16},
      {"reversed Encode", "/Range [0 1 0 1 0 1 0 1] /Encode [2 0 2 0]", 8},
  };
  // A row: its first pixel and limit, the pixel centre's first coordinate
  // and step, and its second coordinate. The kept columns serve the rows
  // in this order: a run that leaves the Domain before its limit, the same
  // run again, a new first point (it starts over) and then a longer limit
  // (the run extends), the same points from another pixel, a first point
  // a few bits away, second coordinates in every row of the grid and
  // back, rows walking the other way, steps too small to leave a cell, and
  // a run that starts outside the Domain (none).
  struct Row {
    int32_t x, limit;
    double u, du, v;
  } rows[] = {
      {10, 60, 0.013, 0.027, 0.2},   {10, 60, 0.013, 0.027, 0.3},   {10, 30, 0.003, 0.02, 0.7},
      {10, 75, 0.003, 0.02, 0.7},    {12, 77, 0.003, 0.02, 0.2},    {10, 75, 0.0030001, 0.02, 0.2},
      {10, 75, 0.0030001, 0.02, 1},  {0, 80, 0.99, -0.0131, 0.5},   {0, 80, 0.99, -0.0131, 0},
      {5, 80, 0.25, 0.0001, 0.9},    {5, 80, 0.5, 0.005, 0.9},      {5, 80, 0.5, 0.005, 0.4},
      {5, 80, -0.01, 0.005, 0.4},
  };
  for (const Grid& grid : grids) {
    SCOPED_TRACE(grid.name);
    SampledFunction& function = MakeGrid(grid.entries, grid.bits);
    runtime::ArenaAllocator arena(&context_, 4096, 1024);
    SampledShadingColumns columns;
    ASSERT_TRUE(columns.Prepare(&context_, arena, function, 80));
    for (const Row& row : rows) {
      SCOPED_TRACE("row from " + std::to_string(row.u) + " at v " + std::to_string(row.v));
      // The row's points as a pixel at a time gives them, to its first
      // point outside the Domain.
      const int32_t count = row.limit - row.x;
      std::vector<Fixed> points(2 * static_cast<size_t>(count));
      double u = row.u, v = row.v;
      MapRowToFixed(u, v, row.du, 0, count, points.data());
      int32_t inside = 0;
      while (inside < count && points[2 * inside] >= 0 && points[2 * inside] <= kUnit) ++inside;
      const int32_t end = columns.InsideRun(row.x, row.limit, row.u, row.du, 0, kUnit);
      EXPECT_EQ(end, row.x + inside);
      std::vector<Fixed> values(4 * static_cast<size_t>(inside) + 4);
      function.EvaluateFixedSpan(points.data(), 2, static_cast<uint32_t>(inside), values.data());
      // The bytes a few pixels at a time from several offsets.
      for (int32_t at = 0; at < inside;) {
        const int32_t piece = std::min(inside - at, 1 + at % 13);
        std::vector<uint8_t> bytes(4 * static_cast<size_t>(piece));
        columns.RowBytes(points[1], at, piece, bytes.data());
        for (int32_t k = 0; k < 4 * piece; ++k)
          ASSERT_EQ(bytes[k], ClampedFixedToByte(values[4 * at + k])) << "pixel " << at + k / 4 << " output " << k % 4;
        at += piece;
      }
    }
  }
}

TEST_F(SampledShadingColumnsTest, KeepsNothingBeyondItsMemoryOrTheCachesOrForOtherDecodes) {
  runtime::ArenaAllocator arena(&context_, 4096, 1024);
  SampledShadingColumns columns;
  // Decode other than [0 1] (here the Range's) is worked point by point.
  EXPECT_FALSE(columns.Prepare(&context_, arena, MakeGrid("/Range [0.1 0.9 0 1 0 1 0 1]", 8), 80));
  SampledFunction& function = MakeGrid("/Range [0 1 0 1 0 1 0 1]", 8);
  // Four outputs keep 36 bytes a column.
  const int32_t most = static_cast<int32_t>(SampledShadingColumns::kMostBytes / 36);
  EXPECT_FALSE(columns.Prepare(&context_, arena, function, most + 1));
  EXPECT_FALSE(columns.IsReady());
  // Nor memory the caches would have to give back.
  const uint64_t softLimit = context_.memory.softLimit;
  context_.memory.softLimit = context_.memory.bytesInUse + 36 * 80;
  EXPECT_FALSE(columns.Prepare(&context_, arena, function, 80));
  context_.memory.softLimit = softLimit;
  ASSERT_TRUE(columns.Prepare(&context_, arena, function, most));
  // A run wider than the columns goes the general way.
  EXPECT_EQ(columns.InsideRun(0, most + 1, 0, 1.0 / most, 0, kUnit), 0);
}

}  // namespace
}  // namespace color
