/*
 * Checks the Flate decoder against zlib itself. Data is compressed with zlib and decoded through
 * the filter in several block sizes. Intact data must come back exactly. Damaged data must give
 * what zlib's own inflate produced before stopping, with no error. Predictor output is checked
 * against PNG and TIFF encoders written here from the formats' definitions. Other tests save a
 * decoder state mid-stream over a seekable source and resume it in a fresh filter. They also cover
 * zlib running out of memory and which predictor parameters are accepted.
 */
#include "streams/FlateFilter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "streams/PredictorFilter.h"
#include "tests/streams/StreamTestSupport.h"

namespace streams {
namespace {

using testing::Capture;
using testing::DecodeWith;

std::string Compress(const std::string& raw) {
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9),
            Z_OK);
  out.resize(size);
  return out;
}

// What zlib itself makes of the bytes before it stops, for any reason.
std::string InflatePrefix(const std::string& compressed) {
  // The loop runs while inflate returns Z_OK. It ends on Z_STREAM_END, on Z_DATA_ERROR for damaged
  // data, or on Z_BUF_ERROR once the input is used up with nothing more to give. A bad Adler-32
  // checksum is found only after all the data has come out, so that case's prefix is the whole
  // text.
  z_stream stream{};
  inflateInit(&stream);
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  int result = Z_OK;
  while (result == Z_OK) {
    char buffer[1000];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    result = inflate(&stream, Z_SYNC_FLUSH);
    // Output is appended before the result is tested, so bytes written by the call that fails are
    // still counted.
    out.append(buffer, sizeof(buffer) - stream.avail_out);
  }
  inflateEnd(&stream);
  return out;
}

std::string Sample(size_t size) {
  std::string raw(size, '\0');
  // A pattern that compresses without being trivially repetitive; for example, i = 100 gives (1428
  // + 1) & 0xFF = 149.
  for (size_t i = 0; i < size; ++i) raw[i] = static_cast<char>((i * i / 7 + i / 100) & 0xFF);
  return raw;
}

// Filters rows with PNG row filters (tag t for row t mod 5), from their
// definitions.
std::string PngEncode(const std::string& raw, size_t rowBytes, size_t bpp) {
  std::string out;
  std::string previous(rowBytes, '\0');
  for (size_t row = 0; row * rowBytes < raw.size(); ++row) {
    std::string current = raw.substr(row * rowBytes, rowBytes);
    // The tags run 0 to 4: none, Sub, Up, Average and Paeth. A multiple of five rows uses each tag
    // equally often.
    int tag = static_cast<int>(row % 5);
    out.push_back(static_cast<char>(tag));
    for (size_t i = 0; i < rowBytes; ++i) {
      // Bytes in the first pixel have no left or upper-left neighbour and use 0. The first row's
      // previous row is all zeros.
      int left = i >= bpp ? uint8_t(current[i - bpp]) : 0;
      int up = uint8_t(previous[i]);
      int upperLeft = i >= bpp ? uint8_t(previous[i - bpp]) : 0;
      int p = left + up - upperLeft;
      // Ties go to left, then up, then upper-left, as the PNG Paeth definition orders them.
      int paeth = (std::abs(p - left) <= std::abs(p - up) && std::abs(p - left) <= std::abs(p - upperLeft))
                      ? left
                      : (std::abs(p - up) <= std::abs(p - upperLeft) ? up : upperLeft);
      const int predictions[] = {0, left, up, (left + up) / 2, paeth};
      // The difference wraps modulo 256 through the char cast. Average uses integer division, so
      // (200 + 10) / 2 is 105.
      out.push_back(static_cast<char>(uint8_t(current[i]) - predictions[tag]));
    }
    previous = current;
  }
  return out;
}

class FlateFilterTest : public ::testing::Test {
 protected:
  LibraryContext context_;
};

TEST_F(FlateFilterTest, DecodesLargeStreamsInAnyBlocking) {
  std::string raw = Sample(100000);
  std::string compressed = Compress(raw);
  for (size_t chunk : {size_t{4096}, size_t{1}, size_t{999}}) {
    EXPECT_EQ(DecodeWith(&context_, "FlateDecode", compressed, nullptr, chunk), raw) << chunk;
  }
}

