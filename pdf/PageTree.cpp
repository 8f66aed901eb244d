#include "pdf/PageTree.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "pdf/DepthBudget.h"
#include "pdf/Document.h"
#include "pdf/LinearizedPages.h"
#include "pdf/PageOrder.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"

namespace pdf {
namespace {

using runtime::ObjectHandle;
using runtime::ObjectReference;
using runtime::ObjectTag;

// Kids a lookup by counts reads before it leaves the page to the walk of
// the real kids. A tree that keeps its pages in one long array gains nothing
// from the counts (every page before the one asked for is read either way),
// and the walk of the real kids reads each of them once for the document,
// where lookups by counts would read them again for every page.
constexpr uint32_t kCountedLookupKids = 256;

// The pages a kid of a page-tree node says it holds: 1 for a page, its
// "Count" for an inner node (kMalformed when that is no integer or below 0),
// none for a kid of another "Type".
int64_t ClaimedPages(PageTree::KidKind kind, const ObjectHandle& kid) {
  switch (kind) {
    case PageTree::KidKind::kPage: return 1;
    case PageTree::KidKind::kIntermediate: {
      const int32_t claimed = runtime::Dictionary::GetInteger(kid, "Count");
      if (claimed < 0) runtime::ThrowRuntime(runtime::kMalformed);
      return claimed;
    }
    case PageTree::KidKind::kNeither: break;
  }
  return 0;
}

// The index-th page below `node`, passing over every inner node whose
// "Count" says the page lies beyond it, so that only the nodes on the way
// to the page and their kids are read. Each node on the way must claim as
// many pages as its kids claim together: a count that lies shows there
// (a node that holds more pages than it says makes its parent's sum come
// short), and the page is then left to the walk of the real kids.
// kMalformed when the tree is not as its counts say: a "Kids" that is no
// array, a kid that is no reference to a dictionary, a "Type" that is no
// name, a "Count" that is no integer or below 0, a node whose count is not
// its kids' sum, a kid that is one of its own ancestors, or kids that run
// out before the page. Nothing when the walk would read more than `maxKids`
// kids or go deeper than PageTree::kMaxWalkDepth.
std::optional<ObjectReference> WalkByCounts(Document& document, ObjectHandle node,
                                            uint32_t nodeNumber, int32_t index,
                                            uint32_t maxKids) {
  if (index < 0) runtime::ThrowRuntime(runtime::kMalformed);
  runtime::LibraryContext* context = document.Context();
  // Object numbers of the nodes walked through, for the ancestor check.
  uint32_t path[PageTree::kMaxWalkDepth];
  uint32_t depth = 0;
  if (nodeNumber != 0) path[depth++] = nodeNumber;
  int64_t nodeCount = ClaimedPages(PageTree::KidKind::kIntermediate, node);
  uint32_t kidsRead = 0;
  int64_t remaining = index;
  for (;;) {
    const ObjectHandle kids = runtime::Dictionary::Get(node, "Kids").AsArray();
    const uint32_t count = runtime::Array::Count(kids);
    // Every kid of a node on the way is read, for the sum of their counts:
    // a node with more kids than the walk may still read ends it, and is
    // left to the walk of the real kids before any kid is read. Reading
    // them first cost a long flat tree (a manual of a thousand pages) 256
    // kid dictionaries for every page past them, parsed again whenever the
    // cache had let them go.
    if (count > maxKids - kidsRead) return std::nullopt;
    std::optional<ObjectReference> page;
    ObjectHandle inside;
    int64_t insideCount = 0;
    int64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
      runtime::ChargeWork(context, runtime::kWorkCostLight);
      ++kidsRead;
      const runtime::ObjectValue& raw = kids->AsArray().items[i];
      if (!raw.Is(ObjectTag::kReference)) runtime::ThrowRuntime(runtime::kMalformed);
      const ObjectReference reference = raw.AsReference();
      ObjectHandle kid = document.GetObject(reference.number, reference.generation).AsDictionary();
      const PageTree::KidKind kind = PageTree::Classify(kid);
      const int64_t claimed = ClaimedPages(kind, kid);
      sum += claimed;
      // Once the way on is found, the kids after it are only counted.
      if (page || !inside.IsNull()) continue;
      if (claimed <= remaining) {
        remaining -= claimed;
        continue;
      }
      if (kind == PageTree::KidKind::kPage) {
        page = reference;
        continue;
      }
      if (std::find(path, path + depth, reference.number) != path + depth) {
        runtime::ThrowRuntime(runtime::kCycle);
      }
      if (depth == PageTree::kMaxWalkDepth) return std::nullopt;
      path[depth++] = reference.number;
      inside = std::move(kid);
      insideCount = claimed;
    }
    if (sum != nodeCount || (!page && inside.IsNull())) runtime::ThrowRuntime(runtime::kMalformed);
    if (page) return page;
    node = std::move(inside);
    nodeCount = insideCount;
  }
}

// Runs `body`; false when it gave up on a tree that is not as its counts
// say (kMalformed), which the caller then asks the walk of the real kids
// about. Every other error passes on.
template <class Body>
bool RunUnlessMalformed(Document& document, Body&& body) {
  return runtime::TryCatch(document.Context(), std::forward<Body>(body), runtime::TakeMalformed);
}

}  // namespace

