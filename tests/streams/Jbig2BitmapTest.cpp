/*
 * Checks Jbig2Bitmap::ComposeClipped against a pixel-by-pixel model. Sources of several widths are
 * combined, with each operator and at many offsets, into a fresh copy of a noise picture. Every
 * destination pixel, the padding bits of each row and the returned count are then compared with
 * what Combined predicts. Errors thrown inside the Jbig2Heap scope are caught, and only the first
 * mismatch is kept, as a message.
 */
#include "streams/jbig2/Jbig2Bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/Jbig2Heap.h"
#include "runtime/memory/LibraryContext.h"

namespace streams {
namespace {

// Pixels of a small pseudo-random picture.
std::vector<int> Noise(uint32_t width, uint32_t height, uint32_t seed) {
  // A linear congruential generator seeded per call gives a repeatable picture; bit 16 of each
  // state is the pixel.
  std::vector<int> pixels(size_t{width} * height);
  uint32_t state = seed * 2654435761u + 1;
  for (int& p : pixels) {
    state = state * 1103515245u + 12345u;
    p = (state >> 16) & 1;
  }
  return pixels;
}

// Sets every pixel in turn. SetPixel, like GetPixel, takes the row before the column.
Jbig2Bitmap* Made(uint32_t width, uint32_t height, const std::vector<int>& pixels) {
  int result = 0;
  Jbig2Bitmap* bitmap = Jbig2Bitmap::Create(width, height, 0, &result);
  EXPECT_NE(bitmap, nullptr);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) Jbig2Bitmap::SetPixel(bitmap, y, x, pixels[y * width + x]);
  }
  return bitmap;
}

// XNOR is XOR flipped; any other operator, replace included, yields the source bit.
int Combined(int destination, int source, int op) {
  switch (op) {
    case kJbig2Or: return destination | source;
    case kJbig2And: return destination & source;
    case kJbig2Xor: return destination ^ source;
    case kJbig2Xnor: return (destination ^ source) ^ 1;
    default: return source;
  }
}

// Combining a bitmap into another at every column alignment, partly or
// wholly off each side, with every operator: each pixel under the source
// takes the operator's result, every other pixel stays, the bits past the
// destination's width stay white, and the count is the pixels combined.
TEST(Jbig2BitmapTest, ComposeMatchesPixelByPixelCombination) {
  constexpr uint32_t kWidth = 37;
  constexpr uint32_t kHeight = 5;
  runtime::LibraryContext context;
  std::string firstFault;
  // The heap lives inside the trapped body, so a thrown error also ends its scope.
  const bool finished = runtime::TryCatch(&context, [&] {
    runtime::Jbig2Heap heap(&context);
    const std::vector<int> below = Noise(kWidth, kHeight, 1);
    // Widths below, at and across byte edges, and 45, which is wider than the 37-column
    // destination.
    for (const uint32_t sourceWidth : {1u, 5u, 8u, 9u, 16u, 23u, 45u}) {
      const std::vector<int> source = Noise(sourceWidth, 3, sourceWidth);
      Jbig2Bitmap* sourceBitmap = Made(sourceWidth, 3, source);
      for (int op = kJbig2Or; op <= kJbig2Replace; ++op) {
        // The source is 3 rows tall, so y = -3 lies wholly above the destination, y = 5 wholly
        // below it, and the values between overlap it in part.
        for (int64_t y = -3; y <= 5; y += 2) {
          // x runs from one column past fully left to one column past fully right.
          for (int64_t x = -int64_t{sourceWidth} - 1; x <= int64_t{kWidth} + 1; ++x) {
            Jbig2Bitmap* destination = Made(kWidth, kHeight, below);
            const uint64_t count = Jbig2Bitmap::ComposeClipped(destination, sourceBitmap, x, y, op);
            uint64_t expectedCount = 0;
            for (int64_t dy = 0; dy < kHeight && firstFault.empty(); ++dy) {
              for (int64_t dx = 0; dx < kWidth; ++dx) {
                const int64_t sx = dx - x;
                const int64_t sy = dy - y;
                int expected = below[dy * kWidth + dx];
                // Only pixels under the source change, and only they count toward the expected
                // total.
                if (sx >= 0 && sx < sourceWidth && sy >= 0 && sy < 3) {
                  expected = Combined(expected, source[sy * sourceWidth + sx], op);
                  ++expectedCount;
                }
                if (Jbig2Bitmap::GetPixel(destination, dy, dx) != expected) {
                  firstFault = "width " + std::to_string(sourceWidth) + ", op " + std::to_string(op) + " at (" +
                               std::to_string(x) + ", " + std::to_string(y) + "): pixel (" + std::to_string(dx) +
                               ", " + std::to_string(dy) + ")";
                  break;
                }
              }
              // 37 % 8 = 5, so 0xFF >> 5 = 0x07 keeps the low three bits of each row's last byte;
              // these lie past the width and must stay 0.
              const uint8_t past = destination->Row(static_cast<uint32_t>(dy))[destination->rowBytes - 1] &
                                   static_cast<uint8_t>(0xFF >> (kWidth % 8));
              if (firstFault.empty() && past != 0) firstFault = "bits past the width set";
            }
            if (firstFault.empty() && count != expectedCount) firstFault = "count " + std::to_string(count);
            Jbig2Bitmap::Free(destination);
            // The destination is freed before leaving, and the loops stop at the first fault so a
            // single message is kept.
            if (!firstFault.empty()) return;
          }
        }
      }
      Jbig2Bitmap::Free(sourceBitmap);
    }
  }, [](const runtime::ErrorRecord&) { return runtime::kHandled; });
  // TryCatch returns false when an error escaped the body; the handler marks that error as
  // handled.
  EXPECT_TRUE(finished);
  EXPECT_EQ(firstFault, "");
}

}  // namespace
}  // namespace streams
