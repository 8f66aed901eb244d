/*
 * Tests PixelBuffer, which lays out one or more planes (shape, alpha, colour) for a pixel
 * rectangle in storage from an ArenaAllocator and gives each a PlaneView with its own steps.
 * SetupAndAllocate takes a plain layout, and Layout or the five-argument constructor takes one
 * built by ForPlanes. The tests check the resulting row, column and channel steps, first offsets
 * and byte totals, and that bad sizes raise a code before any storage changes. Reading and writing
 * go through SpanCursor::At, and ExtendEdges copies the edge pixels of an inner rectangle outward.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/pixels/PixelBuffer.h"
#include "tests/support/CaughtError.h"

namespace runtime {
namespace {

using testsupport::RuntimeCodeOf;

class PixelBufferTest : public ::testing::Test {
 protected:
  LibraryContext context;
  // All buffers in a test draw their storage from this one arena.
  ArenaAllocator arena{&context, 4096, 1024};
};

// Builds a layout with one byte per channel and no padding, so steps follow only from the channel
// count and rectangle.
PixelLayout Plain(int32_t channels, bool planar, bool reverse) {
  PixelLayout layout;
  layout.channels = channels;
  layout.bytesPerPixel = channels;
  layout.planar = planar;
  layout.reverse = reverse;
  return layout;
}

TEST_F(PixelBufferTest, SetupAndAllocateLayouts) {
  struct Case {
    const char* name;
    PixelLayout layout;
    IntRect rect;
    int32_t rowStep, firstOffset, channelStep, columnStep, count;
    uint32_t total;
  };
  PixelLayout constantX = Plain(3, false, false);
  constantX.constantInX = true;
  PixelLayout constantY = Plain(3, true, false);
  constantY.constantInY = true;
  // Rectangles are {x0, y0, x1, y1}. In the first case a 3-pixel row of 3 bytes is 9 bytes,
  // rounded to a rowStep of 12, and two rows give 24. Planar rows are 3 bytes rounded to 4, each
  // plane of two rows is 8 bytes apart, and three planes again give 24. Bottom-up layouts start at
  // the last channel with a negative channel step. A constant x or y direction gets a step of 0,
  // so only one column or row is stored.
  const Case cases[] = {
      {"interleaved 3x2 of 3 channels", Plain(3, false, false), {0, 0, 3, 2}, 12, 0, 1, 3, 3, 24},
      {"planar 3x2 of 3 channels", Plain(3, true, false), {0, 0, 3, 2}, 4, 0, 8, 1, 3, 24},
      {"planar bottom-up", Plain(3, true, true), {0, 0, 3, 2}, 4, 16, -8, 1, 3, 24},
      {"interleaved bottom-up", Plain(3, false, true), {0, 0, 3, 2}, 12, 2, -1, 3, 3, 24},
      {"three channels in 4-byte pixels", PixelLayout::Make(3, false, false), {5, 5, 8, 7}, 12, 2, -1, 4, 3, 24},
      {"one shared channel", PixelLayout::Make(-1, false, false), {0, 0, 5, 3}, 8, 0, 0, 1, -1, 24},
      {"constant in x", constantX, {0, 0, 100, 2}, 4, 0, 1, 0, 3, 8},
      {"constant in y", constantY, {0, 0, 3, 100}, 0, 0, 4, 1, 3, 12},
      {"empty rectangle", Plain(4, false, false), {7, 7, 7, 9}, 0, 0, 1, 4, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer buffer(&context, &arena);
    // The true argument asks for zeroed storage, which the count of zero bytes below checks.
    buffer.SetupAndAllocate(c.rect, c.layout, true);
    EXPECT_EQ(buffer.rowStep, c.rowStep);
    EXPECT_EQ(buffer.firstOffset, c.firstOffset);
    EXPECT_EQ(buffer.channelStep, c.channelStep);
    EXPECT_EQ(buffer.columnStep, c.columnStep);
    EXPECT_EQ(buffer.colour.format.channelCount, c.count);
    EXPECT_EQ(buffer.usedBytes, c.total);
    EXPECT_GE(buffer.capacity, c.total);
    EXPECT_EQ(buffer.rect, c.rect);
    EXPECT_FALSE(buffer.shape.IsPresent());
    EXPECT_EQ(std::count(buffer.storage, buffer.storage + c.total, 0), static_cast<long>(c.total));
  }
  PixelBuffer buffer(&context, &arena);
  // With false the storage is not cleared, and this layout on this rectangle is reported by
  // Is3x2Tag4.
  buffer.SetupAndAllocate({5, 5, 8, 7}, PixelLayout::Make(3, false, false), false);
  EXPECT_TRUE(buffer.colour.format.Is3x2Tag4());
}

TEST_F(PixelBufferTest, BadSizesRaiseBeforeAllocating) {
  struct Case {
    const char* name;
    PixelLayout layout;
    IntRect rect;
    long code;
  };
  PixelLayout offsetTooLarge = Plain(3, false, false);
  offsetTooLarge.firstOffset = 1;
  // Code 1 covers a bad rectangle or size, and code 2 a layout whose channels do not fit the
  // pixel. For "row times height", 0x10000 pixels × 4 bytes × 0x10000 rows is 2^34 bytes. For
  // "planes", each 0x10000 × 0x8000 plane is 2^31 bytes and four of them pass 32 bits.
  const Case cases[] = {
      {"negative width", Plain(3, false, false), {10, 0, 9, 4}, 1},
      {"negative height", Plain(1, true, false), {0, 10, 4, 0}, 1},
      {"width from the far ends of the range", Plain(1, false, false), {INT32_MIN, 0, INT32_MAX, 1}, 1},
      {"row times height", Plain(4, false, false), {0, 0, 0x10000, 0x10000}, 1},
      {"planes", Plain(4, true, false), {0, 0, 0x10000, 0x8000}, 1},
      {"channels past the pixel", offsetTooLarge, {0, 0, 2, 2}, 2},
      {"no channels", Plain(0, false, false), {0, 0, 2, 2}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer buffer(&context, &arena);
    // A valid 2×2 buffer first, so the test can prove that a failed call leaves its storage and
    // rectangle untouched.
    buffer.SetupAndAllocate({0, 0, 2, 2}, Plain(1, false, false), false);
    uint8_t* before = buffer.storage;
    EXPECT_EQ(RuntimeCodeOf(&context, [&] { buffer.SetupAndAllocate(c.rect, c.layout, true); }), c.code);
    EXPECT_EQ(buffer.storage, before);
    EXPECT_EQ(buffer.rect, (IntRect{0, 0, 2, 2}));
  }
}

TEST_F(PixelBufferTest, PlaneLayoutsByArrangement) {
  struct Plane {
    bool present;
    uint32_t storageOffset;
    PixelFormatDesc format;
  };
  struct Case {
    const char* name;
    PixelLayout layout;
    Plane shape, alpha, colour;
    uint32_t total;
  };
  // The ForPlanes calls differ in their first three arguments; the trailing comments give the
  // resulting pixel size and padding.
  PixelLayout bgra = PixelLayout::ForPlanes(3, 0, 3, true);  // p 4, no padding
  PixelLayout full = PixelLayout::ForPlanes(3, 2, 3, true);  // p 5
  PixelLayout gray = PixelLayout::ForPlanes(1, 0, 3, true);  // p 4, 2 padding bytes
  auto kind = [](PixelLayout layout, uint8_t storage) {
    layout.storageKind = storage;
    return layout;
  };
  // The rectangle is 3×2. Interleaved 4-byte pixels give 12-byte rows and 24 bytes, and 5-byte
  // pixels give 15 bytes rounded to 16 and 32 in all. Planar storage stacks 8-byte planes, four
  // for BGRA (32) and five with the shape (40). With separate areas, shape and alpha take 8 bytes
  // each at offsets 0 and 8, and colour takes the remaining 32 from offset 16, 48 in all.
  const Case cases[] = {
      {"interleaved BGRA", kind(bgra, 0), {false, 0, {}},
       {true, 0, {-1, 3, 0, 4, 12, 0, 0}}, {true, 0, {3, 2, -1, 4, 12, 0, 0}}, 24},
      {"interleaved gray with padding", kind(gray, 0), {false, 0, {}},
       {true, 0, {-1, 1, 0, 4, 12, 0, 0}}, {true, 0, {1, 0, -1, 4, 12, 0, 0}}, 24},
      {"interleaved shape, alpha, colour", kind(full, 0), {true, 0, {-1, 4, 0, 5, 16, 0, 0}},
       {true, 0, {-1, 3, 0, 5, 16, 0, 0}}, {true, 0, {3, 2, -1, 5, 16, 0, 0}}, 32},
      {"planar BGRA", kind(bgra, 2), {false, 0, {}},
       {true, 0, {-1, 24, 0, 1, 4, 0, 0}}, {true, 0, {3, 16, -8, 1, 4, 0, 0}}, 32},
      {"planar shape marks its plane", kind(full, 2), {true, 0, {-1, 32, 0, 1, 4, 1, 0}},
       {true, 0, {-1, 24, 0, 1, 4, 0, 0}}, {true, 0, {3, 16, -8, 1, 4, 0, 0}}, 40},
      {"separate areas", kind(full, 1), {true, 0, {-1, 0, 0, 1, 4, 1, 0}},
       {true, 8, {-1, 0, 0, 1, 4, 1, 0}}, {true, 16, {3, 4, -1, 5, 16, 1, 0}}, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor lays out and allocates in one step, like Layout.
    PixelBuffer buffer(&context, &arena, {10, 20, 13, 22}, c.layout, true);
    EXPECT_EQ(buffer.usedBytes, c.total);
    const std::pair<const PlaneView*, const Plane*> planes[] = {
        {&buffer.shape, &c.shape}, {&buffer.alpha, &c.alpha}, {&buffer.colour, &c.colour}};
    for (const auto& [view, want] : planes) {
      ASSERT_EQ(view->IsPresent(), want->present);
      if (!want->present) continue;
      EXPECT_EQ(view->storage, buffer.storage + want->storageOffset);
      EXPECT_EQ(view->rect, (IntRect{10, 20, 13, 22}));
      const PixelFormatDesc& f = view->format;
      EXPECT_EQ(f.channelCount, want->format.channelCount);
      EXPECT_EQ(f.firstOffset, want->format.firstOffset);
      EXPECT_EQ(f.channelStep, want->format.channelStep);
      EXPECT_EQ(f.columnStep, want->format.columnStep);
      EXPECT_EQ(f.rowStep, want->format.rowStep);
      EXPECT_EQ(f.ownsPlane, want->format.ownsPlane);
    }
  }
}

TEST_F(PixelBufferTest, SharedAndConstantPlanes) {
  // With these arguments no separate alpha bytes are stored; alpha reads the shape's bytes at the
  // shape's offset.
  PixelLayout layout = PixelLayout::ForPlanes(3, 2, 2, true);  // alpha is the shape's view
  PixelBuffer shared(&context, &arena, {0, 0, 4, 4}, layout, false);
  EXPECT_EQ(shared.alpha.storage, shared.shape.storage);
  EXPECT_EQ(shared.alpha.format.firstOffset, shared.shape.format.firstOffset);

  layout = PixelLayout::ForPlanes(3, 1, 1, true);  // opaque constants
  PixelBuffer constant(&context, &arena, {0, 0, 4, 4}, layout, false);
  // Constant planes give 255 at any x, even far outside the 4×4 rectangle, and at y = 77, which is
  // also outside.
  for (int32_t x : {-1000, 0, 3, 1000000}) {
    SpanCursor cursor = SpanCursor::At(&constant.alpha, x, 77);
    EXPECT_EQ(*cursor.Channel(0), 255);
    EXPECT_EQ(*cursor.Channel(2), 255);
  }
  // Only one plane present: each descriptor knows.
  EXPECT_EQ(constant.colour.format.oneGroup, 0);
  PixelBuffer colourOnly(&context, &arena, {0, 0, 4, 4}, PixelLayout::ForPlanes(3, 0, 0, true), false);
  EXPECT_EQ(colourOnly.colour.format.oneGroup, 1);
  // A 4×4 rectangle of 4-byte pixels is 16 bytes per row, 64 in all.
  EXPECT_EQ(colourOnly.usedBytes, 64u);  // 4 bytes per pixel, one padding byte

  // Reading a plane that is not present gives a cursor with no channels and no pixel pointer, the
  // same as a null view.
  SpanCursor absent = SpanCursor::At(&colourOnly.shape, 2, 2);
  EXPECT_EQ(absent.count, 0);
  EXPECT_EQ(absent.pixel, nullptr);
  EXPECT_EQ(SpanCursor::At(nullptr, 0, 0).count, 0);
}

TEST_F(PixelBufferTest, SeparateAreaSizesAreChecked) {
  // Two one-byte areas of exactly 2 GiB each: every product fits but their
  // sum does not, and must not wrap to a small buffer.
  PixelLayout layout = PixelLayout::ForPlanes(1, 2, 3, false);
  layout.storageKind = 1;
  PixelBuffer buffer(&context, &arena);
  // The call fails with code 1 and allocates nothing.
  EXPECT_EQ(RuntimeCodeOf(&context, [&] { buffer.Layout({0, 0, 0x10000, 0x8000}, layout, false); }), 1);
  EXPECT_EQ(buffer.storage, nullptr);
  // An area product of its own past 32 bits.
  layout = PixelLayout::ForPlanes(3, 0, 0, true);
  layout.storageKind = 1;
  EXPECT_EQ(RuntimeCodeOf(&context, [&] { buffer.Layout({0, 0, 0x10000, 0x4000}, layout, false); }), 1);
  // A row whose rounding would pass 32 bits.
  EXPECT_EQ(RuntimeCodeOf(&context, [&] {
              // 0x3fffffff pixels of 4 bytes already come to 0xfffffffc bytes, so any upward
              // rounding of the row passes 32 bits.
              buffer.Layout({0, 0, 0x3fffffff, 1}, layout, false);
            }), 1);
  // A layout whose planes do not fit its pixel.
  layout.bytesPerPixel = 2;
  // Shrinking the pixel to 2 bytes leaves the planes no room, which is the layout error, code 2.
  EXPECT_EQ(RuntimeCodeOf(&context, [&] { buffer.Layout({0, 0, 2, 2}, layout, false); }), 2);
}

TEST_F(PixelBufferTest, ExtendEdgesRepeatsTheInnerEdges) {
  struct Case {
    const char* name;
    PixelLayout layout;
    bool setup;
  };
  PixelLayout areas = PixelLayout::ForPlanes(3, 2, 3, true);
  areas.storageKind = 1;
  PixelLayout planar = PixelLayout::ForPlanes(3, 0, 3, true);
  planar.storageKind = 2;
  // Covers the three ForPlanes arrangements and two plain layouts, so ExtendEdges is checked on
  // every storage kind.
  const Case cases[] = {
      {"interleaved", PixelLayout::ForPlanes(3, 0, 3, true), false},
      {"planar", planar, false},
      {"separate areas", areas, false},
      {"plain interleaved", Plain(3, false, true), true},
      {"plain planar", Plain(2, true, false), true},
  };
  const IntRect rect{100, 50, 107, 56};
  const IntRect inner{102, 52, 105, 54};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer buffer(&context, &arena);
    if (c.setup) {
      buffer.SetupAndAllocate(rect, c.layout, true);
    } else {
      buffer.Layout(rect, c.layout, true);
    }
    const PlaneView* planes[] = {&buffer.shape, &buffer.alpha, &buffer.colour};
    // Each byte depends on plane, position and channel, so a value copied from the wrong source
    // pixel fails the comparison.
    auto value = [](int p, int32_t x, int32_t y, int32_t ch) {
      return static_cast<uint8_t>(p * 64 + (x - 100) * 8 + (y - 50) + ch * 3);
    };
    for (int p = 0; p < 3; ++p) {
      // Only the inner rectangle, x 102–104 and y 52–53, is written; everything else stays as
      // zeroed storage.
      for (int32_t y = inner.y0; y < inner.y1; ++y)
        for (int32_t x = inner.x0; x < inner.x1; ++x) {
          SpanCursor cursor = SpanCursor::At(planes[p], x, y);
          for (int32_t ch = 0; ch < cursor.count; ++ch) *cursor.Channel(ch) = value(p, x, y, ch);
        }
    }
    // The target {90, 40, 106, 200} clipped to the buffer {100, 50, 107, 56} becomes {100, 50,
    // 106, 56}, so column 106 is outside it.
    buffer.ExtendEdges(inner, {90, 40, 106, 200});  // clipped to the buffer
    for (int p = 0; p < 3; ++p) {
      for (int32_t y = rect.y0; y < rect.y1; ++y) {
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
          SpanCursor cursor = SpanCursor::At(planes[p], x, y);
          // Each filled pixel must equal the nearest inner pixel, which clamping x and y to the
          // inner rectangle finds.
          const int32_t sx = std::clamp(x, inner.x0, inner.x1 - 1);
          const int32_t sy = std::clamp(y, inner.y0, inner.y1 - 1);
          for (int32_t ch = 0; ch < cursor.count; ++ch) {
            // Column 106 was never written or extended, so it must still be the zero from
            // allocation.
            const uint8_t want = x >= 106 ? 0 : value(p, sx, sy, ch);
            ASSERT_EQ(*cursor.Channel(ch), want) << p << " " << x << "," << y << " ch " << ch;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace runtime
