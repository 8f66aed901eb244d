/*
 * Carries out document actions and destinations for the page view. Links, outline items and
 * pending destinations lead to ExecuteAction or LookupNamedDestination. These resolve names
 * through the catalog's Dests dictionary or the Names/Dests tree and hand destination arrays to
 * the view's navigation. Both recursive entry points hold a DepthScope that counts nesting in
 * depth_ and throws stack exhaustion at kMaxDepth, which bounds cycles through Next chains or
 * destinations that lead back to actions. Remote go-to and URI actions only check their fields and
 * notify the host on the main stack; malformed structures throw.
 */
#include "viewer/ActionRunner.h"

#include "pdf/Document.h"
#include "pdf/NameTree.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostServices.h"
#include "runtime/objects/ObjectValue.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/PendingDestination.h"
#include "viewer/PageView.h"

namespace viewer {

using runtime::Dictionary;
using runtime::ObjectHandle;
using runtime::ObjectTag;

// Counts one level of action nesting for the scope's lifetime; copying is deleted so one increment
// is never undone twice.
class ActionRunner::DepthScope {
 public:
  explicit DepthScope(ActionRunner& runner) : runner_(runner) {
    runtime::CheckStackSpace(runner.context_->scheduler);
    // The main thread has no stack check; the depth bounds a cycle there.
    if (runner.depth_ >= kMaxDepth) runtime::ThrowRuntime(runtime::kStackExhausted);
    // The increment comes after both checks, so a throw here leaves depth_ unchanged.
    ++runner.depth_;
  }
  ~DepthScope() { --runner_.depth_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  ActionRunner& runner_;
};

ActionRunner::ActionRunner(runtime::LibraryContext* context, pdf::Document& document, PageView& view,
                           runtime::HostServices* host)
    : context_(context), document_(document), view_(view), host_(host) {}

// Throws when the catalog's Dests is not a dictionary or lacks the name.
ObjectHandle ActionRunner::LookUpName(std::string_view name) {
  const ObjectHandle dests = Dictionary::Get(document_.GetRoot(), "Dests");
  if (dests.Tag() != ObjectTag::kDictionary) runtime::ThrowMalformed();
  const ObjectHandle value = Dictionary::Get(dests, name);
  if (value.IsNull()) runtime::ThrowMalformed();
  return value;
}

ObjectHandle ActionRunner::LookUpString(std::string_view key) {
  const ObjectHandle names = Dictionary::Get(document_.GetRoot(), "Names");
  if (names.Tag() != ObjectTag::kDictionary) runtime::ThrowMalformed();
  const ObjectHandle tree = Dictionary::Get(names, "Dests");
  if (tree.Tag() != ObjectTag::kDictionary) runtime::ThrowMalformed();
  // The tree's result is passed on unchecked; GoToResolved throws unless it is an array or a
  // dictionary.
  return pdf::NameTree::Lookup(tree, key);
}

void ActionRunner::GoToResolved(const ObjectHandle& value, int32_t currentPage) {
  ObjectHandle array = value.Resolved();
  // A destination is either the array itself or a dictionary whose D entry is the array.
  if (array.Tag() != ObjectTag::kArray) {
    if (array.Tag() != ObjectTag::kDictionary) runtime::ThrowMalformed();
    array = Dictionary::Get(array, "D");
    if (array.Tag() != ObjectTag::kArray) runtime::ThrowMalformed();
  }
  view_.Navigation().GoToDestinationArray(document_, array, currentPage);
}

void ActionRunner::LookupNamedDestination(const ObjectHandle& value, int32_t currentPage) {
  DepthScope depth(*this);
  const ObjectHandle v = value.Resolved();
  // Names go through the Dests dictionary, strings through the name tree, arrays straight to
  // navigation, and dictionaries run as actions; any other tag is ignored.
  switch (v.Tag()) {
    case ObjectTag::kName: GoToResolved(LookUpName(v->AsName().View()), currentPage); break;
    case ObjectTag::kString: GoToResolved(LookUpString(v->AsString().View()), currentPage); break;
    case ObjectTag::kArray: view_.Navigation().GoToDestinationArray(document_, v, currentPage); break;
    case ObjectTag::kDictionary: ExecuteAction(v, currentPage); break;
    default: break;
  }
}

void ActionRunner::ExecuteAction(const ObjectHandle& action, int32_t currentPage) {
  DepthScope depth(*this);
  const ObjectHandle type = Dictionary::Get(action, "S");
  if (type.Tag() != ObjectTag::kName) runtime::ThrowMalformed();
  const std::string_view kind = type->AsName().View();
  // Kinds other than GoTo, GoToR and URI do nothing themselves, but their Next chain still runs.
  if (kind == "GoTo") {
    const ObjectHandle target = Dictionary::GetRequired(action, "D");
    // A dictionary is no go-to target (it would otherwise run as an action).
    if (target.Tag() == ObjectTag::kDictionary) runtime::ThrowMalformed();
    LookupNamedDestination(target, currentPage);
  } else if (kind == "GoToR") {
    PendingDestination target(context_);
    // Filling the pending destination checks D; for F only its presence is required.
    target.Fill(Dictionary::GetRequired(action, "D"));
    Dictionary::GetRequired(action, "F");
    if (host_ != nullptr) runtime::RunOnMainStack(context_, [&] { host_->OnRemoteGoTo(); });
  } else if (kind == "URI") {
    if (Dictionary::Get(action, "URI").Tag() != ObjectTag::kString) runtime::ThrowMalformed();
    if (host_ != nullptr) runtime::RunOnMainStack(context_, [&] { host_->OnOpenUri(); });
  }
  const ObjectHandle next = Dictionary::GetOptionalDict(action, "Next");
  // The next action gets the view's page as it stands now, which the action just run may have
  // changed.
  if (!next.IsNull()) ExecuteAction(next, view_.CurrentPage());
}

void ActionRunner::FollowOutlineItem(const ObjectHandle& item) {
  // An A action takes precedence over Dest.
  const ObjectHandle action = Dictionary::GetOptionalDict(item, "A");
  if (!action.IsNull()) {
    ExecuteAction(action, view_.CurrentPage());
    return;
  }
  const ObjectHandle dest = Dictionary::Get(item, "Dest");
  if (!dest.IsNull()) LookupNamedDestination(dest, view_.CurrentPage());
}

void ActionRunner::FollowLink(int32_t page, const ObjectHandle& link) {
  // A dictionary with no Subtype but a name under S is itself an action rather than an annotation.
  if (Dictionary::Get(link, "Subtype").IsNull() && Dictionary::Get(link, "S").Tag() == ObjectTag::kName) {
    ExecuteAction(link, page);
    return;
  }
  const ObjectHandle action = Dictionary::GetOptionalDict(link, "A");
  if (!action.IsNull()) {
    ExecuteAction(action, page);
    return;
  }
  LookupNamedDestination(Dictionary::Get(link, "Dest"), page);
}

void ActionRunner::ApplyPendingDestination(const PendingDestination& target) {
  // The jump to the initial page comes before the destination, which then resolves with 0 as the
  // current page.
  if (target.HasInitialPage()) view_.Commands().GoToPage(target.InitialPage(), IfCurrent::kGoAgain);
  switch (target.kind()) {
    case PendingDestination::kName: GoToResolved(LookUpName(target.Name()), 0); break;
    case PendingDestination::kString: GoToResolved(LookUpString(target.Name()), 0); break;
    case PendingDestination::kExplicit: view_.Navigation().GoToDestinationArray(document_, target.ExplicitDestination(), 0); break;
    case PendingDestination::kNothing: break;
  }
}

}  // namespace viewer
