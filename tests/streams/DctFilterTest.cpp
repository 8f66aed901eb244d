#include "streams/DctFilter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/Heap.h"
#include "streams/ImageRowReader.h"
#include "tests/streams/StreamTestSupport.h"
#include "tests/support/JpegDecoder.h"
#include "tests/support/JpegEncoder.h"

namespace streams {
namespace {

using testing::Capture;
using testing::Chunks;

using testsupport::DecodeWithLibrary;
using testsupport::EncodeJpeg;
using testsupport::LibraryDecode;

class DctFilterTest : public ::testing::Test {
 protected:
  Ref<DctFilter> Filter(const std::string& jpeg, size_t chunk = 4096) {
    return MakeRef<DctFilter>(&context_, Chunks(&context_, jpeg, chunk));
  }
  std::vector<std::string> Rows(DctFilter& filter) {
    std::vector<std::string> rows;
    for (;;) {
      BlockRef block = filter.FetchBlock();
      if (CountOf(block) == 0) return rows;
      rows.emplace_back(reinterpret_cast<const char*>(block->Data()), block->Count());
    }
  }

  LibraryContext context_;
};

TEST_F(DctFilterTest, SameSamplesAsTheLibrarysOwnDecode) {
  struct Case {
    const char* name;
    int width, height, components;
    bool progressive;
    size_t chunk;
  };
  const Case cases[] = {
      {"baseline RGB", 100, 37, 3, false, 4096},
      {"baseline grey, byte blocks", 33, 20, 1, false, 1},
      {"progressive RGB", 64, 50, 3, true, 500},
  };
  for (const Case& c : cases) {
    std::string jpeg = EncodeJpeg(c.width, c.height, c.components, c.progressive);
    uint64_t before = context_.memory.bytesInUse;
    context_.memory.peakBytes = before;
    Ref<DctFilter> filter = Filter(jpeg, c.chunk);
    EXPECT_EQ(filter->Width(), uint32_t(c.width));
    EXPECT_EQ(filter->Components(), uint32_t(c.components));
    std::vector<std::string> rows = Rows(*filter);
    std::vector<std::string> expected = DecodeWithLibrary(jpeg).rows;
    ASSERT_EQ(rows.size(), expected.size()) << c.name;
    EXPECT_EQ(rows[0].size(), size_t(c.width * c.components)) << c.name;
    EXPECT_TRUE(rows == expected) << c.name;
    EXPECT_EQ(CountOf(filter->FetchBlock()), 0u);
    // The library's working memory came from the memory context.
    EXPECT_GT(context_.memory.peakBytes, before + 10000) << c.name;
    // A restart decodes the image again.
    filter->Restart(0);
    EXPECT_TRUE(Rows(*filter) == expected) << c.name;
  }
}

// An image's rows as the painters read them: through the filter chain and
// the row reader, each row read before the next is fetched.
TEST_F(DctFilterTest, RowsCostNoAllocationEachAndStartOffTheVectorBoundary) {
  struct Case {
    const char* name;
    int width, height, components;
    bool progressive;
  };
  const Case cases[] = {
      {"baseline RGB", 1000, 120, 3, false},
      {"baseline grey, odd width", 333, 90, 1, false},
      {"progressive RGB", 257, 100, 3, true},
  };
  for (const Case& c : cases) {
    const std::string jpeg = EncodeJpeg(c.width, c.height, c.components, c.progressive);
    const std::vector<std::string> expected = DecodeWithLibrary(jpeg).rows;
    // The compressed data in one block, so that its reading allocates
    // nothing while the rows come.
    StreamRef chain = Chunks(&context_, jpeg, jpeg.size());
    FilterStep step{"DCTDecode", nullptr};
    ApplyFilters(&context_, chain, {&step, 1}, DecodeFilterRegistry::Document(), false, nullptr);
    ImageRowReader reader(&context_, ImageGeometry{c.width, c.height, 8, c.components}, chain);
    uint64_t requestsAfterTwoRows = 0;
    uint64_t requestsBeforeLastRow = 0;
    int misplaced = 0;
    std::vector<std::string> rows;
    for (int y = 0; y < c.height; ++y) {
      if (y == c.height - 1) requestsBeforeLastRow = platform::GetHeapTestHooks().requestCount;
      const uint8_t* row = reader.NextRow();
      // The JPEG library writes a row on a vector boundary past the cache.
      if (reinterpret_cast<uintptr_t>(row) % 16 == 0) ++misplaced;
      rows.emplace_back(reinterpret_cast<const char*>(row), reader.RowBytes());
      if (y == 1) requestsAfterTwoRows = platform::GetHeapTestHooks().requestCount;
    }
    EXPECT_EQ(requestsBeforeLastRow, requestsAfterTwoRows) << c.name;
    EXPECT_EQ(misplaced, 0) << c.name;
    EXPECT_TRUE(rows == expected) << c.name;
  }
}

// A progressive image keeps every coefficient until its last scan is read;
// then the output reads them top to bottom, and the rows it has passed are
// given back as it goes. The rows stay the library's, also for an image
// cut short, whose output smooths each block with the rows above it; and a
// decode dropped half way leaves nothing behind.
TEST_F(DctFilterTest, AProgressiveDecodeGivesBackTheCoefficientRowsItsOutputPassed) {
  struct Case {
    const char* name;
    int width, height, components;
    size_t keptPercent;
  };
  const Case cases[] = {
      {"progressive RGB", 320, 240, 3, 100},
      {"progressive grey", 200, 300, 1, 100},
      {"progressive RGB cut short (smoothed)", 320, 240, 3, 60},
  };
  for (const Case& c : cases) {
    std::string jpeg = EncodeJpeg(c.width, c.height, c.components, true);
    jpeg.resize(jpeg.size() * c.keptPercent / 100);
    const std::vector<std::string> expected = DecodeWithLibrary(jpeg).rows;
    ASSERT_EQ(expected.size(), size_t(c.height)) << c.name;
    // Two bytes a sample; the default sampling halves both chroma planes.
    const uint64_t coefficientBytes = uint64_t(c.width) * uint64_t(c.height) * (c.components == 1 ? 2 : 3);
    const uint64_t before = context_.memory.bytesInUse;
    Ref<DctFilter> filter = Filter(jpeg);
    std::vector<std::string> rows;
    uint64_t afterFirstRow = 0;
    uint64_t atThreeQuarters = 0;
    for (int y = 0; y < c.height; ++y) {
      BlockRef block = filter->FetchBlock();
      ASSERT_EQ(CountOf(block), size_t(c.width * c.components)) << c.name;
      rows.emplace_back(reinterpret_cast<const char*>(block->Data()), block->Count());
      if (y == 0) afterFirstRow = filter->MemorySize();
      if (y == c.height * 3 / 4) atThreeQuarters = filter->MemorySize();
    }
    EXPECT_TRUE(rows == expected) << c.name;
    EXPECT_GT(afterFirstRow, coefficientBytes) << c.name;
    // Three quarters of the rows out, a lag of two block rows: well over a
    // third of the coefficients are given back.
    EXPECT_LT(atThreeQuarters + coefficientBytes / 3, afterFirstRow) << c.name;
    filter = {};
    EXPECT_EQ(context_.memory.bytesInUse, before) << c.name;
    // Dropped half way: the rows still held go with the decoder.
    filter = Filter(jpeg);
    for (int y = 0; y < c.height / 2; ++y) filter->FetchBlock();
    filter = {};
    EXPECT_EQ(context_.memory.bytesInUse, before) << c.name;
  }
}

TEST_F(DctFilterTest, ARowItsReaderStillHoldsIsNeverDecodedOver) {
  const std::string jpeg = EncodeJpeg(40, 30, 3, false);
  const std::vector<std::string> expected = DecodeWithLibrary(jpeg).rows;
  Ref<DctFilter> filter = Filter(jpeg);
  std::vector<BlockRef> held;
  for (size_t y = 0; y < expected.size(); ++y) {
    BlockRef block = filter->FetchBlock();
    ASSERT_EQ(CountOf(block), expected[y].size());
    // Every third row is kept to the end; the others are let go at once.
    if (y % 3 == 0) held.push_back(block);
  }
  for (size_t k = 0; k < held.size(); ++k) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held[k]->Data()), held[k]->Count()), expected[3 * k])
        << "row " << 3 * k;
  }
}