TEST_F(FlateFilterTest, DamagedDataGivesThePrefixAndThenTheEnd) {
  std::string raw = Sample(50000);
  std::string compressed = Compress(raw);
  std::string badChecksum = compressed;
  // Flipping a bit in the last byte damages only the trailing Adler-32 checksum.
  badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x55);
  std::string corrupt = compressed;
  corrupt[compressed.size() / 2] = static_cast<char>(corrupt[compressed.size() / 2] ^ 0xFF);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"bad checksum", badChecksum},
      {"truncated", compressed.substr(0, compressed.size() / 3)},
      {"corrupt middle", corrupt},
      {"not zlib at all", "this is plain text"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    // Damage of every kind ends the stream quietly: nothing may be thrown.
    EXPECT_FALSE(Capture(&context_, [&] { out = DecodeWith(&context_, "FlateDecode", c.bytes); }).thrown)
        << c.name;
    EXPECT_EQ(out, InflatePrefix(c.bytes)) << c.name;
  }
  // A bad checksum still yields every byte of the data, because the checksum follows the last
  // byte.
  EXPECT_EQ(DecodeWith(&context_, "FlateDecode", badChecksum), raw);
}

// A filter over raw data read up to a point, as a reader that will come
// back to it does.
struct ReadToPoint {
  Ref<testing::ChunkSource> raw;
  Ref<FlateFilter> filter;
  std::string read;
};

// The source is made seekable, which SaveState requires. Whole blocks are read until at least
// atLeast bytes are in, so the point may lie past atLeast; with 0 nothing is read.
ReadToPoint OpenAndRead(LibraryContext* context, const std::string& bytes, size_t chunk, size_t atLeast) {
  ReadToPoint out;
  out.raw = MakeRef<testing::ChunkSource>(context, bytes, chunk);
  out.raw->seekable = true;
  out.filter = MakeRef<FlateFilter>(context, StreamRef(out.raw));
  while (out.read.size() < atLeast) {
    BlockRef block = out.filter->FetchBlock();
    if (CountOf(block) == 0) break;
    out.read.append(reinterpret_cast<const char*>(block->Data()), block->Count());
  }
  return out;
}

// A decoder's state saved between two blocks resumes, in another filter
// over the same data and after the filter that saved it is gone, exactly
// where it stood: what follows, and where damaged data ends, are as read
// from the start; the filter that resumes reads only the data after the
// point. A filter goes back to a state as well.
TEST_F(FlateFilterTest, ResumesASavedStateAsReadFromTheStart) {
  const std::string compressed = Compress(Sample(200000));
  std::string corrupt = compressed;
  // Damage three quarters of the way through the compressed bytes comes after the 50000-byte
  // point, which the assertion on whole's size backs up.
  corrupt[compressed.size() * 3 / 4] = static_cast<char>(corrupt[compressed.size() * 3 / 4] ^ 0xFF);
  const struct {
    const char* name;
    std::string bytes;
    size_t chunk;
  } kCases[] = {
      {"intact", compressed, 4096},
      {"intact, in odd blocks", compressed, 999},
      {"intact, a byte at a time", compressed, 1},
      {"corrupt after the point", corrupt, 4096},
      {"truncated after the point", compressed.substr(0, compressed.size() * 2 / 3), 777},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string whole = InflatePrefix(c.bytes);
    ASSERT_GT(whole.size(), 60000u);
    ReadToPoint first = OpenAndRead(&context_, c.bytes, c.chunk, 50000);
    const uint64_t fetchesToPoint = first.raw->fetches;
    DecoderStateRef state = first.filter->SaveState();
    ASSERT_TRUE(state);
    // The state holds more than 32768 bytes, the size of deflate's history window, which
    // back-references after the point may still reach into.
    EXPECT_GT(state->MemorySize(), 32768u);
    const std::string rest = testing::Drain(*first.filter);
    EXPECT_EQ(first.read + rest, whole);
    // The first filter is released before the second resumes, so the state must stand on its own.
    first.filter.Reset();

    ReadToPoint second = OpenAndRead(&context_, c.bytes, c.chunk, 0);
    ASSERT_TRUE(second.filter->ResumeState(*state));
    EXPECT_EQ(testing::Drain(*second.filter), rest);
    // The resumed filter reads from the saved position, not from the start: fewer than the first
    // filter's remaining fetches plus two.
    EXPECT_LT(second.raw->fetches, first.raw->fetches - fetchesToPoint + 2);
    // Resuming the same state again, after the second filter has drained, takes it back to the
    // point.
    ASSERT_TRUE(second.filter->ResumeState(*state));
    EXPECT_EQ(testing::Drain(*second.filter), rest);
  }
}

