#pragma once
// The memory account check of the fuzz entries that run whole documents:
// once everything a run made is gone, the account must be back where it
// was. A block its owner forgot shows there even while it is still
// reachable, where the leak checker says nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/memory/LibraryContext.h"

namespace fuzzing {

// Aborts, naming `after` (what is gone), unless the account is at `before`.
inline void AbortUnlessAccountAt(const runtime::LibraryContext& context, uint64_t before, const char* after) {
  if (context.memory.bytesInUse == before) return;
  std::fprintf(stderr, "memory account at %llu bytes after %s, %llu before\n",
               static_cast<unsigned long long>(context.memory.bytesInUse), after,
               static_cast<unsigned long long>(before));
  std::abort();
}

}  // namespace fuzzing