// The library's fast Huffman path needs a few kilobytes of input at hand;
// source blocks of any size reach it as runs of 32 KB (the last shorter),
// and a source error after a run is met only once that run is decoded;
// a source that must not be read ahead is read block by block.
TEST_F(DctFilterTest, ShortSourceBlocksReachTheLibraryInLongRuns) {
  const std::string jpeg = EncodeJpeg(900, 600, 3, false, 98);
  ASSERT_GT(jpeg.size(), 3u * 32768u);
  const size_t runs = (jpeg.size() + 32767) / 32768;
  const std::vector<std::string> expected = DecodeWithLibrary(jpeg).rows;
  struct Case {
    const char* name;
    size_t chunk;
  };
  const Case cases[] = {{"pages of 4 KB", 4096}, {"blocks of 100 bytes", 100}, {"the whole stream", jpeg.size()}};
  for (const Case& c : cases) {
    Ref<DctFilter> filter = Filter(jpeg, c.chunk);
    EXPECT_TRUE(Rows(*filter) == expected) << c.name;
    EXPECT_EQ(filter->SourceRuns(), c.chunk == jpeg.size() ? 1u : runs) << c.name;
  }
  // The source fails on its second block, while the first run is being
  // gathered: the header in the first block is read all the same, and the
  // error ends the image once the library asks for more.
  auto source = MakeRef<testing::ChunkSource>(&context_, jpeg, 4096);
  source->failAtFetch = 2;
  Ref<DctFilter> filter;
  EXPECT_FALSE(Capture(&context_, [&] { filter = MakeRef<DctFilter>(&context_, source); }).thrown);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->Width(), 900u);
  size_t rows = 0;
  testing::Caught caught = Capture(&context_, [&] {
    while (CountOf(filter->FetchBlock()) != 0) ++rows;
  });
  EXPECT_TRUE(caught.IsRuntime(runtime::kMalformed));
  EXPECT_LT(rows, expected.size());

  // A source that must not be read ahead (an inline image, whose content
  // stream goes on after the data): its blocks reach the library one at a
  // time, and none past the one that ends the image is fetched.
  const std::string followed = jpeg + std::string(20000, 'q');
  auto inlineSource = MakeRef<testing::ChunkSource>(&context_, followed, 100);
  inlineSource->readAhead = false;
  Ref<DctFilter> exact = MakeRef<DctFilter>(&context_, inlineSource);
  EXPECT_TRUE(Rows(*exact) == expected);
  EXPECT_EQ(inlineSource->fetches, (jpeg.size() + 99) / 100);
  EXPECT_EQ(exact->SourceRuns(), inlineSource->fetches);
}

