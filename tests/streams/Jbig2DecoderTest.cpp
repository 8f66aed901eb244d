#include "streams/jbig2/Jbig2Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/Jbig2Heap.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/streams/AnnexBTables.h"
#include "tests/streams/BitStrings.h"
#include "tests/streams/CorpusImages.h"
#include "tests/streams/Jbig2Encoder.h"
#include "streams/jbig2/Jbig2Cursor.h"
#include "streams/jbig2/Jbig2GenericRegion.h"
#include "streams/jbig2/Jbig2TextRegion.h"
#include "streams/jbig2/MqDecoder.h"
#include "tests/runtime/ThreadFixture.h"

namespace streams {
namespace {

struct Decoded {
  int result = -1;
  bool threw = false;
  runtime::ErrorRecord error;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // rowBytes per row, 0 = black
  // A page segment that failed part way: the page holds what came before.
  Jbig2Fault fault;
  uint64_t heapPeak = 0;
  uint64_t heapLimit = 0;
  // Failed as a whole, or part way.
  bool Failed() const { return result != 0 || threw || fault.Failed(); }
};

Decoded Decode(const std::vector<uint8_t>& globals, const std::vector<uint8_t>& data) {
  runtime::LibraryContext context;
  Decoded out;
  runtime::ErrorRecord caught{};
  if (!runtime::TryCatch(&context, [&] {
        runtime::Jbig2Heap heap(&context);
        Jbig2Segment** globalSegments = nullptr;
        uint32_t globalCount = 0;
        uint8_t* pixels = nullptr;
        out.result = Jbig2Decode(globals.empty() ? nullptr : globals.data(), globals.size(),
                                 data.data(), data.size(), false, &globalSegments, &globalCount,
                                 &pixels, &out.width, &out.height, &out.fault);
        out.heapPeak = heap.Peak();
        out.heapLimit = heap.Remaining() + heap.Used();
        if (out.result == 0) {
          Jbig2FreeSegments(globalSegments, globalCount);
          const size_t size = size_t{(out.width + 7) / 8} * out.height;
          out.pixels.assign(pixels, pixels + size);
        }
      }, [&](const runtime::ErrorRecord& error) {
        caught = error;
        return runtime::kHandled;
      })) {
    out.threw = true;
    out.error = caught;
  }
  if (out.fault.threw) {
    // A segment's thrown error, kept with the page.
    out.threw = true;
    out.error = out.fault.error;
  }
  EXPECT_EQ(context.memory.bytesInUse, 0u) << "the heap scope leaves nothing behind";
  return out;
}

std::string TestName(const std::string& path) {
  std::string name = std::filesystem::path(path).stem().string();
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
}


// Builds segments: a header (short form, numbers below 257) and its data.
struct StreamBuilder {
  std::vector<uint8_t> bytes;

  void U32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
  }
  void Segment(uint32_t number, uint8_t type, const std::vector<uint8_t>& referred,
               const std::vector<uint8_t>& data, uint32_t length = 0xFFFFFFFEu) {
    U32(number);
    bytes.push_back(type);
    bytes.push_back(static_cast<uint8_t>(referred.size() << 5));
    bytes.insert(bytes.end(), referred.begin(), referred.end());
    bytes.push_back(1);  // page 1
    U32(length == 0xFFFFFFFEu ? static_cast<uint32_t>(data.size()) : length);
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  void PageInfo(uint32_t width, uint32_t height, uint8_t flags = 0, uint16_t striping = 0) {
    StreamBuilder data;
    data.U32(width);
    data.U32(height);
    data.U32(0);
    data.U32(0);
    data.bytes.push_back(flags);
    data.bytes.push_back(static_cast<uint8_t>(striping >> 8));
    data.bytes.push_back(static_cast<uint8_t>(striping));
    Segment(0, 48, {}, data.bytes);
  }
  // An immediate MMR generic region whose data is the given bytes.
  void MmrRegion(uint32_t number, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                 const std::vector<uint8_t>& coded, uint8_t type = 38) {
    StreamBuilder data;
    data.U32(width);
    data.U32(height);
    data.U32(x);
    data.U32(y);
    data.bytes.push_back(0);  // OR
    data.bytes.push_back(1);  // MMR
    data.bytes.insert(data.bytes.end(), coded.begin(), coded.end());
    Segment(number, type, {}, data.bytes);
  }
};

// The end-of-block code: the remaining rows stay white.
const std::vector<uint8_t> kEndOfBlock = {0x00, 0x10, 0x01};

TEST(Jbig2DecoderTest, FrameRules) {
  struct Case {
    const char* name;
    StreamBuilder stream;
    int result;
    uint32_t height;
  };
  std::vector<Case> cases;
  {
    Case c{"short data is refused at once", {}, -1, 0};
    c.stream.bytes = {0, 0, 0, 0, 48, 0, 1, 0, 0};
    cases.push_back(c);
  }
  {
    Case c{"one page, one white MMR region", {}, 0, 8};
    c.stream.PageInfo(13, 8);
    c.stream.MmrRegion(1, 13, 8, 0, 0, kEndOfBlock);
    cases.push_back(c);
  }
  {
    Case c{"endstream after the data ends it", {}, 0, 8};
    c.stream.PageInfo(13, 8);
    const std::string tail = "\r\nendstream\rgarbage";
    c.stream.bytes.insert(c.stream.bytes.end(), tail.begin(), tail.end());
    cases.push_back(c);
  }
  {
    Case c{"two page information segments", {}, -1, 0};
    c.stream.PageInfo(13, 8);
    c.stream.PageInfo(13, 8);
    cases.push_back(c);
  }
  {
    Case c{"reference to a later segment", {}, -1, 0};
    c.stream.PageInfo(13, 8);
    c.stream.Segment(1, 50, {2}, {0, 0, 0, 3});
    c.stream.Segment(2, 50, {}, {0, 0, 0, 3});
    cases.push_back(c);
  }
  {
    Case c{"striped page takes its last end row plus one", {}, 0, 6};
    c.stream.PageInfo(13, 0xFFFFFFFFu, 0, 0x8000 | 16);
    c.stream.Segment(1, 50, {}, {0, 0, 0, 3});
    c.stream.Segment(2, 50, {}, {0, 0, 0, 5});
    cases.push_back(c);
  }
  {
    // In 32 bits the end row 0xFFFFFFFF + 1 would wrap to a page of no rows.
    Case c{"end row 0xFFFFFFFF is no height", {}, -1, 0};
    c.stream.PageInfo(13, 0xFFFFFFFFu, 0, 0x8000 | 16);
    c.stream.Segment(1, 50, {}, {0xFF, 0xFF, 0xFF, 0xFF});
    cases.push_back(c);
  }
  {
    Case c{"unknown height without stripes", {}, -1, 0};
    c.stream.PageInfo(13, 0xFFFFFFFFu);
    cases.push_back(c);
  }
  {
    Case c{"unknown segment type", {}, -1, 0};
    c.stream.PageInfo(13, 8);
    c.stream.Segment(1, 33, {}, {});
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    const Decoded decoded = Decode({}, c.stream.bytes);
    EXPECT_FALSE(decoded.threw) << c.name << " code " << decoded.error.code;
    EXPECT_EQ(decoded.Failed(), c.result != 0) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(decoded.height, c.height) << c.name;
    }
  }
}

TEST(Jbig2DecoderTest, DefaultPixelFillsThePageAndRegionsClip) {
  StreamBuilder stream;
  stream.PageInfo(13, 4, /*default pixel 1*/ 0x04);
  const Decoded black = Decode({}, stream.bytes);
  ASSERT_EQ(black.result, 0);
  // Black is 0 in the output; the three bits past the width are padding.
  for (uint32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(black.pixels[y * 2], 0x00);
    EXPECT_EQ(black.pixels[y * 2 + 1] & 0xF8, 0x00);
  }

  // A white region reaching past the right and bottom edges, replacing
  // (page flag: default operator 4 is not expressible in 2 bits, so the
  // region's own operator is used through the override flag).
  StreamBuilder clipped;
  clipped.PageInfo(13, 4, 0x04 | 0x40);
  StreamBuilder region;
  region.U32(20);
  region.U32(10);
  region.U32(8);
  region.U32(2);
  region.bytes.push_back(4);  // REPLACE
  region.bytes.push_back(1);  // MMR
  region.bytes.insert(region.bytes.end(), kEndOfBlock.begin(), kEndOfBlock.end());
  clipped.Segment(1, 38, {}, region.bytes);
  const Decoded decoded = Decode({}, clipped.bytes);
  ASSERT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.pixels[0], 0x00);
  EXPECT_EQ(decoded.pixels[2 * 2], 0x00);           // row 2, x 0-7 still black
  EXPECT_EQ(decoded.pixels[2 * 2 + 1] & 0xF8, 0xF8);  // x 8-12 white
}