// A state is saved only where it can be resumed, and a filter resumes only
// a state of its own kind.
TEST_F(FlateFilterTest, SavesAndResumesOnlyWhereItCan) {
  const std::string compressed = Compress(Sample(100000));
  // Asking for a million bytes of 100000 reads to the end, where no state can be saved.
  ReadToPoint atEnd = OpenAndRead(&context_, compressed, 4096, 1000000);
  EXPECT_FALSE(atEnd.filter->SaveState()) << "at the end";

  StreamRef unseekable = testing::Chunks(&context_, compressed);
  FlateFilter overFilter(&context_, unseekable);
  overFilter.FetchBlock();
  EXPECT_FALSE(overFilter.SaveState()) << "over a source that cannot seek";

  class OtherState final : public DecoderState {
   public:
    using DecoderState::DecoderState;
    uint32_t MemorySize() const override { return 0; }
  };
  // A state of some other DecoderState kind must be refused, and the filter goes on from where it
  // stood.
  OtherState other(&context_);
  ReadToPoint reader = OpenAndRead(&context_, compressed, 4096, 10000);
  EXPECT_FALSE(reader.filter->ResumeState(other));
  EXPECT_EQ(reader.read + testing::Drain(*reader.filter), Sample(100000)) << "unchanged by the refusal";
}

TEST_F(FlateFilterTest, ZlibRunningOutOfMemoryIsAnError) {
  StreamRef chain = testing::Chunks(&context_, Compress("abc"));
  // Room for the filter object, not for zlib's state.
  context_.memory.hardLimit = context_.memory.bytesInUse + 1024;
  FilterStep step{"FlateDecode", nullptr};
  EXPECT_TRUE(Capture(&context_, [&] {
                ApplyFilters(&context_, chain, {&step, 1}, DecodeFilterRegistry::Document(), false);
              }).IsRuntime(runtime::kOutOfMemory));
  context_.memory.hardLimit = runtime::kNoLimit;
}

TEST_F(FlateFilterTest, PngPredictorWithEveryRowTag) {
  // Columns 5, Colors 3: 15-byte rows, 3 bytes per pixel.
  std::string raw = Sample(15 * 10);
  PlainFilterParameters params;
  params.Set("Predictor", 12).Set("Columns", 5).Set("Colors", 3);
  EXPECT_EQ(DecodeWith(&context_, "FlateDecode", Compress(PngEncode(raw, 15, 3)), &params), raw);

  // Average with left 200 and up 10 predicts 105.
  PlainFilterParameters two;
  two.Set("Predictor", 10).Set("Columns", 2);
  // The first row has tag 0 and gives 0 10 unchanged. The second has tag 3: its first byte
  // predicts (0 + 0) / 2 and stays 200.
  std::string rows = testing::Bytes({0, 0, 10, 3, 200, 0});
  EXPECT_EQ(DecodeWith(&context_, "FlateDecode", Compress(rows), &two), testing::Bytes({0, 10, 200, 105}));
  // Up on the first row reads an all-zero row.
  EXPECT_EQ(DecodeWith(&context_, "FlateDecode", Compress(testing::Bytes({2, 7, 9})), &two), testing::Bytes({7, 9}));
}

