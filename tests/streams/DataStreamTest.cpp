/*
 * Tests for the stream layer: file-backed page sources, in-memory sources, sub-ranges, streams
 * chained over block sources, concatenation and the store that keeps decoded data for random
 * access. Each test builds a source (a temporary file, a byte array or a chunked test source),
 * wraps it in a stream, reads, and then checks the bytes and the counters (page reads, file reads,
 * seeks, fetches, restarts) that show how much work each layer did. The fixture makes a
 * per-process temporary directory in SetUp and removes it in TearDown, so files must be written
 * through WriteFile. Errors are captured with Capture or RuntimeCodeOf and checked by runtime code
 * instead of being left to propagate.
 */
#include "streams/DataStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "platform/FileIo.h"
#include "streams/ChainedStream.h"
#include "streams/ConcatStream.h"
#include "streams/FileRange.h"
#include "streams/FileStream.h"
#include "streams/MemoryDataSource.h"
#include "streams/StreamDataStore.h"
#include "streams/SubRangeStream.h"
#include "tests/streams/StreamTestSupport.h"
#include "tests/support/CaughtError.h"

namespace streams {
namespace {

using testing::Capture;
using testing::ChunkSource;
using testing::Chunks;
using testing::Drain;

// Counts the blocks asked of a data source.
class CountingSource final : public DataSource {
 public:
  CountingSource(LibraryContext* context, DataStoreRef inner)
      : DataSource(context), inner_(std::move(inner)) {}
  // Counts every request before forwarding it, including requests at or past the end that return
  // an empty block, so tests compare counts before and after a step rather than absolute totals.
  BlockRef GetBlock(uint64_t offset) override {
    ++fetches;
    return inner_->GetBlock(offset);
  }
  uint64_t Length() override { return inner_->Length(); }
  uint32_t MemorySize() const override { return inner_->MemorySize(); }
  int fetches = 0;

 private:
  DataStoreRef inner_;
};

// Widens each byte into its own char16_t with no UTF-8 decoding, so a multi-byte character becomes
// several code units; the wide-name test builds its device path by hand instead.
std::u16string ToU16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class DataStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes apart; within one process every test reuses
    // the name, since TearDown removes the directory and SetUp makes it again.
    directory_ = std::filesystem::temp_directory_path() /
                 ("streams-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = directory_ / name;
    // The temporary ofstream is flushed and closed at the end of this statement, before the path
    // is returned, so a FileStream opened right after sees every byte.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path.string();
  }
  Ref<FileStream> OpenFile(const std::string& path) {
    return FileStream::Open(&context_, ToU16(path).c_str());
  }
  static std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // With a period of 251, page starts fall at different points of the cycle (offset 4096 holds
    // 4096 % 251 = 80), so a block served from the wrong offset shows up in the comparison.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
  }

  LibraryContext context_;
  std::filesystem::path directory_;
};

TEST_F(DataStreamTest, FileBlocksEqualTheFileAtEveryOffset) {
  std::string bytes = Pattern(10000);
  Ref<FileStream> file = OpenFile(WriteFile("pattern.bin", bytes));
  EXPECT_EQ(file->Length(), 10000u);
  for (uint64_t offset = 0; offset <= 10001; ++offset) {
    BlockRef block = file->GetBlock(offset);
    // A block runs from the offset to the end of its 4096-byte page, capped at the file length:
    // offset 9000 gives min(12288, 10000) - 9000 = 1000 bytes, and offsets 10000 and 10001 give 0.
    uint64_t pageEnd = std::min<uint64_t>((offset / 4096 + 1) * 4096, 10000);
    uint64_t expected = offset < 10000 ? pageEnd - offset : 0;
    ASSERT_EQ(CountOf(block), expected) << "offset " << offset;
    if (expected > 0) {
      ASSERT_EQ(0, std::memcmp(block->Data(), bytes.data() + offset, expected)) << offset;
    }
  }
  // Three pages, each read from the file once.
  EXPECT_EQ(file->PageReads(), 3u);
  // An offset far past the file yields an empty block, not an error.
  EXPECT_EQ(CountOf(file->GetBlock(uint64_t{1} << 31)), 0u);

  // Memory pressure drops the pages nobody holds; a page in use stays.
  BlockRef held = file->GetBlock(5000);
  EXPECT_GT(file->MemorySize(), 3 * 4096u);
  context_.memory.PurgeCaches(1 << 20, true);
  // The bound leaves room for the held page, one page more and one run of kRunPages pages, so the
  // test does not depend on exactly which unheld pages survived.
  EXPECT_LT(file->MemorySize(), 2 * 4096u + FileStream::kRunPages * FileStream::kPageSize);
  // The block held since before the purge keeps its page, so this read adds no page read.
  EXPECT_EQ(file->GetBlock(5000)->Data()[0], 5000 % 251);
  EXPECT_EQ(file->PageReads(), 3u);
  // One read brings page 0 back and, in the same run, the dropped page 2.
  EXPECT_EQ(file->GetBlock(0)->Data()[1], 1);
  EXPECT_EQ(file->PageReads(), 5u);
  // Two file reads in all: one brought in the first three pages, and one brought back pages 0 and
  // 2 together.
  EXPECT_EQ(file->FileReads(), 2u);
}

