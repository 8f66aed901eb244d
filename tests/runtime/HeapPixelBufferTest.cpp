/*
 * Tests HeapPixelBuffer's layout arithmetic, how it fails, and which context pays for its storage.
 * The first test builds a buffer for each row of a table of rectangles and layouts. It checks the
 * byte size, the first offset and the component, pixel and row steps, and that every storage byte
 * starts at zero. The second test keeps one buffer and feeds it sizes it must reject and then an
 * allocation that cannot succeed. Each failure must raise a code and leave both the old storage
 * and the context's byte count as they were. The third test checks that bytes are charged to the
 * second context passed to the constructor and given back when the buffer is destroyed.
 */
#include "runtime/pixels/HeapPixelBuffer.h"

#include <gtest/gtest.h>

#include "runtime/memory/LibraryContext.h"
#include "tests/support/RaisedCode.h"

namespace runtime {
namespace {

using testsupport::RaisedCode;

// Sets a recognisable layoutWord so each case can check that the buffer copies it over unchanged;
// fields not set here keep whatever the type gives them.
HeapPixelLayout HeapLayout(int32_t count, int32_t first, bool planar, bool reversed) {
  HeapPixelLayout layout;
  layout.componentCount = count;
  layout.firstComponent = first;
  layout.planar = planar;
  layout.reversed = reversed;
  layout.layoutWord = 0xABCD;
  return layout;
}

TEST(HeapPixelBufferTest, LayoutsGiveTheirSizesAndSteps) {
  struct Case {
    const char* name;
    IntRect rect;
    HeapPixelLayout layout;
    uint32_t bytes;
    int32_t first, component, pixel, row;
  };
  HeapPixelLayout constant = HeapLayout(3, 0, false, false);
  constant.constantInX = constant.constantInY = constant.singleChannel = true;
  HeapPixelLayout single = HeapLayout(4, 0, true, false);
  single.singleChannel = true;
  // Expected values worked by hand, e.g. "planar reversed": the width is 17 − 10 = 7, padded to 8,
  // and the height is 2, so each plane is 16 bytes and three planes are 48. Reading starts at the
  // last plane (offset 32) and steps back 16 bytes per component. For "single channel" the 3-byte
  // rows pad to 4, which gives 12 bytes for one plane.
  const Case cases[] = {
      // Rows of 5 x 3 bytes padded to 16.
      {"interleaved RGB", {0, 0, 5, 2}, HeapLayout(3, 0, false, false), 32, 0, 1, 3, 16},
      {"interleaved reversed", {0, 0, 5, 2}, HeapLayout(3, 0, false, true), 32, 2, -1, 3, 16},
      // Planes of 8 x 2 bytes, three of them.
      {"planar", {10, 10, 17, 12}, HeapLayout(3, 1, true, false), 48, 1, 16, 1, 8},
      {"planar reversed", {10, 10, 17, 12}, HeapLayout(3, 0, true, true), 48, 32, -16, 1, 8},
      // One pixel standing for the whole rectangle: 4 bytes.
      {"constant", {0, 0, 100, 100}, constant, 4, 0, 0, 0, 0},
      {"single channel", {0, 0, 3, 3}, single, 12, 0, 0, 1, 4},
      {"empty", {5, 5, 5, 9}, HeapLayout(3, 0, false, false), 0, 0, 1, 3, 0},
  };
  for (const Case& c : cases) {
    LibraryContext context;
    HeapPixelBuffer buffer(&context, nullptr, c.rect, c.layout, true);
    EXPECT_EQ(buffer.ByteSize(), c.bytes) << c.name;
    EXPECT_EQ(buffer.firstOffset, c.first) << c.name;
    EXPECT_EQ(buffer.componentStep, c.component) << c.name;
    EXPECT_EQ(buffer.pixelStep, c.pixel) << c.name;
    EXPECT_EQ(buffer.rowStep, c.row) << c.name;
    EXPECT_EQ(buffer.layoutWord, 0xABCDu) << c.name;
    EXPECT_TRUE(buffer.ready) << c.name;
    // ASSERT leaves the test at the first nonzero byte, so a bad buffer reports once instead of
    // once per byte.
    for (uint32_t i = 0; i < buffer.ByteSize(); ++i) ASSERT_EQ(buffer.Storage()[i], 0) << c.name;
  }
}

TEST(HeapPixelBufferTest, BadSizesRaiseCodeOneAndKeepTheOldStorage) {
  LibraryContext context;
  HeapPixelBuffer buffer(&context, nullptr, {0, 0, 4, 4}, HeapLayout(1, 0, false, false), false);
  uint8_t* storage = buffer.Storage();
  // Snapshot taken so each rejected case can be checked to neither allocate nor free anything.
  const uint64_t inUse = context.memory.bytesInUse;
  struct Case {
    const char* name;
    IntRect rect;
    HeapPixelLayout layout;
    uint32_t code;
  } cases[] = {
      {"x1 < x0", {10, 0, 5, 4}, HeapLayout(1, 0, false, false), kOverflow},
      {"y1 < y0", {0, 10, 4, 5}, HeapLayout(1, 0, false, false), kOverflow},
      // The corners a full 32-bit range apart.
      {"huge width", {INT32_MIN, 0, INT32_MAX, 1}, HeapLayout(1, 0, false, false), kOverflow},
      {"row overflow", {0, 0, 0x40000000, 1}, HeapLayout(4, 0, false, false), kOverflow},
      {"plane overflow", {0, 0, 0x10000, 0x10000}, HeapLayout(1, 0, false, false), kOverflow},
      {"total overflow", {0, 0, 0x8000, 0x8000}, HeapLayout(8, 0, true, false), kOverflow},
      {"negative count", {0, 0, 4, 4}, HeapLayout(-3, 0, false, false), kOverflow},
  };
  // Each case must be refused before allocating. "row overflow" needs 0x40000000 × 4 = 2^32 bytes
  // per row. "plane overflow" needs 0x10000 × 0x10000 = 2^32. "total overflow" needs 0x8000² × 8
  // planes = 2^33. None of these fits in 32 bits.
  for (const Case& c : cases) {
    EXPECT_EQ(RaisedCode([&] { buffer.SetupAndAllocate(&context, c.rect, c.layout, true); }),
              c.code)
        << c.name;
    EXPECT_EQ(buffer.Storage(), storage) << c.name;
    EXPECT_EQ(context.memory.bytesInUse, inUse) << c.name;
  }
  // Out of memory: the old storage stays, nothing is freed twice.
  context.memory.hardLimit = context.memory.bytesInUse + 8;
  context.memory.largestCountedBlock = kNoLimit;
  EXPECT_EQ(RaisedCode([&] {
              buffer.SetupAndAllocate(&context, {0, 0, 64, 64}, HeapLayout(1, 0, false, false),
                                      true);
            }),
            kOutOfMemory);
  EXPECT_EQ(buffer.Storage(), storage);
  // The reported size is still that of the 4 × 4 buffer, not the 4096 bytes that were requested.
  EXPECT_EQ(buffer.ByteSize(), 16u);
}

TEST(HeapPixelBufferTest, StorageComesFromTheStorageContext) {
  LibraryContext context, storage;
  const uint64_t before = context.memory.bytesInUse;
  {
    // Storage is charged to the second context; the first context's count must not move.
    HeapPixelBuffer buffer(&context, &storage, {0, 0, 10, 10}, HeapLayout(3, 0, false, false),
                           false);
    EXPECT_GE(storage.memory.bytesInUse, 120u);
    EXPECT_EQ(context.memory.bytesInUse, before);
  }
  // Leaving the scope destroys the buffer, which must return every byte to the storage context.
  EXPECT_EQ(storage.memory.bytesInUse, 0u);
}

}  // namespace
}  // namespace runtime
