#include "streams/ProgressiveSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/memory/LibraryContext.h"
#include "streams/MemoryDataSource.h"
#include "tests/streams/StreamTestSupport.h"

namespace streams {
namespace progressive_source_test {

constexpr uint32_t kLength = 10000;

// What a read at `offset` gives: the count of bytes served, or -1 when it
// raised "data not yet available".
int64_t ReadAt(LibraryContext* context, ProgressiveSource& source, uint64_t offset) {
  uint32_t count = 0;
  const testing::Caught caught = testing::Capture(context, [&] { count = CountOf(source.GetBlock(offset)); });
  if (!caught.thrown) return count;
  EXPECT_TRUE(caught.record.Is(runtime::kDataIoDomain, 0)) << caught.record.domain << " " << caught.record.code;
  return -1;
}

// Arrivals come in file order, except that ranges readers asked for (and
// the page around a read that found no bytes) come first; a block never
// reaches past the bytes that arrived, and nothing past the end is waited
// for.
TEST(ProgressiveSourceTest, BytesArriveInTheOrderReadersNeedThem) {
  struct Read {
    uint64_t offset;
    int64_t served;  // -1: not yet available
  };
  struct Case {
    const char* name;
    std::vector<ByteRange> requested;
    uint64_t waitedAt;  // a read before the arrival (kLength: none)
    uint32_t arriving;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"nothing arrived", {}, kLength, 0, {{0, -1}, {kLength - 1, -1}, {kLength, 0}, {kLength + 5, 0}}},
      {"the start first", {}, kLength, 100, {{0, 100}, {60, 40}, {100, -1}}},
      {"asked-for ranges first", {{200, 300}, {9000, 9010}}, kLength, 150, {{0, 40}, {40, -1}, {200, 100}, {9000, 10}, {9010, -1}}},
      {"a range past the end is cut at it", {{9990, 20000}}, kLength, 50, {{9990, 10}, {0, 40}, {40, -1}}},
      {"the page of a read that waited", {}, 5000, 4096, {{4096, 4096}, {0, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryContext context;
    const std::string bytes(kLength, 'x');
    auto file = MakeRef<MemoryDataSource>(&context, reinterpret_cast<const uint8_t*>(bytes.data()), kLength);
    ProgressiveSource source(&context, file);
    source.RequestRanges(c.requested);
    if (c.waitedAt < kLength) {
      EXPECT_EQ(ReadAt(&context, source, c.waitedAt), -1);
    }
    EXPECT_EQ(source.Arrive(c.arriving), c.arriving);
    for (const Read& read : c.reads) EXPECT_EQ(ReadAt(&context, source, read.offset), read.served) << read.offset;
    // The ranges asked for are kept as given.
    ASSERT_EQ(source.Requested().size(), c.requested.size());
    for (size_t i = 0; i < c.requested.size(); ++i) EXPECT_EQ(source.Requested()[i].end, c.requested[i].end);
    // The rest arrives, and no more than the file.
    EXPECT_EQ(source.Arrive(2 * kLength), kLength - c.arriving);
    EXPECT_TRUE(source.Complete());
    EXPECT_EQ(source.Arrive(1), 0u);
    EXPECT_EQ(ReadAt(&context, source, 0), kLength);
  }
}

}  // namespace progressive_source_test
}  // namespace streams
