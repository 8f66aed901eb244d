#pragma once
// The fonts of one document, built once per font dictionary and shared by
// every page that uses them. Building a font is among the most expensive
// things a page asks for, so each is kept in a cost cache with its build
// time and size, and the context's purge weighs the two. The font layer
// builds the fonts through a FontFactory it implements.
//
//   FontCache::Ref font = document.Fonts().GetOrCreate(fontDictionary, factory);
#include <cstdint>

#include "runtime/caches/ByteAllowance.h"
#include "runtime/objects/FontBase.h"
#include "runtime/caches/ObjectCache.h"
#include "runtime/objects/ObjectHandle.h"

namespace pdf {

class Document;

// Builds the font object of a font dictionary (implemented by the fonts).
class FontFactory {
 public:
  virtual ~FontFactory() = default;
  virtual runtime::CountedRef<runtime::FontBase> CreateFont(
      Document& document, const runtime::ObjectHandle& fontDictionary) = 0;
};

class FontCache {
 public:
  using Ref = runtime::CountedRef<runtime::FontBase>;

  // Which dictionary a font was built from: the object it is written in and
  // where it starts there, so that a font dictionary written directly in a
  // resource dictionary has a key of its own too.
  struct Key {
    uint32_t number;
    uint32_t generation;
    uint64_t position;
    bool operator<(const Key& other) const {
      if (number != other.number) return number < other.number;
      if (generation != other.generation) return generation < other.generation;
      return position < other.position;
    }
  };

  // What the font layer keeps for the whole document beside its fonts
  // (the programs it reads from resource files beside the program): made
  // by that layer on first need, destroyed with the cache.
  class Companion {
   public:
    virtual ~Companion() = default;
  };

  explicit FontCache(runtime::LibraryContext* context);
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  Companion* GetCompanion() const { return companion_; }
  // Takes over `companion` (made with NewObject), replacing any before.
  void SetCompanion(Companion* companion);

  // kMalformed when `fontDictionary` is no dictionary.
  static Key KeyOf(const runtime::ObjectHandle& fontDictionary);
  // The key of a font the font layer makes for standard font `index`
  // without a dictionary in the file: a generation no file can write.
  static Key StandardKey(uint32_t index) { return Key{0, kMadeGeneration, index}; }

  // The font of `fontDictionary`: the one built before (now the most
  // recently used), else a new one from `factory`, charged at the size the
  // font reports. When the factory yields and another thread adds the same
  // font meanwhile, that one is used and the new one dropped. A factory's
  // error passes on and caches no font; a dictionary whose data is
  // malformed (kMalformed) is remembered, and asked again it fails at once
  // rather than being parsed again at every text operator that selects it.
  // Other errors (memory, cancellation) are not remembered.
  Ref GetOrCreate(Document& document, const runtime::ObjectHandle& fontDictionary,
                  FontFactory& factory);
  // The same under a key the caller gives (see StandardKey).
  Ref GetOrCreate(Document& document, const Key& key, const runtime::ObjectHandle& fontDictionary,
                  FontFactory& factory);
  // The font cached under `key`, or an empty reference.
  Ref Find(const Key& key) const { return cache_.FindRef(key); }

  uint32_t Count() const { return cache_.Cache().Count(); }

  // What the character maps of the document's fonts may hold together:
  // a hostile map is refused on its own before it takes the memory the
  // pages need, and maps of fonts no longer in use are purged to make room.
  runtime::ByteAllowance* CMapAllowance() const { return cmapAllowance_.Get(); }

 private:
  // Few fonts of a document are broken: a small ring of their keys, the
  // oldest forgotten first, keeps the cache free of allocation.
  static constexpr uint32_t kRememberedFailures = 32;
  // Above the largest generation number a file may use (65,535).
  static constexpr uint32_t kMadeGeneration = 0x10000;

  bool FailedBefore(const Key& key) const;
  void RememberFailure(const Key& key);

  // Counted: every map charged to it holds it, so a map that outlives the
  // cache (kept by a text extraction) still gives its bytes back safely.
  runtime::ByteAllowanceRef cmapAllowance_;
  runtime::ObjectCache<runtime::FontBase, Key> cache_;
  Companion* companion_ = nullptr;
  Key failed_[kRememberedFailures] = {};
  uint32_t failedCount_ = 0;
  uint32_t failedNext_ = 0;
};

}  // namespace pdf
