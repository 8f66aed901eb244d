/*
 * Builds records from requests and fetches them through the typed cost cache, which runs the build
 * only on a miss.
 */
#include "runtime/caches/RecordCache.h"

#include <new>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"

namespace runtime {

RecordItem* RecordCache::MakeItem(const RecordRequest& request, LibraryContext* context) {
  void* block = context->memory.Allocate(sizeof(RecordItem));
  if (block == nullptr) return nullptr;
  return new (block) RecordItem{request.key, RefCount(0), request.value};
}

RecordCache::Ref RecordCache::Lookup(const RecordRequest& request) {
  LibraryContext* context = cache_.Cache().Context();
  return cache_.Get(request.key, [&] {
    RecordItem* item = MakeItem(request, context);
    if (item == nullptr) ThrowRuntime(kOutOfMemory);
    // Share gives the count-0 record the holder's first count; Get adds the cache's own count once
    // it inserts the record.
    return ObjectCache<RecordItem, RecordKey>::Built{Ref::Share(context, item), kRecordBytes};
  });
}

}  // namespace runtime
