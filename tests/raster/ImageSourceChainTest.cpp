#include "raster/ImageSourceChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "raster/DecodeMap.h"
#include "raster/ImageRowSource.h"
#include "raster/ImageRowSourceLinks.h"
#include "raster/ImageRowSourceReduce.h"
#include "raster/ImageRowTee.h"
#include "runtime/memory/ArenaAllocator.h"
#include "tests/raster/TestColorSpace.h"
#include "tests/raster/VectorLevelTesting.h"
#include "tests/support/CaughtError.h"

namespace raster {
namespace {

using runtime::Fixed;
using runtime::kFixedOne;

// Converts one-component samples a channel at a time through `map`
// (sample, channel) into as many channels as the destination has.
class PerSampleConverter final : public runtime::PixelConverter {
 public:
  explicit PerSampleConverter(uint8_t (*map)(uint8_t, int32_t)) : map_(map) {}
  void ConvertSpan(const runtime::SpanCursor& d, uint32_t, const runtime::SpanCursor& s, int32_t n) override {
    runtime::SpanCursor out = d, in = s;
    for (int32_t i = 0; i < n; ++i, out.Next(), in.Next()) {
      for (int32_t c = 0; c < out.count; ++c) *out.Channel(c) = map_(*in.Channel(0), c);
    }
  }

 private:
  uint8_t (*map_)(uint8_t, int32_t);
};

// A colour space whose conversion is a threshold (not linear), to tell
// conversion before reduction from conversion after it.
class ThresholdSpace final : public RasterColorSpace {
 public:
  ThresholdSpace(bool indices, bool nonlinear) : indices_(indices), nonlinear_(nonlinear) {}
  int32_t ComponentCount() const override { return 1; }
  bool IsSubtractive() const override { return false; }
  bool SamplesAreIndices() const override { return indices_; }
  bool ConvertsNonlinearly() const override { return nonlinear_; }
  runtime::PixelConverter* MakeConverter(runtime::ArenaAllocator& arena, const RasterColorSpace&) override {
    return runtime::NewInArena<PerSampleConverter>(arena,
                                                   [](uint8_t v, int32_t) -> uint8_t { return v >= 128 ? 255 : 0; });
  }

 private:
  bool indices_, nonlinear_;
};

class ImageSourceChainTest : public ::testing::Test {
 protected:
  // Every row the chain for `image` over `data` delivers, concatenated.
  std::vector<uint8_t> Rows(const std::vector<uint8_t>& data, const ImageDescriptor& image, const ImageNeed& need,
                            const RasterColorSpace* target = nullptr, IntRect* bounds = nullptr,
                            int32_t* components = nullptr) {
    auto* head = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), image.width, image.height,
                                                      image.bitsPerComponent, image.components);
    ImageRowSource* last = ImageSourceChain::Build(arena, head, image, need, target, components);
    const IntRect b = last->Bounds();
    if (bounds != nullptr) *bounds = b;
    std::vector<uint8_t> out;
    for (int32_t y = b.y0; y < b.y1; ++y) {
      const uint8_t* row = last->NextRow();
      out.insert(out.end(), row, row + last->RowBytes());
    }
    return out;
  }
  static ImageDescriptor Image(int32_t width, int32_t height, int32_t bits, int32_t components) {
    ImageDescriptor image;
    image.width = width;
    image.height = height;
    image.bitsPerComponent = bits;
    image.components = components;
    return image;
  }
  static ImageNeed Whole(const ImageDescriptor& image, int32_t shift = 0) {
    return ImageNeed{{0, 0, image.width, image.height}, shift};
  }

  // The ways of reading a 1-bit sample, by their flags.
  struct OneBitStyle {
    const char* name;
    bool inverted, raw;
  };
  static constexpr OneBitStyle kOneBitStyles[] = {
      {"scaled", false, false}, {"inverted", true, false}, {"raw", false, true}};
  // One row of 1-bit samples reduced across by BitReduceXSource must be
  // the row of unpacking and then reducing.
  void ExpectFusedReductionMatches(const std::vector<uint8_t>& data, int32_t width, int32_t shift,
                                   const OneBitStyle& style) {
    auto* head = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), width, 1, 1, 1);
    auto* unpacked = runtime::NewInArena<SampleUnpackSource>(arena, arena, head, 1, 1, style.inverted, style.raw);
    auto* general = runtime::NewInArena<BoxReduceXSource>(arena, arena, unpacked, shift, 1);
    auto* again = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), width, 1, 1, 1);
    auto* fused = runtime::NewInArena<BitReduceXSource>(arena, arena, again, shift, style.inverted, style.raw);
    ASSERT_EQ(fused->Bounds(), general->Bounds());
    ASSERT_EQ(fused->RowBytes(), general->RowBytes());
    const uint8_t* expected = general->NextRow();
    const uint8_t* got = fused->NextRow();
    EXPECT_EQ(std::vector<uint8_t>(got, got + fused->RowBytes()),
              std::vector<uint8_t>(expected, expected + general->RowBytes()))
        << "width " << width << ", shift " << shift << ", " << style.name;
  }

  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 16384, 4096};
};

