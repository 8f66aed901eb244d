// Streams opened in turn over one deflated stream share the decoder states
// saved where one of them read far to get to a position: a later stream
// resumes there instead of decoding from the start, and reads what a
// stream without them reads.
#include "streams/ResumePoints.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "streams/ChainedStream.h"
#include "streams/FlateFilter.h"
#include "tests/streams/StreamTestSupport.h"

namespace streams {
namespace {

std::string Compress(const std::string& raw) {
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                      raw.size(), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// Bytes that deflate compresses only so far, so that decoding them is work.
std::string Sample(size_t size) {
  std::string raw(size, '\0');
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    raw[i] = static_cast<char>('a' + (state >> 16) % 16);
  }
  return raw;
}

// A stream over deflated bytes, with its raw source to count its reads.
struct Opened {
  Ref<testing::ChunkSource> raw;
  Ref<ChainedStream> stream;
};

Opened Open(LibraryContext* context, const std::string& bytes, const ResumePointsRef& points) {
  Opened out;
  out.raw = MakeRef<testing::ChunkSource>(context, bytes, 4096);
  out.raw->seekable = true;
  out.stream = MakeRef<ChainedStream>(context, MakeRef<FlateFilter>(context, StreamRef(out.raw)));
  if (points) out.stream->UseResumePoints(points);
  return out;
}

// Up to `count` bytes from `position`.
std::string ReadAt(DataStream& stream, uint64_t position, size_t count) {
  stream.Seek(position);
  std::string out(count, '\0');
  out.resize(stream.Read({reinterpret_cast<uint8_t*>(out.data()), count}));
  return out;
}

class ResumePointsTest : public ::testing::Test {
 protected:
  LibraryContext context_;
};

TEST_F(ResumePointsTest, StreamsResumeNearTheirPositionAndReadAsFromTheStart) {
  const std::string compressed = Compress(Sample(600000));
  std::string corrupt = compressed;
  corrupt[compressed.size() * 3 / 4] = static_cast<char>(corrupt[compressed.size() * 3 / 4] ^ 0xFF);
  const struct {
    const char* name;
    std::string bytes;
    bool room;
  } kCases[] = {
      {"intact", compressed, true},
      {"corrupt after the points", corrupt, true},
      {"truncated after the points", compressed.substr(0, compressed.size() * 2 / 3), true},
      {"no memory to spare", compressed, false},
  };
  // Far forward from the start, back, then far forward past a point.
  const uint64_t kPositions[] = {200000, 100, 300000, 380000, 500000, 10};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Opened plain = Open(&context_, c.bytes, {});
    std::string expected;
    for (uint64_t position : kPositions) expected += ReadAt(*plain.stream, position, 300) + "|";
    ASSERT_GT(expected.size(), 4 * 300u);

    ResumePointsRef points = MakeRef<ResumePoints>(&context_);
    const uint64_t soft = context_.memory.softLimit, hard = context_.memory.hardLimit;
    if (!c.room) {
      context_.memory.hardLimit = context_.memory.bytesInUse + (8u << 20);
      context_.memory.softLimit = context_.memory.bytesInUse;
    }
    std::string reads[2];
    uint64_t fetches[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
      Opened opened = Open(&context_, c.bytes, points);
      for (uint64_t position : kPositions) reads[pass] += ReadAt(*opened.stream, position, 300) + "|";
      fetches[pass] = opened.raw->fetches;
    }
    context_.memory.softLimit = soft;
    context_.memory.hardLimit = hard;
    EXPECT_EQ(reads[0], expected);
    EXPECT_EQ(reads[1], expected);
    if (c.room) {
      EXPECT_GE(points->Count(), 2u);
      // The second stream decodes from a point before each far position:
      // a fraction of what the first decoded.
      EXPECT_LT(fetches[1] * 2, fetches[0]) << fetches[1] << " of " << fetches[0];
    } else {
      EXPECT_EQ(points->Count(), 0u);
      EXPECT_EQ(fetches[1], fetches[0]);
    }
  }
}

}  // namespace
}  // namespace streams
