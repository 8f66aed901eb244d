/*
 * Checks ImageRowReader, which cuts a chunked byte stream into image rows. The tests cover how the
 * geometry (width, height, bits per component, components) and a rectangle set the row size, and
 * which geometries are refused. They also cover how rows are assembled across small blocks and how
 * a short last row is padded. Reading rows charges the context's work budget, so with threading
 * on, two cooperative readers take turns, and CopyAllRows writes exactly the rectangle's rows.
 */
#include "streams/ImageRowReader.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/threads/CoThread.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/ThreadHandle.h"
#include "tests/streams/StreamTestSupport.h"

namespace streams {
namespace {

using testing::Capture;
using testing::Chunks;

// Reads image rows on a cooperative thread, logging each one.
class RowReader final : public runtime::CoThread {
 public:
  // Each reader gets its own mark, and both append to one log, so the log's order records how the
  // two threads interleaved.
  RowReader(LibraryContext* context, std::string* log, char mark)
      : CoThread(context, runtime::kJobArenaBlockBytes, runtime::kJobArenaThreshold,
                 runtime::kJobStackBytes),
        log_(log),
        mark_(mark) {}
  void Run(LibraryContext* context) override {
    // Twenty rows of 4 bytes use all 80 bytes; each 16-byte chunk holds exactly four rows.
    ImageRowReader rows(context, {4, 20, 8, 1}, Chunks(context, std::string(80, 'x'), 16));
    for (int i = 0; i < 20; ++i) {
      rows.NextRow();
      // The mark is logged only after NextRow returns, so a yield inside that call delays this
      // row's mark until the thread runs again.
      log_->push_back(mark_);
    }
  }

 private:
  // Not owned; shared by both readers.
  std::string* log_;
  char mark_;
};

class ImageRowSourceTest : public ::testing::Test {
 protected:
  LibraryContext context_;
};

TEST_F(ImageRowSourceTest, RowSizes) {
  struct Case {
    const char* name;
    ImageGeometry geometry;
    uint32_t rowBytes;
  };
  // Row bytes are width × bits × components, rounded up to whole bytes: 10·8·3 = 240 bits = 30;
  // 10·1·1 = 10 bits = 2; 3·16·4 = 192 bits = 24.
  const Case cases[] = {
      {"RGB", {10, 2, 8, 3}, 30},
      {"one bit", {10, 2, 1, 1}, 2},
      {"16-bit CMYK", {3, 1, 16, 4}, 24},
      {"DeviceN of 32", {1, 1, 8, 32}, 32},
  };
  for (const Case& c : cases) {
    ImageRowReader rows(&context_, c.geometry, Chunks(&context_, ""));
    EXPECT_EQ(rows.RowBytes(), c.rowBytes) << c.name;
    EXPECT_EQ(rows.Rect().width, c.geometry.width) << c.name;
  }
  ImageRowReader rows(&context_, {10, 2, 8, 3}, Chunks(&context_, ""));
  // Narrowing to 4 columns gives 4·8·3 = 96 bits = 12 bytes.
  rows.SetRect({2, 0, 4, 2});
  EXPECT_EQ(rows.RowBytes(), 12u);
  // Zero width, height or bits per component, or more than 32 components, are each refused as
  // malformed.
  for (ImageGeometry bad : {ImageGeometry{0, 1, 8, 1}, ImageGeometry{1, 0, 8, 1},
                            ImageGeometry{1, 1, 0, 1}, ImageGeometry{1, 1, 8, 33}}) {
    EXPECT_TRUE(Capture(&context_, [&] { ImageRowReader(&context_, bad, Chunks(&context_, "")); })
                    .IsRuntime(runtime::kMalformed));
  }
  EXPECT_TRUE(Capture(&context_, [&] {
                // 0x7FFFFFFF columns × 16 bits × 32 components comes close to 2^40 bits, which is
                // refused as an overflow rather than as malformed.
                ImageRowReader(&context_, {0x7FFFFFFF, 1, 16, 32}, Chunks(&context_, ""));
              }).IsRuntime(runtime::kOverflow));
}

TEST_F(ImageRowSourceTest, RowsAcrossBlocksAndATruncatedLastRow) {
  std::string data;
  // Bytes 1 to 65, none of them zero, so zero padding stands out.
  for (int i = 0; i < 65; ++i) data.push_back(static_cast<char>(i + 1));
  // Blocks of 7 bytes: most rows cross a block boundary.
  ImageRowReader rows(&context_, {10, 3, 8, 3}, Chunks(&context_, data, 7));
  for (int row = 0; row < 2; ++row) {
    const uint8_t* bytes = rows.NextRow();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 30), data.substr(size_t(row) * 30, 30));
  }
  const uint8_t* last = rows.NextRow();
  // Three 30-byte rows need 90 bytes, but only 65 come: the last row holds bytes 60 to 64 and then
  // 25 zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(last), 30), data.substr(60) + std::string(25, '\0'));
  // The height is 3, so a fourth row is past the image.
  EXPECT_TRUE(Capture(&context_, [&] { rows.NextRow(); }).IsRuntime(runtime::kMalformed));
}

TEST_F(ImageRowSourceTest, TenRowsSpendAWholeBudget) {
  context_.workBudget = runtime::kWorkBudget;
  ImageRowReader rows(&context_, {4, 20, 8, 1}, Chunks(&context_, std::string(80, 'x'), 16));
  for (int i = 0; i < 10; ++i) rows.NextRow();
  // Without threads there is no one to yield to, and the budget stays spent.
  EXPECT_EQ(context_.workBudget, 0);
}

TEST_F(ImageRowSourceTest, ReadingRowsLetsOtherThreadsRun) {
  runtime::Scheduler scheduler(&context_);
  context_.threadingEnabled = true;
  context_.workBudget = runtime::kWorkBudget;
  std::string log;
  auto* first = runtime::NewObject<RowReader>(&context_, &context_, &log, 'a');
  runtime::ThreadHandle firstHandle(&context_, first);
  auto* second = runtime::NewObject<RowReader>(&context_, &context_, &log, 'b');
  runtime::ThreadHandle secondHandle(&context_, second);
  scheduler.StartThread(first);
  scheduler.StartThread(second);
  // Two readers of 20 rows each log 40 marks in all.
  scheduler.RunUntil([&] { return log.size() == 40; });
  // The tenth row spends the budget: the thread yields inside that call,
  // before it logs the row, and the budget is full again for the other.
  EXPECT_EQ(log, std::string(9, 'a') + std::string(9, 'b') + std::string(10, 'a') +
                     std::string(10, 'b') + "ab");
  context_.threadingEnabled = false;
}

TEST_F(ImageRowSourceTest, CopyAllRowsCopiesEachRowInTurn) {
  ImageRowReader rows(&context_, {3, 2, 8, 1}, Chunks(&context_, "abcdefgh", 2));
  std::string out(8, '.');
  // Rows are 3 bytes and there are 2 of them, so only 6 of the 8 content bytes are copied; the
  // last two output bytes keep their dots.
  rows.CopyAllRows(reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ(out, "abcdef..");
  // A rectangle of no rows copies nothing.
  ImageRowReader none(&context_, {3, 2, 8, 1}, Chunks(&context_, "abcdef", 2));
  // Height 0 leaves the rectangle with no rows.
  none.SetRect({0, 0, 3, 0});
  std::string untouched(4, '.');
  none.CopyAllRows(reinterpret_cast<uint8_t*>(untouched.data()));
  EXPECT_EQ(untouched, "....");
}

}  // namespace
}  // namespace streams
