/*
 * Reads a page's or form's "Group" dictionary as a transparency group. ReadFlags gives the three
 * flags, and ParseAttrs uses it so that "CS" is only looked at for a Transparency group.
 * PageGroup::ColorSpace looks up a page's "Group" and hands it to ParseAttrs, passing the parent
 * space through when any step finds nothing.
 */
#include "paint/TransparencyGroup.h"

#include <utility>

#include "runtime/objects/Dictionary.h"

namespace paint {

using runtime::ObjectHandle;
using runtime::ObjectTag;

TransparencyGroup TransparencyGroup::ReadFlags(const ObjectHandle& group) {
  TransparencyGroup flags;
  const ObjectHandle dictionary = group.Resolved();
  if (dictionary.Tag() != ObjectTag::kDictionary) return flags;
  const ObjectHandle subtype = runtime::Dictionary::Get(dictionary, "S").Resolved();
  // A missing or non-name "S", or any other name, leaves every flag false.
  flags.transparency = subtype->Is(ObjectTag::kName) && subtype->AsName().View() == "Transparency";
  if (!flags.transparency) return flags;
  const ObjectHandle isolated = runtime::Dictionary::Get(dictionary, "I").Resolved();
  const ObjectHandle knockout = runtime::Dictionary::Get(dictionary, "K").Resolved();
  // A missing or non-boolean "I" or "K" reads as false.
  flags.isolated = isolated->Is(ObjectTag::kBoolean) && isolated->AsBoolean();
  flags.knockout = knockout->Is(ObjectTag::kBoolean) && knockout->AsBoolean();
  return flags;
}

color::ColorSpaceRef TransparencyGroup::ParseAttrs(color::ColorContext& colors, const ObjectHandle& group,
                                                   const ObjectHandle& resources, color::ColorSpaceRef parent) {
  if (!ReadFlags(group).transparency) return parent;
  const ObjectHandle cs = runtime::Dictionary::Get(group.Resolved(), "CS");
  if (cs.IsNull()) return parent;
  color::ColorSpaceRef space = color::ColorSpace::FromObject(colors, cs, resources);
  // A "CS" that builds no space falls back to `parent` rather than leaving the group without one.
  return space ? space : std::move(parent);
}

color::ColorSpaceRef PageGroup::ColorSpace(color::ColorContext& colors, const ObjectHandle& page,
                                           const ObjectHandle& resources, color::ColorSpaceRef parent) {
  const ObjectHandle group = runtime::Dictionary::Get(page, "Group");
  if (group.IsNull()) return parent;
  return TransparencyGroup::ParseAttrs(colors, group, resources, std::move(parent));
}

}  // namespace paint