TEST_F(DataStreamTest, ForgettingARangeDropsTheUnheldPagesWhollyInsideIt) {
  constexpr uint64_t kPage = FileStream::kPageSize;
  const std::string bytes = Pattern(12 * kPage);
  const std::string path = WriteFile("forget.bin", bytes);
  struct Case {
    // A byte range whose end is exclusive; a page is dropped only when it lies wholly inside, so
    // {kPage, 2 * kPage} drops page 1 alone.
    ByteRange range;
    uint64_t dropped;
  };
  // Page 5 is held by a reader throughout.
  const Case cases[] = {
      {{kPage + 100, 8 * kPage + 10}, 5},   // pages 2 to 7, less the held one
      {{0, 12 * kPage}, 11},                // the whole file
      {{kPage, 2 * kPage}, 1},              // exactly one page
      {{kPage + 1, 3 * kPage - 1}, 0},      // no page wholly inside
      {{2 * kPage, 2 * kPage}, 0},          // empty
      {{10 * kPage, uint64_t{1} << 40}, 2}, // past the end of the file and the read limit
      {{9 * kPage, 3 * kPage}, 0},          // reversed
      {{~uint64_t{0} - 5, ~uint64_t{0}}, 0}, // at the end of the offsets
  };
  for (const Case& c : cases) {
    // A fresh stream per case, so earlier forgets cannot change the counts of later cases.
    Ref<FileStream> file = OpenFile(path);
    for (uint64_t page = 0; page < 12; ++page) file->GetBlock(page * kPage);
    const BlockRef held = file->GetBlock(5 * kPage + 7);
    const uint64_t reads = file->PageReads();
    file->ForgetRange(c.range);
    for (uint64_t page = 0; page < 12; ++page) {
      ASSERT_EQ(file->GetBlock(page * kPage + 3)->Data()[0], static_cast<uint8_t>(bytes[page * kPage + 3]));
    }
    // Every page is read again, so the growth in page reads equals the pages that were dropped;
    // the case past the end of the file drops pages 10 and 11.
    EXPECT_EQ(file->PageReads() - reads, c.dropped) << c.range.start << ".." << c.range.end;
  }
}

TEST_F(DataStreamTest, SequentialFileReadsTakeRunsOfPagesWithoutSeeking) {
  const std::string bytes = Pattern(1 << 20);
  Ref<FileStream> file = OpenFile(WriteFile("large.bin", bytes));
  auto stream = MakeRef<SubRangeStream>(&context_, file, 0);
  std::string read;
  // Takes whatever contiguous run is available at each step instead of one byte at a time, the
  // same loop the corpus test uses.
  while (uint32_t available = stream->EnsureContiguous(1)) {
    read.append(reinterpret_cast<const char*>(stream->Cursor()), available);
    stream->Advance(available);
  }
  EXPECT_TRUE(read == bytes);
  // The pages, then the empty page that tells the end.
  EXPECT_EQ(file->PageReads(), 257u);
  // 1 MiB is 256 pages; read in runs of kRunPages they take 256 / kRunPages file reads, plus one
  // more that finds the end.
  EXPECT_EQ(file->FileReads(), 256u / FileStream::kRunPages + 1);
  // Only the first read positions the file.
  EXPECT_EQ(file->Seeks(), 1u);
}

