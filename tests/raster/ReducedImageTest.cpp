#include <gtest/gtest.h>

#include <vector>

#include "raster/ReducedImageCache.h"
#include "platform/Clock.h"
#include "runtime/caches/CacheManager.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"

namespace raster {
namespace {

// Hands rows of a pattern in turn and notes the memory in use as each row
// is asked for; at row `failAt` the data is found broken.
class PatternRows final : public ImageRowSource {
 public:
  PatternRows(runtime::LibraryContext* context, const IntRect& bounds, uint32_t rowBytes)
      : context_(context), bounds_(bounds), row_(rowBytes), y_(bounds.y0) {}

  static uint8_t Sample(int32_t y, uint32_t x) { return static_cast<uint8_t>(y * 7 + x * 3); }

  const uint8_t* NextRow() override {
    if (y_ == failAt) runtime::ThrowMalformed();
    inUse.push_back(context_->memory.bytesInUse);
    for (uint32_t x = 0; x < row_.size(); ++x) row_[x] = Sample(y_, x);
    ++y_;
    return row_.data();
  }
  const IntRect& Bounds() const override { return bounds_; }
  uint32_t RowBytes() const override { return static_cast<uint32_t>(row_.size()); }

  std::vector<uint64_t> inUse;
  int32_t failAt = -1;

 private:
  runtime::LibraryContext* context_;
  IntRect bounds_;
  std::vector<uint8_t> row_;
  int32_t y_;
};

// Kept rows in blocks take their memory as the fill reaches them, so a
// decode that frees its own buffers row by row never holds both whole; in
// one block the rows follow each other in one run, as a reader of packed
// samples needs them.
TEST(ReducedImageTest, RowBlocksAreTakenAsTheFillReachesThem) {
  using Storage = ReducedImage::Storage;
  struct Case {
    const char* name;
    IntRect bounds;
    uint32_t rowBytes;
    Storage storage;
  };
  const Case cases[] = {
      {"wide rows in blocks", {0, 0, 1000, 100}, 3000, Storage::kRowBlocks},
      {"narrow rows in blocks, a short last block", {0, 5, 100, 1000}, 300, Storage::kRowBlocks},
      {"rows wider than a block", {0, 0, 30000, 20}, 90000, Storage::kRowBlocks},
      {"one block", {0, 0, 1000, 100}, 3000, Storage::kOneBlock},
  };
  for (const Case& c : cases) {
    runtime::LibraryContext context;
    const uint64_t before = context.memory.bytesInUse;
    const int32_t height = c.bounds.y1 - c.bounds.y0;
    const uint64_t whole = uint64_t{c.rowBytes} * static_cast<uint32_t>(height);
    {
      ReducedImage image(&context, c.bounds, c.rowBytes, c.storage);
      PatternRows rows(&context, c.bounds, c.rowBytes);
      image.Fill(rows);
      ASSERT_EQ(rows.inUse.size(), size_t(height)) << c.name;
      // As the second row is pulled, the first is stored.
      const uint64_t atFirst = rows.inUse[1] - before;
      const uint64_t atLast = rows.inUse.back() - before;
      if (c.storage == Storage::kRowBlocks) {
        EXPECT_LT(atFirst, whole / 4) << c.name;
        EXPECT_GT(atLast, whole / 2) << c.name;
      } else {
        EXPECT_GE(atFirst, whole) << c.name;
      }
      EXPECT_GE(context.memory.bytesInUse - before, whole) << c.name;
      int wrong = 0;
      int apart = 0;
      for (int32_t y = c.bounds.y0; y < c.bounds.y1; ++y) {
        const uint8_t* row = image.Row(y);
        for (uint32_t x = 0; x < c.rowBytes; ++x) wrong += row[x] != PatternRows::Sample(y, x);
        apart += row != image.Row(c.bounds.y0) + uint64_t{c.rowBytes} * static_cast<uint32_t>(y - c.bounds.y0);
      }
      EXPECT_EQ(wrong, 0) << c.name;
      if (c.storage == Storage::kOneBlock) {
        EXPECT_EQ(apart, 0) << c.name;
      }
    }
    EXPECT_EQ(context.memory.bytesInUse, before) << c.name;
  }
}

// An image whose fill fails part way (its decode met broken data) frees
// the blocks it took when it goes, and refuses a row it never reached.
TEST(ReducedImageTest, AFillCutShortFreesWhatItTookAndRefusesTheRowsItMissed) {
  runtime::LibraryContext context;
  const uint64_t before = context.memory.bytesInUse;
  {
    const IntRect bounds{0, 0, 1000, 200};
    ReducedImage image(&context, bounds, 3000);
    PatternRows rows(&context, bounds, 3000);
    rows.failAt = 100;
    EXPECT_FALSE(runtime::TryCatch(&context, [&] { image.Fill(rows); }, runtime::TakeMalformed));
    EXPECT_GT(context.memory.bytesInUse, before + 100 * 3000);
    EXPECT_FALSE(runtime::TryCatch(&context, [&] { image.Row(199); }, runtime::TakeMalformed));
    EXPECT_EQ(image.Row(99)[0], PatternRows::Sample(99, 0));
  }
  EXPECT_EQ(context.memory.bytesInUse, before);
}


// A large kept image that a later band of the page draws again outlives
// one that the bands painted so far were the last to draw, though that
// one took longer to decode: a page of many large images would otherwise
// keep them all over the fonts its later bands draw with.
TEST(ReducedImageTest, OnlyImagesALaterBandDrawsAgainKeepTheirWeight) {
  platform::UseVirtualClock(true);
  runtime::LibraryContext context;
  {
    ReducedImageCache cache(&context);
    const IntRect bounds{0, 0, 512, 512};  // 256 KiB: large enough to be weighed up
    auto key = [](uint32_t object) {
      ReducedImageKey k;
      k.objectNumber = object;
      return k;
    };
    auto keep = [&](uint32_t object, int64_t ticks) {
      return cache.Get(key(object), bounds, 512, [&](ReducedImage& image) {
        platform::AdvanceVirtualClock(ticks);
        PatternRows rows(&context, bounds, 512);
        image.Fill(rows);
      });
    };
    cache.BeginPage(true);
    cache.BeginBand(0);
    {
      // The photograph reaches down to row 900, the map's frame, ten times
      // as slow to decode, to row 100.
      ReducedImageCache::Ref photograph = keep(1, 1000);
      cache.NoteDrawn(*photograph, 900);
      ReducedImageCache::Ref frame = keep(2, 10000);
      cache.NoteDrawn(*frame, 100);
    }
    runtime::CacheManager& manager = context.cacheManager;
    // From row 100 on only the photograph is drawn again.
    cache.BeginBand(100);
    manager.PurgeTo(manager.cachedBytes / 2, true);
    EXPECT_TRUE(cache.Holds(key(1)));
    EXPECT_FALSE(cache.Holds(key(2)));
  }
  platform::UseVirtualClock(false);
}

}  // namespace
}  // namespace raster
