#include "raster/IsolatedLayerConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/ArenaScope.h"

namespace raster {
namespace {

// A conversion whose every output channel hangs on another input channel,
// so that a colour taken from the wrong pixel or channel shows; it counts
// the pixels it is given.
class SwappingConverter final : public runtime::PixelConverter {
 public:
  SwappingConverter(int32_t in, int32_t out) : in_(in), out_(out) {}
  static int Convert(const std::vector<int>& straight, int32_t c) {
    const int v = straight[static_cast<size_t>((c + 1) % static_cast<int32_t>(straight.size()))];
    return 255 - v / 2 - c * 7 % 40;
  }
  void ConvertSpan(const SpanCursor& destination, uint32_t, const SpanCursor& source, int32_t count) override {
    SpanCursor to = destination, from = source;
    for (int32_t i = 0; i < count; ++i, to.Next(), from.Next()) {
      std::vector<int> straight;
      for (int32_t c = 0; c < in_; ++c) straight.push_back(*from.Channel(c));
      for (int32_t c = 0; c < out_; ++c) *to.Channel(c) = static_cast<uint8_t>(Convert(straight, c));
    }
    converted += count;
  }
  int32_t converted = 0;

 private:
  int32_t in_, out_;
};

struct LayerPixel {
  int alpha;
  int colour[4];  // premultiplied; the first n channels are used
};

// A row mixing what layers hold: runs of paper and of a fill, nothing
// (with stray colour bytes a composite must not read), a glyph's edge of
// partial alphas, colours above their alpha (hostile), single pixels
// between runs, and two pixels whose straight colours are alike though
// their bytes differ.
const LayerPixel kRow[] = {
    {255, {255, 255, 255, 255}}, {255, {255, 255, 255, 255}}, {255, {255, 255, 255, 255}},
    {0, {9, 8, 7, 6}},           {0, {0, 0, 0, 0}},           {0, {1, 2, 3, 4}},
    {255, {10, 200, 30, 40}},    {255, {10, 200, 30, 40}},    {128, {5, 100, 15, 20}},
    {64, {3, 50, 8, 10}},        {255, {10, 200, 30, 40}},    {255, {255, 255, 255, 255}},
    {100, {250, 99, 0, 100}},    {100, {250, 99, 0, 100}},    {255, {0, 0, 0, 0}},
    {1, {1, 0, 1, 0}},           {255, {255, 255, 255, 255}}, {255, {255, 255, 255, 255}},
    {254, {254, 0, 127, 3}},     {255, {255, 255, 255, 255}},
};
constexpr int32_t kWidth = static_cast<int32_t>(sizeof kRow / sizeof kRow[0]);

// What a pixel's composite reads: nothing where the alpha is 0; else the
// colour capped at its alpha, divided by it, converted and multiplied by
// it again.
std::vector<int> Expected(const LayerPixel& pixel, int32_t n, int32_t m, bool converted) {
  const int a = pixel.alpha;
  if (!converted) {
    std::vector<int> capped;
    for (int32_t c = 0; c < n; ++c) capped.push_back(std::min(a, pixel.colour[c]));
    return capped;
  }
  if (a == 0) return std::vector<int>(static_cast<size_t>(m), 0);
  std::vector<int> straight;
  for (int32_t c = 0; c < n; ++c) {
    const int v = std::min(a, pixel.colour[c]);
    straight.push_back(a == 255 ? v : std::min(255, (v * 255 + a / 2) / a));
  }
  std::vector<int> result;
  for (int32_t c = 0; c < m; ++c) {
    const int v = SwappingConverter::Convert(straight, c);
    result.push_back(a == 255 ? v : (v * a + 127) / 255);
  }
  return result;
}

class IsolatedLayerConversionTest : public ::testing::Test {
 protected:
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 16384, 4096};
};

// Every pixel of the row through the node, run in spans cut at several
// places (a span that starts on the colour the one before ended with takes
// the conversion carried over), for the channel counts the loops fix and
// for others.
TEST_F(IsolatedLayerConversionTest, EveryPixelIsItsOwnColourConverted) {
  struct Case {
    const char* name;
    int32_t in, out;
    bool converted;
  } cases[] = {
      {"RGB into RGB", 3, 3, true},
      {"gray into RGB", 1, 3, true},
      {"CMYK into RGB", 4, 3, true},
      {"two channels into RGB", 2, 3, true},
      {"RGB into gray", 3, 1, true},
      {"RGB unconverted", 3, 3, false},
      {"gray unconverted", 1, 1, false},
      {"CMYK unconverted", 4, 4, false},
  };
  const std::vector<std::vector<int32_t>> cuts = {{0, kWidth}, {0, 3, 11, kWidth}, {0, 7, 8, 14, 16, kWidth}};
  for (const Case& test : cases) {
    for (const std::vector<int32_t>& spans : cuts) {
      SCOPED_TRACE(std::string(test.name) + ", " + std::to_string(spans.size() - 1) + " spans");
      runtime::ArenaScope scope(arena);
      const IntRect area{0, 0, kWidth, 1};
      auto* buffer = runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena, area,
                                                               PixelLayout::ForPlanes(test.in, 0, 3, true), true);
      const PixelTriple layer = PixelTriple::OfBuffer(arena, *buffer);
      for (int32_t x = 0; x < kWidth; ++x) {
        *CursorAt(layer.alpha, x).Channel(0) = static_cast<uint8_t>(kRow[x].alpha);
        for (int32_t c = 0; c < test.in; ++c) {
          *CursorAt(layer.colour, x).Channel(c) = static_cast<uint8_t>(kRow[x].colour[c]);
        }
      }
      SwappingConverter converter(test.in, test.out);
      IsolatedLayerConversion node(&context, arena, layer, test.converted ? &converter : nullptr, test.in, test.out,
                                   area);
      for (size_t s = 0; s + 1 < spans.size(); ++s) {
        ASSERT_EQ(node.RunSpan(spans[s], spans[s + 1]), spans[s + 1]);
        for (int32_t x = spans[s]; x < spans[s + 1]; ++x) {
          const SpanCursor out = CursorAt(node.Current().colour, x);
          const std::vector<int> expected = Expected(kRow[x], test.in, test.out, test.converted);
          ASSERT_EQ(out.count, static_cast<int32_t>(expected.size())) << x;
          for (int32_t c = 0; c < out.count; ++c) EXPECT_EQ(*out.Channel(c), expected[size_t(c)]) << x << ", " << c;
        }
      }
      // Neighbours of one straight colour are converted once: the row's
      // seventeen pixels with some alpha hold at most twelve such runs.
      if (test.converted && spans.size() == 2) {
        EXPECT_LE(converter.converted, 12);
      }
    }
  }
}

}  // namespace
}  // namespace raster
