#pragma once
// The keys of a large dictionary in order, so that a key is found by
// halving instead of by comparing it with every key before it. A page that
// names tens of thousands of resources and looks each one up where it is
// used spent nearly all its time walking one dictionary.
#include <cstdint>
#include <string_view>

#include "runtime/containers/RecordVector.h"
#include "runtime/objects/ObjectHandle.h"

namespace runtime {

class DictionaryIndex {
 public:
  explicit DictionaryIndex(LibraryContext* context) : order_(context, context, 0) {}

  // Indexes the keys of `dictionary`, which the index holds from then on.
  // Raises kMalformed for a key that is no name.
  void Build(const ObjectHandle& dictionary);
  bool Built() const { return !dictionary_.IsNull(); }
  // The value of `key`, resolved, as Dictionary::Get finds it: the first
  // entry of that key, a null handle when there is none, and kMalformed
  // when it is missing from a dictionary cut short after a key.
  ObjectHandle Get(std::string_view key) const;

 private:
  ObjectHandle dictionary_;
  // The places of the keys in the dictionary's list, by key and then by
  // place, so that the first of keys given twice comes first.
  RecordVector<uint32_t> order_;
};

}  // namespace runtime