// The reductions' loops dispatch by the processor's vectors: these run at
// each level it has and must give the same bytes at each.
class ImageSourceChainAtLevelTest : public ImageSourceChainTest, public AtEachVectorLevel {
 protected:
  void SetUp() override { SkipAboveProcessor(); }
};

TEST_F(ImageSourceChainTest, WholeEightBitImageNeedsNoLinks) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6};
  const ImageDescriptor image = Image(3, 2, 8, 1);
  auto* head = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), 3, 2, 8, 1);
  EXPECT_EQ(ImageSourceChain::Build(arena, head, image, Whole(image), nullptr), head);
  EXPECT_EQ(Rows(data, image, Whole(image)), data);
}

TEST_F(ImageSourceChainTest, ReductionAveragesBlocksAndRepeatsTheLastPixel) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 10; ++i) data.push_back(static_cast<uint8_t>(i * 20 + 7));
  const ImageDescriptor image = Image(10, 1, 8, 1);
  IntRect bounds;
  const std::vector<uint8_t> rows = Rows(data, image, Whole(image, 2), nullptr, &bounds);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(bounds, (IntRect{0, 0, 3, 1}));
  EXPECT_EQ(rows[0], (data[0] + data[1] + data[2] + data[3]) >> 2);
  EXPECT_EQ(rows[1], (data[4] + data[5] + data[6] + data[7]) >> 2);
  EXPECT_EQ(rows[2], (data[8] + 3 * data[9]) >> 2);
}

// Every block of every component count and reduction is the mean of its
// samples, and a row's last, partial block repeats its last pixel: grey,
// RGB and CMYK rows take loops of their own, other counts the general one.
// The grey, RGB and CMYK loops may take several blocks at once: rows of
// three and of nine whole blocks leave some over in every grouping.
TEST_P(ImageSourceChainAtLevelTest, ReductionAveragesEveryComponentCountAndShift) {
  for (int32_t components = 1; components <= 5; ++components) {
    for (int32_t shift = 1; shift <= kMaxReductionShift; ++shift) {
      for (const int32_t wholeBlocks : {3, 9}) {
        const int32_t block = 1 << shift;
        const int32_t width = wholeBlocks * block + block / 2 + 1;
        std::vector<uint8_t> data(static_cast<size_t>(width * components));
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 97 + 13) % 256);
        const ImageDescriptor image = Image(width, 1, 8, components);
        IntRect bounds;
        const std::vector<uint8_t> rows = Rows(data, image, ImageNeed{{0, 0, width, 1}, shift}, nullptr, &bounds);
        const int32_t blocks = (width + block - 1) / block;
        ASSERT_EQ(bounds, (IntRect{0, 0, blocks, 1})) << components << " components, shift " << shift;
        for (int32_t b = 0; b < blocks; ++b) {
          for (int32_t c = 0; c < components; ++c) {
            uint32_t sum = 0;
            for (int32_t i = 0; i < block; ++i) {
              const int32_t x = std::min(b * block + i, width - 1);
              sum += data[static_cast<size_t>(x * components + c)];
            }
            EXPECT_EQ(rows[static_cast<size_t>(b * components + c)], sum >> shift)
                << components << " components, shift " << shift << ", width " << width << ", block " << b
                << ", component " << c;
          }
        }
      }
    }
  }
}

