/*
 * Size arithmetic that detects 32-bit wrapping and throws kOverflow through Overflow instead of
 * returning a wrapped size.
 */
#include "runtime/errors/CheckedSize.h"

#include "runtime/errors/ErrorTrap.h"

namespace runtime {
namespace {

[[noreturn]] void Overflow(LibraryContext* context) {
  ThrowError(context, ErrorRecord{kRuntimeDomain, kOverflow, 0});
}

}  // namespace

uint32_t RoundUpSize4Checked(LibraryContext* context, uint32_t n) {
  // Everything below the limit rounds without wrapping.
  if (n >= 0xFFFFFFFCu) Overflow(context);
  // For example, 5 becomes (5 + 3) & ~3 = 8. The largest n accepted, 0xFFFFFFFB, gives 0xFFFFFFFC.
  return (n + 3) & ~uint32_t{3};
}

uint32_t RoundUpSize8Checked(LibraryContext* context, uint32_t n) {
  if (n > 0xFFFFFFF8u) Overflow(context);
  return (n + 7) & ~uint32_t{7};
}

uint32_t MultiplySizeChecked(LibraryContext* context, uint32_t a, uint32_t b) {
  if (a == 0) return 0;
  // Two 32-bit factors cannot wrap in 64 bits.
  const uint64_t product = uint64_t{a} * b;
  if (product > 0xFFFFFFFFu) Overflow(context);
  return static_cast<uint32_t>(product);
}

uint32_t AddSizeChecked(LibraryContext* context, uint32_t a, uint32_t b) {
  const uint64_t sum = uint64_t{a} + b;
  if (sum > 0xFFFFFFFFu) Overflow(context);
  return static_cast<uint32_t>(sum);
}

}  // namespace runtime