TEST_F(FlateFilterTest, PredictorParameters) {
  struct Case {
    const char* name;
    int32_t predictor, columns, colors, bits;
    bool ok;
    uint32_t code;
  };
  const Case cases[] = {
      {"predictor 3", 3, 1, 1, 8, false, runtime::kMalformed},
      {"columns 0", 12, 0, 1, 8, false, runtime::kMalformed},
      {"bits 3", 12, 4, 1, 3, false, runtime::kMalformed},
      {"colors 0", 12, 4, 0, 8, false, runtime::kMalformed},
      {"colors 33", 12, 4, 33, 8, false, runtime::kMalformed},
      {"DeviceN colours", 12, 4, 32, 16, true, 0},
      {"row size overflows", 12, 0x7FFFFFFF, 32, 16, false, runtime::kOverflow},
      {"predictor 1 adds nothing", 1, 0, 99, 3, true, 0},
  };
  for (const Case& c : cases) {
    PlainFilterParameters params;
    params.Set("Predictor", c.predictor).Set("Columns", c.columns).Set("Colors", c.colors);
    params.Set("BitsPerComponent", c.bits);
    testing::Caught caught = Capture(&context_, [&] {
      DecodeWith(&context_, "FlateDecode", Compress(""), &params);
    });
    if (c.ok) {
      EXPECT_FALSE(caught.thrown) << c.name;
    } else {
      EXPECT_TRUE(caught.IsRuntime(c.code)) << c.name << " got " << caught.record.code;
    }
  }
  // A bad row tag and an unsupported TIFF depth fail when decoding.
  PlainFilterParameters png;
  // Tag 5 lies past Paeth, the last PNG tag, and is found only when that row is decoded.
  png.Set("Predictor", 15).Set("Columns", 1);
  EXPECT_TRUE(Capture(&context_, [&] {
                DecodeWith(&context_, "FlateDecode", Compress(testing::Bytes({5, 1})), &png);
              }).IsRuntime(runtime::kMalformed));
  PlainFilterParameters tiff4;
  // TIFF prediction is decoded here for 8- and 16-bit samples only; 4-bit samples are unsupported.
  tiff4.Set("Predictor", 2).Set("Columns", 4).Set("BitsPerComponent", 4);
  EXPECT_TRUE(Capture(&context_, [&] {
                DecodeWith(&context_, "FlateDecode", Compress("ab"), &tiff4);
              }).IsRuntime(runtime::kUnsupported));
}

TEST_F(FlateFilterTest, TiffPredictor) {
  struct Case {
    const char* name;
    int32_t bits, colors, columns;
  };
  const Case cases[] = {{"8-bit RGB", 8, 3, 7}, {"16-bit grey and alpha", 16, 2, 5}};
  for (const Case& c : cases) {
    // 16-bit grey and alpha gives 2-byte samples, a 4-byte pixel and 20-byte rows. The block size
    // of 5 splits pixels and rows across source blocks.
    size_t bytesPerSample = size_t(c.bits / 8);
    size_t pixel = bytesPerSample * size_t(c.colors);
    size_t rowBytes = pixel * size_t(c.columns);
    std::string raw = Sample(rowBytes * 4);
    // Horizontal differencing, sample by sample, restarting every row.
    std::string encoded = raw;
    for (size_t at = 0; at < raw.size(); at += bytesPerSample) {
      // The first pixel of each row is stored as is; prediction restarts at every row.
      if (at % rowBytes < pixel) continue;
      auto sample = [&](size_t offset) {
        return bytesPerSample == 1 ? uint32_t(uint8_t(raw[offset]))
                                   : uint32_t(uint8_t(raw[offset])) << 8 | uint8_t(raw[offset + 1]);
      };
      // Unsigned subtraction wraps, and only the low 8 or 16 bits are stored, high byte first, so
      // the decoder must add modulo the sample size.
      uint32_t difference = sample(at) - sample(at - pixel);
      if (bytesPerSample == 1) {
        encoded[at] = static_cast<char>(difference);
      } else {
        encoded[at] = static_cast<char>(difference >> 8);
        encoded[at + 1] = static_cast<char>(difference);
      }
    }
    PlainFilterParameters params;
    params.Set("Predictor", 2).Set("Columns", c.columns).Set("Colors", c.colors);
    params.Set("BitsPerComponent", c.bits);
    EXPECT_EQ(DecodeWith(&context_, "FlateDecode", Compress(encoded), &params, 5), raw) << c.name;
  }
}

}  // namespace
}  // namespace streams
