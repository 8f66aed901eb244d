/*
 * Builds a page's content model on a cache miss and charges the cache the model's byte count plus
 * kEntryOverhead.
 */
#include "pdf/PageModelCache.h"

#include "runtime/errors/CheckedSize.h"

namespace pdf {

PageModelCache::Ref PageModelCache::GetOrCreate(Document& document, const PageModelKey& key,
                                                PageModelFactory& factory) {
  return cache_.Get(key, [&] {
    Ref model = factory.CreateModel(document, key);
    // A factory that yields no model charges nothing.
    const uint32_t size =
        model ? runtime::AddSizeChecked(cache_.Cache().Context(), model->ByteCount(), kEntryOverhead)
              : 0;
    return decltype(cache_)::Built{std::move(model), size};
  });
}

}  // namespace pdf