// Every component count and reduction, the common ones included (which
// have loops of their own): rows are reduced first, each reduced sample
// the floor of its block's mean, the last pixel standing in for those
// past the row's end; then columns, likewise, the last row standing in for
// those past the image's end. Rows of three, nine and forty whole blocks:
// the column sums are also taken sixteen at a time, and grey rows a few
// vectors of input at a time.
// The samples are not a plain arithmetic run, whose column sums would
// all leave the same remainder and hide a sum off by one.
TEST_P(ImageSourceChainAtLevelTest, ReductionAcrossEveryComponentCountAndBlockSize) {
  for (int32_t components = 1; components <= 5; ++components) {
    for (int32_t shift = 1; shift <= kMaxReductionShift; ++shift) {
      for (const int32_t wholeBlocks : {3, 9, 40}) {
        const int32_t block = 1 << shift;
        const int32_t width = wholeBlocks * block + block / 2 + 1;
        const int32_t height = 2 * block + 1;
        std::vector<uint8_t> data;
        for (int32_t i = 0; i < width * height * components; ++i) {
          data.push_back(static_cast<uint8_t>((i * 97 + i / 7 + 13) % 256));
        }
        const ImageDescriptor image = Image(width, height, 8, components);
        const std::vector<uint8_t> rows = Rows(data, image, ImageNeed{{0, 0, width, height}, shift});
        const int32_t reducedWidth = (width + block - 1) / block;
        const int32_t reducedHeight = (height + block - 1) / block;
        ASSERT_EQ(rows.size(), static_cast<size_t>(reducedWidth * reducedHeight * components));
        // Along the rows.
        std::vector<int32_t> across(static_cast<size_t>(reducedWidth * height * components));
        for (int32_t y = 0; y < height; ++y) {
          for (int32_t b = 0; b < reducedWidth; ++b) {
            for (int32_t c = 0; c < components; ++c) {
              int32_t sum = 0;
              for (int32_t i = 0; i < block; ++i) {
                sum += data[(y * width + std::min(b * block + i, width - 1)) * components + c];
              }
              across[(y * reducedWidth + b) * components + c] = sum >> shift;
            }
          }
        }
        for (int32_t r = 0; r < reducedHeight; ++r) {
          for (int32_t k = 0; k < reducedWidth * components; ++k) {
            int32_t sum = 0;
            for (int32_t i = 0; i < block; ++i) {
              sum += across[std::min(r * block + i, height - 1) * reducedWidth * components + k];
            }
            EXPECT_EQ(rows[r * reducedWidth * components + k], sum >> shift)
                << components << " components, shift " << shift << ", width " << width << ", reduced row " << r
                << ", sample " << k;
          }
        }
      }
    }
  }
}

// 1-bit samples of one component are reduced across as they are unpacked,
// a byte at a time: the rows must be those of unpacking and then reducing,
// for every reduction that path takes, every way of reading a sample and
// rows that end in every part of a byte.
TEST_F(ImageSourceChainTest, OneBitRowsReducedAsTheyAreUnpackedMatchUnpackingFirst) {
  for (int32_t width = 1; width <= 75; ++width) {
    std::vector<uint8_t> data;
    for (int32_t i = 0; i < (width + 7) / 8; ++i) data.push_back(static_cast<uint8_t>(i * 73 + width * 29 + 5));
    for (int32_t shift = 1; shift <= kMaxReductionShift; ++shift) {
      for (const OneBitStyle& style : kOneBitStyles) ExpectFusedReductionMatches(data, width, shift, style);
    }
  }
}

// The fused path reads whole bytes through tables built once per style and
// block size: one row holding every byte value must reduce as unpacking
// first does, for every style and reduction.
TEST_F(ImageSourceChainTest, OneBitReductionOfEveryByteValueMatchesUnpackingFirst) {
  std::vector<uint8_t> data(256);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 167 + 3);  // every value, shuffled
  const int32_t width = static_cast<int32_t>(data.size()) * 8;
  for (int32_t shift = 1; shift <= kMaxReductionShift; ++shift) {
    for (const OneBitStyle& style : kOneBitStyles) ExpectFusedReductionMatches(data, width, shift, style);
  }
}

TEST_F(ImageSourceChainTest, ReductionDownRowsRepeatsTheLastRow) {
  // 2 x 3 RGB at k = 1: two output rows, the second the third row alone.
  const std::vector<uint8_t> data = {10, 20, 30, 50, 60, 70,  //
                                     30, 40, 50, 70, 80, 90,  //
                                     200, 100, 0, 0, 100, 200};
  const ImageDescriptor image = Image(2, 3, 8, 3);
  IntRect bounds;
  const std::vector<uint8_t> rows = Rows(data, image, Whole(image, 1), nullptr, &bounds);
  EXPECT_EQ(bounds, (IntRect{0, 0, 1, 2}));
  EXPECT_EQ(rows, (std::vector<uint8_t>{40, 50, 60, 100, 100, 100}));
}

