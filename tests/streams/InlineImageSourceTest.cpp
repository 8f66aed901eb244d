/*
 * Checks InlineImageSource, which hands out a content stream in blocks that each begin at an 'E',
 * so a reader can look for the EI keyword at a block's start. The tests cover block boundaries,
 * also across small content chunks, and AtEnd. They also check where the content stream stands
 * once the source is destroyed. Two ways of stopping early are covered: LimitTo, a byte count, and
 * StopAtEndKeyword, whose rule for recognising EI differs between binary and text-encoded data.
 */
#include "streams/InlineImageSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "streams/ChainedStream.h"
#include "tests/streams/StreamTestSupport.h"

namespace streams {
namespace {

using testing::Chunks;

class InlineImageSourceTest : public ::testing::Test {
 protected:
  // First advances the content stream by skip bytes, then reads blocks until an empty one and
  // checks that the source reports AtEnd.
  std::vector<std::string> Blocks(const std::string& content, size_t chunk, size_t skip = 0) {
    auto stream = MakeRef<ChainedStream>(&context_, Chunks(&context_, content, chunk));
    stream->Advance(skip);
    auto source = MakeRef<InlineImageSource>(&context_, stream);
    std::vector<std::string> blocks;
    for (BlockRef block = source->FetchBlock(); CountOf(block) > 0; block = source->FetchBlock()) {
      blocks.emplace_back(reinterpret_cast<const char*>(block->Data()), block->Count());
    }
    EXPECT_TRUE(source->AtEnd());
    return blocks;
  }
  LibraryContext context_;
};

TEST_F(InlineImageSourceTest, BlocksStartAtEveryE) {
  using List = std::vector<std::string>;
  // Each E starts a new block: '12', 'E4', 'EI Q'. Skipping 3 bytes of 'ID xyEI' starts the source
  // at 'x'.
  EXPECT_EQ(Blocks("12E4EI Q", 100), (List{"12", "E4", "EI Q"}));
  EXPECT_EQ(Blocks("ID xyEI", 100, 3), (List{"xy", "EI"}));
  EXPECT_EQ(Blocks("E", 100), (List{"E"}));
  // Across small content blocks the bytes still come in order, and every
  // "E" still leads a block.
  std::string joined;
  // With 3-byte chunks, a block may also end at a chunk edge, so only two things are checked: no E
  // after a block's first byte, and the joined text.
  for (const std::string& block : Blocks("abcdEfgEEhiEI Q", 3)) {
    size_t e = block.find('E');
    EXPECT_TRUE(e == std::string::npos || e == 0) << block;
    joined += block;
  }
  EXPECT_EQ(joined, "abcdEfgEEhiEI Q");
}

TEST_F(InlineImageSourceTest, AtEndFollowsTheContentStream) {
  auto stream = MakeRef<ChainedStream>(&context_, Chunks(&context_, "ab", 1));
  auto source = MakeRef<InlineImageSource>(&context_, stream);
  EXPECT_FALSE(source->AtEnd());
  // With 1-byte chunks, two fetches take both bytes.
  source->FetchBlock();
  source->FetchBlock();
  EXPECT_TRUE(source->AtEnd());
}

TEST_F(InlineImageSourceTest, ContentStandsAfterTheLastBlockHandedOut) {
  struct Case {
    const char* name;
    std::string content;
    size_t fetches;
    uint64_t position;  // of the content once the source is gone
  };
  // 'ab cd EI Q' gives a first block 'ab cd ', consumed whole: 6 bytes. 'ab Ecd EI Q' gives 'ab '
  // and 'Ecd ', 3 + 4 = 7 bytes.
  const Case cases[] = {
      // However little of the block a reader used, all of it is consumed.
      {"one block", "ab cd EI Q", 1, 6},
      {"two blocks", "ab Ecd EI Q", 2, 7},
      {"nothing fetched", "ab EI", 0, 0},
  };
  for (const Case& c : cases) {
    auto stream = MakeRef<ChainedStream>(&context_, Chunks(&context_, c.content, 100));
    {
      auto source = MakeRef<InlineImageSource>(&context_, stream);
      EXPECT_EQ(source->MemorySize(), 32u);
      for (size_t i = 0; i < c.fetches; ++i) source->FetchBlock();
    }
    // The source was destroyed at the end of the inner scope, so the position shows what it
    // consumed.
    EXPECT_EQ(stream->Position(), c.position) << c.name;
  }
}

TEST_F(InlineImageSourceTest, LimitsAndTheEndKeyword) {
  // Returns each block in brackets, followed by the content position once the source is gone.
  auto blocks = [&](const std::string& content, bool stop, uint64_t limit, bool binary = false) {
    auto stream = MakeRef<ChainedStream>(&context_, Chunks(&context_, content, 100));
    std::string data;
    {
      auto source = MakeRef<InlineImageSource>(&context_, stream);
      if (stop) source->StopAtEndKeyword(binary);
      source->LimitTo(limit);
      for (BlockRef block = source->FetchBlock(); CountOf(block) > 0;
           block = source->FetchBlock()) {
        data += "[" + std::string(reinterpret_cast<const char*>(block->Data()), block->Count()) +
                "]";
      }
      EXPECT_TRUE(source->AtEnd());
    }
    return data + std::to_string(stream->Position());
  };
  // With limit 4 and no keyword stop, 'ab ' is followed by only 'E', ending at 4. With the stop,
  // EI is left unread at 3.
  EXPECT_EQ(blocks("ab EI Q", false, 4), "[ab ][E]4");
  EXPECT_EQ(blocks("ab EI Q", true, UINT64_MAX), "[ab ]3");
  // Only a keyword after white space and before a delimiter ends the data.
  EXPECT_EQ(blocks("aEI EIx EI/", true, UINT64_MAX), "[a][EI ][EIx ]8");
  // Above, 'aEI' has no white space before EI and 'EIx' no delimiter after it, so only 'EI/' ends
  // the data, after 1 + 3 + 4 = 8 bytes. Here, EI at the very start ends the data before any
  // block.
  EXPECT_EQ(blocks("EI", true, UINT64_MAX), "0");
  // Binary data may run straight into their EI when content text follows
  // it (or the content ends); text-encoded data may not.
  struct Case {
    const char* name;
    std::string content;
    bool binary;
    std::string expected;
  };
  // After the byte 1, EI followed by text, by the content's end or by a delimiter ends binary data
  // after 1 byte. Binary bytes after 'EI ' make it data, so all 6 bytes come out.
  const Case cases[] = {
      {"binary, text after EI", "\x01" "EI Q 1 w", true, "[\x01]1"},
      {"binary, EI ends the content", "\x01" "EI", true, "[\x01]1"},
      {"binary, EI then a delimiter", "\x01" "EI/x", true, "[\x01]1"},
      {"binary, binary bytes after EI", "\x01" "EI \xFF\x02", true, "[\x01][EI \xFF\x02]6"},
      {"binary, EI inside a word", "aEIx EI", true, "[a][EIx ]5"},
      {"text, no white space before EI", "aEI Q", false, "[a][EI Q]5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blocks(c.content, true, UINT64_MAX, c.binary), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace streams