TEST_F(DataStreamTest, FileOfExactlyOnePage) {
  Ref<FileStream> file = OpenFile(WriteFile("page.bin", Pattern(4096)));
  // A page-aligned end: (4095 / 4096 + 1) * 4096 - 4095 leaves exactly one byte at offset 4095,
  // and offset 4096 is already past the file.
  EXPECT_EQ(CountOf(file->GetBlock(4096)), 0u);
  EXPECT_EQ(CountOf(file->GetBlock(4095)), 1u);
}

TEST_F(DataStreamTest, DevicePathsUseBackslashesAndWideNames) {
  std::string path = WriteFile("caf\xC3\xA9.bin", Pattern(300));
  std::u16string device;
  // The file was written under its UTF-8 name, while the device path carries é as the single unit
  // U+00E9, so opening must map the wide name back to that same file.
  for (char c : directory_.string()) device.push_back(c == '/' ? u'\\' : char16_t(c));
  device += u"\\caf\u00e9.bin";
  Ref<FileStream> file = FileStream::Open(&context_, device.c_str());
  EXPECT_EQ(file->Length(), 300u);

  testing::Caught missing = Capture(&context_, [&] { OpenFile(path + ".missing"); });
  // A missing file surfaces as a captured runtime error with code kOverflow.
  EXPECT_TRUE(missing.IsRuntime(runtime::kOverflow));
  // A high surrogate followed by 'x' is unpaired and has no valid encoding; opening it gives null
  // rather than a file.
  const char16_t unpaired[] = {u'/', 0xD800, u'x', 0};
  EXPECT_EQ(platform::_wfopen(unpaired, u"rb"), nullptr);
}

TEST_F(DataStreamTest, SeekInsideTheBufferFetchesNothing) {
  Ref<FileStream> file = OpenFile(WriteFile("seek.bin", Pattern(10000)));
  auto counting = MakeRef<CountingSource>(&context_, file);
  auto stream = MakeRef<SubRangeStream>(&context_, counting, 0);
  // All of the first 100 bytes lie in the first page, so one fetch serves them.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(stream->ReadU8(), i % 251);
  EXPECT_EQ(counting->fetches, 1);

  stream->Seek(10);
  EXPECT_EQ(stream->ReadU8(), 10);
  EXPECT_EQ(counting->fetches, 1);

  stream->Seek(9000);
  EXPECT_EQ(stream->Position(), 9000u);
  EXPECT_EQ(stream->ReadU8(), 9000 % 251);
  EXPECT_EQ(counting->fetches, 2);
  // Position 20 is back in page 0 while the stream now holds the block at 9000, so this seek costs
  // a third fetch: the earlier block was not kept.
  stream->Seek(20);
  EXPECT_EQ(stream->ReadU8(), 20);
  EXPECT_EQ(counting->fetches, 3);
}

TEST_F(DataStreamTest, ContiguousRunsAcrossBlocks) {
  auto stream = MakeRef<ChainedStream>(&context_, Chunks(&context_, "abcdefghij", 3));
  // With 3-byte chunks a 7-byte run spans three blocks, so it is assembled contiguously without
  // moving the position.
  ASSERT_GE(stream->EnsureContiguous(7), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->Cursor()), 7), "abcdefg");
  EXPECT_EQ(stream->Position(), 0u);
  stream->Advance(2);
  // A longer run from inside the side buffer.
  ASSERT_GE(stream->EnsureContiguous(6), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->Cursor()), 6), "cdefgh");
  std::string rest;
  while (!stream->AtEnd()) rest.push_back(static_cast<char>(stream->ReadU8()));
  EXPECT_EQ(rest, "cdefghij");

  auto shortStream = MakeRef<ChainedStream>(&context_, Chunks(&context_, "abcdefghij", 4));
  shortStream->Advance(1);
  // Only 9 bytes remain after the first, so EnsureContiguous reports 9 while RequireContiguous
  // raises kMalformed for 20.
  EXPECT_EQ(shortStream->EnsureContiguous(20), 9u);
  EXPECT_TRUE(Capture(&context_, [&] { shortStream->RequireContiguous(20); })
                  .IsRuntime(runtime::kMalformed));
  shortStream->Advance(9);
  // At the end EnsureContiguous returns 0, the value that ends every read loop in these tests.
  EXPECT_EQ(shortStream->EnsureContiguous(1), 0u);
  EXPECT_TRUE(Capture(&context_, [&] { shortStream->ReadU8(); }).IsRuntime(runtime::kMalformed));
}