TEST_F(ImageSourceChainTest, UnpackTablesForEveryDepthAndFlag) {
  struct Case {
    const char* name;
    int32_t bits;
    bool inverted, raw;
    std::vector<uint8_t> data;
    int32_t width;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"1-bit", 1, false, false, {0xA5}, 8, {255, 0, 255, 0, 0, 255, 0, 255}},
      {"1-bit Decode [1 0]", 1, true, false, {0xA5}, 8, {0, 255, 0, 255, 255, 0, 255, 0}},
      {"1-bit raw", 1, false, true, {0xA5}, 8, {1, 0, 1, 0, 0, 1, 0, 1}},
      {"raw wins over inverted", 1, true, true, {0xA5}, 8, {1, 0, 1, 0, 0, 1, 0, 1}},
      {"2-bit", 2, false, false, {0x1B}, 4, {0, 0x55, 0xaa, 0xff}},
      {"2-bit inverted", 2, true, false, {0x1B}, 4, {0xff, 0xaa, 0x55, 0}},
      {"2-bit raw", 2, false, true, {0x1B}, 4, {0, 1, 2, 3}},
      {"4-bit", 4, false, false, {0x3C}, 2, {0x33, 0xcc}},
      {"4-bit inverted", 4, true, false, {0x3C}, 2, {0xcc, 0x33}},
      {"4-bit raw", 4, false, true, {0x3C}, 2, {3, 12}},
      {"16-bit high bytes", 16, false, false, {0x12, 0x34, 0xfe, 0x01}, 2, {0x12, 0xfe}},
      {"16-bit inverted", 16, true, false, {0x12, 0x34, 0xfe, 0x01}, 2, {0xed, 0x01}},
      {"16-bit raw has no effect", 16, false, true, {0x12, 0x34, 0xfe, 0x01}, 2, {0x12, 0xfe}},
      // A width that ends inside a byte delivers only its own samples.
      {"1-bit, 3 wide", 1, false, false, {0xE0}, 3, {255, 255, 255}},
  };
  for (const Case& test : cases) {
    ImageDescriptor image = Image(test.width, 1, test.bits, 1);
    image.invertedDecode = test.inverted;
    image.rawSamples = test.raw;
    EXPECT_EQ(Rows(test.data, image, Whole(image)), test.expected) << test.name;
  }
}

