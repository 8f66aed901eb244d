/*
 * Builds each font once per key through the caller's FontFactory and keeps it in an object cache,
 * charged at the size the font reports. A key whose build failed as malformed goes into a small
 * ring, so asking again fails at once without parsing. The cache owns the companion and destroys
 * it with the cache's context. Keys come from the record of the object a font dictionary is
 * written in.
 */
#include "pdf/FontCache.h"

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/TransientBlocks.h"

namespace pdf {

FontCache::FontCache(runtime::LibraryContext* context)
    : cmapAllowance_(runtime::ByteAllowanceRef::Adopt(
          context, runtime::NewObject<runtime::ByteAllowance>(context, context))),
      cache_(context) {}

FontCache::~FontCache() { runtime::DestroyAndFree(cache_.Cache().Context(), companion_); }

void FontCache::SetCompanion(Companion* companion) {
  // The cache owns its companion, so the one before is destroyed before the new one is stored.
  runtime::DestroyAndFree(cache_.Cache().Context(), companion_);
  companion_ = companion;
}

FontCache::Key FontCache::KeyOf(const runtime::ObjectHandle& fontDictionary) {
  const runtime::ContainerRecord* record = fontDictionary->AsDictionary().Record();
  // A dictionary with no record of its own gets the empty key, which GetOrCreate never remembers
  // as failed.
  if (record == nullptr) return Key{0, 0, 0};
  return Key{record->objectNumber, record->generation, record->startPosition};
}

FontCache::Ref FontCache::GetOrCreate(Document& document,
                                      const runtime::ObjectHandle& fontDictionary,
                                      FontFactory& factory) {
  return GetOrCreate(document, KeyOf(fontDictionary), fontDictionary, factory);
}

FontCache::Ref FontCache::GetOrCreate(Document& document, const Key& key,
                                      const runtime::ObjectHandle& fontDictionary,
                                      FontFactory& factory) {
  // A dictionary written directly in a resource dictionary has no record
  // of its own: all such share the empty key, so none is remembered.
  const bool rememberable = key.number != 0 || key.position != 0;
  // A key remembered as malformed fails here before the factory runs again.
  if (rememberable && FailedBefore(key)) runtime::ThrowMalformed();
  Ref result;
  runtime::ErrorTrap trap;
  // The trap catches the factory's error so that a malformed key can be recorded before the same
  // error is rethrown; memory or cancellation errors are not recorded, so a later call tries
  // again.
  if (!trap.Run([&] {
        result = cache_.Get(key, [&] {
          Ref font = factory.CreateFont(document, fontDictionary);
          // An empty reference from the factory is charged at size 0.
          const uint32_t size = font ? font->MemorySize() : 0;
          return decltype(cache_)::Built{std::move(font), size};
        });
      })) {
    if (rememberable && trap.Held().IsRuntime(runtime::kMalformed)) RememberFailure(key);
    trap.Rethrow();
  }
  return result;
}

bool FontCache::FailedBefore(const Key& key) const {
  for (uint32_t i = 0; i < failedCount_; ++i) {
    // Two keys are equal when neither orders before the other under Key's operator<.
    if (!(failed_[i] < key) && !(key < failed_[i])) return true;
  }
  return false;
}

void FontCache::RememberFailure(const Key& key) {
  // A key already in the ring is not added again, so it cannot take two slots.
  if (FailedBefore(key)) return;
  failed_[failedNext_] = key;
  // For example, after 32 failures failedNext_ wraps to 0, so the 33rd overwrites the oldest and
  // failedCount_ stays at 32.
  failedNext_ = (failedNext_ + 1) % kRememberedFailures;
  if (failedCount_ < kRememberedFailures) ++failedCount_;
}

}  // namespace pdf