TEST_F(DataStreamTest, SkipLineEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t position;
  };
  // SkipLineEnd moves past the next line end: CR LF counts as one even across one-byte blocks, a
  // CR followed by another CR stops after the first, and with no line end the stream reaches the
  // end of data.
  const Case cases[] = {
      {"first of CR CR LF", "ab\r\r\nx", 3},
      {"CR LF together", "ab\r\nx", 4},
      {"LF alone", "\nx", 1},
      {"end of data", "abc", 3},
  };
  for (const Case& c : cases) {
    auto stream = MakeRef<ChainedStream>(&context_, Chunks(&context_, c.bytes, 1));
    stream->SkipLineEnd();
    EXPECT_EQ(stream->Position(), c.position) << c.name;
  }
}

TEST_F(DataStreamTest, NumberStartsAndStringSearches) {
  struct Search {
    const char* name;
    std::string bytes;
    std::string text;
    int64_t limit;
    bool found;
    uint64_t position;  // where the stream stands afterwards
  };
  const Search searches[] = {
      {"empty text: found, nothing read", "xyz", "", 0, true, 0},
      {"limit below the text's length: nothing read", "d1", "d1", 1, false, 0},
      {"negative limit", "d1", "d1", -1, false, 0},
      {"at once", "d1 0 0", "d1", 2, true, 2},
      {"a match ending exactly at the limit", "  d1", "d1", 4, true, 4},
      {"a match one byte past the limit", "   d1", "d1", 4, false, 3},
      {"data ends first", "ab", "abc", 10, false, 0},
      {"split across one-byte blocks", "xxd0d1", "d1", 100, true, 6},
  };
  for (const Search& c : searches) {
    auto stream = MakeRef<ChainedStream>(&context_, Chunks(&context_, c.bytes, 1));
    // A match counts only if it ends within limit bytes of the start: "  d1" ends at 4 and is
    // found with limit 4, while "   d1" would end at 5 and is not.
    EXPECT_EQ(stream->SkipPastString(c.text, c.limit), c.found) << c.name;
    EXPECT_EQ(stream->Position(), c.position) << c.name;
  }
  const struct {
    std::string bytes;
    bool number;
  } starts[] = {{"7", true}, {"-1", true}, {"+.5", true}, {".5", true}, {"d1", false}, {"", false}, {" 1", false}};
  for (const auto& c : starts) {
    auto stream = MakeRef<ChainedStream>(&context_, Chunks(&context_, c.bytes, 1));
    EXPECT_EQ(stream->AtNumberStart(), c.number) << "'" << c.bytes << "'";
    // Every case leaves the position at 0, so AtNumberStart only looks ahead: a sign, a dot or a
    // digit starts a number, a leading space does not.
    EXPECT_EQ(stream->Position(), 0u);
  }
}