TEST_F(DctFilterTest, TruncatedDataGivesRowsWithAWarning) {
  std::string jpeg = EncodeJpeg(80, 60, 3, false);
  std::string truncated = jpeg.substr(0, jpeg.size() * 6 / 10);
  Ref<DctFilter> filter = Filter(truncated, 700);
  std::vector<std::string> rows = Rows(*filter);
  LibraryDecode expected = DecodeWithLibrary(truncated);
  EXPECT_EQ(rows.size(), 60u);
  EXPECT_TRUE(rows == expected.rows);
  EXPECT_GT(expected.warnings, 0);
  EXPECT_GT(filter->WarningCount(), 0u);
  EXPECT_EQ(filter->FirstWarning(), JWRN_JPEG_EOF);
}

TEST_F(DctFilterTest, EveryRefillPastATruncatedEndWarnsOnceAndEndsTheImage) {
  // Cut inside the entropy-coded data at several places: every refill past
  // the end warns "premature end" once and answers an end-of-image marker,
  // as the library's own memory source does, so the warning counts match
  // and the image keeps its full height.
  std::string jpeg = EncodeJpeg(160, 48, 3, false);
  const size_t scan = jpeg.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  for (size_t percent : {10u, 50u, 80u, 99u}) {
    // Cut `percent` of the way through the scan data.
    std::string truncated = jpeg.substr(0, scan + 20 + (jpeg.size() - scan - 20) * percent / 100);
    LibraryDecode expected = DecodeWithLibrary(truncated);
    for (size_t chunk : {size_t{64}, size_t{4096}}) {
      Ref<DctFilter> filter = Filter(truncated, chunk);
      std::vector<std::string> rows = Rows(*filter);
      EXPECT_EQ(rows.size(), 48u) << percent << "% in chunks of " << chunk;
      EXPECT_TRUE(rows == expected.rows) << percent << "%";
      EXPECT_EQ(filter->WarningCount(), uint32_t(expected.warnings)) << percent << "%";
      EXPECT_EQ(filter->FirstWarning(), JWRN_JPEG_EOF) << percent << "%";
      EXPECT_EQ(JWRN_JPEG_EOF, 120);
    }
  }
  // Nothing at all: the library's "empty input" (message 42) ends the
  // decode as a malformed stream.
  EXPECT_EQ(JERR_INPUT_EMPTY, 42);
  EXPECT_TRUE(Capture(&context_, [&] { Filter(""); }).IsRuntime(runtime::kMalformed));
}