TEST(Jbig2DecoderTest, RegionPositionsAreCheckedIn64Bits) {
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t x;
    uint32_t y;
  };
  const Case cases[] = {
      {"x + width passes 2^32", 16, 0xFFFFFFF8u, 0},
      {"y + height passes 2^32", 16, 0, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    StreamBuilder stream;
    stream.PageInfo(16, 4);
    stream.MmrRegion(1, c.width, 2, c.x, c.y, kEndOfBlock);
    const Decoded decoded = Decode({}, stream.bytes);
    EXPECT_TRUE(decoded.threw) << c.name;
    EXPECT_TRUE(decoded.error.IsRuntime(runtime::kMalformed)) << c.name;
  }
}

TEST(Jbig2DecoderTest, MmrRunsAreClampedAndMustNotRunBackwards) {
  struct Case {
    const char* name;
    std::vector<uint8_t> coded;
    bool throws;
    uint8_t firstByte;  // output (0 = black) when it decodes
  };
  const Case cases[] = {
      // Horizontal mode: white 0, black 63 (past the 8-pixel row): clamped
      // to a black row; then end of block.
      {"run past the width", {0x26, 0xA0, 0xCE, 0x00, 0x20, 0x02}, false, 0x00},
      // Vertical-left 3 at the row start: a1 = b1 - 3 lies before a0.
      {"changing element before a0", {0x04, 0x00}, true, 0},
  };
  for (const Case& c : cases) {
    StreamBuilder stream;
    stream.PageInfo(8, 2);
    stream.MmrRegion(1, 8, 2, 0, 0, c.coded);
    const Decoded decoded = Decode({}, stream.bytes);
    EXPECT_EQ(decoded.threw, c.throws) << c.name;
    if (c.throws) {
      EXPECT_TRUE(decoded.error.IsRuntime(runtime::kMalformed)) << c.name;
    } else {
      ASSERT_EQ(decoded.result, 0) << c.name;
      EXPECT_EQ(decoded.pixels[0], c.firstByte) << c.name;
    }
  }
}

TEST(Jbig2DecoderTest, ReferenceChainsAreMarkedOncePerSegment) {
  // Sixty intermediate regions, each referring to the two before: marking
  // every path of this graph would take about 2^60 steps.
  StreamBuilder stream;
  stream.PageInfo(8, 2);
  for (uint32_t n = 1; n <= 60; ++n) {
    StreamBuilder region;
    region.U32(8);
    region.U32(2);
    region.U32(0);
    region.U32(0);
    region.bytes.push_back(0);
    region.bytes.push_back(1);
    region.bytes.insert(region.bytes.end(), kEndOfBlock.begin(), kEndOfBlock.end());
    std::vector<uint8_t> referred;
    if (n > 2) referred = {static_cast<uint8_t>(n - 2), static_cast<uint8_t>(n - 1)};
    stream.Segment(n, 36, referred, region.bytes);
  }
  const Decoded decoded = Decode({}, stream.bytes);
  EXPECT_FALSE(decoded.threw);
  EXPECT_EQ(decoded.result, 0);
}

using streams_test::TestImage;

// The 17 bytes of region segment information.
std::vector<uint8_t> RegionInfo(uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                                uint8_t flags = 0) {
  StreamBuilder info;
  info.U32(width);
  info.U32(height);
  info.U32(x);
  info.U32(y);
  info.bytes.push_back(flags);
  return info.bytes;
}

// An arithmetic generic region coding `image`.
std::vector<uint8_t> GenericRegionData(const TestImage& image, uint32_t x, uint32_t y,
                                       const streams_test::GenericCoding& coding = {},
                                       uint8_t infoFlags = 0) {
  std::vector<uint8_t> data = RegionInfo(image.width, image.height, x, y, infoFlags);
  data.push_back(static_cast<uint8_t>(coding.gbTemplate << 1 | (coding.tpgd ? 8 : 0)));
  for (int i = 0; i < (coding.gbTemplate == 0 ? 4 : 1); ++i) {
    data.push_back(static_cast<uint8_t>(coding.atX[i]));
    data.push_back(static_cast<uint8_t>(coding.atY[i]));
  }
  const std::vector<uint8_t> coded = streams_test::EncodeGeneric(image, coding);
  data.insert(data.end(), coded.begin(), coded.end());
  return data;
}

TestImage PageOf(const Decoded& decoded) {
  TestImage image(static_cast<int>(decoded.width), static_cast<int>(decoded.height));
  const size_t rowBytes = (decoded.width + 7) / 8;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.Set(x, y, ((decoded.pixels[y * rowBytes + x / 8] >> (7 - x % 8)) & 1) == 0);
    }
  }
  return image;
}

TestImage PageOf(const streams_test::Pbm& pbm) {
  TestImage image(pbm.width, pbm.height);
  const size_t rowBytes = (pbm.width + 7) / 8;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.Set(x, y, (pbm.bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
    }
  }
  return image;
}

// Where two images first differ, or "" when they are the same.
std::string FirstDifference(const TestImage& a, const TestImage& b) {
  if (a.width != b.width || a.height != b.height) {
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  }
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.At(x, y) != b.At(x, y)) return "pixel " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return "";
}

// Decodes a stream with us and with jbig2dec; both must give `expected`.
void ExpectBothDecode(const std::vector<uint8_t>& stream, const TestImage& expected,
                      const char* name, bool askJbig2dec = true) {
  const Decoded decoded = Decode({}, stream);
  ASSERT_FALSE(decoded.threw) << name << " code " << decoded.error.code;
  ASSERT_EQ(decoded.result, 0) << name;
  EXPECT_EQ(FirstDifference(PageOf(decoded), expected), "") << name;
  if (!askJbig2dec) return;
  const streams_test::Pbm reference = streams_test::Jbig2decReference({}, stream);
  if (!reference.ok && std::getenv("CI") == nullptr) return;
  ASSERT_TRUE(reference.ok) << name << ": jbig2dec";
  EXPECT_EQ(FirstDifference(PageOf(reference), expected), "") << name << ": jbig2dec";
}

TEST(Jbig2DecoderTest, EncodedGenericRegionsDecodeAsJbig2decDoes) {
  // Each template with its adaptive pixels where they are by default and
  // moved: to other rows, off the region's sides, and to the current row,
  // where up to 63 columns back they are read from the bits just decoded
  // and further back a pixel at a time. In rows of whole bytes and a part
  // byte, of whole bytes only, of a part only, and wider than the furthest
  // offset.
  const std::pair<const char*, streams_test::GenericCoding> cases[] = {
      {"template 0", {}},
      {"template 0 with typical prediction", {0, true}},
      {"template 0, adaptive pixels moved", {0, false, {-4, 2, -3, 1}, {-1, -2, -1, -1}}},
      {"template 1", {1, false, {3}, {-1}}},
      {"template 1, adaptive pixel moved", {1, true, {-2}, {-2}}},
      {"template 2", {2, false, {2}, {-1}}},
      {"template 2 with typical prediction", {2, true, {2}, {-1}}},
      {"template 2, adaptive pixel moved", {2, false, {-3}, {-1}}},
      {"template 3", {3, false, {2}, {-1}}},
      {"template 3 with typical prediction", {3, true, {2}, {-1}}},
      {"template 3, adaptive pixel moved", {3, false, {1}, {-2}}},
      {"template 0, adaptive pixels on the current row and far off",
       {0, false, {-5, -40, 20, -100}, {0, 0, -1, -5}}},
      {"template 0 with typical prediction, adaptive pixels far off",
       {0, true, {127, -128, -1, 9}, {-1, -3, -1, -2}}},
      {"template 1, adaptive pixel 63 back on the current row", {1, false, {-63}, {0}}},
      {"template 2, adaptive pixel 64 back on the current row", {2, false, {-64}, {0}}},
      {"template 3, adaptive pixel right of the region", {3, false, {37}, {-1}}},
  };
  for (const int width : {45, 48, 5, 150}) {
    const TestImage image = TestImage::Sample(width, 21, 7);
    for (const auto& [what, coding] : cases) {
      const std::string name = std::string(what) + ", width " + std::to_string(width);
      StreamBuilder stream;
      stream.PageInfo(static_cast<uint32_t>(width + 3), 24);
      stream.Segment(1, 38, {}, GenericRegionData(image, 2, 1, coding));
      TestImage expected(width + 3, 24);
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) expected.Set(x + 2, y + 1, image.At(x, y));
      }
      ExpectBothDecode(stream.bytes, expected, name.c_str());
    }
  }
}

