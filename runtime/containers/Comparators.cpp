/*
 * Orders zero-terminated strings by strcmp, with a null string before every other string.
 */
#include "runtime/containers/Comparators.h"

#include <cstring>

namespace runtime {

bool CStringLess(const char* a, const char* b) {
  // Null sorts first; two nulls are equal, so neither is less than the other.
  if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
  return std::strcmp(a, b) < 0;
}

int CompareCStrings(const char* key, const char* entry) {
  if (CStringLess(key, entry)) return -1;
  return CStringLess(entry, key) ? 1 : 0;
}

int CompareStringPointers(const char* const* a, const char* const* b) { return std::strcmp(*a, *b); }

}  // namespace runtime
