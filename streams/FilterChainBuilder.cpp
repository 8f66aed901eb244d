/*
 * Reads a dictionary's filter and parameter entries, pairs each filter name with its parameters,
 * and hands the list to ApplyFilters along with the registry. Entry picks which key spelling to
 * look up, SetParameters turns each parameter value into a DictionaryFilterParameters, and
 * BuildFilterChain gathers names and parameters into fixed arrays of kMaxFilters before making
 * FilterStep records. Every shape check throws before ApplyFilters runs, so a malformed entry
 * never puts a filter on the chain.
 */
#include "streams/FilterChainBuilder.h"

#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace streams {
namespace {

using runtime::Dictionary;
using runtime::ObjectHandle;
using runtime::ObjectTag;

// Inline images look the key up by the row's name pair, which the header gives as the short "F"
// and "DP" beside the full names. Other dictionaries use only the full name.
ObjectHandle Entry(const ObjectHandle& dictionary, runtime::KeyRow row, bool inlineImage) {
  if (inlineImage) return Dictionary::GetByNamePair(dictionary, row);
  return Dictionary::Get(dictionary, runtime::KeyNames(row).full);
}

// One filter's parameters: a dictionary, or nothing for null.
void SetParameters(const ObjectHandle& value, StreamOpener* opener,
                   DictionaryFilterParameters* out, bool* present) {
  // A null value means the filter has no parameters: `present` is false and `out` keeps its
  // default.
  if (value.IsNull()) {
    *present = false;
    return;
  }
  if (value.Tag() != ObjectTag::kDictionary) runtime::ThrowRuntime(runtime::kMalformed);
  *out = DictionaryFilterParameters(value, opener);
  *present = true;
}

}  // namespace

// A null entry answers false and leaves `*value` alone, so callers put their default there first.
bool DictionaryFilterParameters::GetInteger(const char* key, int32_t* value) const {
  ObjectHandle entry = Dictionary::Get(dictionary_, key);
  if (entry.IsNull()) return false;
  *value = entry->AsInteger();
  return true;
}

bool DictionaryFilterParameters::GetBoolean(const char* key, bool* value) const {
  ObjectHandle entry = Dictionary::Get(dictionary_, key);
  if (entry.IsNull()) return false;
  *value = entry->AsBoolean();
  return true;
}

StreamRef DictionaryFilterParameters::OpenStream(const char* key) const {
  ObjectHandle entry = Dictionary::Get(dictionary_, key);
  // A default-constructed object has no opener, so it answers a null reference even when the key
  // is present.
  if (entry.IsNull() || opener_ == nullptr) return {};
  return opener_->OpenStream(entry);
}

void BuildFilterChain(LibraryContext* context, StreamRef& chain, const ObjectHandle& dictionary,
                      const DecodeFilterRegistry& registry, bool inlineImage,
                      StreamOpener* opener, FilterExtras* extras) {
  ObjectHandle filter = Entry(dictionary, runtime::KeyRow::kFilter, inlineImage);
  // With no "Filter", "DecodeParms" is not even read and the chain stays as it was.
  if (filter.IsNull()) return;
  ObjectHandle parms = Entry(dictionary, runtime::KeyRow::kDecodeParms, inlineImage);

  ObjectHandle names[kMaxFilters];
  DictionaryFilterParameters parameters[kMaxFilters];
  bool present[kMaxFilters] = {};
  uint32_t count = 0;
  if (filter.Tag() == ObjectTag::kName) {
    names[0] = filter;
    count = 1;
    // A one-element parameter array goes with a single name as well.
    ObjectHandle single = parms.Tag() == ObjectTag::kArray && runtime::Array::Count(parms) == 1
                              ? runtime::Array::Get(parms, 0)
                              : parms;
    // A two-element parameter array beside a single name is passed whole and throws kMalformed
    // here, because it is not a dictionary.
    SetParameters(single, opener, &parameters[0], &present[0]);
  } else if (filter.Tag() == ObjectTag::kArray) {
    count = runtime::Array::Count(filter);
    // The limit is checked before any of the fixed-size arrays is indexed.
    if (count > kMaxFilters) runtime::ThrowRuntime(runtime::kMalformed);
    // A "DecodeParms" that is not an array beside a name array is ignored: every `present` stays
    // false.
    bool parmsArray = parms.Tag() == ObjectTag::kArray;
    // For example, Filter [/A85 /Fl] with DecodeParms [null] has lengths 2 and 1, so it throws.
    if (parmsArray && runtime::Array::Count(parms) != count) {
      runtime::ThrowRuntime(runtime::kMalformed);
    }
    for (uint32_t i = 0; i < count; ++i) {
      names[i] = runtime::Array::Get(filter, i);
      if (names[i].Tag() != ObjectTag::kName) runtime::ThrowRuntime(runtime::kMalformed);
      if (parmsArray) SetParameters(runtime::Array::Get(parms, i), opener, &parameters[i], &present[i]);
    }
  } else {
    runtime::ThrowRuntime(runtime::kMalformed);
  }

  FilterStep steps[kMaxFilters];
  for (uint32_t i = 0; i < count; ++i) {
    // Names are stored with a terminating zero.
    steps[i].name = reinterpret_cast<const char*>(names[i]->AsName().Bytes());
    // These pointers point into this frame's arrays, so they are valid only for the ApplyFilters
    // call.
    steps[i].params = present[i] ? &parameters[i] : nullptr;
  }
  ApplyFilters(context, chain, {steps, count}, registry, inlineImage, extras);
}

}  // namespace streams
