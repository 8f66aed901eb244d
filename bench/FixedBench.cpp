// Baseline figures for the fixed-point primitives that the rasteriser and
// layout code call in their inner loops.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "runtime/geometry/Fixed.h"
#include "runtime/geometry/Matrix.h"

namespace {

// Returns `count` nonzero operands that are the same for a given seed, so each run times identical
// inputs; each operand is a 32-bit draw shifted right by 0 to 23 bits, which spreads magnitudes
// from full width down to a few bits.
std::vector<runtime::Fixed> Operands(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<runtime::Fixed> values(count);
  for (runtime::Fixed& v : values) {
    v = static_cast<runtime::Fixed>(random()) >> (random() % 24);
    // Zero becomes 1 so the divide benchmark never divides by zero.
    if (v == 0) v = 1;
  }
  return values;
}

void BM_FixedMul(benchmark::State& state) {
  const auto a = Operands(1024, 1), b = Operands(1024, 2);
  for (auto _ : state) {
    runtime::Fixed sum = 0;
    // Each result is folded into `sum`, which DoNotOptimize keeps, so the compiler cannot drop the
    // multiplies.
    for (size_t i = 0; i < a.size(); ++i) sum = runtime::WrapAdd(sum, runtime::FixedMul(a[i], b[i]));
    benchmark::DoNotOptimize(sum);
  }
  // Counts 1024 operations per iteration, so rates read per single multiply.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_FixedMul);

void BM_FixedDiv(benchmark::State& state) {
  const auto a = Operands(1024, 3), b = Operands(1024, 4);
  for (auto _ : state) {
    runtime::Fixed sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum = runtime::WrapAdd(sum, runtime::FixedDiv(a[i], b[i]));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_FixedDiv);

void BM_MatrixInvert(benchmark::State& state) {
  // 1536 operands make 256 matrices of six entries; the loop guard stops before any partial group.
  const auto v = Operands(6 * 256, 5);
  std::vector<runtime::Matrix> matrices;
  for (size_t i = 0; i + 6 <= v.size(); i += 6)
    matrices.push_back({v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]});
  for (auto _ : state) {
    int inverted = 0;
    runtime::Matrix out;
    // `out` is overwritten by every call; Invert's results are summed so every call stays
    // observable.
    for (const runtime::Matrix& m : matrices) inverted += runtime::Matrix::Invert(out, m);
    benchmark::DoNotOptimize(inverted);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(matrices.size()));
}
BENCHMARK(BM_MatrixInvert);

}  // namespace
