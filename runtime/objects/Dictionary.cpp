/*
 * Turns PDF dictionaries and arrays, stored as flat lists of alternating key and value, into
 * lookups. FindKey and FindInlineImageKey walk the list two items at a time and return a pointer
 * to the value, or the shared kNullValue when the key is absent. Lookup turns that pointer into a
 * handle through Sibling and Resolved. The typed getters then check the handle's kind, most of
 * them through Checked, and raise kMalformed on a mismatch. DictionaryIterator reads the same list
 * by position, and GetEntryAt is a Seek on a fresh iterator.
 */
#include "runtime/objects/Dictionary.h"

#include "runtime/errors/ErrorTrap.h"

namespace runtime {
namespace {

// The one walk behind every lookup: `matches` decides on a key's bytes.
template <class Matches>
const ObjectValue* FindKey(const ObjectValue& dictionary, Matches&& matches) {
  const ValueList& entries = dictionary.AsDictionary();
  // i always lands on a key. With count 5, i reaches 4, the key is read, then count - i is 1 and
  // the walk throws.
  for (uint32_t i = 0; i < entries.count; i += 2) {
    const ByteString& key = entries.items[i].AsName();
    // A key with nothing after it: the dictionary is cut short.
    if (entries.count - i < 2) ThrowRuntime(kMalformed);
    if (matches(key)) return &entries.items[i + 1];
  }
  // Absence is returned as the address of the shared null value, and Lookup tests for absence by
  // comparing against that address.
  return &kNullValue;
}

ObjectHandle Lookup(const ObjectHandle& dictionary, const ObjectValue* found) {
  // The null sentinel is passed to Sibling as nullptr, so absence is told apart from a stored
  // value by pointer identity alone.
  return dictionary.Sibling(found == &kNullValue ? nullptr : found).Resolved();
}

}  // namespace

const ObjectValue* Dictionary::FindByName(const ObjectValue& dictionary, std::string_view key) {
  return FindKey(dictionary, [key](const ByteString& name) { return name.Equals(key); });
}

const ObjectValue* Dictionary::FindInlineImageKey(const ObjectValue& dictionary, KeyRow row,
                                                  bool allowAbbreviation) {
  const KeyNamePair& names = KeyNames(row);
  // A key given twice, in full and abbreviated ("W" and "Width") or twice
  // alike, takes its later value, as other readers take it.
  const ObjectValue* found = &kNullValue;
  const ValueList& entries = dictionary.AsDictionary();
  // Unlike FindKey, the walk never stops early: the last match wins, and a cut-short tail still
  // throws after a match. For W 10 Width 20, found ends on 20.
  for (uint32_t i = 0; i < entries.count; i += 2) {
    const ByteString& key = entries.items[i].AsName();
    if (entries.count - i < 2) ThrowRuntime(kMalformed);
    if (key.Equals(names.full) || (allowAbbreviation && key.Equals(names.abbreviation))) {
      found = &entries.items[i + 1];
    }
  }
  return found;
}

ObjectHandle Dictionary::GetNested(const ObjectHandle& dictionary, std::string_view category,
                                   std::string_view name) {
  // A non-dictionary gives the null handle here, where Get would go on to FindByName.
  if (dictionary.Tag() != ObjectTag::kDictionary) return {};
  const ObjectHandle entries = Get(dictionary, category);
  if (entries.IsNull()) return {};
  return Get(entries.AsDictionary(), name);
}

ObjectHandle Dictionary::Get(const ObjectHandle& dictionary, std::string_view key) {
  return Lookup(dictionary, FindByName(dictionary.Value(), key));
}

ObjectHandle Dictionary::GetRequired(const ObjectHandle& dictionary, std::string_view key) {
  ObjectHandle value = Get(dictionary, key);
  // IsNull covers both an absent key and a key whose stored value is null.
  if (value.IsNull()) ThrowRuntime(kMalformed);
  return value;
}

ObjectHandle Dictionary::GetByNamePair(const ObjectHandle& dictionary, KeyRow row) {
  return Lookup(dictionary, FindInlineImageKey(dictionary.Value(), row, true));
}

int32_t Dictionary::GetIntegerOr(const ObjectHandle& dictionary, std::string_view key,
                                 int32_t fallback) {
  ObjectHandle value = Get(dictionary, key);
  // The fallback is taken only for an absent or null value; any other value goes to AsInteger.
  return value.IsNull() ? fallback : value->AsInteger();
}

int32_t Dictionary::GetInteger(const ObjectHandle& dictionary, std::string_view key) {
  return Get(dictionary, key)->AsInteger();
}

Fixed Dictionary::GetNumberOr(const ObjectHandle& dictionary, std::string_view key,
                                    Fixed fallback) {
  ObjectHandle value = Get(dictionary, key);
  return value.IsNull() ? fallback : value->AsNumber();
}

Fixed Dictionary::GetNumberByKey(const ObjectHandle& dictionary, std::string_view key) {
  return Get(dictionary, key)->AsNumber();
}

bool Dictionary::GetBooleanOr(const ObjectHandle& dictionary, std::string_view key,
                              bool fallback) {
  ObjectHandle value = Get(dictionary, key);
  return value.IsNull() ? fallback : value->AsBoolean();
}

ObjectHandle Dictionary::GetString(const ObjectHandle& dictionary, std::string_view key) {
  return Get(dictionary, key).AsString();
}

ObjectHandle Dictionary::GetName(const ObjectHandle& dictionary, std::string_view key) {
  return Get(dictionary, key).AsName();
}

uint32_t Array::Count(const ObjectHandle& array) { return array->AsArray().count; }

ObjectHandle Array::Get(const ObjectHandle& array, uint32_t index) {
  const ValueList& elements = array->AsArray();
  // The bound is checked before items[index] is read, and the count comes from the same list.
  if (index >= elements.count) ThrowRuntime(kMalformed);
  return array.Sibling(&elements.items[index]).Resolved();
}

int32_t Array::GetInteger(const ObjectHandle& array, uint32_t index) {
  return Get(array, index)->AsInteger();
}

ObjectHandle Array::GetArrayAt(const ObjectHandle& array, uint32_t index) {
  ObjectHandle element = Get(array, index);
  if (!element->Is(ObjectTag::kArray)) ThrowRuntime(kMalformed);
  return element;
}

namespace {

// Null passes only when not required. A present value must carry exactly `tag`, so an integer
// never satisfies a request for another numeric tag.
ObjectHandle Checked(ObjectHandle value, ObjectTag tag, bool required) {
  if (value.IsNull()) {
    if (required) ThrowRuntime(kMalformed);
    return value;
  }
  if (value.Tag() != tag) ThrowRuntime(kMalformed);
  return value;
}

}  // namespace

ObjectHandle Dictionary::GetDict(const ObjectHandle& dictionary, std::string_view key) {
  return Checked(Get(dictionary, key), ObjectTag::kDictionary, true);
}

ObjectHandle Dictionary::GetArray(const ObjectHandle& dictionary, std::string_view key) {
  return Checked(Get(dictionary, key), ObjectTag::kArray, true);
}

ObjectHandle Dictionary::GetOptionalDict(const ObjectHandle& dictionary, std::string_view key) {
  return Checked(Get(dictionary, key), ObjectTag::kDictionary, false);
}

ObjectHandle Dictionary::GetOptionalArray(const ObjectHandle& dictionary, std::string_view key) {
  return Checked(Get(dictionary, key), ObjectTag::kArray, false);
}

ObjectHandle Dictionary::GetOptionalTyped(const ObjectHandle& dictionary, std::string_view key) {
  return Checked(Get(dictionary, key), ObjectTag::kName, false);
}

ObjectHandle Dictionary::GetTyped(const ObjectHandle& dictionary, std::string_view key,
                                  ObjectTag tag) {
  return Checked(Get(dictionary, key), tag, true);
}

bool Dictionary::GetOptionalRef(const ObjectHandle& dictionary, std::string_view key,
                                ObjectReference* out) {
  // The raw FindByName is used instead of Get, so the reference stays as written and its object is
  // not loaded.
  const ObjectValue* value = FindByName(dictionary.Value(), key);
  if (value->IsNull()) return false;
  if (!value->Is(ObjectTag::kReference)) ThrowRuntime(kMalformed);
  *out = value->AsReference();
  return true;
}

Dictionary::Entry Dictionary::GetEntryAt(const ObjectHandle& dictionary, uint32_t i) {
  // Seek sets position 2 * i, and GetEntry runs GetKey first, whose bounds check raises kMalformed
  // for an entry past the last.
  DictionaryIterator iterator(dictionary);
  iterator.Seek(i);
  return iterator.GetEntry();
}

DictionaryIterator::DictionaryIterator(const ObjectHandle& dictionary)
    : dictionary_(dictionary), count_(dictionary.Value().AsDictionary().count) {}

bool Dictionary::IsStream(const ObjectValue& value) {
  if (!value.Is(ObjectTag::kDictionary)) return false;
  // Only a dictionary whose list carries a record with a nonzero stream position counts as a
  // stream; a missing record means a plain dictionary.
  const ContainerRecord* record = value.payload.list->Record();
  return record != nullptr && record->streamPosition != 0;
}

Dictionary::Entry DictionaryIterator::GetEntry() const {
  const ValueList& entries = dictionary_->AsDictionary();
  // A braced initializer evaluates in order, so GetKey's bounds check runs before items[position_
  // + 1] is read.
  return Dictionary::Entry{GetKey(), dictionary_.Sibling(&entries.items[position_ + 1]).Resolved()};
}

std::string_view DictionaryIterator::GetKey() const {
  const ValueList& entries = dictionary_->AsDictionary();
  // The second test catches a trailing key: with count 5 and position 4, count - position is 1,
  // which raises kMalformed.
  if (position_ >= count_ || count_ - position_ < 2) ThrowRuntime(kMalformed);
  return entries.items[position_].AsName().View();
}

}  // namespace runtime
