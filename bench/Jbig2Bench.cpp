// JBIG2 region decoding against jbig2dec on the same stream: one A4 page at
// 300 dpi of text-like marks, coded as a single arithmetic generic region
// with template 0, without and with typical prediction (arguments 0 and
// 1), or followed by a refinement region with template 0 or 1 that
// corrects the page in place (arguments 2 and 3). Both decoders take the
// embedded stream and hand back the page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

extern "C" {
#include <jbig2.h>
}

#include "runtime/memory/Jbig2Heap.h"
#include "runtime/memory/LibraryContext.h"
#include "streams/jbig2/Jbig2Decoder.h"
#include "tests/streams/Jbig2Encoder.h"

namespace {

constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;

// Lines of blocky glyphs (5 x 7 cells of 4 pixels) with word gaps and
// margins, the way a scanned page of text is mostly white.
streams_test::TestImage TextPage() {
  streams_test::TestImage page(kPageWidth, kPageHeight);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int top = 200; top + 28 < kPageHeight - 200; top += 52) {
    int x = 180;
    while (x + 24 < kPageWidth - 180) {
      if (next() % 7 == 0) {
        x += 24;  // a word gap
        continue;
      }
      for (int cy = 0; cy < 7; ++cy) {
        for (int cx = 0; cx < 5; ++cx) {
          if (next() % 5 < 2) continue;
          for (int py = 0; py < 4; ++py) {
            for (int px = 0; px < 4; ++px) page.Set(x + cx * 4 + px, top + cy * 4 + py, 1);
          }
        }
      }
      x += 24;
    }
  }
  return page;
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The refinement's target: the page with a few pixels flipped in some rows,
// as a refinement corrects a rough first coding.
streams_test::TestImage Corrected(const streams_test::TestImage& page) {
  streams_test::TestImage out = page;
  for (int y = 3; y < out.height; y += 11) {
    for (int x = y % 13; x < out.width; x += 37) out.Set(x, y, 1 - out.At(x, y));
  }
  return out;
}

void Segment(std::vector<uint8_t>& stream, uint32_t number, uint8_t type, std::initializer_list<uint8_t> referred,
             const std::vector<uint8_t>& data) {
  Put32(stream, number);
  stream.push_back(type);
  stream.push_back(static_cast<uint8_t>(referred.size() << 5));
  stream.insert(stream.end(), referred.begin(), referred.end());
  stream.push_back(1);
  Put32(stream, static_cast<uint32_t>(data.size()));
  stream.insert(stream.end(), data.begin(), data.end());
}

std::vector<uint8_t> RegionInfo() {
  std::vector<uint8_t> region;
  Put32(region, kPageWidth);
  Put32(region, kPageHeight);
  Put32(region, 0);
  Put32(region, 0);
  region.push_back(0);
  return region;
}

// An embedded stream: page information, then one generic region covering
// the page, refined in place by a second one where asked.
std::vector<uint8_t> PageStream(int kind) {
  const bool typicalPrediction = kind == 1;
  const bool refined = kind >= 2;
  const streams_test::TestImage page = TextPage();
  std::vector<uint8_t> stream;
  std::vector<uint8_t> info;
  Put32(info, kPageWidth);
  Put32(info, kPageHeight);
  Put32(info, 0);
  Put32(info, 0);
  info.insert(info.end(), {0, 0, 0});
  Segment(stream, 0, 48, {}, info);

  streams_test::GenericCoding coding;
  coding.tpgd = typicalPrediction;
  const std::vector<uint8_t> coded = streams_test::EncodeGeneric(page, coding);
  std::vector<uint8_t> region = RegionInfo();
  region.push_back(typicalPrediction ? 8 : 0);
  for (int i = 0; i < 4; ++i) {
    region.push_back(static_cast<uint8_t>(coding.atX[i]));
    region.push_back(static_cast<uint8_t>(coding.atY[i]));
  }
  region.insert(region.end(), coded.begin(), coded.end());
  Segment(stream, 1, 38, {}, region);
  if (refined) {
    streams_test::RefinementCoding refinement;
    refinement.grTemplate = kind - 2;
    std::vector<uint8_t> data = RegionInfo();
    data.push_back(static_cast<uint8_t>(refinement.grTemplate));
    if (refinement.grTemplate == 0) data.insert(data.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    const std::vector<uint8_t> codedRefinement = streams_test::EncodeRefinement(Corrected(page), page, refinement);
    data.insert(data.end(), codedRefinement.begin(), codedRefinement.end());
    Segment(stream, 2, 42, {}, data);
  }
  return stream;
}

const std::vector<uint8_t>& Stream(int kind) {
  static const std::vector<uint8_t> streams[4] = {PageStream(0), PageStream(1), PageStream(2), PageStream(3)};
  return streams[kind & 3];
}

void BM_Jbig2GenericOurs(benchmark::State& state) {
  const std::vector<uint8_t>& stream = Stream(static_cast<int>(state.range(0)));
  runtime::LibraryContext context;
  for (auto _ : state) {
    runtime::Jbig2Heap heap(&context);
    streams::Jbig2Segment** globals = nullptr;
    uint32_t globalCount = 0;
    uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    if (streams::Jbig2Decode(nullptr, 0, stream.data(), stream.size(), false, &globals,
                             &globalCount, &pixels, &width, &height) != 0 ||
        width != kPageWidth || height != kPageHeight) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(pixels);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPageWidth * kPageHeight);
}

void BM_Jbig2GenericJbig2dec(benchmark::State& state) {
  const std::vector<uint8_t>& stream = Stream(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, nullptr, nullptr);
    jbig2_data_in(ctx, stream.data(), stream.size());
    jbig2_complete_page(ctx);
    Jbig2Image* image = jbig2_page_out(ctx);
    if (image == nullptr || image->width != kPageWidth || image->height != kPageHeight) {
      state.SkipWithError("jbig2dec failed");
    } else {
      benchmark::DoNotOptimize(image->data);
    }
    if (image != nullptr) jbig2_release_page(ctx, image);
    jbig2_ctx_free(ctx);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPageWidth * kPageHeight);
}

BENCHMARK(BM_Jbig2GenericOurs)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2GenericJbig2dec)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
