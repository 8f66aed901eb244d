/*
 * Keeps the parsed programs of pages in a cost-aware cache keyed by the page object's number and
 * generation, so that one page's next draw can reuse its program. Get either returns the cached
 * program or builds one through Build; it builds a fresh, unkept program when the page has no
 * object number or when another draw already holds the cached one. After each draw, Played must be
 * called with the same page and Ref: it evicts a program that dropped what it played, moves a ring
 * of the last kKeptPages pages forward, and charges the cache for any growth.
 */
#include "content/PageProgramCache.h"

#include <algorithm>

#include "content/ContentOwner.h"
#include "content/PageMachine.h"
#include "pdf/Document.h"
#include "runtime/memory/TransientBlocks.h"

namespace content {

namespace {

// The cache's own count and the draw's.
constexpr uint32_t kCountsOfOneDraw = 2;

// Only an indirect page dictionary gets a key; a direct one (object number 0) or any other object
// is never cached.
bool KeyOf(const runtime::ObjectHandle& page, PageProgramCache::Key& key) {
  if (page.Tag() != runtime::ObjectTag::kDictionary) return false;
  const runtime::ContainerRecord* record = page->AsDictionary().Record();
  if (record == nullptr || record->objectNumber == 0) return false;
  key.objectNumber = record->objectNumber;
  key.generation = record->generation;
  return true;
}

uint32_t ProgramBytes(const CachedForm& program) {
  // The cost is the program's arena plus the CachedForm itself, clamped so that it fits the
  // cache's 32-bit byte size.
  return static_cast<uint32_t>(std::min<uint64_t>(program.machine->Program().ArenaBytes() + sizeof(CachedForm), UINT32_MAX));
}

}  // namespace

PageProgramCache::Ref PageProgramCache::Build(pdf::Document& document, const runtime::ObjectHandle& page) {
  runtime::LibraryContext* context = document.Context();
  ContentMachine* machine = PageMachine::NewMachine(document, page);
  if (machine == nullptr) runtime::ThrowRuntime(runtime::kOutOfMemory);
  // Until holder.Forget, the holder frees the machine if NewObject throws, so a failed allocation
  // does not leak it.
  MachineHolder holder(context, machine);
  CachedForm* held = runtime::NewObject<CachedForm>(context, context, machine);
  // The holder must not free the machine now that the program owns it.
  holder.Forget();
  return Ref::Adopt(context, held);
}

PageProgramCache::Ref PageProgramCache::Get(pdf::Document& document, const runtime::ObjectHandle& page) {
  auto build = [&]() -> runtime::ObjectCache<CachedForm, Key>::Built {
    ++builds_;
    Ref program = Build(document, page);
    const uint32_t bytes = ProgramBytes(*program);
    return {std::move(program), bytes};
  };
  Key key;
  // An uncached page is built fresh on every draw and still counts in builds_.
  if (!KeyOf(page, key)) return build().item;
  Ref program = programs_.Get(key, build);
  // A Ref just returned from the cache holds two counts: the cache's and this draw's. A third
  // means another draw is playing it, so this draw gets its own unkept build and the cached one is
  // left alone.
  if (program && program->refCount.Value() > kCountsOfOneDraw) return build().item;
  return program;
}

void PageProgramCache::Played(const runtime::ObjectHandle& page, const Ref& program) {
  Key key;
  if (!program || !KeyOf(page, key)) return;
  runtime::CostCache& cache = programs_.Cache();
  runtime::CacheEntry* entry = cache.Find(&key);
  // Nothing is charged when the entry is gone or holds another program, as with an unkept build
  // from Get.
  if (entry == nullptr || entry->item != program.Get()) return;
  if (program->machine->Dropped()) {
    cache.Evict(entry);
    return;
  }
  // A page drawn twice in a row does not move the ring, so it cannot push out another page.
  const Key& newest = recent_[newest_];
  if (newest.objectNumber != key.objectNumber || newest.generation != key.generation) {
    // The page drawn kKeptPages pages ago leaves, unless drawn since.
    newest_ = (newest_ + 1) % kKeptPages;
    // Example: the ring holds A, B, C and D with D newest at slot 3; drawing E moves newest_ to
    // slot 0, A leaves, and A is evicted unless it appears in another slot.
    const Key leaving = recent_[newest_];
    recent_[newest_] = key;
    bool drawnSince = false;
    for (const Key& kept : recent_) {
      drawnSince = drawnSince || (kept.objectNumber == leaving.objectNumber && kept.generation == leaving.generation);
    }
    // An object number of 0 marks a slot that no page has filled yet.
    runtime::CacheEntry* old = drawnSince || leaving.objectNumber == 0 ? nullptr : cache.Find(&leaving);
    if (old != nullptr && cache.CanEvictEntry(*old)) cache.Evict(old);
    // The entry is looked up again after the eviction rather than reusing the earlier pointer.
    entry = cache.Find(&key);
    if (entry == nullptr) return;
  }
  const uint32_t bytes = ProgramBytes(*program);
  // Only growth is charged; a program that shrank keeps its earlier cost.
  if (bytes > entry->byteSize) cache.UpdateEntryCost(&key, 0, bytes - entry->byteSize);
}

}  // namespace content