TEST_F(DataStreamTest, FieldsBitsAndSampleTables) {
  auto stream = MakeRef<ChainedStream>(
      &context_, Chunks(&context_, testing::Bytes({0x12, 0x34, 0x56, 0xAB, 0xFF}), 2));
  const int32_t widths[] = {1, 0, 2};
  uint64_t fields[3] = {9, 9, 9};
  // Widths are in bytes, read big-endian: a width of 0 yields 0 and reads nothing, and the 2-byte
  // field takes 0x34 and 0x56 across the boundary between the 2-byte chunks.
  stream->ReadFieldsBE(fields, widths, 3);
  EXPECT_EQ(fields[0], 0x12u);
  EXPECT_EQ(fields[1], 0u);
  EXPECT_EQ(fields[2], 0x3456u);
  EXPECT_EQ(stream->Position(), 3u);
  EXPECT_EQ(stream->ReadBits(4), 0xAu);
  // ReadBits(4) takes the high nibble of 0xAB; the next 8 bits are its low nibble B and the high
  // nibble of 0xFF, giving 0xBF.
  EXPECT_EQ(stream->ReadBits(8), 0xBFu);

  auto samples = MakeRef<ChainedStream>(
      &context_, Chunks(&context_, testing::Bytes({0xFF, 0x80, 0x00, 0x7F, 0xFF, 0xFF, 0xFF}), 3));
  uint16_t one[1];
  // One one-byte sample: 0xFF spreads to the full 16-bit range, 65535.
  samples->ReadLutSamples16(one, 1, 1);
  EXPECT_EQ(one[0], 65535);
  uint16_t two[3];
  samples->ReadLutSamples16(two, 3, 2);
  // Three two-byte samples: 0x8000 comes out one higher, as 32769, while 0x7FFF stays 32767.
  EXPECT_EQ(two[0], 32769);
  EXPECT_EQ(two[1], 32767);
  // 0xFFFF would become 65536, which a 16-bit sample cannot hold.
  EXPECT_EQ(two[2], 65535);
}

TEST_F(DataStreamTest, BytesAsWordsAcrossBlocks) {
  auto stream = MakeRef<ChainedStream>(&context_, Chunks(&context_, testing::Bytes({0xC8, 0x01, 0x02}), 1));
  uint32_t words[3] = {9, 9, 9};
  stream->ReadBytesAsWords(2, words);
  EXPECT_EQ(words[0], 0xC8u);  // zero-extended, not sign-extended
  EXPECT_EQ(words[1], 0x01u);
  EXPECT_EQ(words[2], 9u);
  EXPECT_EQ(stream->Position(), 2u);
  // Fewer bytes than asked: code 2, and nothing is taken.
  EXPECT_TRUE(Capture(&context_, [&] { stream->ReadBytesAsWords(2, words); }).IsRuntime(runtime::kMalformed));
  // The failed call wrote no words either, not only consumed no bytes.
  EXPECT_EQ(words[0], 0xC8u);
  EXPECT_EQ(stream->Position(), 2u);
  EXPECT_EQ(stream->ReadU8(), 0x02);
}

TEST_F(DataStreamTest, ResetBuffersKeepsThePositionAndTriesTheSourceAgain) {
  const uint8_t bytes[] = {1, 2, 3};
  auto counting = MakeRef<CountingSource>(&context_, MakeRef<MemoryDataSource>(&context_, bytes, 3));
  auto stream = MakeRef<SubRangeStream>(&context_, counting, 0);
  stream->ReadU8();
  stream->Advance(2);
  EXPECT_TRUE(stream->AtEnd());
  int before = counting->fetches;
  // Drops the buffers but not the position and asks the source again, which raises the fetch
  // count; Seek(1) afterwards shows the stream can still go back.
  stream->ResetBuffers();
  EXPECT_EQ(stream->Position(), 3u);
  EXPECT_TRUE(stream->AtEnd());
  EXPECT_GT(counting->fetches, before);
  stream->Seek(1);
  EXPECT_EQ(stream->ReadU8(), 2);
}

TEST_F(DataStreamTest, FetchGuardResynchronisesAfterAnError) {
  std::string bytes = Pattern(50);
  auto source = MakeRef<ChunkSource>(&context_, bytes, 10);
  auto stream = MakeRef<ChainedStream>(&context_, source);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(stream->ReadU8(), i);
  // Arms a failure on the source's next fetch.
  source->failAtFetch = source->fetches + 1;
  // The next refill crosses into the third block and fails.
  stream->Advance(5);
  EXPECT_TRUE(Capture(&context_, [&] { stream->ReadU8(); }).IsRuntime(runtime::kMalformed));
  EXPECT_TRUE(stream->RestartPending());
  EXPECT_EQ(stream->Position(), 20u);
  // The source restarts and the stream goes on at its read position.
  for (int i = 20; i < 50; ++i) ASSERT_EQ(stream->ReadU8(), i) << i;
  EXPECT_EQ(source->restarts, 1u);
  EXPECT_TRUE(stream->AtEnd());
}

