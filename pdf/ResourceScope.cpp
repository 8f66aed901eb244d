/*
 * Builds the resource scope of a piece of content and looks named entries up in a resources
 * dictionary. The constructor keeps the owner's own "Resources" when it has any, else the
 * enclosing scope's. The three lookups differ only in what absence gives: Lookup and GetNamedDict
 * answer the null value, GetRequiredDict throws.
 */
#include "pdf/ResourceScope.h"

#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace pdf {

ResourceScope::ResourceScope(const runtime::ObjectHandle* enclosing,
                             const runtime::ObjectHandle& owner)
    : owner_(owner.Resolved()) {
  runtime::ObjectHandle own;
  // Only a dictionary owner is searched; any other resolved owner leaves `own` null, so the
  // enclosing resources apply.
  if (owner_.Tag() == runtime::ObjectTag::kDictionary) {
    own = runtime::Dictionary::Get(owner_, "Resources");
  }
  if (!own.IsNull()) {
    resources_ = own.AsDictionary();
  } else if (enclosing != nullptr) {
    resources_ = *enclosing;
  }
}

runtime::ObjectHandle Resources::Lookup(const runtime::ObjectHandle& resources,
                                        std::string_view category, std::string_view name) {
  return runtime::Dictionary::GetNested(resources, category, name);
}

runtime::ObjectHandle Resources::GetNamedDict(const runtime::ObjectHandle& resources,
                                              std::string_view category,
                                              std::string_view name) {
  runtime::ObjectHandle found = Lookup(resources, category, name);
  // Absence is answered before the dictionary check, so only an entry that is present must be a
  // dictionary.
  if (found.IsNull()) return found;
  return found.AsDictionary();
}

runtime::ObjectHandle Resources::GetRequiredDict(const runtime::ObjectHandle& resources,
                                                 std::string_view category,
                                                 std::string_view name) {
  // Every level goes through GetRequired, so a missing category or name fails here instead of
  // giving null.
  const runtime::ObjectHandle entries =
      runtime::Dictionary::GetRequired(resources.AsDictionary(), category).AsDictionary();
  return runtime::Dictionary::GetRequired(entries, name).AsDictionary();
}

}  // namespace pdf
