// Cache hits (index search and list move) and dictionary lookups: the two
// paths every object access of a document goes through.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/objects/Dictionary.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/caches/ObjectCache.h"
#include "runtime/objects/RefCount.h"
#include "runtime/objects/ValueStore.h"

namespace {

// The cache needs only a reference count on its values.
struct Item {
  runtime::RefCount refCount;
};
using Cache = runtime::ObjectCache<Item, uint64_t>;

void CacheHit(benchmark::State& state) {
  runtime::LibraryContext context;
  const auto entries = static_cast<uint64_t>(state.range(0));
  Cache cache(&context);
  // Each key is built once before timing, with 16 as the second field of Built.
  for (uint64_t key = 0; key < entries; ++key) {
    cache.Get(key, [&] {
      return Cache::Built{Cache::Ref::Adopt(&context, runtime::NewObject<Item>(&context)), 16};
    });
  }
  uint64_t key = 0;
  for (auto _ : state) {
    // Every key is already present, so this builder is not expected to run; it would give an empty
    // Ref.
    Cache::Ref ref = cache.Get(key, [&]() -> Cache::Built { return {Cache::Ref(), 0}; });
    benchmark::DoNotOptimize(ref.Get());
    // 7919 is prime, so it shares no factor with 64 or 4096, and every key is visited before any
    // repeats. With 64 entries the step is 7919 % 64 = 47, giving keys 0, 47, 30 and so on.
    key = (key + 7919) % entries;
  }
}
BENCHMARK(CacheHit)->Arg(64)->Arg(4096);

void DictionaryFindByName(benchmark::State& state) {
  runtime::LibraryContext context;
  runtime::StoreRef store =
      runtime::StoreRef::Adopt(&context, runtime::ValueStore::New(&context));
  std::vector<runtime::ObjectValue> entries;
  // The entries are flattened as name, value pairs, Key0 to Key19.
  for (int i = 0; i < 20; ++i) {
    entries.push_back(store->Name("Key" + std::to_string(i)));
    entries.push_back(runtime::ObjectValue::Integer(i));
  }
  const runtime::ObjectValue dictionary =
      store->Dictionary(entries.data(), static_cast<uint32_t>(entries.size()));
  for (auto _ : state) {
    // Looks up the last of the twenty keys.
    benchmark::DoNotOptimize(runtime::Dictionary::FindByName(dictionary, "Key19"));
  }
}
BENCHMARK(DictionaryFindByName);

}  // namespace
