#include "runtime/caches/ByteAllowance.h"

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/MemoryContext.h"

namespace runtime {

uint64_t ByteAllowance::Limit() const {
  const uint64_t hard = context_->memory.hardLimit;
  return hard == kNoLimit ? kNoLimit : hard / 5 * kFifthsOfHardLimit;
}

void ByteAllowance::Charge(uint32_t bytes) {
  const uint64_t limit = Limit();
  if (limit != kNoLimit && held_ + bytes > limit) {
    // Evicted items give their charge back while the purge runs.
    context_->memory.PurgeCaches(held_ + bytes - limit, true);
    if (held_ + bytes > limit) ThrowRuntime(kOutOfMemory);
  }
  held_ += bytes;
}

}  // namespace runtime
