/*
 * Sorts the places of a dictionary's keys once, so that Get finds a key by binary search and
 * answers as a walk from the front would: the first entry of a repeated key, a null handle when
 * absent, and kMalformed when absent from a list ending on a key.
 */
#include "runtime/objects/DictionaryIndex.h"

#include <algorithm>

#include "runtime/errors/ErrorTrap.h"

namespace runtime {

void DictionaryIndex::Build(const ObjectHandle& dictionary) {
  const ValueList& entries = dictionary.Value().AsDictionary();
  order_.Clear();
  order_.Reserve(entries.count / 2);
  // Every key is checked here, so that the ordering below cannot raise.
  for (uint32_t i = 0; i + 1 < entries.count; i += 2) {
    (void)entries.items[i].AsName();
    // The loop stops before a trailing key that has no value, so an odd-length list indexes one
    // key fewer.
    order_.Append(i);
  }
  const std::span<uint32_t> places = order_.Records();
  std::sort(places.begin(), places.end(), [&entries](uint32_t a, uint32_t b) {
    const int order = entries.items[a].payload.bytes->View().compare(entries.items[b].payload.bytes->View());
    // Ties fall to the lower place: for A,1,B,2,A,3 the order is 0,4,2, so A finds its value at 1.
    return order != 0 ? order < 0 : a < b;
  });
  dictionary_ = dictionary;
}

ObjectHandle DictionaryIndex::Get(std::string_view key) const {
  const ValueList& entries = dictionary_.Value().AsDictionary();
  const std::span<const uint32_t> places = order_.Records();
  const auto found = std::lower_bound(places.begin(), places.end(), key, [&entries](uint32_t place, std::string_view wanted) {
    return entries.items[place].payload.bytes->View() < wanted;
  });
  if (found != places.end() && entries.items[*found].payload.bytes->View() == key) {
    return dictionary_.Sibling(&entries.items[*found + 1]).Resolved();
  }
  // A walk would have come to the key with nothing after it.
  if (entries.count % 2 != 0) ThrowRuntime(kMalformed);
  return dictionary_.Sibling(nullptr).Resolved();
}

}  // namespace runtime
