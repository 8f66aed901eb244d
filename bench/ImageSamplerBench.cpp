// Interpolated image sampling along the axes, as a photograph's tile is
// drawn once reduced for the page: a 1000 x 700 image in three planes and
// a gray one, sampled at 0.6 (a tile a little larger than its place) and
// enlarged 1.4 times, every row of the device area in one span. The
// sampler alone: its share of a page is what the page benchmarks show
// against mutool (bench/render_compare.py).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "raster/ImageSampler.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"

namespace {

constexpr int32_t kWidth = 1000, kHeight = 700;

const std::vector<uint8_t>& Planes() {
  static const std::vector<uint8_t> planes = [] {
    std::vector<uint8_t> out(size_t{3} * kWidth * kHeight);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    return out;
  }();
  return planes;
}

// Arguments: channels (1 or 3), scale in hundredths.
void BM_BilinearAlongTheAxes(benchmark::State& state) {
  const int32_t channels = static_cast<int32_t>(state.range(0));
  const double scale = static_cast<double>(state.range(1)) / 100;
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 65536, 16384);
  raster::ImageSamplerSetup setup;
  setup.image = {Planes().data(), {0, 0, kWidth, kHeight}, channels, kWidth * kHeight, 1, kWidth};
  setup.toDevice = raster::SamplerMatrix{scale, 0, 0, scale, 0, 0};
  setup.area = {0, 0, static_cast<int32_t>(kWidth * scale), static_cast<int32_t>(kHeight * scale)};
  raster::ImageSampler* sampler = raster::ImageSampler::Create(arena, raster::ImageSampler::kInterpolate, setup);
  for (auto _ : state) {
    for (int32_t y = setup.area.y0; y < setup.area.y1; ++y) {
      sampler->BeginRow(y);
      sampler->RunSpan(setup.area.x0, setup.area.x1);
    }
    benchmark::DoNotOptimize(sampler->Current().colour);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * setup.area.x1 * setup.area.y1);
}

BENCHMARK(BM_BilinearAlongTheAxes)->Args({3, 60})->Args({3, 140})->Args({1, 60})->Unit(benchmark::kMillisecond);

}  // namespace
