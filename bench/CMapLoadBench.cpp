// Building the built-in CMaps a composite font without an embedded program
// needs on its first page: its encoding and its collection's UCS2 map,
// drawn through a device font. The page's time against mutool's counts this
// set-up, which for a short CJK page outweighs drawing it.
#include <benchmark/benchmark.h>

#include "content/CMapParser.h"
#include "fonts/PredefinedCMaps.h"
#include "runtime/memory/LibraryContext.h"

namespace {

struct NamedMap {
  int collection;
  const char* name;
  fonts::CMapDestination kind;
};

constexpr NamedMap kMaps[] = {
    {1, "Adobe-Japan1-UCS2", fonts::CMapDestination::kUnicode},
    {2, "Adobe-GB1-UCS2", fonts::CMapDestination::kUnicode},
    {2, "GBKp-EUC-H", fonts::CMapDestination::kCid},
    {1, "90ms-RKSJ-H", fonts::CMapDestination::kCid},
    {2, "UniGB-UTF16-H", fonts::CMapDestination::kCid},
};

void BM_BuildBuiltinCMap(benchmark::State& state) {
  const NamedMap& named = kMaps[state.range(0)];
  const fonts::PredefinedCMap table = fonts::LookupPredefinedCMap(named.collection, named.name);
  if (!table) {
    state.SkipWithError("no such built-in map");
    return;
  }
  runtime::LibraryContext context;
  uint32_t nodes = 0;
  uint32_t bytes = 0;
  for (auto _ : state) {
    fonts::CMapRef map = content::CMapParser::ParseBuiltin(&context, table.data, table.length, named.kind);
    benchmark::DoNotOptimize(map.Get());
    nodes = map->NodeCount();
    bytes = map->Size();
  }
  state.counters["nodes"] = nodes;
  state.counters["KiB"] = bytes / 1024.0;
  state.SetLabel(named.name);
}
BENCHMARK(BM_BuildBuiltinCMap)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