class TextMembers final : public ConcatMembers {
 public:
  TextMembers(LibraryContext* context, std::vector<std::string> texts)
      : ConcatMembers(context), texts_(std::move(texts)) {}
  size_t Count() const override { return texts_.size(); }
  // Builds a new 2-byte-chunk stream each call, so a member reopened after Restart reads from its
  // beginning.
  StreamRef Open(size_t index) override { return Chunks(Context(), texts_[index], 2); }

 private:
  std::vector<std::string> texts_;
};

TEST_F(DataStreamTest, ConcatenationReadsEveryMember) {
  struct Case {
    const char* name;
    std::vector<std::string> members;
    bool separator;
    std::string expected;
  };
  // With a separator a single space goes between each pair of members, an empty one included,
  // hence the two spaces around the empty middle member; no members give no bytes.
  const Case cases[] = {
      {"separated", {"q", "Q"}, true, "q Q"},
      {"joined", {"q", "Q"}, false, "qQ"},
      // An empty member ends only itself; the members after it still read.
      {"empty middle member", {"q 1 0 0 1 0 0 cm", "", "Q"}, true, "q 1 0 0 1 0 0 cm  Q"},
      {"empty middle, joined", {"abc", "", "def"}, false, "abcdef"},
      {"empty first member", {"", "x"}, false, "x"},
      {"no members", {}, true, ""},
  };
  for (const Case& c : cases) {
    auto concat = MakeRef<ConcatStream>(&context_, MakeRef<TextMembers>(&context_, c.members),
                                        c.separator);
    EXPECT_EQ(Drain(*concat), c.expected) << c.name;
    EXPECT_TRUE(concat->AtEnd()) << c.name;
    // A restart must replay the same bytes, reopening every member.
    concat->Restart(0);
    EXPECT_EQ(Drain(*concat), c.expected) << c.name << " after restart";
  }
}

TEST_F(DataStreamTest, MemorySourceAndRanges) {
  const uint8_t bytes[] = {10, 11, 12, 13, 14, 15};
  auto memory = MakeRef<MemoryDataSource>(&context_, bytes, 6);
  EXPECT_EQ(CountOf(memory->GetBlock(6)), 0u);
  EXPECT_EQ(CountOf(memory->GetBlock(5)), 1u);
  EXPECT_EQ(CountOf(memory->GetBlock(uint64_t{1} << 32)), 0u);
  EXPECT_EQ(memory->MemorySize(), 32u);
  auto empty = MakeRef<MemoryDataSource>(&context_, nullptr, 0);
  EXPECT_EQ(CountOf(empty->GetBlock(0)), 0u);

  // The range covers source bytes 1 to 3 (length 3): range offset 1 is source byte 2, value 12,
  // with two bytes left to the range end, and offset 3 is already past it.
  auto range = MakeRef<FileRange>(&context_, memory, 1, 4);
  BlockRef block = range->GetBlock(1);
  ASSERT_EQ(CountOf(block), 2u);
  EXPECT_EQ(block->Data()[0], 12);
  EXPECT_EQ(CountOf(range->GetBlock(3)), 0u);
  EXPECT_EQ(range->Length(), 3u);
}

TEST_F(DataStreamTest, DecodedStoreServesRandomOffsets) {
  std::string bytes = Pattern(1000);
  auto source = MakeRef<ChunkSource>(&context_, bytes, 64);
  auto store = MakeRef<StreamDataStore>(&context_, source);
  EXPECT_EQ(store->Length(), 1000u);
  // Offsets out of order, both forward and back, must each give the byte at that offset; the
  // length itself, 1000, gives an empty block.
  for (uint64_t offset : {500u, 10u, 999u, 0u, 640u, 1000u, 70u}) {
    BlockRef block = store->GetBlock(offset);
    if (offset == 1000) {
      EXPECT_EQ(CountOf(block), 0u);
      continue;
    }
    ASSERT_GT(CountOf(block), 0u) << offset;
    EXPECT_EQ(block->Data()[0], offset % 251) << offset;
  }
  // A sub-range from 990 reads just the last 10 decoded bytes through the store.
  auto stream = MakeRef<SubRangeStream>(&context_, store, 990);
  std::string tail;
  while (!stream->AtEnd()) tail.push_back(static_cast<char>(stream->ReadU8()));
  EXPECT_EQ(tail, bytes.substr(990));
}

