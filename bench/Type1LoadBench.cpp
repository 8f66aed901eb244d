// Type 1 programs read from their bytes: the embedded Latin Modern subsets
// of mercatormap.pdf's pages 36 and 89 (texlive-doc), taken out with
// "mutool show -b" when the benchmark starts, each built as a Type1Font on
// every iteration, and the same programs opened by FreeType in the same run.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>
#include <vector>

#include "fonts/Type1Font.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"

namespace {

// Fixed install path; every object in kFontObjects is read out of this file.
constexpr const char* kMercatormap = "/usr/share/doc/texlive-doc/latex/mercatormap/mercatormap.pdf";
// The font dictionaries of pages 36 and 89 (both pages' fonts).
constexpr int kFontObjects[] = {47, 90, 48, 157, 258, 86, 87, 724, 250, 282, 156, 253, 252};

// Collects mutool's standard output in 4096-byte chunks until fread returns 0. Its stderr is
// discarded, and a pipe that can't be opened gives an empty vector.
std::vector<uint8_t> FontFileOf(int object) {
  const std::string command =
      std::string("mutool show -b ") + kMercatormap + " " + std::to_string(object) + "/FontDescriptor/FontFile 2>/dev/null";
  std::vector<uint8_t> bytes;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  pclose(pipe);
  return bytes;
}

// Built once per process on the first call, outside any timed loop. Empty outputs are dropped, so
// a list shorter than kFontObjects means some object failed.
const std::vector<std::vector<uint8_t>>& Programs() {
  static const std::vector<std::vector<uint8_t>> programs = [] {
    std::vector<std::vector<uint8_t>> out;
    for (int object : kFontObjects) {
      std::vector<uint8_t> bytes = FontFileOf(object);
      if (!bytes.empty()) out.push_back(std::move(bytes));
    }
    return out;
  }();
  return programs;
}

// Bytes processed is the iteration count times the programs' total size, so both benchmarks report
// comparable throughput.
void SetCounters(benchmark::State& state, const std::vector<std::vector<uint8_t>>& programs) {
  size_t bytes = 0;
  for (const auto& p : programs) bytes += p.size();
  state.counters["fonts"] = static_cast<double>(programs.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Type1FontBuild(benchmark::State& state) {
  const auto& programs = Programs();
  // Skips unless every object produced bytes.
  if (programs.size() != std::size(kFontObjects)) {
    state.SkipWithError("mercatormap.pdf or mutool missing");
    return;
  }
  runtime::LibraryContext context;
  bool ok = true;
  for (auto _ : state) {
    for (const auto& program : programs) {
      // Once ok is false, && stops calling TryCatch, so later programs are no longer built; each
      // font that is built is freed in the same pass.
      ok = ok && runtime::TryCatch(&context, [&] {
        auto* font = runtime::NewObject<fonts::Type1Font>(&context, &context, std::span<const uint8_t>(program));
        benchmark::DoNotOptimize(font->GlyphCount());
        runtime::DestroyAndFree(&context, font);
      }, runtime::TakeAnyError);
    }
  }
  if (!ok) state.SkipWithError("font refused");
  SetCounters(state, programs);
}

void BM_FreeTypeType1Open(benchmark::State& state) {
  const auto& programs = Programs();
  if (programs.size() != std::size(kFontObjects)) {
    state.SkipWithError("mercatormap.pdf or mutool missing");
    return;
  }
  FT_Library library;
  FT_Init_FreeType(&library);
  bool ok = true;
  for (auto _ : state) {
    for (const auto& program : programs) {
      FT_Face face;
      // A refused program marks the run as failed, but the remaining programs are still opened.
      if (FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face) != 0) {
        ok = false;
        continue;
      }
      benchmark::DoNotOptimize(face->num_glyphs);
      FT_Done_Face(face);
    }
  }
  // The library is freed first, and the counters are set even for a skipped run.
  FT_Done_FreeType(library);
  if (!ok) state.SkipWithError("font refused");
  SetCounters(state, programs);
}

// Each iteration builds or opens every program once.
BENCHMARK(BM_Type1FontBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeType1Open)->Unit(benchmark::kMicrosecond);

}  // namespace
