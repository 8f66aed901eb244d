/*
 * Reads the "ON" and "OFF" arrays of an optional-content configuration into sorted sets of object
 * numbers, through ReadList and GroupNumber. It copies both sets into one block that the object
 * owns, with "ON" first. GroupOn answers by binary search in that block, checking "OFF" before
 * "ON" and falling back to the base state.
 */
#include "pdf/OptionalContentConfig.h"

#include <algorithm>
#include <cstring>

#include "runtime/errors/CheckedSize.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/threads/Scheduler.h"

namespace pdf {

using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

// Work charged for each entry of a list read.
constexpr int32_t kEntryWork = 20;

}  // namespace

OptionalContentConfig::OptionalContentConfig(runtime::LibraryContext* context, const ObjectHandle& configuration)
    : context_(context) {
  // Anything other than a dictionary leaves the block null and baseOff_ false, so every group
  // reads as on.
  if (configuration.Tag() != ObjectTag::kDictionary) return;
  // Read into vectors that a throw frees, then kept in one block of the
  // document's lifetime.
  runtime::WordVector on(context, context, 0), off(context, context, 0);
  ReadList(context, runtime::Dictionary::Get(configuration, "ON").Resolved(), on);
  ReadList(context, runtime::Dictionary::Get(configuration, "OFF").Resolved(), off);
  const ObjectHandle base = runtime::Dictionary::Get(configuration, "BaseState").Resolved();
  baseOff_ = base.Tag() == ObjectTag::kName && base->AsName().View() == "OFF";
  const uint32_t count = runtime::AddSizeChecked(context, on.Size(), off.Size());
  // Two empty lists allocate nothing, and GroupOn then answers with the base state.
  if (count == 0) return;
  numbers_ = static_cast<uint32_t*>(
      runtime::AllocOrThrow(context, runtime::MultiplySizeChecked(context, count, sizeof(uint32_t))));
  if (on.Size() != 0) std::memcpy(numbers_, on.Records().data(), on.Size() * sizeof(uint32_t));
  // The "OFF" set starts at offset on.Size(), which is the split that GroupOn makes with onCount_.
  if (off.Size() != 0) std::memcpy(numbers_ + on.Size(), off.Records().data(), off.Size() * sizeof(uint32_t));
  onCount_ = on.Size();
  offCount_ = off.Size();
}

OptionalContentConfig::~OptionalContentConfig() {
  if (numbers_ != nullptr) context_->memory.Free(numbers_);
}

uint32_t OptionalContentConfig::GroupNumber(const ObjectHandle& group) {
  // A reference gives its number without being resolved; a dictionary gives the number of the
  // record it was read from.
  if (group.Tag() == ObjectTag::kReference) return group->AsReference().number;
  if (group.Tag() != ObjectTag::kDictionary) return 0;
  const runtime::ContainerRecord* record = group->AsDictionary().Record();
  return record != nullptr ? record->objectNumber : 0;
}

void OptionalContentConfig::ReadList(runtime::LibraryContext* context, const ObjectHandle& list,
                                     runtime::WordVector& out) {
  if (list.Tag() != ObjectTag::kArray) return;
  const uint32_t count = runtime::Array::Count(list);
  for (uint32_t i = 0; i < count; ++i) {
    runtime::ChargeWork(context, kEntryWork);
    const uint32_t number = GroupNumber(runtime::Array::Get(list, i));
    // Entries that yield 0 are dropped, so 0 never enters a set.
    if (number != 0) out.Append(number);
  }
  // Sorted, each number once: what is kept is bounded by the groups named.
  const std::span<uint32_t> records = out.Records();
  // Example: the numbers 12, 5, 12 sort to 5, 12, 12; unique leaves 5, 12 at the front, and
  // Truncate drops the leftover tail.
  std::sort(records.begin(), records.end());
  out.Truncate(static_cast<uint32_t>(std::unique(records.begin(), records.end()) - records.begin()));
}

bool OptionalContentConfig::Holds(std::span<const uint32_t> set, uint32_t number) {
  return std::binary_search(set.begin(), set.end(), number);
}

bool OptionalContentConfig::GroupOn(uint32_t number) const {
  if (number == 0 || numbers_ == nullptr) return !baseOff_;
  // A group named in both lists reads as off.
  if (Holds({numbers_ + onCount_, offCount_}, number)) return false;
  if (Holds({numbers_, onCount_}, number)) return true;
  return !baseOff_;
}

}  // namespace pdf