TEST_F(ImageSourceChainTest, DecodeArrays) {
  static const Fixed kInverted[] = {kFixedOne, 0};
  // A one-bit image with Decode [1 0] unpacks through the inverted table
  // and gets no decode map (which would invert it back).
  ImageDescriptor bilevel = Image(2, 1, 1, 1);
  bilevel.decode = kInverted;
  bilevel.invertedDecode = true;
  EXPECT_EQ(Rows({0x40}, bilevel, Whole(bilevel)), (std::vector<uint8_t>{255, 0}));
  // An 8-bit image with the same Decode is mapped by a table from 255 down.
  ImageDescriptor gray = Image(4, 1, 8, 1);
  gray.decode = kInverted;
  gray.invertedDecode = true;
  EXPECT_EQ(Rows({0, 1, 128, 255}, gray, Whole(gray)), (std::vector<uint8_t>{255, 254, 127, 0}));
  const DecodeMap identity = DecodeMap::Build(std::array<Fixed, 2>{0, kFixedOne}.data(), 1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(identity.table[i], i);
}

TEST_F(ImageSourceChainTest, DecodeEntriesStayInsideAByte) {
  struct Case {
    const char* name;
    std::vector<Fixed> decode;
    std::vector<uint8_t> in, expected;
  } cases[] = {
      // Ranges beyond [0, 1] saturate instead of wrapping around a byte.
      {"[0 2]", {0, 2 * kFixedOne}, {0, 100, 127, 128, 255}, {0, 200, 254, 255, 255}},
      {"[-1 1]", {-kFixedOne, kFixedOne}, {0, 127, 128, 255}, {0, 0, 1, 255}},
      {"[2 3]", {2 * kFixedOne, 3 * kFixedOne}, {0, 255}, {255, 255}},
      // Components with different pairs take the 16.16 line, also clamped.
      {"per component", {0, kFixedOne, 0, 2 * kFixedOne}, {255, 255, 128, 100}, {255, 255, 128, 200}},
      {"per component, negative", {0, kFixedOne, -kFixedOne, 0}, {0, 0, 10, 255}, {0, 0, 10, 0}},
  };
  for (const Case& test : cases) {
    const int32_t components = static_cast<int32_t>(test.decode.size() / 2);
    const DecodeMap map = DecodeMap::Build(test.decode.data(), components);
    std::vector<uint8_t> out(test.in.size());
    map.MapRow(out.data(), test.in.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(out, test.expected) << test.name;
  }
}

TEST_F(ImageSourceChainTest, IndexedDecodeMapsInTheIndexDomain) {
  struct Case {
    const char* name;
    int32_t bits;
    Fixed min, max;
    int32_t hival;
    std::vector<uint8_t> data;
    int32_t width;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"2-bit reversed", 2, 3 * kFixedOne, 0, 3, {0x1B}, 4, {3, 2, 1, 0}},
      {"2-bit stretched past hival", 2, 0, 7 * kFixedOne, 3, {0x1B}, 4, {0, 2, 3, 3}},
      {"8-bit default", 8, 0, 255 * kFixedOne, 9, {0, 5, 9, 200}, 4, {0, 5, 9, 9}},
      {"8-bit reversed", 8, 255 * kFixedOne, 0, 255, {0, 5, 255}, 3, {255, 250, 0}},
      {"negative", 4, -4 * kFixedOne, 11 * kFixedOne, 15, {0x0F, 0x45}, 4, {0, 11, 0, 1}},
  };
  for (const Case& test : cases) {
    const Fixed decode[] = {test.min, test.max};
    ImageDescriptor image = Image(test.width, 1, test.bits, 1);
    image.decode = decode;
    image.rawSamples = true;
    image.hival = test.hival;
    EXPECT_EQ(Rows(test.data, image, Whole(image)), test.expected) << test.name;
  }
}

TEST_F(ImageSourceChainTest, SubRectangleKeepsTheBitOffsetBelowEightBits) {
  // 16 x 2, 1 bit: row 0 = 0x12 0x34, row 1 = 0xF0 0x0F.
  const std::vector<uint8_t> data = {0x12, 0x34, 0xF0, 0x0F};
  ImageDescriptor image = Image(16, 2, 1, 1);
  image.rawSamples = true;
  IntRect bounds;
  const std::vector<uint8_t> rows = Rows(data, image, ImageNeed{{3, 1, 12, 2}, 0}, nullptr, &bounds);
  // x0 = 3 starts inside a byte: the rows start at pixel 0 and say so.
  EXPECT_EQ(bounds, (IntRect{0, 1, 12, 2}));
  EXPECT_EQ(rows, (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  struct Case {
    int32_t bits, components, x0, expectedX0;
  } cases[] = {{1, 1, 3, 0}, {1, 1, 9, 8}, {2, 1, 3, 0}, {4, 1, 3, 2}, {4, 3, 3, 2}, {2, 3, 5, 4}, {8, 1, 3, 3},
               {16, 1, 3, 3}};
  for (const Case& test : cases) {
    ImageDescriptor wide = Image(40, 1, test.bits, test.components);
    std::vector<uint8_t> bytes(40 * 3 * 2, 0x5A);
    Rows(bytes, wide, ImageNeed{{test.x0, 0, 20, 1}, 0}, nullptr, &bounds);
    EXPECT_EQ(bounds.x0, test.expectedX0) << test.bits << " x " << test.components << " at " << test.x0;
  }
  // 4-bit: the sample at pixel 3 lands at its own place after the rounding.
  ImageDescriptor nibbles = Image(6, 1, 4, 1);
  nibbles.rawSamples = true;
  EXPECT_EQ(Rows({0x01, 0x23, 0x45}, nibbles, ImageNeed{{3, 0, 5, 1}, 0}, nullptr, &bounds),
            (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_EQ(bounds, (IntRect{2, 0, 5, 1}));
}

TEST_F(ImageSourceChainTest, ColourKeyEndsInAOneComponentMask) {
  // RGB, key {10..20, 0..255, 5..5}: pixel 0 matches, pixels 1 and 2 do not.
  static const int32_t key[] = {10, 20, 0, 255, 5, 5};
  ImageDescriptor image = Image(3, 1, 8, 3);
  image.colorKey = key;
  image.colorSpace = &rastertest::TestColorSpace::Rgb();
  int32_t components = 0;
  EXPECT_EQ(Rows({15, 99, 5, 21, 0, 5, 10, 0, 6}, image, Whole(image), &rastertest::TestColorSpace::Gray(),
                 nullptr, &components),
            (std::vector<uint8_t>{0, 255, 255}));
  EXPECT_EQ(components, 1);
  // 16-bit samples compare whole; the mask is 16-bit and unpacks to bytes.
  static const int32_t key16[] = {0x1234, 0x1234};
  ImageDescriptor deep = Image(2, 1, 16, 1);
  deep.colorKey = key16;
  EXPECT_EQ(Rows({0x12, 0x34, 0x12, 0x35}, deep, Whole(deep)), (std::vector<uint8_t>{0, 255}));
  // 2-bit samples: the mask keeps the depth, then unpacks.
  static const int32_t key2[] = {1, 2};
  ImageDescriptor small = Image(4, 1, 2, 1);
  small.colorKey = key2;
  EXPECT_EQ(Rows({0x1B}, small, Whole(small)), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(ImageSourceChainTest, ConversionGoesBeforeReductionWhenTheSpaceAsks) {
  // Samples 0 and 255 averaged are 127 (black after the threshold), while
  // converted first they average to 127 as well but from 0 and 255.
  const std::vector<uint8_t> data = {0, 255, 200, 200};
  const ImageDescriptor base = Image(4, 1, 8, 1);
  struct Case {
    const char* name;
    bool indices, nonlinear;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"linear: after", false, false, {0, 255}},
      {"indices: before", true, false, {127, 255}},
      {"nonlinear: before", false, true, {127, 255}},
  };
  for (const Case& test : cases) {
    ThresholdSpace space(test.indices, test.nonlinear);
    ImageDescriptor image = base;
    image.colorSpace = &space;
    EXPECT_EQ(Rows(data, image, Whole(image, 1), &rastertest::TestColorSpace::Gray()), test.expected) << test.name;
  }
  // Sample kind 3 (a mask) is never converted.
  ThresholdSpace space(false, false);
  ImageDescriptor mask = base;
  mask.colorSpace = &space;
  mask.sampleKind = ImageDescriptor::kMaskSamples;
  EXPECT_EQ(Rows(data, mask, Whole(mask), &rastertest::TestColorSpace::Gray()), data);
}

TEST_F(ImageSourceChainTest, ConversionToMoreComponents) {
  ImageDescriptor image = Image(2, 1, 8, 1);
  image.colorSpace = &rastertest::TestColorSpace::Gray();
  int32_t components = 0;
  EXPECT_EQ(Rows({9, 200}, image, Whole(image), &rastertest::TestColorSpace::Rgb(), nullptr, &components),
            (std::vector<uint8_t>{9, 9, 9, 200, 200, 200}));
  EXPECT_EQ(components, 3);
}

// A one-component space whose conversion gives every channel of every
// sample its own value: a table looked up at the wrong sample, channel or
// stride shows.
class ScrambleSpace final : public RasterColorSpace {
 public:
  int32_t ComponentCount() const override { return 1; }
  bool IsSubtractive() const override { return false; }
  runtime::PixelConverter* MakeConverter(runtime::ArenaAllocator& arena, const RasterColorSpace&) override {
    return runtime::NewInArena<PerSampleConverter>(arena, &Expected);
  }
  static uint8_t Expected(uint8_t sample, int32_t channel) {
    return static_cast<uint8_t>(sample * 7 + channel * 31 + (sample >> 5));
  }
};

// One-component images convert each sample on its own, whether their rows
// go through the converter or (enough pixels, a narrow target) a table of
// the converted samples: every depth, target width and size gives each
// sample's own colour.
TEST_F(ImageSourceChainTest, OneComponentConversionGivesEachSampleItsColour) {
  struct Case {
    int32_t width, height, bits, targetComponents;
  } cases[] = {
      {40, 40, 8, 1}, {40, 40, 8, 2}, {40, 40, 8, 3}, {40, 40, 8, 4}, {40, 40, 8, 5},
      {45, 30, 1, 3}, {45, 30, 4, 4}, {7, 5, 8, 3},   {256, 4, 8, 3}, {3, 400, 2, 3},
  };
  for (const Case& test : cases) {
    ImageDescriptor image = Image(test.width, test.height, test.bits, 1);
    ScrambleSpace space;
    image.colorSpace = &space;
    const rastertest::TestColorSpace target(test.targetComponents, false);
    const size_t rowBytes = (static_cast<size_t>(test.width) * static_cast<size_t>(test.bits) + 7) / 8;
    std::vector<uint8_t> data(rowBytes * static_cast<size_t>(test.height));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 97 + (i >> 3));
    const std::vector<uint8_t> unpacked = Rows(data, image, Whole(image));
    int32_t components = 0;
    const std::vector<uint8_t> converted = Rows(data, image, Whole(image), &target, nullptr, &components);
    ASSERT_EQ(components, test.targetComponents);
    ASSERT_EQ(converted.size(), unpacked.size() * static_cast<size_t>(components))
        << test.width << "x" << test.height;
    size_t wrong = 0;
    for (size_t i = 0; i < unpacked.size(); ++i) {
      for (int32_t c = 0; c < components; ++c) {
        wrong += converted[i * static_cast<size_t>(components) + static_cast<size_t>(c)] !=
                 ScrambleSpace::Expected(unpacked[i], c);
      }
    }
    EXPECT_EQ(wrong, 0u) << test.width << "x" << test.height << " " << test.bits << " bits into "
                         << test.targetComponents;
  }
}

// Every channel count: three and four channels are split into planes by
// loops of their own, the others by the general one.
TEST_F(ImageSourceChainTest, CopyAllRowsInterleavedAndPlanar) {
  for (int32_t channels = 2; channels <= 5; ++channels) {
    std::vector<uint8_t> data;
    for (int32_t i = 0; i < 2 * 2 * channels; ++i) data.push_back(static_cast<uint8_t>(i + 1));
    const ImageDescriptor image = Image(2, 2, 8, channels);
    for (bool planar : {false, true}) {
      auto* head = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), 2, 2, 8, channels);
      runtime::PixelBuffer buffer(&context, &arena);
      runtime::PixelLayout layout;
      layout.channels = channels;
      layout.bytesPerPixel = channels;
      layout.planar = planar;
      // One pixel of margin on every side.
      buffer.SetupAndAllocate({-1, -1, 3, 3}, layout, true);
      ImageSourceChain::CopyAllRows(ImageSourceChain::Build(arena, head, image, Whole(image), nullptr), buffer,
                                    planar);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
          for (int c = 0; c < channels; ++c) {
            const uint8_t* pixel = buffer.storage + buffer.firstOffset + (x + 1) * buffer.columnStep +
                                   (y + 1) * buffer.rowStep + c * buffer.channelStep;
            EXPECT_EQ(*pixel, data[(y * 2 + x) * channels + c])
                << channels << " channels, planar " << planar << " " << x << "," << y << "," << c;
          }
        }
      }
      EXPECT_EQ(buffer.storage[buffer.firstOffset], 0);  // the margin is left alone
    }
  }
}

TEST_F(ImageSourceChainTest, HostileInputIsRefused) {
  const std::vector<uint8_t> data(16, 0);
  struct Case {
    const char* name;
    ImageDescriptor image;
    ImageNeed need;
    long code;
  } cases[] = {
      {"3 bits per component", Image(4, 1, 3, 1), {{0, 0, 4, 1}, 0}, runtime::kMalformed},
      {"rectangle outside the image", Image(4, 1, 8, 1), {{2, 0, 6, 1}, 0}, runtime::kMalformed},
      {"empty rectangle", Image(4, 2, 8, 1), {{2, 0, 2, 1}, 0}, runtime::kMalformed},
      {"shift of 6", Image(4, 1, 8, 1), {{0, 0, 4, 1}, 6}, runtime::kMalformed},
      {"no components", Image(4, 1, 8, 0), {{0, 0, 4, 1}, 0}, runtime::kMalformed},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(testsupport::RuntimeCodeOf(&context,
                                         [&] {
                                           auto* head = runtime::NewInArena<MemoryRowSource>(
                                               arena, data.data(), data.size(), 4, 1, 8, 1);
                                           ImageSourceChain::Build(arena, head, test.image, test.need, nullptr);
                                         }),
              test.code)
        << test.name;
  }
  // Data shorter than the rows, and widths whose rows pass the row limit.
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { MemoryRowSource(data.data(), 15, 4, 4, 8, 1); }),
            runtime::kMalformed);
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { MemoryRowSource(data.data(), 16, INT32_MAX, 1, 16, 32); }),
            runtime::kOverflow);
}