TEST_F(DctFilterTest, BadDataIsAnErrorNotACrash) {
  std::string jpeg = EncodeJpeg(16, 16, 1, false);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not a JPEG", "GIF89a and then some"},
      {"header cut short", jpeg.substr(0, 40)},
  };
  for (const Case& c : cases) {
    uint64_t before = context_.memory.bytesInUse;
    EXPECT_TRUE(Capture(&context_, [&] { Filter(c.bytes); }).IsRuntime(runtime::kMalformed)) << c.name;
    // Nothing the failed decoder held is left behind.
    EXPECT_EQ(context_.memory.bytesInUse, before) << c.name;
  }
}

TEST_F(DctFilterTest, AHugeClaimedSizeIsRefusedBeforeItIsAllocated) {
  // A progressive header that claims 65000 x 65000 pixels over a few bytes
  // of data would need gigabytes of coefficient buffers.
  std::string jpeg = EncodeJpeg(16, 16, 3, true);
  size_t frame = jpeg.find("\xFF\xC2");
  ASSERT_NE(frame, std::string::npos);
  for (size_t at : {frame + 5, frame + 7}) {
    jpeg[at] = static_cast<char>(0xFD);
    jpeg[at + 1] = static_cast<char>(0xE8);
  }
  Ref<DctFilter> filter = Filter(jpeg);
  EXPECT_EQ(filter->Width(), 65000u);
  EXPECT_TRUE(Capture(&context_, [&] { filter->FetchBlock(); }).IsRuntime(runtime::kOutOfMemory));
}

TEST_F(DctFilterTest, SourceErrorsPassThroughTheLibrary) {
  std::string jpeg = EncodeJpeg(40, 40, 3, false);
  auto source = MakeRef<testing::ChunkSource>(&context_, jpeg, 100);
  source->failAtFetch = 4;
  testing::Caught caught = Capture(&context_, [&] {
    auto filter = MakeRef<DctFilter>(&context_, source);
    Rows(*filter);
  });
  EXPECT_TRUE(caught.IsRuntime(runtime::kMalformed));
}

TEST_F(DctFilterTest, ARestartThatFailsLeavesAnErrorNotADanglingDecoder) {
  std::string jpeg = EncodeJpeg(24, 24, 3, false);
  auto source = MakeRef<testing::ChunkSource>(&context_, jpeg, 100);
  auto filter = MakeRef<DctFilter>(&context_, source);
  DctScaling* scaling = filter->Scaling();
  Rows(*filter);
  source->failAtFetch = source->fetches + 1;
  EXPECT_TRUE(Capture(&context_, [&] { filter->Restart(0); }).IsRuntime(runtime::kMalformed));
  EXPECT_TRUE(Capture(&context_, [&] { filter->FetchBlock(); }).IsRuntime(runtime::kMalformed));
  EXPECT_EQ(scaling->RequestReduction(2), 1u);
  // A restart that succeeds brings the image back.
  filter->Restart(0);
  EXPECT_EQ(Rows(*filter), DecodeWithLibrary(jpeg).rows);
}

TEST_F(DctFilterTest, ReducedSizeDecoding) {
  std::string jpeg = EncodeJpeg(100, 30, 3, false);
  Ref<DctFilter> odd = Filter(jpeg);
  EXPECT_EQ(odd->Scaling()->RequestReduction(3), 1u);
  EXPECT_EQ(odd->FetchBlock()->Count(), 300u);
  // Too late once decoding has started.
  EXPECT_EQ(odd->Scaling()->RequestReduction(2), 1u);

  StreamRef chain = Chunks(&context_, jpeg);
  FilterExtras extras;
  FilterStep step{"DCTDecode", nullptr};
  ApplyFilters(&context_, chain, {&step, 1}, DecodeFilterRegistry::Document(), false, &extras);
  ASSERT_NE(extras.scaling, nullptr);
  EXPECT_EQ(extras.scaling->RequestReduction(4), 4u);
  EXPECT_EQ(testing::Drain(*chain).size(), 25u * 3u * 8u);
  // 100 / 4 rounded up is 25 pixels of 3 bytes.
  StreamRef again = Chunks(&context_, jpeg);
  Ref<DctFilter> quarter = MakeRef<DctFilter>(&context_, again);
  quarter->Scaling()->RequestReduction(4);
  std::vector<std::string> quarterRows = Rows(*quarter);
  ASSERT_FALSE(quarterRows.empty());
  EXPECT_EQ(quarterRows[0].size(), 75u);
  EXPECT_TRUE(quarterRows == DecodeWithLibrary(jpeg, 4).rows);
  // A restart decodes at the reduced size again.
  quarter->Restart(0);
  EXPECT_EQ(quarter->Width(), 25u);
  EXPECT_TRUE(Rows(*quarter) == quarterRows);
}

}  // namespace
}  // namespace streams
