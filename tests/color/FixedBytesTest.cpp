// A span of 16.16 values quantised at once must give each value the byte
// that quantising it alone gives: the clamps at both ends, the rounding
// step at one half, and spans that end inside a vector's block.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "color/ColorConverter.h"
#include "color/FixedBytes.h"

namespace color {
namespace {

TEST(FixedBytesTest, SpansQuantiseAsSingleValues) {
  const runtime::Fixed edges[] = {std::numeric_limits<int32_t>::min(),
                                  -65536,
                                  -1,
                                  0,
                                  1,
                                  0xFF,
                                  0x100,
                                  0x7FFF,
                                  0x8000,
                                  0x8001,
                                  0xFFFF,
                                  0x10000,
                                  0x10001,
                                  0x20000,
                                  std::numeric_limits<int32_t>::max()};
  // Every count from empty to past several blocks, the edges cycled
  // through with a drift so that each lands at every place of a block.
  for (int32_t count = 0; count <= 70; ++count) {
    SCOPED_TRACE(count);
    std::vector<runtime::Fixed> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const int32_t edge = (i + count) % static_cast<int32_t>(std::size(edges));
      values[i] = i % 3 == 0 ? edges[edge] : (i * 2731 + count * 97) % 0x12000 - 0x1000;
    }
    // One byte past the span shows nothing is written beyond it.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) + 1, 0xA5);
    ClampedFixedToBytes(values.data(), count, bytes.data());
    for (int32_t i = 0; i < count; ++i)
      EXPECT_EQ(bytes[i], ClampedFixedToByte(values[i])) << "value " << i << " = " << values[i];
    EXPECT_EQ(bytes[count], 0xA5);
  }
}

}  // namespace
}  // namespace color
