/*
 * Looks up an attribute on a page node and then up its "Parent" chain. The walk takes fewer steps
 * than DepthBudget::kSteps, so a cycle ends it. The dictionary variant lends a shared static empty
 * dictionary when the attribute is absent.
 */
#include "pdf/InheritedAttribute.h"

#include "pdf/DepthBudget.h"
#include "runtime/objects/Dictionary.h"

namespace pdf {
namespace {

// A single empty dictionary is shared by every lookup whose attribute is absent.
const runtime::ValueList kEmptyList{};
const runtime::ObjectValue kEmptyDictionary = runtime::ObjectValue::Dictionary(&kEmptyList);

}  // namespace

runtime::ObjectHandle GetInheritedAttribute(const runtime::ObjectHandle& node,
                                            std::string_view key, bool* looped) {
  runtime::ObjectHandle current = node.Resolved();
  // The node and its ancestors up to one step short of the budget.
  for (int32_t step = 1; step < DepthBudget::kSteps; ++step) {
    runtime::ObjectHandle value = runtime::Dictionary::Get(current, key);
    if (!value.IsNull()) return value;
    runtime::ObjectHandle parent = runtime::Dictionary::Get(current, "Parent");
    // A missing or non-dictionary "Parent" ends the walk at the root, so the caller uses the
    // attribute's default.
    if (parent.Tag() != runtime::ObjectTag::kDictionary) return runtime::ObjectHandle();
    current = std::move(parent);
  }
  // This is reached only after kSteps - 1 dictionaries without the key or a root, as happens in a
  // cycle.
  if (looped != nullptr) *looped = true;
  return runtime::ObjectHandle();
}

runtime::ObjectHandle GetOptionalInheritedDict(const runtime::ObjectHandle& node,
                                               std::string_view key) {
  runtime::ObjectHandle value = GetInheritedAttribute(node, key);
  if (value.IsNull()) {
    // The empty dictionary is wrapped with the node's context and owner.
    return runtime::ObjectHandle(node.Context(), &kEmptyDictionary, nullptr, node.Owner());
  }
  return value.AsDictionary();
}

}  // namespace pdf
