// The stream model against calling zlib and the JPEG library directly on the
// same bytes: a 10 MB Flate stream and a 4-megapixel JPEG. The model's
// overhead (blocks, held-back bytes, buffered reads, row hand-out) should
// stay within a tenth of the decoders' own time.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "runtime/memory/LibraryContext.h"
#include "streams/ChainedStream.h"
#include "streams/DecodeFilterRegistry.h"
#include "streams/FileRange.h"
#include "streams/FileStream.h"
#include "streams/ImageRowReader.h"
#include "streams/MemoryDataSource.h"
#include "streams/RangeBlockSource.h"
#include "tests/support/JpegEncoder.h"

namespace {

using streams::MakeRef;

// Decoded size the Flate benchmarks check their totals against, and the basis of their
// bytes-processed rate: 10 × 1024 × 1024 = 10,485,760 bytes.
constexpr size_t kFlateBytes = 10 * 1024 * 1024;
// Width and height of the test image, so 2048 × 2048 = 4,194,304 pixels are reported as items per
// iteration.
constexpr int kJpegSide = 2048;

// The function-local static is built on the first call and shared by all three Flate benchmarks,
// so generating and compressing the data never falls inside a timed loop.
const std::string& FlateData() {
  static const std::string compressed = [] {
    std::string raw(kFlateBytes, '\0');
    uint32_t seed = 1;
    for (size_t i = 0; i < raw.size(); ++i) {
      // A linear congruential step that wraps modulo 2^32. Its top four bits (0..15) choose a
      // letter when under 12, about three quarters of bytes, and noise from the top byte
      // otherwise. The letter follows from i alone: for i = 64, (448 + 1) % 26 = 7, giving 'h'.
      seed = seed * 1664525 + 1013904223;
      // Text-like: mostly a small alphabet, some noise.
      raw[i] = static_cast<char>((seed >> 28) < 12 ? 'a' + (i * 7 + i / 64) % 26 : seed >> 24);
    }
    // compressBound gives the worst-case output size, so a single compress2 call at level 6 always
    // has room. size is in and out: compress2 sets it to the real length, which the resize below
    // keeps.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              raw.size(), 6);
    out.resize(size);
    return out;
  }();
  return compressed;
}

const std::string& JpegData() {
  // Encoded once on first use and reused by every JPEG run, keeping encoding out of the timing.
  static const std::string jpeg = testsupport::EncodeJpeg(kJpegSide, kJpegSide, 3, false);
  return jpeg;
}

// Puts the bytes behind a memory source and a block source, the unfiltered chain the benchmarks
// then hand to ApplyFilters.
streams::StreamRef RawChain(runtime::LibraryContext* context, const std::string& bytes) {
  auto source = MakeRef<streams::MemoryDataSource>(
      context, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return MakeRef<streams::RangeBlockSource>(context, source);
}

// Decodes a Flate chain through a buffered stream, read the way parsers
// do: in place, a buffer at a time. Returns the decoded size.
uint64_t InflateAll(runtime::LibraryContext* context, streams::StreamRef chain) {
  // One FlateDecode step with no parameters. Reading the chain afterwards must yield the decoded
  // bytes, or the size check in the callers fails.
  streams::FilterStep step{"FlateDecode", nullptr};
  streams::ApplyFilters(context, chain, {&step, 1}, streams::DecodeFilterRegistry::Document(), false);
  auto stream = MakeRef<streams::ChainedStream>(context, chain);
  uint64_t total = 0;
  // EnsureContiguous(1) returns how many bytes lie contiguous at the cursor, and zero ends the
  // loop at end of data. Each pass consumes the whole run at once, so the number of passes follows
  // the stream's buffer size rather than the byte count.
  while (uint32_t available = stream->EnsureContiguous(1)) {
    benchmark::DoNotOptimize(stream->Cursor());
    stream->Advance(available);
    total += available;
  }
  return total;
}

// The baseline: the whole compressed input is given to zlib at once and inflated through one
// reused 4096-byte buffer.
void BM_FlateDirect(benchmark::State& state) {
  const std::string& compressed = FlateData();
  std::vector<uint8_t> out(4096);
  for (auto _ : state) {
    // Value-initialising zeroes zalloc, zfree and opaque, which zlib requires before inflateInit
    // so it uses its default allocator.
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    uint64_t total = 0;
    int result = Z_OK;
    // Z_STREAM_END ends the loop after its last output is counted. Any error code ends it too, and
    // a short total is then caught by the check below.
    while (result == Z_OK) {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      result = inflate(&stream, Z_SYNC_FLUSH);
      // Bytes produced this pass are the buffer size minus the space zlib left unused.
      total += out.size() - stream.avail_out;
      benchmark::DoNotOptimize(out.data());
    }
    inflateEnd(&stream);
    if (total != kFlateBytes) state.SkipWithError("short inflate");
  }
  // The rate is taken from decoded bytes, not compressed ones, so it matches the stream-model
  // runs.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFlateBytes));
}

// The context lives across iterations, but the chain is rebuilt each time because filtering and
// reading work on that chain.
void BM_FlateStreamModel(benchmark::State& state) {
  runtime::LibraryContext context;
  const std::string& compressed = FlateData();
  for (auto _ : state) {
    streams::StreamRef chain = RawChain(&context, compressed);
    if (InflateAll(&context, chain) != kFlateBytes) state.SkipWithError("short decode");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFlateBytes));
}

// The same stream read from a file the way a document's stream objects
// are: file pages, the stream's range, the filter, the buffered stream.
void BM_FlateFilePath(benchmark::State& state) {
  const std::string& compressed = FlateData();
  // The process id in the name keeps concurrent runs from writing the same file.
  const std::string path = "/tmp/folvane-streams-bench-" + std::to_string(getpid()) + ".bin";
  {
    FILE* out = std::fopen(path.c_str(), "wb");
    // A 9-byte header puts the compressed data at offset 9, so the range 9 to 9 + size below
    // covers exactly those bytes, as a stream object's range would.
    std::fwrite("%PDF-1.4\n", 1, 9, out);
    std::fwrite(compressed.data(), 1, compressed.size(), out);
    std::fclose(out);
  }
  // Widens each byte to a char16_t, which reproduces the path only while it is ASCII.
  const std::u16string wide(path.begin(), path.end());
  for (auto _ : state) {
    // The context and the file open are inside the loop, so opening the file is part of each timed
    // iteration.
    runtime::LibraryContext context;
    auto file = streams::FileStream::Open(&context, wide.c_str());
    auto range = MakeRef<streams::FileRange>(&context, file, 9, 9 + compressed.size());
    streams::StreamRef chain = MakeRef<streams::RangeBlockSource>(&context, range);
    if (InflateAll(&context, chain) != kFlateBytes) state.SkipWithError("short decode");
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFlateBytes));
}