uint32_t PageTree::RootNumber(Document& document) {
  ObjectHandle catalog = document.GetRoot();
  const runtime::ObjectValue* pages = runtime::Dictionary::FindByName(catalog.Value(), "Pages");
  return pages->Is(ObjectTag::kReference) ? pages->AsReference().number : 0;
}

PageTree::KidKind PageTree::Classify(const ObjectHandle& kid) {
  ObjectHandle type = runtime::Dictionary::Get(kid, "Type");
  if (!type.IsNull()) {
    const runtime::ByteString& name = type->AsName();
    if (name.Equals("Pages")) return KidKind::kIntermediate;
    if (name.Equals("Page")) return KidKind::kPage;
    return KidKind::kNeither;
  }
  return runtime::Dictionary::Get(kid, "Count").IsNull() ? KidKind::kPage
                                                         : KidKind::kIntermediate;
}

ObjectHandle PageTree::GetRoot(Document& document) {
  return runtime::Dictionary::GetRequired(document.GetRoot(), "Pages").AsDictionary();
}

int32_t PageTree::CountPages(Document& document) {
  // A linearised file says how many pages it has up front; its count is
  // taken only once it agrees with the page tree's (see LinearizedPages).
  if (const LinearizedPages* linearized = document.Linearization()) return linearized->PageCount();
  // Otherwise the root's "Count", which costs one object. A count that
  // cannot be true (not a number, negative, or more pages than the file
  // has objects) is replaced by the pages the tree really holds.
  ObjectHandle root = GetRoot(document);
  const runtime::ObjectValue* claimed = runtime::Dictionary::FindByName(root.Value(), "Count");
  if (claimed->Is(ObjectTag::kInteger) && claimed->payload.integer >= 0 &&
      static_cast<uint32_t>(claimed->payload.integer) <= document.ObjectCountHint()) {
    return claimed->payload.integer;
  }
  return document.PageList().CountAll();
}