// A generic region covering the whole of a blank page is decoded straight
// into it: the page must show what combining the region into it shows, for
// every operator and default pixel, and a region on a page already painted
// still combines with what is there.
TEST(Jbig2DecoderTest, ARegionCoveringTheWholePageCombinesAsAnyRegionDoes) {
  const TestImage first = TestImage::Sample(37, 19, 3);
  const TestImage second = TestImage::Sample(37, 19, 8);
  struct Case {
    const char* name;
    uint8_t pageFlags;  // 0x40: regions choose their operator; 4: black page
    uint8_t op;         // the first region's
    bool twoRegions;    // a second one XORed over the first
  };
  const Case cases[] = {
      {"OR", 0x40, 0, false},      {"AND", 0x40, 1, false},  {"XOR", 0x40, 2, false},
      {"XNOR", 0x40, 3, false},    {"REPLACE", 0x40, 4, false}, {"OR on a black page", 0x44, 0, false},
      {"XOR over a region", 0x40, 0, true},
  };
  for (const Case& c : cases) {
    StreamBuilder stream;
    stream.PageInfo(37, 19, c.pageFlags);
    stream.Segment(1, 38, {}, GenericRegionData(first, 0, 0, {}, c.op));
    if (c.twoRegions) stream.Segment(2, 38, {}, GenericRegionData(second, 0, 0, {}, 2));
    TestImage expected(37, 19);
    for (int y = 0; y < 19; ++y) {
      for (int x = 0; x < 37; ++x) {
        const int page = (c.pageFlags & 4) ? 1 : 0;
        const int region = first.At(x, y);
        const int results[5] = {page | region, page & region, page ^ region, 1 - (page ^ region), region};
        int value = results[c.op];
        if (c.twoRegions) value ^= second.At(x, y);
        expected.Set(x, y, value);
      }
    }
    ExpectBothDecode(stream.bytes, expected, c.name);
  }
}

// A whole-page region that fails after painting its first row (black, by
// a run past the width) paints nothing, as a region that is combined only
// once it is whole.
TEST(Jbig2DecoderTest, AFailingRegionCoveringTheWholePageLeavesItBlank) {
  StreamBuilder stream;
  stream.PageInfo(8, 2);
  // Horizontal mode, white 0, black 63: a black first row; then vertical
  // left 3 in the second row, before the row's start.
  stream.MmrRegion(1, 8, 2, 0, 0, {0x26, 0xA0, 0xCE, 0x08, 0x00});
  const Decoded decoded = Decode({}, stream.bytes);
  ASSERT_EQ(decoded.result, 0);
  EXPECT_TRUE(decoded.fault.threw);
  EXPECT_EQ(FirstDifference(PageOf(decoded), TestImage(8, 2)), "");
}

TEST(Jbig2DecoderTest, TypicalPredictionOfRefinementsForBothTemplates) {
  // The page is a generic region, then refined in place: a few pixels flip,
  // so that most rows are typical and some are not.
  const TestImage before = TestImage::Sample(40, 24, 3);
  TestImage after = before;
  for (int y = 2; y < after.height; y += 7) {
    for (int x = y % 5; x < after.width; x += 9) after.Set(x, y, 1 - after.At(x, y));
  }
  for (int grTemplate : {0, 1}) {
    for (bool tpgr : {false, true}) {
      streams_test::RefinementCoding coding;
      coding.grTemplate = grTemplate;
      coding.tpgr = tpgr;
      StreamBuilder stream;
      stream.PageInfo(40, 24);
      stream.Segment(1, 38, {}, GenericRegionData(before, 0, 0));
      std::vector<uint8_t> refinement = RegionInfo(40, 24, 0, 0);
      refinement.push_back(static_cast<uint8_t>(grTemplate | (tpgr ? 2 : 0)));
      if (grTemplate == 0) refinement.insert(refinement.end(), {0xFF, 0xFF, 0xFF, 0xFF});
      const std::vector<uint8_t> coded = streams_test::EncodeRefinement(after, before, coding);
      refinement.insert(refinement.end(), coded.begin(), coded.end());
      stream.Segment(2, 42, {}, refinement);
      const std::string name =
          "template " + std::to_string(grTemplate) + (tpgr ? " with" : " without") + " TPGRON";
      // jbig2dec leaves a page refined in place unchanged; the generic
      // regions above check the encoder against it.
      ExpectBothDecode(stream.bytes, after, name.c_str(), false);
    }
  }
}

// A refinement of an intermediate region refines it where it lies, in
// narrow and wide regions (the decoder keeps the reference rows of a wide
// one on its heap), with the adaptive pixels where they are by default and
// moved. jbig2dec has no intermediate generic regions; the refinement
// coder's contexts are the ones the corpus's refined symbols check against
// it.
TEST(Jbig2DecoderTest, RefinedIntermediateRegionsShowTheRefinedImage) {
  struct Case {
    const char* name;
    int width;
    int grTemplate;
    int atX[2];
    int atY[2];
  };
  const Case cases[] = {
      {"template 0", 45, 0, {-1, -1}, {-1, -1}},       {"template 1", 45, 1, {-1, -1}, {-1, -1}},
      {"template 0, wide", 2100, 0, {-1, -1}, {-1, -1}}, {"template 1, wide", 2100, 1, {-1, -1}, {-1, -1}},
      {"template 0, adaptive pixels moved", 45, 0, {-2, 1}, {-1, 1}},
  };
  for (const Case& c : cases) {
    const TestImage before = TestImage::Sample(c.width, 13, 5);
    TestImage after = before;
    for (int y = 1; y < after.height; y += 3) {
      for (int x = y % 4; x < after.width; x += 7) after.Set(x, y, 1 - after.At(x, y));
    }
    streams_test::RefinementCoding coding;
    coding.grTemplate = c.grTemplate;
    for (int i = 0; i < 2; ++i) {
      coding.atX[i] = c.atX[i];
      coding.atY[i] = c.atY[i];
    }
    StreamBuilder stream;
    stream.PageInfo(static_cast<uint32_t>(c.width + 4), 16);
    std::vector<uint8_t> intermediate = GenericRegionData(before, 3, 2);
    stream.Segment(1, 36, {}, intermediate);
    std::vector<uint8_t> refinement = RegionInfo(static_cast<uint32_t>(c.width), 13, 3, 2);
    refinement.push_back(static_cast<uint8_t>(c.grTemplate));
    if (c.grTemplate == 0) {
      for (int i = 0; i < 2; ++i) {
        refinement.push_back(static_cast<uint8_t>(c.atX[i]));
        refinement.push_back(static_cast<uint8_t>(c.atY[i]));
      }
    }
    const std::vector<uint8_t> coded = streams_test::EncodeRefinement(after, before, coding);
    refinement.insert(refinement.end(), coded.begin(), coded.end());
    stream.Segment(2, 42, {1}, refinement);
    TestImage expected(c.width + 4, 16);
    for (int y = 0; y < after.height; ++y) {
      for (int x = 0; x < after.width; ++x) expected.Set(x + 3, y + 2, after.At(x, y));
    }
    ExpectBothDecode(stream.bytes, expected, c.name, false);
  }
}

