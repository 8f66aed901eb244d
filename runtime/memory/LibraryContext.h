#pragma once
// The library context: the memory context, the caches, the scheduler of
// cooperative threads and the few fields the viewer owns and the runtime
// reads. One exists per open viewer; every container and buffer is handed
// the context it allocates from, so nothing belongs to a context by chance.
#include <cstdint>

#include "runtime/caches/CacheManager.h"
#include "runtime/memory/MemoryContext.h"

namespace runtime {

class HostServices;
class Scheduler;
class ViewerHooks;
struct DeviceDc;

// Units of work a cooperative thread may spend before it yields.
inline constexpr int32_t kWorkBudget = 1000000;

class LibraryContext {
 public:
  LibraryContext();
  ~LibraryContext();
  LibraryContext(const LibraryContext&) = delete;
  LibraryContext& operator=(const LibraryContext&) = delete;

  MemoryContext memory;
  // Every cost cache of the context registers its entries here.
  CacheManager cacheManager{this};
  // Where the memory context's purges go: the cache manager (tests may put
  // another purger in its place).
  CachePurger* caches = &cacheManager;
  // The scheduler of cooperative threads, once one exists.
  Scheduler* scheduler = nullptr;
  // The viewer's hooks (work timer); null when there is no viewer.
  ViewerHooks* viewer = nullptr;
  // The host, for the scheduler's input test; null when there is none.
  HostServices* host = nullptr;
  // The screen-compatible device context the application lends its device
  // fonts, so that they do not each make one; null when there is none (a
  // device font then makes its own).
  DeviceDc* deviceDc = nullptr;
  bool threadingEnabled = false;
  // The last serial number given to an object of this context whose address
  // may be reused once it is freed (a colour profile): a cache that holds
  // the address compares the serial too.
  uint64_t lastObjectSerial = 0;
  int32_t workBudget = kWorkBudget;
  // What a yield gives the budget back; tests make it small so that every
  // charge yields.
  int32_t workBudgetRefill = kWorkBudget;
};

// `context` itself; a null one where memory must be had or given back is a
// programming error, and ends the process with a message at that call
// rather than take memory from whatever context happens to exist.
LibraryContext* RequireContext(LibraryContext* context);

}  // namespace runtime