TEST_F(DataStreamTest, DecodedStoreKeepsPagesSoRandomReadsDecodeOnce) {
  // 200 KB of decoded data in odd-sized source blocks, read at random the
  // way a font parser jumps about: every page is decoded once, not once
  // per jump backwards.
  const std::string bytes = Pattern(200000);
  auto source = MakeRef<ChunkSource>(&context_, bytes, 1000);
  auto store = MakeRef<StreamDataStore>(&context_, source);
  uint32_t seed = 1;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Uses the higher bits of the linear congruential seed, reduced to an offset inside the data.
    const uint64_t offset = (seed >> 8) % bytes.size();
    BlockRef block = store->GetBlock(offset);
    ASSERT_GT(CountOf(block), 0u) << offset;
    // A block may reach past what this comparison needs, so only up to the end of the data is
    // checked.
    const size_t count = std::min<size_t>(block->Count(), bytes.size() - offset);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(block->Data()), count),
              bytes.substr(offset, count)) << offset;
  }
  EXPECT_EQ(store->Restarts(), 0u);
  // 200 source blocks plus slack: each source block was fetched about once despite 2000 random
  // jumps, and no restart was needed.
  EXPECT_LE(source->fetches, bytes.size() / 1000 + 2);
  EXPECT_EQ(store->Length(), bytes.size());
  EXPECT_EQ(CountOf(store->GetBlock(bytes.size())), 0u);
  EXPECT_EQ(CountOf(store->GetBlock(bytes.size() - 1)), 1u);

  // Under memory pressure pages go; a read before the decode position then
  // restarts the source and still reads right.
  context_.cacheManager.FreeBytes(UINT64_MAX / 2, false);
  BlockRef again = store->GetBlock(5);
  ASSERT_GT(CountOf(again), 0u);
  EXPECT_EQ(again->Data()[0], bytes[5]);
  EXPECT_EQ(store->Restarts(), 1u);
}

// A source fetch that fails while a page is being put together (a decoder
// out of memory): the bytes the page had taken from the source were
// dropped with it, so the next read went on at the right page offset with
// the wrong bytes, and every later page was shifted. Whichever fetch
// fails, the failed read raises and every later read gives the data.
TEST_F(DataStreamTest, DecodedStoreKeepsItsPlaceWhenAFetchFails) {
  const std::string bytes = Pattern(20000);
  // The source yields 20 fetches of 1000 bytes, so each failure point from 1 to 12 lands inside
  // the data.
  for (uint64_t failing = 1; failing <= 12; ++failing) {
    auto source = MakeRef<ChunkSource>(&context_, bytes, 1000);
    auto store = MakeRef<StreamDataStore>(&context_, source);
    source->failAtFetch = failing;
    int failed = 0;
    // A stride of 1500 crosses page and source-block boundaries at different points on each read.
    for (uint64_t offset = 0; offset < bytes.size(); offset += 1500) {
      BlockRef block;
      // RuntimeCodeOf returns -1 when nothing was raised; after a raise the same offset is read
      // once more and must then give the right bytes.
      if (testsupport::RuntimeCodeOf(&context_, [&] { block = store->GetBlock(offset); }) != -1) {
        ++failed;
        block = store->GetBlock(offset);
      }
      ASSERT_GT(CountOf(block), 0u) << failing << ": " << offset;
      const size_t count = std::min<size_t>(block->Count(), bytes.size() - offset);
      ASSERT_EQ(std::memcmp(block->Data(), bytes.data() + offset, count), 0) << failing << ": " << offset;
    }
    EXPECT_EQ(failed, 1) << failing;
    // The store went on from where it stood instead of restarting the source.
    EXPECT_EQ(store->Restarts(), 0u) << failing;
  }
}

}  // namespace
}  // namespace streams