// Symbols and text instances are refined against a reference moved by an
// offset: every offset, left and right, up and down, by whole bytes and by
// parts of one, must read the reference pixels the coder saw, off the
// reference as white, with and without typical prediction.
TEST(Jbig2DecoderTest, RefinementsReadTheirReferenceAtEveryOffset) {
  const TestImage reference = TestImage::Sample(29, 11, 9);
  const int offsets[][2] = {{0, 0}, {1, 0}, {-1, 0}, {3, 1}, {-5, -1}, {8, 2}, {-9, -2}, {17, 0}, {-30, 1}, {2, -12}};
  for (const int width : {29, 8, 37}) {
    for (const auto& offset : offsets) {
      for (int grTemplate : {0, 1}) {
        for (bool tpgr : {false, true}) {
          const std::string name = "width " + std::to_string(width) + ", offset " + std::to_string(offset[0]) +
                                   "," + std::to_string(offset[1]) + ", template " + std::to_string(grTemplate) +
                                   (tpgr ? " with" : " without") + " TPGRON";
          // The target: the reference where it lies, a few pixels changed.
          TestImage target(width, 12);
          for (int y = 0; y < target.height; ++y) {
            for (int x = 0; x < target.width; ++x) {
              const int value = reference.At(x - offset[0], y - offset[1]);
              target.Set(x, y, (x * 7 + y * 3) % 23 == 0 ? 1 - value : value);
            }
          }
          streams_test::RefinementCoding coding;
          coding.grTemplate = grTemplate;
          coding.tpgr = tpgr;
          coding.dx = offset[0];
          coding.dy = offset[1];
          const std::vector<uint8_t> coded = streams_test::EncodeRefinement(target, reference, coding);
          TestImage decoded(width, 12);
          runtime::LibraryContext context;
          int result = -1;
          const bool ok = runtime::TryCatch(&context, [&] {
            runtime::Jbig2Heap heap(&context);
            Jbig2Bitmap* referenceBitmap = Jbig2Bitmap::Create(29, 11, 0, &result);
            Jbig2Bitmap* bitmap = Jbig2Bitmap::Create(static_cast<uint32_t>(width), 12, 0, &result);
            ASSERT_NE(referenceBitmap, nullptr);
            ASSERT_NE(bitmap, nullptr);
            for (int y = 0; y < reference.height; ++y) {
              for (int x = 0; x < reference.width; ++x) Jbig2Bitmap::SetPixel(referenceBitmap, y, x, reference.At(x, y));
            }
            RefinementParams params;
            params.width = static_cast<uint32_t>(width);
            params.height = 12;
            params.grTemplate = static_cast<uint8_t>(grTemplate);
            params.tpgrOn = tpgr ? 1 : 0;
            params.reference = referenceBitmap;
            params.referenceDx = offset[0];
            params.referenceDy = offset[1];
            params.atX[0] = params.atX[1] = params.atY[0] = params.atY[1] = -1;
            Jbig2Cursor cursor;
            cursor.Reset(coded.data(), coded.size());
            MqContextStore* store = MqContextStore::Create(16);
            result = Jbig2DecodeRefinementFromBytes(&cursor, static_cast<uint32_t>(coded.size()), store, params, bitmap);
            for (int y = 0; y < decoded.height; ++y) {
              for (int x = 0; x < decoded.width; ++x) decoded.Set(x, y, bitmap->Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
            }
            MqContextStore::Free(store);
          }, [](const runtime::ErrorRecord&) { return runtime::kHandled; });
          ASSERT_TRUE(ok) << name;
          ASSERT_EQ(result, 0) << name;
          EXPECT_EQ(FirstDifference(decoded, target), "") << name;
        }
      }
    }
  }
}

int CombinePixel(int page, int pixel, int op) {
  switch (op) {
    case 0: return page | pixel;
    case 1: return page & pixel;
    case 2: return page ^ pixel;
    case 3: return 1 - (page ^ pixel);
    default: return pixel;
  }
}

TEST(Jbig2DecoderTest, HalftoneRegionsWithEveryOperatorAndDefaultPixel) {
  // Four 4 x 4 patterns on a slanted 5 x 4 grid that starts off the region.
  constexpr int kPatternSize = 4;
  constexpr int kPatterns = 4;
  const TestImage collective = TestImage::Sample(kPatternSize * kPatterns, kPatternSize, 11);
  const int gridWidth = 5;
  const int gridHeight = 4;
  const int32_t gridX = 0x180;
  const int32_t gridY = -0x100;
  const int vectorX = 0x500;
  const int vectorY = 0x80;
  TestImage gray(gridWidth, gridHeight);
  for (int m = 0; m < gridHeight; ++m) {
    for (int n = 0; n < gridWidth; ++n) gray.Set(n, m, (m * 3 + n * 2 + m * n) % kPatterns);
  }
  // The planes as coded: each plane XOR the one above it.
  TestImage planes[2] = {TestImage(gridWidth, gridHeight), TestImage(gridWidth, gridHeight)};
  for (int m = 0; m < gridHeight; ++m) {
    for (int n = 0; n < gridWidth; ++n) {
      const int value = gray.At(n, m);
      planes[1].Set(n, m, (value >> 1) & 1);
      planes[0].Set(n, m, (value & 1) ^ ((value >> 1) & 1));
    }
  }
  // Patterns combined within the region over its default pixel, and the
  // region combined with the page over the page's default pixel.
  struct Case {
    int defPixel;
    int op;
    int pageDefault;
    int regionOp;
  };
  std::vector<Case> cases;
  for (int op = 0; op <= 4; ++op) {
    cases.push_back({0, op, 0, 0});
    cases.push_back({1, op, 0, 0});
    cases.push_back({0, 0, 1, op});
  }
  for (const Case& c : cases) {
    {
      const int defPixel = c.defPixel;
      const int op = c.op;
      StreamBuilder stream;
      stream.PageInfo(32, 28, static_cast<uint8_t>(c.pageDefault ? 0x44 : 0));
      std::vector<uint8_t> dictionary = {0, kPatternSize, kPatternSize, 0, 0, 0, kPatterns - 1};
      streams_test::GenericCoding coding;
      coding.atX[0] = -kPatternSize;
      coding.atY[0] = 0;
      const auto coded = streams_test::EncodeGeneric(collective, coding);
      dictionary.insert(dictionary.end(), coded.begin(), coded.end());
      stream.Segment(1, 16, {}, dictionary);
      std::vector<uint8_t> region = RegionInfo(24, 20, 2, 3, static_cast<uint8_t>(c.regionOp));
      region.push_back(static_cast<uint8_t>(op << 4 | defPixel << 7));
      StreamBuilder grid;
      grid.U32(gridWidth);
      grid.U32(gridHeight);
      grid.U32(static_cast<uint32_t>(gridX));
      grid.U32(static_cast<uint32_t>(gridY));
      grid.bytes.insert(grid.bytes.end(), {vectorX >> 8, vectorX & 0xFF, 0, vectorY});
      region.insert(region.end(), grid.bytes.begin(), grid.bytes.end());
      streams_test::MqEncoder coder;
      streams_test::EncodeGenericInto(coder, planes[1], {});
      streams_test::EncodeGenericInto(coder, planes[0], {});
      const auto planeData = coder.Finish();
      region.insert(region.end(), planeData.begin(), planeData.end());
      stream.Segment(2, 22, {1}, region);

      TestImage expectedRegion(24, 20);
      std::fill(expectedRegion.pixels.begin(), expectedRegion.pixels.end(), defPixel);
      for (int m = 0; m < gridHeight; ++m) {
        for (int n = 0; n < gridWidth; ++n) {
          const int x0 = (gridX + m * vectorY + n * vectorX) >> 8;
          const int y0 = (gridY + m * vectorX - n * vectorY) >> 8;
          for (int y = 0; y < kPatternSize; ++y) {
            for (int x = 0; x < kPatternSize; ++x) {
              if (x0 + x < 0 || y0 + y < 0 || x0 + x >= 24 || y0 + y >= 20) continue;
              const int pixel = collective.At(gray.At(n, m) * kPatternSize + x, y);
              expectedRegion.Set(x0 + x, y0 + y,
                                 CombinePixel(expectedRegion.At(x0 + x, y0 + y), pixel, op));
            }
          }
        }
      }
      TestImage expected(32, 28);
      std::fill(expected.pixels.begin(), expected.pixels.end(), c.pageDefault);
      for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 24; ++x) {
          expected.Set(x + 2, y + 3, CombinePixel(expected.At(x + 2, y + 3), expectedRegion.At(x, y), c.regionOp));
        }
      }
      const std::string name = "HCOMBOP " + std::to_string(op) + " HDEFPIXEL " +
                               std::to_string(defPixel) + " page default " +
                               std::to_string(c.pageDefault) + " region operator " +
                               std::to_string(c.regionOp);
      // jbig2dec fills a region of HDEFPIXEL 1 with the byte 0x01.
      ExpectBothDecode(stream.bytes, expected, name.c_str(), defPixel == 0);
    }
  }
}

