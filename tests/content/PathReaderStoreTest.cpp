// Paths read again parse their operands into one value store kept from read
// to read; what the operands a path leaves alone put there must stay
// bounded however many paths a page reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/PathReader.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/content/ContentTestSupport.h"

namespace {

// Kind and whole-unit coordinates of each point, for comparison.
std::vector<int> Described(const runtime::ArenaVector<runtime::PackedPoint>& segments) {
  std::vector<int> out;
  for (uint32_t i = 0; i < segments.Size(); ++i) {
    out.push_back(segments[i].PointKind());
    out.push_back(segments[i].X() >> 16);
    out.push_back(segments[i].Y() >> 16);
  }
  return out;
}

TEST(PathReaderStoreTest, ReadsShareOneStoreAndReplaceItOnceItHoldsTooMuch) {
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 4096, 1024);
  // The first path puts nothing in the store; the second leaves a
  // kilobyte string to the operator between its segments.
  const std::string plain = "0 0 m 10 0 l 10 10 l S\n";
  const std::string wordy = "0 0 m (" + std::string(1000, 'x') + ") gs 10 0 l 10 10 l S\n";
  const std::string content = plain + wordy;
  auto stream = contenttest::StreamOver(&context, content);
  const std::vector<int> expected = {runtime::PackedPoint::kMove, 0,  0, runtime::PackedPoint::kLine, 10, 0,
                                     runtime::PackedPoint::kLine, 10, 10};

  runtime::StoreRef store;
  for (int read = 0; read < 3; ++read) {
    runtime::ArenaVector<runtime::PackedPoint> segments(arena, 8);
    content::PathReader::Read(&context, *stream, 0, segments, store);
    EXPECT_EQ(Described(segments), expected) << "plain read " << read;
  }
  ASSERT_TRUE(store);
  EXPECT_EQ(store->BytesHeld(), 0u);

  // Forty kilobytes of strings over the reads: the store keeps those of
  // several reads, and is replaced before it holds much past the bound.
  std::vector<size_t> held;
  for (int read = 0; read < 40; ++read) {
    runtime::ArenaVector<runtime::PackedPoint> segments(arena, 8);
    content::PathReader::Read(&context, *stream, plain.size(), segments, store);
    EXPECT_EQ(Described(segments), expected) << "wordy read " << read;
    held.push_back(store->BytesHeld());
  }
  EXPECT_GT(held[1], held[0]) << "the second read used a store of its own";
  EXPECT_LE(*std::max_element(held.begin(), held.end()), content::PathReader::kReusedStoreBytes + 4096);
}

}  // namespace
