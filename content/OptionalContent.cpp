#include "content/OptionalContent.h"

#include <algorithm>
#include <string_view>

#include "pdf/Document.h"
#include "runtime/objects/Dictionary.h"

namespace content {

using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

// The lists read are cut to this many entries, so that a hostile file's
// long lists cost bounded time for each sequence that names a group.
constexpr uint32_t kMaxListedGroups = 1024;

bool IsName(const ObjectHandle& value, std::string_view name) {
  return value.Tag() == ObjectTag::kName && value->AsName().View() == name;
}

// The object number a group is known by: its own when it is an indirect
// object (as groups are, to be listed), 0 otherwise.
uint32_t NumberOf(const ObjectHandle& group) {
  if (group.Tag() == ObjectTag::kReference) return group->AsReference().number;
  if (group.Tag() != ObjectTag::kDictionary) return 0;
  const runtime::ContainerRecord* record = group->AsDictionary().Record();
  return record != nullptr ? record->objectNumber : 0;
}

bool Lists(const ObjectHandle& list, uint32_t number) {
  if (list.Tag() != ObjectTag::kArray || number == 0) return false;
  const uint32_t count = std::min(runtime::Array::Count(list), kMaxListedGroups);
  for (uint32_t i = 0; i < count; ++i) {
    if (NumberOf(runtime::Array::Get(list, i)) == number) return true;
  }
  return false;
}

// A group's state in the default configuration: its base state ("ON"
// unless "BaseState" is /OFF), then the "ON" list, then the "OFF" list.
bool GroupOn(const ObjectHandle& configuration, const ObjectHandle& group) {
  const uint32_t number = NumberOf(group);
  if (Lists(runtime::Dictionary::Get(configuration, "OFF").Resolved(), number)) return false;
  if (Lists(runtime::Dictionary::Get(configuration, "ON").Resolved(), number)) return true;
  return !IsName(runtime::Dictionary::Get(configuration, "BaseState").Resolved(), "OFF");
}

bool MembershipVisible(const ObjectHandle& configuration, const ObjectHandle& membership) {
  const ObjectHandle groups = runtime::Dictionary::Get(membership, "OCGs");
  const ObjectHandle resolved = groups.Resolved();
  uint32_t on = 0, off = 0;
  if (resolved.Tag() == ObjectTag::kDictionary) {
    (GroupOn(configuration, groups) ? on : off) = 1;
  } else if (resolved.Tag() == ObjectTag::kArray) {
    const uint32_t count = std::min(runtime::Array::Count(resolved), kMaxListedGroups);
    for (uint32_t i = 0; i < count; ++i) {
      const ObjectHandle group = runtime::Array::Get(resolved, i);
      // Entries that are no group are left out, as if not there.
      if (group.Resolved().Tag() != ObjectTag::kDictionary) continue;
      ++(GroupOn(configuration, group) ? on : off);
    }
  }
  // Without a group to decide, the content shows.
  if (on + off == 0) return true;
  const ObjectHandle policy = runtime::Dictionary::Get(membership, "P").Resolved();
  if (IsName(policy, "AllOn")) return off == 0;
  if (IsName(policy, "AnyOff")) return off != 0;
  if (IsName(policy, "AllOff")) return on == 0;
  return on != 0;  // AnyOn, the default
}

}  // namespace

bool OptionalContent::Visible(pdf::Document& document, const ObjectHandle& properties) {
  const ObjectHandle dictionary = properties.Resolved();
  if (dictionary.Tag() != ObjectTag::kDictionary) return true;
  const ObjectHandle type = runtime::Dictionary::Get(dictionary, "Type").Resolved();
  const bool group = IsName(type, "OCG");
  if (!group && !IsName(type, "OCMD")) return true;
  const ObjectHandle root = document.GetRoot();
  const ObjectHandle settings = runtime::Dictionary::Get(root, "OCProperties").Resolved();
  if (settings.Tag() != ObjectTag::kDictionary) return true;
  const ObjectHandle configuration = runtime::Dictionary::Get(settings, "D").Resolved();
  if (configuration.Tag() != ObjectTag::kDictionary) return true;
  return group ? GroupOn(configuration, properties) : MembershipVisible(configuration, dictionary);
}

}  // namespace content
