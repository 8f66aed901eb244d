/*
 * Replaces the table's numbers with a copy of the caller's, once the count matches two per pair.
 */
#include "runtime/containers/PairTable.h"

#include <cstring>

#include "runtime/errors/ErrorTrap.h"

namespace runtime {

void PairTable::Set(const Fixed* words, uint32_t n) {
  // Doubling in 64 bits keeps a large pair count from wrapping around to equal n.
  if (static_cast<uint64_t>(n) != 2 * static_cast<uint64_t>(pairCount_)) {
    ThrowRuntime(kMalformed);
  }
  words_.Resize(n);  // raises before anything changes
  if (n != 0) std::memcpy(words_.Data(), words, n * sizeof(Fixed));
}

}  // namespace runtime
