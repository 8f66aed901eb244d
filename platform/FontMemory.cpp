#include "platform/FontMemory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

#include "platform/Gdi.h"

namespace platform {
namespace {

std::atomic<int64_t> g_fontBytes{0};
std::atomic<uint64_t> g_fontBytesPeak{0};

// Blocks are counted at the size the C heap gave them, which is what they
// take of the process.
int64_t BlockBytes(void* block) { return block == nullptr ? 0 : static_cast<int64_t>(malloc_usable_size(block)); }

void* CountedAllocate(FT_Memory, long size) {
  void* block = std::malloc(static_cast<size_t>(size));
  CountFontBytes(BlockBytes(block));
  return block;
}

void CountedFree(FT_Memory, void* block) {
  CountFontBytes(-BlockBytes(block));
  std::free(block);
}

void* CountedReallocate(FT_Memory, long, long size, void* block) {
  const int64_t before = BlockBytes(block);
  void* moved = std::realloc(block, static_cast<size_t>(size));
  // A failed reallocation leaves the block as it was.
  if (moved != nullptr) CountFontBytes(BlockBytes(moved) - before);
  return moved;
}

FT_MemoryRec_ g_countedMemory{nullptr, CountedAllocate, CountedFree, CountedReallocate};

}  // namespace

FT_Memory CountedFontMemory() { return &g_countedMemory; }

void CountFontBytes(int64_t bytes) {
  const int64_t now = g_fontBytes.fetch_add(bytes) + bytes;
  if (now <= 0) return;
  uint64_t peak = g_fontBytesPeak.load();
  while (static_cast<uint64_t>(now) > peak && !g_fontBytesPeak.compare_exchange_weak(peak, static_cast<uint64_t>(now))) {
  }
}

uint64_t FontBytesPeak() { return g_fontBytesPeak.load(); }

}  // namespace platform