ObjectReference PageTree::FindPageRef(Document& document, int32_t index) {
  if (index < 0) runtime::ThrowRuntime(runtime::kMalformed);
  if (LinearizedPages* linearized = document.Linearization()) {
    const int64_t number = linearized->ObjectOfPage(index);
    if (number >= 0) {
      // The hints are trusted only as far as the object they name is a
      // page; otherwise the file is read as not linearised from now on.
      const ObjectHandle page = document.GetObject(static_cast<uint32_t>(number), 0);
      const runtime::ObjectValue* type = runtime::Dictionary::FindByName(page.Value(), "Type");
      if (page.Tag() == ObjectTag::kDictionary && type->Is(ObjectTag::kName) &&
          type->AsName().Equals("Page")) {
        return ObjectReference{static_cast<uint32_t>(number), 0};
      }
      document.DropLinearization();
    }
  }
  // The counts lead to the page through the few nodes on its way. Where
  // they cannot (the tree is not as they say, or it is flat and long), the
  // walk of the real kids decides, as it did for every page before.
  std::optional<ObjectReference> counted;
  RunUnlessMalformed(document, [&] {
    counted = WalkByCounts(document, GetRoot(document), RootNumber(document), index,
                           kCountedLookupKids);
  });
  if (counted) return *counted;
  ObjectReference found;
  if (!document.PageList().Find(index, &found)) runtime::ThrowRuntime(runtime::kMalformed);
  return found;
}

ObjectReference PageTree::Walk(Document& document, const ObjectHandle& node, int32_t index) {
  // Without a bound on the kids read, only a tree too deep ends the walk
  // without an answer.
  const std::optional<ObjectReference> found =
      WalkByCounts(document, node, 0, index, UINT32_MAX);
  if (!found) runtime::ThrowRuntime(runtime::kStackExhausted);
  return *found;
}

int32_t PageTree::IndexOfPage(Document& document, const ObjectReference& page) {
  ObjectHandle child = document.GetObject(page.number, page.generation).AsDictionary();
  ObjectReference childReference = page;
  DepthBudget budget(document.Context());
  int64_t index = 0;
  for (;;) {
    const runtime::ObjectValue* parent = runtime::Dictionary::FindByName(child.Value(), "Parent");
    if (!parent->Is(ObjectTag::kReference)) break;
    budget.Step();
    const ObjectReference parentReference = parent->AsReference();
    ObjectHandle node =
        document.GetObject(parentReference.number, parentReference.generation).AsDictionary();
    index += PagesBeforeKid(document, node, childReference);
    child = std::move(node);
    childReference = parentReference;
  }
  // The chain counts pages by the "Count" each node claims, as the lookup
  // of a page does; where the lookup does not lead back to the page, a
  // claim was wrong and the walk of the real kids decides.
  const auto claimed = static_cast<int32_t>(std::min<int64_t>(index, INT32_MAX));
  std::optional<ObjectReference> there;
  RunUnlessMalformed(document, [&] { there = FindPageRef(document, claimed); });
  if (there && there->number == page.number && there->generation == page.generation) {
    return claimed;
  }
  const int32_t real = document.PageList().IndexOf(page);
  return real >= 0 ? real : claimed;
}

int32_t PageTree::PagesBeforeKid(Document& document, const ObjectHandle& parent,
                                 const ObjectReference& kid) {
  ObjectHandle kids = runtime::Dictionary::Get(parent, "Kids").AsArray();
  const uint32_t count = runtime::Array::Count(kids);
  int64_t pages = 0;
  for (uint32_t i = 0; i < count; ++i) {
    runtime::ChargeWork(document.Context(), runtime::kWorkCostLight);
    const runtime::ObjectValue& raw = kids->AsArray().items[i];
    if (raw.tag != ObjectTag::kReference) runtime::ThrowRuntime(runtime::kMalformed);
    const ObjectReference reference = raw.AsReference();
    if (reference.number == kid.number && reference.generation == kid.generation) {
      return static_cast<int32_t>(std::min<int64_t>(pages, INT32_MAX));
    }
    // Counted as the forward walk counts them, so that the index found
    // here names the same page: a kid of another "Type" holds none.
    ObjectHandle node = document.GetObject(reference.number, reference.generation);
    if (node.Tag() != ObjectTag::kDictionary) continue;
    switch (Classify(node)) {
      case KidKind::kPage: ++pages; break;
      case KidKind::kIntermediate:
        pages += std::max(runtime::Dictionary::GetIntegerOr(node, "Count", 0), 0);
        break;
      case KidKind::kNeither: break;
    }
  }
  runtime::ThrowRuntime(runtime::kMalformed);
}

}  // namespace pdf
