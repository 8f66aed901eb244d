/*
 * Keeps up to 16 entries in the order they were set and searches them linearly. Each typed getter
 * checks the entry's boolean flag against the type asked for.
 */
#include "streams/FilterParameters.h"

#include <cstring>

#include "runtime/errors/ErrorTrap.h"

namespace streams {

const PlainFilterParameters::Entry* PlainFilterParameters::Find(const char* key) const {
  for (int i = 0; i < count_; ++i) {
    // The first match wins, so for a key Set twice, its first value answers.
    if (std::strcmp(entries_[i].key, key) == 0) return &entries_[i];
  }
  return nullptr;
}

PlainFilterParameters& PlainFilterParameters::Set(const char* key, int32_t value) {
  // The 17th Set throws. Only the key pointer is stored, so it must outlive this object.
  if (count_ == kMaxEntries) runtime::ThrowRuntime(runtime::kBeyondLimit);
  // Set only makes integer entries, so GetBoolean on any of them throws kMalformed.
  entries_[count_++] = Entry{key, value, false};
  return *this;
}

bool PlainFilterParameters::GetInteger(const char* key, int32_t* value) const {
  const Entry* entry = Find(key);
  if (entry == nullptr) return false;
  if (entry->isBoolean) runtime::ThrowRuntime(runtime::kMalformed);
  *value = entry->value;
  return true;
}

bool PlainFilterParameters::GetBoolean(const char* key, bool* value) const {
  const Entry* entry = Find(key);
  if (entry == nullptr) return false;
  if (!entry->isBoolean) runtime::ThrowRuntime(runtime::kMalformed);
  *value = entry->value != 0;
  return true;
}

}  // namespace streams
