/*
 * Keeps one cache of keyed items in a binary search tree balanced by random priorities, and links
 * it into the context's cache manager, which tracks use and bytes across all caches. Entries are
 * made with NewEntry, filled and entered with Insert, and found with Lookup, which marks them
 * used. They leave through RemoveAndRelease, which takes each out of the tree and the manager
 * before the item's release runs. The manager's purge scores entries with the operations' cost or
 * with DefaultCost, which sets build ticks per byte against a weight that grows with age.
 */
#include "runtime/caches/CostCache.h"

#include <algorithm>

#include <bit>
#include <cstring>
#include <new>

#include "runtime/caches/CacheManager.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/MemoryContext.h"

namespace runtime {
namespace {

LibraryContext* OwnerOf(LibraryContext* context) {
  return RequireContext(context);
}

}  // namespace

CostCache::CostCache(LibraryContext* context, const Operations& operations)
    : context_(OwnerOf(context)), operations_(operations) {
  // Keys are copied into the entry's fixed array of kCacheKeyBytes, so a larger key size is
  // refused here.
  if (operations_.keySize > kCacheKeyBytes) ThrowRuntime(kBeyondLimit);
  // Seeded from the address so that caches do not share one sequence.
  randomState_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4) | 1u;
  Hold(context_);
  // Rescore counts entries by walking the manager's caches; linked_ lets Destroy unlink only once.
  Manager().LinkCache(this);
  linked_ = true;
}

CacheManager& CostCache::Manager() const { return context_->cacheManager; }

void CostCache::Destroy() {
  if (linked_) {
    Manager().UnlinkCache(this);
    linked_ = false;
  }
  // One entry at a time, in key order, each taken out completely before its
  // item is released: a release may run arbitrary destructors.
  while (root_ != nullptr) RemoveAndRelease(First());
  LeaveChain();
}

// A plain search by keyCompare that leaves the order of use alone; Lookup adds the marking.
CacheEntry* CostCache::Find(const void* key) const {
  CacheEntry* node = root_;
  while (node != nullptr) {
    const int order = operations_.keyCompare(key, node->key);
    if (order == 0) return node;
    node = order < 0 ? node->left : node->right;
  }
  return nullptr;
}

CacheEntry* CostCache::Lookup(const void* key) {
  CacheEntry* entry = Find(key);
  if (entry != nullptr) Manager().MarkUsed(entry);
  return entry;
}

// The entry gets only its key and cache here and joins neither tree nor manager until Insert,
// which frees it when the key is already present.
CacheEntry* CostCache::NewEntry(const void* key) {
  auto* entry = new (AllocOrThrow(context_, sizeof(CacheEntry))) CacheEntry;
  std::memcpy(entry->key, key, operations_.keySize);
  entry->cache = this;
  return entry;
}

CacheEntry* CostCache::Insert(CacheEntry* fresh, void* item, uint64_t buildTicks,
                              uint32_t byteSize) {
  // Building may have yielded, and another thread may have built and added
  // the same key meanwhile: keep the first and drop this one.
  if (CacheEntry* existing = Find(fresh->key)) {
    FreeEntry(fresh);
    return existing;
  }
  fresh->item = item;
  fresh->buildTicks = buildTicks;
  fresh->byteSize = byteSize;
  // Registering adds the entry's bytes to the manager's total and places it at the most recently
  // used end.
  Manager().Register(fresh);
  TreeInsert(fresh);
  return fresh;
}

bool CostCache::UpdateEntryCost(const void* key, uint64_t buildTicks, uint32_t byteSize) {
  CacheEntry* entry = Find(key);
  if (entry == nullptr) return false;
  // Saturating sums: the totals stop at the type's maximum instead of wrapping.
  entry->buildTicks = buildTicks > UINT64_MAX - entry->buildTicks ? UINT64_MAX
                                                                  : entry->buildTicks + buildTicks;
  const uint32_t grown = byteSize > UINT32_MAX - entry->byteSize ? UINT32_MAX
                                                                 : entry->byteSize + byteSize;
  CacheManager& manager = Manager();
  manager.MarkUsed(entry);
  // Only the growth actually kept is added: an entry of 100 bytes charged 50 more becomes 150, and
  // the manager gains 50.
  manager.cachedBytes += grown - entry->byteSize;
  manager.peakCachedBytes = std::max(manager.peakCachedBytes, manager.cachedBytes);
  entry->byteSize = grown;
  return true;
}

bool CostCache::ShrinkEntry(const void* key, const void* item, uint32_t byteSize) {
  CacheEntry* entry = Find(key);
  // The item must match as well, so an entry that now holds another item under the same key keeps
  // its size.
  if (entry == nullptr || entry->item != item) return false;
  // Shrinks by at most the entry's own size, and the manager's total never goes below zero.
  const uint32_t shrunk = std::min(byteSize, entry->byteSize);
  CacheManager& manager = Manager();
  manager.cachedBytes -= std::min<uint64_t>(manager.cachedBytes, shrunk);
  entry->byteSize -= shrunk;
  return true;
}

void CostCache::Evict(CacheEntry* entry) { RemoveAndRelease(entry); }