TEST(Jbig2DecoderTest, ATextRegionWithoutDictionariesPaintsNoSymbols) {
  // No symbols and no instances: the region is its default pixel.
  StreamBuilder stream;
  stream.PageInfo(16, 8);
  std::vector<uint8_t> region = RegionInfo(6, 3, 4, 2);
  region.insert(region.end(), {0x02, 0x00, 0, 0, 0, 0});  // SBDEFPIXEL 1, no instances
  streams_test::MqEncoder coder;
  // IADT's first value (prefix 0 then 2 bits of 0): STRIPT 0.
  coder.Encode(1, 0);
  coder.Encode(2, 0);
  coder.Encode(4, 0);
  coder.Encode(9, 0);
  const auto coded = coder.Finish();
  region.insert(region.end(), coded.begin(), coded.end());
  stream.Segment(1, 38 - 32, {}, region);
  TestImage expected(16, 8);
  for (int y = 2; y < 5; ++y) {
    for (int x = 4; x < 10; ++x) expected.Set(x, y, 1);
  }
  ExpectBothDecode(stream.bytes, expected, "text region without dictionaries");
}

TEST(Jbig2DecoderTest, ABadSegmentKeepsTheRegionsDecodedBeforeIt) {
  const TestImage first = TestImage::Sample(16, 8, 5);
  // MMR data whose first code points before the row start.
  const std::vector<uint8_t> broken = {0x04, 0x00};
  struct Case {
    const char* name;
    std::vector<uint8_t> badSegment;
    bool threw;
  };
  StreamBuilder thrown;
  thrown.MmrRegion(2, 8, 2, 0, 0, broken);
  const Case cases[] = {
      {"a region that throws", thrown.bytes, true},
      {"a region refused by result code", {}, false},
  };
  for (const Case& c : cases) {
    StreamBuilder stream;
    stream.PageInfo(32, 16);
    stream.Segment(1, 38, {}, GenericRegionData(first, 8, 4));
    if (c.threw) {
      stream.bytes.insert(stream.bytes.end(), c.badSegment.begin(), c.badSegment.end());
    } else {
      // A refinement of an immediate region is refused.
      std::vector<uint8_t> refinement = RegionInfo(4, 4, 0, 0);
      refinement.insert(refinement.end(), {1, 0, 0, 0xFF, 0xAC});
      stream.Segment(2, 36, {}, GenericRegionData(TestImage::Sample(4, 4, 1), 0, 0));
      stream.Segment(3, 42, {1}, refinement);
    }
    stream.Segment(4, 38, {}, GenericRegionData(TestImage::Sample(8, 4, 9), 0, 0));
    const Decoded decoded = Decode({}, stream.bytes);
    ASSERT_EQ(decoded.result, 0) << c.name;
    EXPECT_TRUE(decoded.fault.Failed()) << c.name;
    EXPECT_EQ(decoded.fault.threw, c.threw) << c.name;
    EXPECT_EQ(decoded.fault.segment, c.threw ? 2u : 3u) << c.name;
    // The first region stands; the one after the fault is not painted.
    TestImage expected(32, 16);
    for (int y = 0; y < first.height; ++y) {
      for (int x = 0; x < first.width; ++x) expected.Set(x + 8, y + 4, first.At(x, y));
    }
    EXPECT_EQ(FirstDifference(PageOf(decoded), expected), "") << c.name;
  }
}

TEST(Jbig2DecoderTest, LargeScansDecodeAndMemoryStaysWithinTheDecodeLimit) {
  // An A3 page at 600 dpi, one generic region over all of it: white but
  // for a few black bars.
  constexpr int kWidth = 7016;
  constexpr int kHeight = 9921;
  TestImage scan(kWidth, kHeight);
  for (int y = 1000; y < kHeight; y += 2000) {
    for (int x = 100; x < kWidth - 100; ++x) scan.Set(x, y, 1);
  }
  streams_test::GenericCoding coding;
  coding.tpgd = true;
  StreamBuilder stream;
  stream.PageInfo(kWidth, kHeight);
  stream.Segment(1, 38, {}, GenericRegionData(scan, 0, 0, coding));
  const Decoded decoded = Decode({}, stream.bytes);
  ASSERT_EQ(decoded.result, 0);
  ASSERT_FALSE(decoded.Failed());
  ASSERT_EQ(decoded.width, uint32_t{kWidth});
  ASSERT_EQ(decoded.height, uint32_t{kHeight});
  const size_t rowBytes = (kWidth + 7) / 8;
  int wrongRows = 0;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = decoded.pixels.data() + y * rowBytes;
    const bool bar = y % 2000 == 1000;
    // 0 is black: bars are black from pixel 100 to 100 before the end.
    const bool right = bar ? row[0] == 0xFF && row[12] == 0xF0 && row[13] == 0 && row[863] == 0 &&
                                 row[864] == 0x0F && row[rowBytes - 1] == 0xFF
                           : row[0] == 0xFF && row[rowBytes / 2] == 0xFF && row[rowBytes - 1] == 0xFF;
    wrongRows += right ? 0 : 1;
  }
  EXPECT_EQ(wrongRows, 0);
  EXPECT_LE(decoded.heapPeak, decoded.heapLimit);

  // A pattern dictionary of 65,536 patterns of 255 x 255 pixels, from a few
  // bytes: refused cleanly within the limit of its small page.
  StreamBuilder patterns;
  patterns.PageInfo(64, 64);
  std::vector<uint8_t> dictionary = {1, 255, 255, 0, 0, 0xFF, 0xFF};
  dictionary.insert(dictionary.end(), kEndOfBlock.begin(), kEndOfBlock.end());
  patterns.Segment(1, 16, {}, dictionary);
  const Decoded refused = Decode({}, patterns.bytes);
  EXPECT_TRUE(refused.Failed());
  EXPECT_LE(refused.heapPeak, refused.heapLimit);
  EXPECT_LE(refused.heapLimit, uint64_t{16} << 20);
}

// Adaptive pixels away from their default places are read from copies of
// their rows, four for template 0. A region so wide that those copies
// would not fit in what its small page leaves the decode (twelve million
// pixels, a row of 1.5 MB, on a 64 x 64 page) must still decode, a pixel
// at a time, as it did before the copies.
TEST(Jbig2DecoderTest, ARegionTooWideForItsAdaptivePixelRowCopiesStillDecodes) {
  constexpr int kWidth = 12'000'000;
  TestImage image(kWidth, 2);
  for (int x = 0; x < 64; x += 3) image.Set(x, x % 2, 1);
  image.Set(kWidth - 1, 1, 1);
  const streams_test::GenericCoding coding{0, false, {-5, 7, -2, 3}, {-1, -2, -2, -1}};
  StreamBuilder stream;
  stream.PageInfo(64, 64);
  stream.Segment(1, 38, {}, GenericRegionData(image, 0, 0, coding));
  const Decoded decoded = Decode({}, stream.bytes);
  ASSERT_FALSE(decoded.Failed()) << "code " << decoded.error.code;
  TestImage expected(64, 64);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 64; ++x) expected.Set(x, y, image.At(x, y));
  }
  EXPECT_EQ(FirstDifference(PageOf(decoded), expected), "");
  EXPECT_LE(decoded.heapPeak, decoded.heapLimit);
}

