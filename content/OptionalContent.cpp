#include "content/OptionalContent.h"

#include <algorithm>
#include <string_view>

#include "pdf/Document.h"
#include "pdf/OptionalContentConfig.h"
#include "runtime/objects/Dictionary.h"

namespace content {

using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

// A membership dictionary's "OCGs" array is read up to this many entries,
// so that a hostile file's long arrays cost bounded time for each
// sequence that names one.
constexpr uint32_t kMaxMembershipGroups = 1024;

bool IsName(const ObjectHandle& value, std::string_view name) {
  return value.Tag() == ObjectTag::kName && value->AsName().View() == name;
}

bool GroupOn(const pdf::OptionalContentConfig& configuration, const ObjectHandle& group) {
  return configuration.GroupOn(pdf::OptionalContentConfig::GroupNumber(group));
}

bool MembershipVisible(const pdf::OptionalContentConfig& configuration, const ObjectHandle& membership) {
  const ObjectHandle groups = runtime::Dictionary::Get(membership, "OCGs");
  const ObjectHandle resolved = groups.Resolved();
  uint32_t on = 0, off = 0;
  if (resolved.Tag() == ObjectTag::kDictionary) {
    (GroupOn(configuration, groups) ? on : off) = 1;
  } else if (resolved.Tag() == ObjectTag::kArray) {
    const uint32_t count = std::min(runtime::Array::Count(resolved), kMaxMembershipGroups);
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
  // The configuration's lists are read once for the document.
  const pdf::OptionalContentConfig* configuration = document.OptionalContent();
  if (configuration == nullptr) return true;
  return group ? GroupOn(*configuration, properties) : MembershipVisible(*configuration, dictionary);
}

}  // namespace content
