#pragma once
// The parsed programs of pages, kept from one draw of a page to the next
// (the next band, a redraw at another zoom, the same page scrolled back
// into view) so that its content is not read and parsed again each time.
// A cost-aware cache keyed by the page's object: the memory context
// empties it before it fails an allocation, and a purged program is
// parsed again at its next draw. A program too large to keep whole
// (ContentMachine::kKeptProgramBytes) gives back what it has played and
// is not kept after the draw.
#include <cstdint>

#include "content/FormCache.h"
#include "runtime/caches/ObjectCache.h"
#include "runtime/objects/CountedRef.h"
#include "runtime/objects/ObjectHandle.h"

namespace pdf {
class Document;
}

namespace content {

class PageProgramCache {
 public:
  struct Key {
    uint32_t objectNumber = 0;
    uint32_t generation = 0;
    bool operator<(const Key& other) const {
      return objectNumber != other.objectNumber ? objectNumber < other.objectNumber : generation < other.generation;
    }
  };
  using Ref = runtime::CountedRef<CachedForm>;

  explicit PageProgramCache(runtime::LibraryContext* context) : programs_(context) {}

  // The program of `page` (a page dictionary): kept from an earlier draw,
  // or built. A program another draw holds is not shared (a page's
  // program drops what it has played, which only its one player may do):
  // this draw gets one of its own, not kept. kOutOfMemory when memory
  // cannot hold it.
  Ref Get(pdf::Document& document, const runtime::ObjectHandle& page);
  // A program of `page` for one draw alone, not kept.
  static Ref Build(pdf::Document& document, const runtime::ObjectHandle& page);
  // After a draw of `page` with `program`: charges what the program has
  // grown to, or lets it go when it dropped what it played.
  void Played(const runtime::ObjectHandle& page, const Ref& program);

  // Programs built so far (misses and programs not shared).
  uint32_t Builds() const { return builds_; }
  runtime::CostCache& Cache() { return programs_.Cache(); }

 private:
  // Programs of the pages drawn last are kept, no more: a viewer draws
  // again the few pages on its screen, and programs of pages drawn long
  // ago took the room of glyphs and images drawn on every page (a range of
  // a hundred pages drawn twice took longer with them kept).
  static constexpr uint32_t kKeptPages = 4;
  // The pages drawn last, the newest at `newest_`.
  Key recent_[kKeptPages] = {};
  uint32_t newest_ = 0;

  runtime::ObjectCache<CachedForm, Key> programs_;
  uint32_t builds_ = 0;
};

}  // namespace content
