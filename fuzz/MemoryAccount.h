#pragma once
// The memory account check of the fuzz entries that run whole documents:
// once everything a run made is gone, the account must be back where it
// was. A block its owner forgot shows there even while it is still
// reachable, where the leak checker says nothing.
//
// The process's heap is held as well: what the allocator has handed out and
// not taken back (the account's blocks, the freed blocks the heap keeps for
// the next page, everything else a run made) must not grow over a run by
// more than the heap may hold for reuse. (The resident set says little
// here: the address sanitizer's shadow and quarantine are most of it.)
#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/Heap.h"
#include "runtime/memory/LibraryContext.h"

namespace fuzzing {

// The bytes the process's allocator has handed out and not taken back.
inline size_t AllocatedBytes() { return __sanitizer_get_current_allocated_bytes(); }

// What a run may leave outside the heap's held blocks: the run-time
// library's own first-use blocks.
constexpr size_t kStrayBytes = size_t{256} << 10;

// Aborts, naming `after` (what is gone), unless the process's allocated
// bytes are at most what the heap may hold above `before` (AllocatedBytes).
inline void AbortUnlessHeapHeldAt(size_t before, const char* after) {
  const size_t now = AllocatedBytes();
  const size_t allowed = platform::kHeldLargeBytes + kStrayBytes;
  if (now <= before + allowed) return;
  std::fprintf(stderr, "process heap at %zu bytes after %s, %zu before: more than the %zu the heap may hold\n", now,
               after, before, allowed);
  std::abort();
}

// Aborts, naming `after` (what is gone), unless the account is at `before`.
inline void AbortUnlessAccountAt(const runtime::LibraryContext& context, uint64_t before, const char* after) {
  if (context.memory.bytesInUse == before) return;
  std::fprintf(stderr, "memory account at %llu bytes after %s, %llu before\n",
               static_cast<unsigned long long>(context.memory.bytesInUse), after,
               static_cast<unsigned long long>(before));
  std::abort();
}

}  // namespace fuzzing
