/*
 * Keeps band regions in a tree ordered by integer key, each entry allocated through the context
 * and destroyed by DestroyEntry, which reports it to the observer first. Insert, Unite and
 * Subtract edit one key. TrimBelow and MergeFrom collapse runs of keys and move the low mark that
 * LookupOrDefault compares against. Update clips the entries after the view moves or rescales, and
 * refreshes the last view's region, which serves lookups above the low mark.
 */
#include "raster/IntervalMap.h"

#include "raster/BandRegionOps.h"
#include "runtime/memory/TransientBlocks.h"

namespace raster {

namespace {

// 1.0 in 16.16 fixed point.
constexpr runtime::Fixed kUnitFactor = 0x10000;  // 1.0: the view keeps its scale

}  // namespace

IntervalMap::IntervalMap(runtime::LibraryContext* context, Observer observer, void* userData)
    : context_(context),
      observer_(observer),
      userData_(userData),
      empty_(context),
      lastViewRegion_(context),
      tree_(context, &CompareKey, &DestroyEntry, this) {}

// Clearing first sends each remaining entry through DestroyEntry and the observer while the other
// members are still alive.
IntervalMap::~IntervalMap() { tree_.Clear(); }

int IntervalMap::CompareKey(const void* key, const runtime::TreeNode* node) {
  const int32_t wanted = *static_cast<const int32_t*>(key);
  const int32_t held = static_cast<const IntervalEntry*>(node)->key;
  // Compared rather than subtracted, so extreme keys cannot overflow.
  return wanted < held ? -1 : (wanted > held ? 1 : 0);
}

void IntervalMap::DestroyEntry(void* map, runtime::TreeNode* node) {
  auto* self = static_cast<IntervalMap*>(map);
  auto* entry = static_cast<IntervalEntry*>(node);
  if (self->observer_ != nullptr) self->observer_(self->userData_, entry);
  runtime::DestroyAndFree(self->context_, entry);
}

void IntervalMap::Remove(IntervalEntry* entry) {
  const int32_t key = entry->key;
  // The key is copied out because the entry is freed right after it is detached.
  tree_.RemoveKey(&key);
  DestroyEntry(this, entry);
}

IntervalEntry* IntervalMap::Insert(int32_t key, const runtime::Region& region) {
  IntervalEntry* fresh = runtime::NewObject<IntervalEntry>(context_, context_, key, region);
  tree_.InsertOrReplace(fresh, &fresh->key);
  return fresh;
}

void IntervalMap::Unite(int32_t key, const runtime::Region& region) {
  // An empty region never files a new entry.
  if (BandRegion::IsEmpty(region)) return;
  if (IntervalEntry* entry = Find(key)) {
    entry->region.CombineInPlace(region, runtime::RegionOp::kUnion);
  } else {
    Insert(key, region);
  }
}

void IntervalMap::Subtract(int32_t key, const runtime::Region& region) {
  IntervalEntry* entry = Find(key);
  if (entry == nullptr) return;
  entry->region.CombineInPlace(region, runtime::RegionOp::kDifference);
  if (BandRegion::IsEmpty(entry->region)) Remove(entry);
}

IntervalEntry* IntervalMap::Find(int32_t key) const { return Cast(tree_.Find(&key)); }

void IntervalMap::TrimBelow(int32_t y) {
  if (y > lowMark_) lowMark_ = y;
  IntervalEntry* kept = nullptr;
  // With keys 0, 5, 9 and 12 and y = 10, keys 0 and 5 are removed, 9 is renamed 10, and 12 stays.
  for (IntervalEntry* entry = Begin(); entry != nullptr && entry->key <= y;) {
    IntervalEntry* next = Next(entry);
    if (kept != nullptr) Remove(kept);
    kept = entry;
    entry = next;
  }
  // Every entry before it is gone and every one after it has a key above
  // y, so the new key keeps the order.
  if (kept != nullptr) kept->key = y;
}

void IntervalMap::MergeFrom(int32_t y) {
  IntervalEntry* kept = nullptr;
  for (IntervalEntry* entry = Begin(); entry != nullptr;) {
    IntervalEntry* next = Next(entry);
    if (entry->key >= y) {
      if (kept == nullptr) {
        kept = entry;
        kept->key = y;  // the entries before it all have keys below y
      } else {
        // The kept entry takes the later region, so it ends with the last one's region. With keys
        // 2, 7, 9 and y = 5, it ends as key 5 holding 9's region.
        runtime::Region::Swap(kept->region, entry->region);
        Remove(entry);
      }
    }
    entry = next;
  }
  if (y < lowMark_) lowMark_ = y;
}

const runtime::Region& IntervalMap::LookupOrDefault(int32_t key) const {
  if (const IntervalEntry* entry = Find(key)) return entry->region;
  // A key with no entry above the low mark falls back to the whole last view.
  if (key > lowMark_) return lastViewRegion_;
  return empty_;
}

void IntervalMap::UpdateEntry(const UpdateStep& step, IntervalEntry* entry) {
  // The kept region is rescaled like the view before it is clipped to it.
  if (step.factor != kUnitFactor) BandRegion::ScaleBy(entry->region, step.factor);
  entry->region.CombineInPlace(*step.view, runtime::RegionOp::kIntersection);
  if (BandRegion::IsEmpty(entry->region)) {
    Remove(entry);
    return;
  }
  // Only entries that survive the clip gain the newly exposed part.
  entry->region.CombineInPlace(*step.uncovered, runtime::RegionOp::kUnion);
}

void IntervalMap::UpdateEntries(const UpdateStep& step) {
  // Step on before the entry is handled: handling may remove it.
  for (IntervalEntry* entry = Begin(); entry != nullptr;) {
    IntervalEntry* next = Next(entry);
    UpdateEntry(step, entry);
    entry = next;
  }
}

void IntervalMap::Update(const runtime::IntRect& view, runtime::Fixed factor, bool reset,
                         bool clear) {
  runtime::Region uncovered(context_);
  uncovered.FromRect(view);
  // A rescale or a reset forgets how far trimming had got.
  if (factor != kUnitFactor || reset) lowMark_ = 0;
  if (!clear) {
    runtime::Region viewRegion(context_);
    viewRegion.FromRect(view);
    runtime::Region previous(context_);
    previous.FromRect(lastView_);
    // The old view is scaled by the same factor, so `uncovered` is the new view minus the place
    // where the old view now lands.
    if (factor != kUnitFactor) BandRegion::ScaleBy(previous, factor);
    uncovered.CombineInPlace(previous, runtime::RegionOp::kDifference);
    UpdateEntries(UpdateStep{&viewRegion, &uncovered, factor});
  } else {
    // With `clear`, no entries remain and `uncovered` stays the whole view.
    tree_.Clear();
  }
  Unite(0, uncovered);
  lastViewRegion_.FromRect(view);
  lastView_ = view;
}

}  // namespace raster
