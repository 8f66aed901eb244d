/*
 * Builds a library context and guards memory calls against a missing one.
 */
#include "runtime/memory/LibraryContext.h"

#include <cstdio>
#include <cstdlib>

namespace runtime {

// Links the memory context back to its library context, through which it reaches the caches to
// purge.
LibraryContext::LibraryContext() { memory.owner = this; }

LibraryContext::~LibraryContext() = default;

LibraryContext* RequireContext(LibraryContext* context) {
  if (context == nullptr) {
    std::fputs("fatal: memory asked for or given back without a library context\n", stderr);
    std::abort();
  }
  return context;
}

}  // namespace runtime