bool CostCache::CanEvictEntry(const CacheEntry& entry) const {
  return operations_.canEvict(entry.item);
}

bool CostCache::HasEvictableEntry() const {
  for (const CacheEntry* entry = First(); entry != nullptr; entry = Next(entry)) {
    if (CanEvictEntry(*entry)) return true;
  }
  return false;
}

float CostCache::Score(const CacheEntry& entry, uint32_t age) const {
  // Without a cost function from the operations, DefaultCost scores the entry.
  CostFunction cost = operations_.cost != nullptr ? operations_.cost : &DefaultCost;
  return cost(entry.item, entry.buildTicks, entry.byteSize, age);
}

void CostCache::RemoveAndRelease(CacheEntry* entry) {
  // The entry leaves tree and manager and is freed before the release runs, so whatever the
  // release runs finds neither the tree nor the manager's list pointing at it.
  TreeRemove(entry);
  Manager().Unregister(entry);
  void* item = entry->item;
  FreeEntry(entry);
  operations_.itemRelease(context_, item);
}

void CostCache::FreeEntry(CacheEntry* entry) { context_->memory.Free(entry); }

// Grows by 32 for each doubling of age, with the next bits adding a little: ages 0 and 1 give 32,
// age 2 gives 64, age 3 gives 65, age 4 gives 96, age 6 gives 98.
uint32_t CostCache::AgeWeight(uint32_t age) {
  if (age == 0) return 32;
  const uint32_t leading = static_cast<uint32_t>(std::countl_zero(age));
  const uint32_t rest = age & ~(0x80000000u >> leading);
  return 32 * (33 - leading) - static_cast<uint32_t>(std::countl_zero(rest));
}

float CostCache::DefaultCost(const void*, uint64_t buildTicks, uint32_t byteSize,
                             uint32_t age) {
  // A zero size counts as one byte. With 6400 ticks, 100 bytes and age 4: 1/100 / 96 * 6400, about
  // 0.67; the purge evicts lower scores first.
  const float perByte = 1.0f / static_cast<float>(byteSize > 0 ? byteSize : 1);
  return perByte / static_cast<float>(AgeWeight(age)) * static_cast<float>(buildTicks);
}

CacheEntry* CostCache::First() const {
  CacheEntry* node = root_;
  while (node != nullptr && node->left != nullptr) node = node->left;
  return node;
}

// The in-order successor: the leftmost node of the right subtree, or else the first ancestor
// reached from its left side; null after the last entry.
CacheEntry* CostCache::Next(const CacheEntry* entry) {
  if (entry->right != nullptr) {
    CacheEntry* node = entry->right;
    while (node->left != nullptr) node = node->left;
    return node;
  }
  while (entry->parent != nullptr && entry->parent->right == entry) entry = entry->parent;
  return entry->parent;
}

// Lifts the entry above its parent while keeping the key order, then points the grandparent, or
// the root, at it.
void CostCache::RotateUp(CacheEntry* entry) {
  CacheEntry* parent = entry->parent;
  CacheEntry* grand = parent->parent;
  if (parent->left == entry) {
    parent->left = entry->right;
    if (entry->right != nullptr) entry->right->parent = parent;
    entry->right = parent;
  } else {
    parent->right = entry->left;
    if (entry->left != nullptr) entry->left->parent = parent;
    entry->left = parent;
  }
  parent->parent = entry;
  entry->parent = grand;
  if (grand == nullptr) {
    root_ = entry;
  } else if (grand->left == parent) {
    grand->left = entry;
  } else {
    grand->right = entry;
  }
}

void CostCache::TreeInsert(CacheEntry* entry) {
  // Random priorities keep the tree balanced whatever order keys come in
  // (cross-reference blocks, for one, arrive sorted).
  randomState_ ^= randomState_ << 13;
  randomState_ ^= randomState_ >> 17;
  randomState_ ^= randomState_ << 5;
  entry->priority = randomState_;
  entry->left = entry->right = entry->parent = nullptr;

  CacheEntry** place = &root_;
  CacheEntry* parent = nullptr;
  while (*place != nullptr) {
    parent = *place;
    place = operations_.keyCompare(entry->key, parent->key) < 0 ? &parent->left : &parent->right;
  }
  *place = entry;
  entry->parent = parent;
  while (entry->parent != nullptr && entry->parent->priority < entry->priority) RotateUp(entry);
  ++count_;
}

void CostCache::TreeRemove(CacheEntry* entry) {
  // Rotate the entry down until it has at most one child, then splice it.
  while (entry->left != nullptr && entry->right != nullptr) {
    // The child with the higher priority comes up, so that the priority order holds while the
    // entry sinks.
    RotateUp(entry->left->priority > entry->right->priority ? entry->left : entry->right);
  }
  CacheEntry* child = entry->left != nullptr ? entry->left : entry->right;
  if (child != nullptr) child->parent = entry->parent;
  if (entry->parent == nullptr) {
    root_ = child;
  } else if (entry->parent->left == entry) {
    entry->parent->left = child;
  } else {
    entry->parent->right = child;
  }
  entry->left = entry->right = entry->parent = nullptr;
  --count_;
}

}  // namespace runtime