// Two chains over one head through a tee, a reduction by 2 and one by 4
// pulled as a kept image fills them (a coarser row, then the two finer rows
// over the same head rows), deliver the rows each chain delivers over a
// head of its own, partial blocks at the edges included. A reader that
// falls behind the window, or reads past the last row, is refused.
TEST_F(ImageSourceChainTest, ATeeFeedsTwoReductionsTheRowsOfOneHead) {
  const ImageDescriptor image = Image(7, 7, 8, 3);
  std::vector<uint8_t> data(7 * 7 * 3);
  for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>((k * 37 + k / 5) % 251);
  const std::vector<uint8_t> fine = Rows(data, image, Whole(image, 1));
  const std::vector<uint8_t> coarse = Rows(data, image, Whole(image, 2));
  auto* head = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), 7, 7, 8, 3);
  auto* tee = runtime::NewInArena<ImageRowTee>(arena, arena, head, 4);
  ImageRowSource* fineLast = ImageSourceChain::Build(arena, tee->Reader(0), image, Whole(image, 1), nullptr);
  ImageRowSource* coarseLast = ImageSourceChain::Build(arena, tee->Reader(1), image, Whole(image, 2), nullptr);
  std::vector<uint8_t> fineRows, coarseRows;
  for (int32_t y = 0; y < 2; ++y) {
    const uint8_t* row = coarseLast->NextRow();
    coarseRows.insert(coarseRows.end(), row, row + coarseLast->RowBytes());
    for (int32_t k = 2 * y; k < 2 * y + 2 && k < 4; ++k) {
      row = fineLast->NextRow();
      fineRows.insert(fineRows.end(), row, row + fineLast->RowBytes());
    }
  }
  EXPECT_EQ(fineRows, fine);
  EXPECT_EQ(coarseRows, coarse);

  const auto trail = [&](int32_t window, int32_t ahead, int32_t behind) {
    auto* source = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), 7, 7, 8, 3);
    auto* split = runtime::NewInArena<ImageRowTee>(arena, arena, source, window);
    for (int32_t k = 0; k < ahead; ++k) split->Reader(1)->NextRow();
    for (int32_t k = 0; k < behind; ++k) split->Reader(0)->NextRow();
  };
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { trail(4, 4, 1); }), -1);
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { trail(4, 5, 1); }), runtime::kMalformed);
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { trail(4, 8, 0); }), runtime::kMalformed);
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { trail(0, 0, 0); }), runtime::kMalformed);
}