// The row buffer holds 2048 × 3 bytes, one scanline of three-component output.
void BM_JpegDirect(benchmark::State& state) {
  const std::string& jpeg = JpegData();
  std::vector<unsigned char> row(kJpegSide * 3);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The standard error manager's default handler ends the process on a fatal libjpeg error, so
    // this benchmark has no skip path.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // One scanline per call, until output_scanline reaches output_height.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rows[1] = {row.data()};
      jpeg_read_scanlines(&cinfo, rows, 1);
      benchmark::DoNotOptimize(row.data());
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kJpegSide * kJpegSide);
}

// The chain is rebuilt for each iteration before DCTDecode is applied to it.
void BM_JpegStreamModel(benchmark::State& state) {
  runtime::LibraryContext context;
  const std::string& jpeg = JpegData();
  for (auto _ : state) {
    streams::StreamRef chain = RawChain(&context, jpeg);
    streams::FilterStep step{"DCTDecode", nullptr};
    streams::ApplyFilters(&context, chain, {&step, 1}, streams::DecodeFilterRegistry::Document(), false);
    // Rows as the painter reads them.
    streams::ImageRowReader rows(&context, {kJpegSide, kJpegSide, 8, 3}, chain);
    // Exactly kJpegSide rows are pulled, one per image row.
    for (int y = 0; y < kJpegSide; ++y) benchmark::DoNotOptimize(rows.NextRow());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kJpegSide * kJpegSide);
}

BENCHMARK(BM_FlateDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateStreamModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateFilePath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegStreamModel)->Unit(benchmark::kMillisecond);

}  // namespace