TEST(Jbig2DecoderTest, DictionariesReuseRetainedBitmapContexts) {
  // Three arithmetic dictionaries of one symbol each: the first keeps its
  // bitmap contexts, the second starts from them and keeps its own, the
  // third starts from the second's (the last dictionary it refers to). Each
  // symbol is coded from the contexts the previous one left, so a decoder
  // that starts any of them afresh paints noise.
  enum { kIadh, kIads, kIadt, kIadw, kIaex, kIafs };
  const TestImage symbols[3] = {TestImage::Sample(13, 9, 3), TestImage::Sample(13, 9, 5),
                                TestImage::Sample(13, 9, 11)};
  const std::vector<uint8_t> referred[3] = {{}, {1}, {1, 2}};
  const uint8_t contextFlags[3] = {0x02, 0x03, 0x01};  // retained, used
  StreamBuilder stream;
  stream.PageInfo(48, 12);
  streams_test::MqEncoder coders[3];
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> dictionary = {contextFlags[i], 0x00, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
    dictionary.insert(dictionary.end(), {0, 0, 0, 1, 0, 0, 0, 1});  // one new symbol, exported
    streams_test::MqEncoder& coder = coders[i];
    if (i > 0) coder.TakeBitmapContexts(coders[i - 1]);
    streams_test::EncodeInteger(coder, kIadh, symbols[i].height);
    streams_test::EncodeInteger(coder, kIadw, symbols[i].width);
    streams_test::EncodeGenericInto(coder, symbols[i], {});
    streams_test::EncodeInteger(coder, kIadw, 0, true);
    streams_test::EncodeInteger(coder, kIaex, static_cast<int64_t>(referred[i].size()));
    streams_test::EncodeInteger(coder, kIaex, 1);
    const auto coded = coder.Finish();
    dictionary.insert(dictionary.end(), coded.begin(), coded.end());
    stream.Segment(static_cast<uint32_t>(i + 1), 0, referred[i], dictionary);
  }
  std::vector<uint8_t> region = RegionInfo(48, 12, 0, 0);
  region.insert(region.end(), {0x00, 0x10, 0, 0, 0, 3});  // top-left corner, OR; 3 instances
  streams_test::MqEncoder coder;
  streams_test::EncodeInteger(coder, kIadt, 0);
  streams_test::EncodeInteger(coder, kIadt, 1);  // the strip's top row
  streams_test::EncodeInteger(coder, kIafs, 1);
  TestImage expected(48, 12);
  for (uint32_t id = 0; id < 3; ++id) {
    streams_test::EncodeId(coder, id, 2);
    streams_test::EncodeInteger(coder, kIads, 3, id == 2);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 13; ++x) expected.Set(1 + 15 * static_cast<int>(id) + x, 1 + y, symbols[id].At(x, y));
    }
  }
  const auto coded = coder.Finish();
  region.insert(region.end(), coded.begin(), coded.end());
  stream.Segment(4, 38 - 32, {1, 2, 3}, region);
  // jbig2dec does not reuse retained contexts.
  ExpectBothDecode(stream.bytes, expected, "dictionaries reusing contexts", false);
}