// The twin chains of a kept image's decode, pulled as it fills them (a
// coarser row, then the two finer rows over the same head rows), deliver
// the rows Build delivers for each reduction over a head of its own: every
// component count, every shift with a coarser one, rows of whole blocks
// only and rows that end in a part block, RGB rows long enough for the
// vector loops. A reader that falls behind the window is refused; a 1-bit
// image and the largest shift are left to separate chains.
TEST_P(ImageSourceChainAtLevelTest, TwinChainsDeliverTheRowsOfEachReduction) {
  for (int32_t components = 1; components <= 5; ++components) {
    for (int32_t shift = 1; shift < kMaxReductionShift; ++shift) {
      for (const int32_t wholeBlocks : {2, 9, 40}) {
        for (const int32_t extra : {0, 1, (1 << shift) + 3}) {
          const int32_t width = (wholeBlocks << (shift + 1)) + extra;
          const int32_t height = (3 << shift) + 1;
          std::vector<uint8_t> data(static_cast<size_t>(width * height * components));
          for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>((k * 97 + k / 7 + 13) % 256);
          const ImageDescriptor image = Image(width, height, 8, components);
          const std::vector<uint8_t> fine = Rows(data, image, Whole(image, shift));
          const std::vector<uint8_t> coarse = Rows(data, image, Whole(image, shift + 1));
          auto* head = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), width, height, 8,
                                                            components);
          ImageRowSource* fineLast = nullptr;
          ImageRowSource* coarseLast = nullptr;
          int32_t count = 0;
          ASSERT_TRUE(ImageSourceChain::BuildTwin(arena, head, image, shift, &fineLast, &coarseLast, &count));
          EXPECT_EQ(count, components);
          const int32_t fineHeight = fineLast->Bounds().y1;
          std::vector<uint8_t> fineRows, coarseRows;
          for (int32_t y = 0; y < coarseLast->Bounds().y1; ++y) {
            const uint8_t* row = coarseLast->NextRow();
            coarseRows.insert(coarseRows.end(), row, row + coarseLast->RowBytes());
            for (int32_t k = 2 * y; k < 2 * y + 2 && k < fineHeight; ++k) {
              row = fineLast->NextRow();
              fineRows.insert(fineRows.end(), row, row + fineLast->RowBytes());
            }
          }
          EXPECT_EQ(fineRows, fine) << components << " components, shift " << shift << ", width " << width;
          EXPECT_EQ(coarseRows, coarse) << components << " components, shift " << shift << ", width " << width;
        }
      }
    }
  }

  const ImageDescriptor image = Image(40, 20, 8, 3);
  std::vector<uint8_t> data(40 * 20 * 3, 7);
  const auto trail = [&](int32_t ahead, int32_t behind) {
    auto* source = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), 40, 20, 8, 3);
    auto* twin = runtime::NewInArena<TwinReduceX>(arena, arena, source, 1, 3, 4);
    for (int32_t k = 0; k < ahead; ++k) twin->Reader(1)->NextRow();
    for (int32_t k = 0; k < behind; ++k) twin->Reader(0)->NextRow();
  };
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { trail(4, 1); }), -1);
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { trail(5, 1); }), runtime::kMalformed);
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { trail(21, 0); }), runtime::kMalformed);
  ImageRowSource* fineLast = nullptr;
  ImageRowSource* coarseLast = nullptr;
  int32_t count = 0;
  auto* head = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), 40, 20, 8, 3);
  EXPECT_FALSE(ImageSourceChain::BuildTwin(arena, head, image, kMaxReductionShift, &fineLast, &coarseLast, &count));
  const ImageDescriptor bits = Image(40, 20, 1, 1);
  auto* bitHead = runtime::NewInArena<MemoryRowSource>(arena, data.data(), data.size(), 40, 20, 1, 1);
  EXPECT_FALSE(ImageSourceChain::BuildTwin(arena, bitHead, bits, 2, &fineLast, &coarseLast, &count));
}

INSTANTIATE_AT_EACH_VECTOR_LEVEL(ImageSourceChainAtLevelTest);

}  // namespace
}  // namespace raster
