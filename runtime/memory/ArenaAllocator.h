#pragma once
// Short-lived memory handed out by bumping a pointer through chained blocks
// of one size taken from the context's MemoryContext. Nothing is freed one
// allocation at a time: an ArenaScope marks a point to roll back to.
//
// Configurations in use (block size / large threshold): 16384/4096,
// 4096/1024 (scratch arenas, function objects, most parser objects),
// 2048/1024, 2048/512, 1024/256, 512/128, 320/160, 256/64 and 1/1 (every
// request gets a block of its own).
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/memory/ArenaScope.h"
#include "runtime/errors/CleanupHolder.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/TransientBlocks.h"

namespace runtime {

// Arena bytes that are not handed out (the unused rest of a block, spare
// blocks, what a scope gave back) are poisoned for AddressSanitizer, so that
// a read past an allocation (rounded up to 8 bytes, all of which is the
// caller's) or through a released scope is reported.
void ArenaPoison(const void* bytes, size_t n);
void ArenaUnpoison(const void* bytes, size_t n);

// The header in front of every block's usable bytes. On the 64-bit build
// the pointer makes it 16 bytes, which also keeps the usable bytes 16-byte
// aligned.
struct ArenaBlock {
  uint32_t size = 0;  // usable bytes
  ArenaBlock* next = nullptr;

  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};
inline constexpr uint32_t kArenaBlockHeader = sizeof(ArenaBlock);

// Allocations are rounded up to this, so that every object built in an arena
// is aligned for its pointer and 64-bit members.
inline constexpr uint32_t kArenaAlignment = 8;

// At most this many spare blocks survive a scope release.
inline constexpr int kArenaSpareBlocks = 2;

class ArenaAllocator : public CleanupHolder<ArenaAllocator> {
 public:
  ArenaAllocator(LibraryContext* context, uint32_t blockSize, uint32_t largeThreshold);
  ~ArenaAllocator() { Destroy(); }
  ArenaAllocator(const ArenaAllocator&) = delete;
  ArenaAllocator& operator=(const ArenaAllocator&) = delete;

  // n bytes (rounded up to 8), never null; exhaustion throws kOutOfMemory,
  // a size whose block would not fit in 32 bits (kOverflow). A request
  // the current block holds is served here, without a call: paints make
  // dozens of small ones.
  void* Alloc(size_t n) {
    // 1 <= n <= remaining, so that rounding up cannot wrap; a zero-byte
    // request takes the long way, which gives it a distinct address.
    if (n - 1 < remaining) {
      const auto rounded = static_cast<uint32_t>((n + kArenaAlignment - 1) & ~size_t{kArenaAlignment - 1});
      if (rounded <= remaining) {
        uint8_t* result = bump;
        bump += rounded;
        remaining -= rounded;
#if defined(__SANITIZE_ADDRESS__)
        ArenaUnpoison(result, rounded);
#endif
        return result;
      }
    }
    return AllocSlow(n);
  }
  // Frees at once an allocation that has a block of its own (a large one)
  // taken since the innermost scope opened, such as the storage a growing
  // vector has just moved out of; no scope can roll back to it. Anything
  // else stays until its scope ends. Returns whether it was freed.
  bool ReleaseLarge(const void* bytes);
  // Empties the arena and keeps it usable.
  void Reset();
  // Releases every scope and block; harmless when repeated.
  void Destroy();

  ArenaScope* InnermostScope() const { return innermostScope; }
  LibraryContext* Context() const { return context; }

  uint32_t blockSize;
  uint32_t largeThreshold;
  ArenaBlock* blocks = nullptr;       // in use, newest (current) first
  ArenaBlock* freeBlocks = nullptr;   // spare ordinary blocks
  ArenaBlock* largeBlocks = nullptr;  // newest first
  // Large blocks of scopes a throw released, kept until the unwinding has
  // destroyed what was built in them (see ArenaScope::Release).
  ArenaBlock* retiredBlocks = nullptr;
  uint8_t* bump = nullptr;
  uint32_t remaining = 0;
  uint32_t totalBytes = 0;  // size + header over every block held
  LibraryContext* context;
  ArenaScope* innermostScope = nullptr;
  ArenaScope baseScope;

 private:
  friend class ArenaScope;
  friend class CleanupHolder<ArenaAllocator>;
  void Release() { Destroy(); }
  // Alloc for a request the current block cannot serve.
  void* AllocSlow(size_t n);
  ArenaBlock* NewBlock(uint32_t size);
  void FreeBlock(ArenaBlock* block);
  void FreeSpareBlocks();
  // Frees the retired blocks and the spare blocks beyond kArenaSpareBlocks.
  void FreeRetiredBlocks();
  void ReleaseAllScopes();
};

// The destructor-list entry of an arena object that needs its destructor.
class ArenaDestructorNode : public CleanupHolder<ArenaDestructorNode> {
 public:
  // Puts the entry at the front of the scope's destructor list.
  void LinkInto(ArenaScope* scope) { HoldIn(&scope->destructors); }

  void* object = nullptr;
  void (*destroy)(void* object) = nullptr;

 private:
  friend class CleanupHolder<ArenaDestructorNode>;
  void Release() {
    destroy(object);
    LeaveChain();
  }
};

// Builds a T in the arena. Members that register cleanup nodes while T is
// built are committed to the innermost scope's destructor list, and a T that
// needs its destructor gets a node of its own in front of them; the scope's
// release destroys the object. A throw during construction runs the nodes
// registered so far; the arena space is reclaimed with the scope.
template <class T, class... Args>
T* NewInArena(ArenaAllocator& arena, Args&&... args) {
  static_assert(alignof(T) <= kArenaAlignment, "arena memory is 8-byte aligned");
  LibraryContext* context = arena.Context();
  ArenaDestructorNode* entry = nullptr;
  if constexpr (!std::is_trivially_destructible_v<T>) {
    entry = new (arena.Alloc(sizeof(ArenaDestructorNode))) ArenaDestructorNode;
  }
  void* place = arena.Alloc(sizeof(T));
  TransientBlocks::Push(context, nullptr);
  T* object = new (place) T(std::forward<Args>(args)...);
  TransientBlocks::PopTransfer(context, &arena);
  if (entry != nullptr) {
    entry->object = object;
    entry->destroy = [](void* built) { static_cast<T*>(built)->~T(); };
    // Linked last, so it runs first: the object's destructor releases its
    // members itself, and their own nodes then find nothing left to do.
    entry->LinkInto(arena.InnermostScope());
  }
  return object;
}

}  // namespace runtime