TEST(Jbig2DecoderTest, HuffmanTextRegionsPlaceStripsByTheirDeltaTTable) {
  // An arithmetic dictionary of three symbols and a Huffman text region
  // whose strip offsets are coded with the standard table the region
  // selects (B.11, B.12 or B.13). The strips' offsets reach into every
  // line of the tables, so a wrong line moves the symbols below it.
  enum { kIadh, kIads, kIadt, kIadw, kIaex, kIafs };
  const TestImage symbols[3] = {TestImage::Sample(5, 7, 3), TestImage::Sample(6, 7, 5),
                                TestImage::Sample(7, 7, 11)};
  std::vector<uint8_t> dictionary = {0x00, 0x00, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
  dictionary.insert(dictionary.end(), {0, 0, 0, 3, 0, 0, 0, 3});  // three symbols, exported
  streams_test::MqEncoder symbolCoder;
  streams_test::EncodeInteger(symbolCoder, kIadh, 7);
  for (int i = 0; i < 3; ++i) {
    streams_test::EncodeInteger(symbolCoder, kIadw, i == 0 ? 5 : 1);
    streams_test::EncodeGenericInto(symbolCoder, symbols[i], {});
  }
  streams_test::EncodeInteger(symbolCoder, kIadw, 0, true);
  streams_test::EncodeInteger(symbolCoder, kIaex, 0);
  streams_test::EncodeInteger(symbolCoder, kIaex, 3);
  const auto symbolData = symbolCoder.Finish();
  dictionary.insert(dictionary.end(), symbolData.begin(), symbolData.end());

  // Strips: the delta T before each (the first sets the start below 0),
  // then the instances' symbol and left edge.
  struct Instance {
    uint32_t id;
    int x;
  };
  struct Strip {
    int deltaT;
    std::vector<Instance> instances;
  };
  struct Case {
    const char* name;
    int table;
    int selector;  // SBHUFFDT
    int firstDeltaT;
    std::vector<Strip> strips;
  };
  const Case cases[] = {
      {"B.11", 11, 0, 1,
       {{2, {{0, 3}}}, {4, {{1, 0}, {2, 9}}}, {8, {{2, 20}}}, {13, {{0, 1}}}, {20, {{1, 30}}},
        {40, {{2, 2}, {0, 12}, {1, 40}}}, {77, {{0, 5}}}, {150, {{1, 7}}}}},
      {"B.12", 12, 1, 2,
       {{1, {{0, 3}}}, {3, {{1, 0}}}, {6, {{2, 20}}}, {10, {{0, 1}, {2, 11}}}, {14, {{1, 30}}},
        {20, {{2, 2}}}, {41, {{0, 5}}}, {80, {{1, 7}, {0, 30}}}}},
      {"B.13", 13, 2, 3,
       {{4, {{0, 3}}}, {5, {{1, 0}, {2, 9}}}, {8, {{2, 20}}}, {16, {{0, 1}}}, {17, {{1, 30}}},
        {21, {{2, 2}, {0, 12}}}, {30, {{0, 5}}}, {45, {{1, 7}, {2, 33}}}, {77, {{0, 40}}},
        {141, {{2, 4}}}}},
  };
  for (const Case& c : cases) {
    int height = 0;
    int t = -c.firstDeltaT;
    int instanceCount = 0;
    for (const Strip& strip : c.strips) {
      t += strip.deltaT;
      height = std::max(height, t + 7);
      instanceCount += static_cast<int>(strip.instances.size());
    }
    constexpr int kWidth = 48;
    // Top-left corner, OR, SBDSOFFSET 0; first-S table B.6, delta-S B.8.
    std::vector<uint8_t> region = RegionInfo(kWidth, static_cast<uint32_t>(height), 0, 0);
    region.insert(region.end(), {0x00, 0x11, 0x00, static_cast<uint8_t>(c.selector << 4)});
    for (int shift = 24; shift >= 0; shift -= 8) {
      region.push_back(static_cast<uint8_t>(instanceCount >> shift));
    }
    // The symbol ID code: run code values 1 and 2 get the codes 0 and 1;
    // the symbols' code lengths 1, 2, 2 give them the IDs 0, 10 and 11.
    std::string bits;
    for (int value = 0; value < 35; ++value) bits += value == 1 || value == 2 ? "0001" : "0000";
    bits += "011";
    while (bits.size() % 8 != 0) bits += '0';
    const char* idCodes[3] = {"0", "10", "11"};
    ASSERT_TRUE(streams_test::AppendAnnexCode(c.table, c.firstDeltaT, false, &bits));
    TestImage expected(kWidth, height);
    int stripT = -c.firstDeltaT;
    int firstS = 0;
    for (const Strip& strip : c.strips) {
      ASSERT_TRUE(streams_test::AppendAnnexCode(c.table, strip.deltaT, false, &bits));
      stripT += strip.deltaT;
      int curS = 0;
      for (size_t i = 0; i < strip.instances.size(); ++i) {
        const Instance& instance = strip.instances[i];
        if (i == 0) {
          ASSERT_TRUE(streams_test::AppendAnnexCode(6, instance.x - firstS, false, &bits));
          firstS = instance.x;
        } else {
          ASSERT_TRUE(streams_test::AppendAnnexCode(8, instance.x - curS, false, &bits));
        }
        bits += idCodes[instance.id];
        const TestImage& symbol = symbols[instance.id];
        for (int y = 0; y < symbol.height; ++y) {
          for (int x = 0; x < symbol.width; ++x) {
            // A symbol that reaches past the region is clipped, as the
            // decoder clips it.
            const int px = instance.x + x, py = stripT + y;
            if (symbol.At(x, y) != 0 && px >= 0 && py >= 0 && px < expected.width && py < expected.height) {
              expected.Set(px, py, 1);
            }
          }
        }
        curS = instance.x + symbol.width - 1;
      }
      ASSERT_TRUE(streams_test::AppendAnnexCode(8, 0, true, &bits));
    }
    const auto coded = streams_test::Bits(bits);
    region.insert(region.end(), coded.begin(), coded.end());
    StreamBuilder stream;
    stream.PageInfo(kWidth, static_cast<uint32_t>(height));
    stream.Segment(1, 0, {}, dictionary);
    stream.Segment(2, 38 - 32, {1}, region);
    ExpectBothDecode(stream.bytes, expected, c.name);
  }
}

TEST(Jbig2DecoderTest, PaintingIsBoundedPerDecodeNotOnlyPerRegion) {
  // One 1024 x 1024 symbol, painted 1000 times over itself by each of three
  // text regions: under the per-region bound, yet billions of pixels in
  // all. The decode stops once the page's share is painted.
  constexpr int kSide = 1024;
  constexpr uint32_t kInstances = 1000;
  enum { kIadh, kIads, kIadt, kIadw, kIaex, kIafs };
  StreamBuilder stream;
  stream.PageInfo(kSide, kSide);
  std::vector<uint8_t> dictionary = {0, 0, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
  dictionary.insert(dictionary.end(), {0, 0, 0, 1, 0, 0, 0, 1});  // one symbol, exported
  {
    streams_test::MqEncoder coder;
    streams_test::EncodeInteger(coder, kIadh, kSide);
    streams_test::EncodeInteger(coder, kIadw, kSide);
    TestImage symbol(kSide, kSide);
    for (int i = 0; i < kSide; ++i) symbol.Set(i, i, 1);
    streams_test::EncodeGenericInto(coder, symbol, {});
    streams_test::EncodeInteger(coder, kIadw, 0, true);
    streams_test::EncodeInteger(coder, kIaex, 0);
    streams_test::EncodeInteger(coder, kIaex, 1);
    const auto coded = coder.Finish();
    dictionary.insert(dictionary.end(), coded.begin(), coded.end());
  }
  stream.Segment(1, 0, {}, dictionary);
  for (uint32_t n = 2; n <= 4; ++n) {
    std::vector<uint8_t> region = RegionInfo(kSide, kSide, 0, 0);
    region.insert(region.end(), {0x00, 0x10});  // top-left corner, OR
    region.insert(region.end(), {0, 0, kInstances >> 8, kInstances & 0xFF});
    streams_test::MqEncoder coder;
    streams_test::EncodeInteger(coder, kIadt, 0);
    streams_test::EncodeInteger(coder, kIadt, 0);
    streams_test::EncodeInteger(coder, kIafs, 0);
    for (uint32_t i = 1; i < kInstances; ++i) streams_test::EncodeInteger(coder, kIads, -(kSide - 1));
    streams_test::EncodeInteger(coder, kIads, 0, true);
    const auto coded = coder.Finish();
    region.insert(region.end(), coded.begin(), coded.end());
    stream.Segment(n, 6, {1}, region);
  }
  runtime::LibraryContext context;
  context.workBudget = runtime::kWorkBudget;
  Decoded decoded;
  {
    runtime::Jbig2Heap heap(&context);
    Jbig2Segment** globals = nullptr;
    uint32_t globalCount = 0;
    uint8_t* pixels = nullptr;
    decoded.result = Jbig2Decode(nullptr, 0, stream.bytes.data(), stream.bytes.size(), false,
                                 &globals, &globalCount, &pixels, &decoded.width, &decoded.height,
                                 &decoded.fault);
    if (decoded.result == 0) {
      Jbig2FreeSegments(globals, globalCount);
      decoded.pixels.assign(pixels, pixels + size_t{kSide / 8} * kSide);
    }
  }
  ASSERT_EQ(decoded.result, 0);
  // The first region is refused part way and never reaches the page.
  EXPECT_EQ(decoded.fault.result, kJbig2BadSize);
  EXPECT_EQ(decoded.fault.segment, 2u);
  EXPECT_EQ(decoded.pixels[0], 0xFF);
  // Work was charged, within a bound the page's size sets: the painting
  // stopped at 64 layers of the page and a floor.
  const int64_t spent = int64_t{runtime::kWorkBudget} - context.workBudget;
  EXPECT_GT(spent, int64_t{kSide} * kSide / 16);
  EXPECT_LT(spent, int64_t{200} * kSide * kSide / 16);
}

class Jbig2YieldTest : public runtime::ThreadFixture {};

TEST_F(Jbig2YieldTest, DecodesYieldingAtEveryChargeKeepTheirOwnHeaps) {
  // Two pages decoded at once on two threads, each yielding at every
  // charge of its work budget.
  std::vector<uint8_t> streams[2];
  TestImage images[2];
  for (int i = 0; i < 2; ++i) {
    images[i] = TestImage::Sample(60 + 8 * i, 30, 21 + i);
    StreamBuilder stream;
    stream.PageInfo(images[i].width, images[i].height);
    stream.Segment(1, 38, {}, GenericRegionData(images[i], 0, 0));
    streams[i] = stream.bytes;
  }
  Decoded results[2];
  int finished = 0;
  int turns = 0;
  for (int i = 0; i < 2; ++i) {
    Start([&, i](runtime::LibraryContext* ctx) {
      ctx->workBudget = 1;
      runtime::Jbig2Heap heap(ctx);
      Jbig2Segment** globals = nullptr;
      uint32_t globalCount = 0;
      uint8_t* pixels = nullptr;
      Decoded& out = results[i];
      out.result = Jbig2Decode(nullptr, 0, streams[i].data(), streams[i].size(), false, &globals,
                               &globalCount, &pixels, &out.width, &out.height, &out.fault);
      if (out.result == 0) {
        Jbig2FreeSegments(globals, globalCount);
        out.pixels.assign(pixels, pixels + size_t{(out.width + 7) / 8} * out.height);
      }
      ++finished;
    });
  }
  Start([&](runtime::LibraryContext* ctx) {
    while (finished < 2) {
      ++turns;
      ctx->workBudget = 1;
      scheduler.ThreadSwitch(nullptr);
    }
  });
  scheduler.RunUntil([&] { return finished == 2; });
  EXPECT_GT(turns, 25);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(results[i].result, 0) << i;
    EXPECT_FALSE(results[i].fault.Failed()) << i;
    EXPECT_EQ(FirstDifference(PageOf(results[i]), images[i]), "") << i;
  }
  EXPECT_EQ(runtime::Jbig2Heap::Current(), nullptr);
}

// Compares our page with a reference bitmap of the image's size (rows the
// page lacks count as white).
bool DiffersFrom(const Decoded& decoded, const streams_test::CorpusImage& image,
                 const streams_test::Pbm& reference, std::string* difference) {
  const size_t rowBytes = (decoded.width + 7) / 8;
  const int padBits = static_cast<int>(rowBytes * 8) - image.width;
  const uint8_t lastMask = static_cast<uint8_t>(0xFF << padBits);
  int mismatches = 0;
  int first = -1;
  const int rows = std::min(image.height, reference.height);
  for (int y = 0; y < rows; ++y) {
    for (size_t x = 0; x < rowBytes; ++x) {
      // The references write black as 1; our page has black as 0.
      uint8_t ours = 0;
      if (static_cast<uint32_t>(y) < decoded.height) {
        ours = static_cast<uint8_t>(~decoded.pixels[y * rowBytes + x]);
      }
      uint8_t theirs = reference.bits[y * rowBytes + x];
      if (x + 1 == rowBytes) {
        ours &= lastMask;
        theirs &= lastMask;
      }
      if (ours != theirs) {
        if (first < 0) first = y;
        ++mismatches;
      }
    }
  }
  if (mismatches == 0) return false;
  *difference = std::to_string(mismatches) + " bytes differ from row " + std::to_string(first);
  return true;
}

class Jbig2CorpusTest : public ::testing::TestWithParam<std::string> {};

TEST(Jbig2DecoderTest, DictionaryAndRegionReferencesAreChecked) {
  // A halftone region (MMR planes) over a grid of one point.
  auto halftone = [](uint32_t number, std::vector<uint8_t> referred) {
    StreamBuilder data;
    data.U32(4);
    data.U32(1);
    data.U32(0);
    data.U32(0);
    data.bytes.push_back(0);
    data.bytes.push_back(1);  // HMMR
    data.U32(1);              // HGW
    data.U32(1);              // HGH
    data.U32(0);
    data.U32(0);
    data.bytes.insert(data.bytes.end(), {1, 0, 0, 0});  // HRX 256, HRY 0
    data.bytes.insert(data.bytes.end(), kEndOfBlock.begin(), kEndOfBlock.end());
    StreamBuilder segment;
    segment.Segment(number, 22, referred, data.bytes);
    return segment.bytes;
  };
  // A pattern dictionary of MMR patterns 4 x 1, GRAYMAX as given.
  auto patterns = [](uint32_t number, uint32_t grayMax) {
    StreamBuilder data;
    data.bytes.insert(data.bytes.end(), {1, 4, 1});
    data.U32(grayMax);
    data.bytes.insert(data.bytes.end(), kEndOfBlock.begin(), kEndOfBlock.end());
    StreamBuilder segment;
    segment.Segment(number, 16, {}, data.bytes);
    return segment.bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> segments;
    int result;
  };
  const Case cases[] = {
      {"halftone over a pattern dictionary", {patterns(1, 1), halftone(2, {1})}, 0},
      {"pattern dictionary with GRAYMAX 0", {patterns(1, 0)}, -1},
      {"halftone without a dictionary", {halftone(2, {})}, -1},
      {"halftone over two dictionaries", {patterns(1, 1), patterns(2, 1), halftone(3, {1, 2})}, -1},
      {"halftone over a page information segment", {halftone(2, {0})}, -1},
  };
  for (const Case& c : cases) {
    StreamBuilder stream;
    stream.PageInfo(8, 2);
    for (const auto& segment : c.segments) {
      stream.bytes.insert(stream.bytes.end(), segment.begin(), segment.end());
    }
    const Decoded decoded = Decode({}, stream.bytes);
    EXPECT_FALSE(decoded.threw) << c.name << " code " << decoded.error.code;
    EXPECT_EQ(decoded.Failed(), c.result != 0) << c.name;
  }
}

std::vector<uint8_t> FromHex(const char* hex) {
  std::vector<uint8_t> bytes;
  for (const char* p = hex; p[0] != 0 && p[1] != 0; p += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(Jbig2DecoderTest, HostileSizesAndExhaustedDataEndInAResult) {
  // A halftone region whose gray planes would be 0 pixels wide and
  // 0x19000000 rows tall: no pixels, but gigabytes of rows.
  StreamBuilder tall;
  tall.PageInfo(16, 16);
  {
    StreamBuilder dictionary;  // MMR patterns 4 x 1, GRAYMAX 1
    dictionary.bytes.insert(dictionary.bytes.end(), {1, 4, 1});
    dictionary.U32(1);
    dictionary.bytes.insert(dictionary.bytes.end(), kEndOfBlock.begin(), kEndOfBlock.end());
    tall.Segment(1, 16, {}, dictionary.bytes);
    StreamBuilder region;
    region.U32(16);
    region.U32(16);
    region.U32(0);
    region.U32(0);
    region.bytes.push_back(0);
    region.bytes.push_back(0);  // arithmetic planes, template 0
    region.U32(0);              // HGW
    region.U32(0x19000000);     // HGH
    region.U32(0);
    region.U32(0);
    region.bytes.insert(region.bytes.end(), {1, 0, 0, 0});
    region.bytes.insert(region.bytes.end(), {0x00, 0x00, 0xFF, 0xAC});
    tall.Segment(2, 22, {1}, region.bytes);
  }
  // A fuzzer's find: an arithmetic symbol dictionary of 2048 symbols whose
  // 88 bytes of data soon run out; its contexts then decode hundreds of
  // thousands of pixels per filler byte, and the dictionary went on for
  // half a billion decodes.
  const std::vector<uint8_t> dictionary = FromHex(
      "0000000030000100000013000000840000000e00000000000000000100000000000100010100000064080002"
      "ff00000008000008003a48338aacb40630e091ea7be5641dfe6dbff0458dbddb2091ce6d7074e6f3914f6e2f"
      "68bbe02f6ceb6b85e228d25453121e91d1ce4a4421813cd28b9d43ff2ad018b331c9c1f34f5fbb375f6037a2"
      "ef8ab953dc341bffac000000020720010100000026000000840000000e000000000000000000000400000009"
      "e8d09ef9daf0877061c539fabfffac");
  ASSERT_EQ(dictionary.size(), 191u);
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"halftone planes of width 0", tall.bytes},
      {"symbol dictionary decoding filler", dictionary},
  };
  for (const auto& [name, bytes] : cases) {
    const Decoded decoded = Decode({}, bytes);
    EXPECT_FALSE(decoded.threw) << name << " code " << decoded.error.code;
    EXPECT_TRUE(decoded.Failed()) << name;
  }
}

// Where the expected image comes from. Every file of the corpus codes one
// of a few test pages, each in its own way, and a sibling coding the same
// page stands in where neither reference decoder handles a file:
// - The refinement files with typical prediction code the same image as
//   their siblings without it. One reference cannot decode their
//   intermediate generic regions, the other's page changes with the flag
//   alone.
// - The Huffman dictionary whose symbol is an aggregate of several refined
//   instances: jbig2dec cannot build the symbol code of its aggregate and
//   stops, and poppler's aggregate comes out three rows taller than the
//   same page's in every other coding. Its sibling aggregates one instance.
// The sibling's reference image, from the same decoder at test time, is the
// expected one.
std::string ReferenceFile(const std::string& path) {
  namespace fs = std::filesystem;
  const std::string name = fs::path(path).stem().string();
  if (name == "bitmap-symbol-symhuffrefineseveral") {
    return (fs::path(path).parent_path() / "bitmap-symbol-symhuffrefineone.pdf").string();
  }
  const std::string suffix = "-tpgron.pdf";
  if (path.size() <= suffix.size() ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return path;
  }
  return path.substr(0, path.size() - suffix.size()) + ".pdf";
}

TEST_P(Jbig2CorpusTest, MatchesReferenceDecoder) {
  auto images = streams_test::LoadCorpusImages(GetParam());
  const std::string referenceFile = ReferenceFile(GetParam());
  if (referenceFile != GetParam()) {
    ASSERT_TRUE(std::filesystem::exists(referenceFile)) << referenceFile;
    const auto siblings = streams_test::LoadCorpusImages(referenceFile);
    ASSERT_EQ(siblings.size(), images.size());
    for (size_t i = 0; i < images.size(); ++i) {
      ASSERT_EQ(siblings[i].width, images[i].width);
      ASSERT_EQ(siblings[i].height, images[i].height);
      images[i].reference = siblings[i].reference;
    }
  }
  for (const auto& image : images) {
    SCOPED_TRACE(image.name);
    ASSERT_TRUE(image.reference.ok);
    const Decoded decoded = Decode(image.globals, image.data);
    ASSERT_FALSE(decoded.threw) << "error code " << decoded.error.code;
    ASSERT_EQ(decoded.result, 0);
    // The image dictionary's size governs what is shown; pdfimages writes
    // that size and pads or cuts the decoded page to it.
    ASSERT_EQ(static_cast<int>(decoded.width), image.width);
    std::string firstDifference;
    if (DiffersFrom(decoded, image, image.reference, &firstDifference)) {
      // The two reference decoders disagree on some streams; agreeing
      // with either one is accepted.
      const streams_test::Pbm second = streams_test::Jbig2decReference(image.globals, image.data);
      std::string secondDifference = "jbig2dec cannot decode it";
      const bool matchesSecond =
          second.ok && second.width == image.width &&
          !DiffersFrom(decoded, image, second, &secondDifference);
      EXPECT_TRUE(matchesSecond) << "pdfimages: " << firstDifference
                                 << "; jbig2dec: " << secondDifference;
    }
  }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Jbig2CorpusTest);
INSTANTIATE_TEST_SUITE_P(Corpus, Jbig2CorpusTest,
                         ::testing::ValuesIn(streams_test::CorpusFiles("jbig2")),
                         [](const auto& info) { return TestName(info.param); });

}  // namespace
}  // namespace streams
