#pragma once
// Cache hints for painting loops that know which memory they touch next.
//
// A paint walks a large target (a page's pixels, a screen bitmap) one row
// at a time, and rows lie a whole stride apart: the processor's own
// prefetchers do not follow that pattern, so a small shape's first touch of
// each row waits for memory. Asking for the next row while the current one
// is painted hides that wait. A hint never faults and changes no value.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace runtime {

// The cache line the hints step by.
inline constexpr size_t kCacheLineBytes = 64;

// Starts loading, for writing, the cache line that holds `byte`. An
// instruction of its own rather than the compiler's builtin: the compiler
// takes a function made of builtin prefetches for one without effect and
// drops the calls to it.
[[gnu::always_inline]] inline void PrefetchLineForWrite(const uint8_t* byte) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*byte));
#elif defined(__aarch64__)
  asm volatile("prfm pstl1keep, %0" : : "Q"(*byte));
#else
  __builtin_prefetch(byte, 1, 3);
#endif
}

// Starts loading, for writing, the first cache lines of the `bytes` bytes
// from `first`, all of which lie in one object: up to kPrefetchLines lines.
// Further along a long row the processor's own prefetcher has taken over,
// and hints there only cost instructions.
inline constexpr size_t kPrefetchLines = 4;
inline void PrefetchForWrite(const uint8_t* first, size_t bytes) {
  const size_t reach = std::min(bytes, kPrefetchLines * kCacheLineBytes);
  if (reach == 0) return;
  // A step of a line from an unaligned start reaches every line but
  // perhaps the last one.
  for (size_t offset = 0; offset < reach; offset += kCacheLineBytes) PrefetchLineForWrite(first + offset);
  PrefetchLineForWrite(first + (reach - 1));
}

}  // namespace runtime
