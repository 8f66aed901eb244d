/*
 * Turns destinations into a page index and a fit name. Resolve follows names, strings and "D"
 * dictionaries, looking names up through the catalog, until it reaches an array, which Parse
 * reads. A page given by reference goes through PageIndex, which tries linearisation hint tables
 * before the page tree. A page given by number goes through ParseWithPageNumber.
 */
#include "pdf/Destination.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pdf/Document.h"
#include "pdf/LinearizedPages.h"
#include "pdf/NameTree.h"
#include "pdf/PageTree.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace pdf {
namespace {

runtime::ObjectHandle Catalog(Document& document) {
  return runtime::Dictionary::Get(document.GetTrailer(), "Root");
}

// The reference an array element holds; object number 0 for a direct
// element.
runtime::ObjectReference ReferenceAt(const runtime::ObjectHandle& array, uint32_t index) {
  const runtime::ValueList& list = array->AsArray();
  // An index past the end also gives the empty reference, so an empty array is read as having no
  // page object.
  if (index >= list.count || !list.items[index].Is(runtime::ObjectTag::kReference)) return {};
  return list.items[index].AsReference();
}

// The fit type's name (element 1), cut to the target's field.
void ReadFit(const runtime::ObjectHandle& destination, DestinationTarget& target) {
  if (runtime::Array::Count(destination) < 2) return;
  const runtime::ObjectHandle fit = runtime::Array::Get(destination, 1);
  if (fit.Tag() != runtime::ObjectTag::kName) return;
  const std::string_view name = fit->AsName().View();
  // One byte is kept back so the zero-filled field stays terminated: a 20-character name keeps its
  // first 15.
  const size_t length = std::min(name.size(), sizeof(target.fit) - 1);
  std::memcpy(target.fit, name.data(), length);
}

}  // namespace

DestinationTarget Destination::Parse(Document& document, const runtime::ObjectHandle& array,
                                     int32_t defaultPage) {
  const runtime::ObjectHandle destination = array.Resolved().AsArray();
  const runtime::ObjectReference pageReference = ReferenceAt(destination, 0);
  // Without a page object the page is given by number (or not at all).
  if (pageReference.number == 0) return ParseWithPageNumber(destination, defaultPage);
  DestinationTarget target;
  target.pageObject = pageReference.number;
  target.pageIndex = PageIndex(document, pageReference);
  ReadFit(destination, target);
  return target;
}

DestinationTarget Destination::ParseWithPageNumber(const runtime::ObjectHandle& array,
                                                   int32_t defaultPage) {
  const runtime::ObjectHandle destination = array.Resolved().AsArray();
  DestinationTarget target;
  // A missing element 0 is treated like a null one and gives defaultPage.
  const runtime::ObjectHandle page = runtime::Array::Count(destination) > 0
                                         ? runtime::Array::Get(destination, 0)
                                         : runtime::ObjectHandle();
  if (page.IsNull()) {
    target.pageIndex = defaultPage;
  } else if (page.Tag() == runtime::ObjectTag::kInteger) {
    target.pageIndex = page->AsInteger();
  } else {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  ReadFit(destination, target);
  return target;
}

int32_t Destination::PageIndex(Document& document, const runtime::ObjectReference& page) {
  // A linearised file's hint tables answer without touching the tree; an
  // object they do not know as a page is left to the tree.
  if (LinearizedPages* linearized = document.Linearization()) {
    int32_t index = -1;
    // Malformed errors from the hint tables are caught and treated as not found, so the lookup
    // falls back to the page tree.
    if (!runtime::TryCatch(document.Context(), [&] { index = linearized->PageIndexOfRef(page); },
                           runtime::TakeMalformed)) {
      index = -1;
    }
    if (index >= 0) return index;
  }
  return PageTree::IndexOfPage(document, page);
}

runtime::ObjectHandle Destination::FindNamed(Document& document, std::string_view name) {
  // A progressive source fetches what the lookup needs first.
  LinearizedPages::RequestNamedDests(document);
  const runtime::ObjectHandle catalog = Catalog(document);
  if (catalog.Tag() != runtime::ObjectTag::kDictionary) return {};
  const runtime::ObjectHandle dests = runtime::Dictionary::Get(catalog, "Dests");
  // The "Dests" dictionary is tried first; a non-dictionary "Dests" or a missing key falls through
  // to the name tree.
  if (dests.Tag() == runtime::ObjectTag::kDictionary) {
    runtime::ObjectHandle found = runtime::Dictionary::Get(dests, name);
    if (!found.IsNull()) return found;
  }
  const runtime::ObjectHandle names = runtime::Dictionary::Get(catalog, "Names");
  if (names.Tag() != runtime::ObjectTag::kDictionary) return {};
  const runtime::ObjectHandle tree = runtime::Dictionary::Get(names, "Dests");
  if (tree.Tag() != runtime::ObjectTag::kDictionary) return {};
  return NameTree::Lookup(tree, name);
}

DestinationTarget Destination::Resolve(Document& document, const runtime::ObjectHandle& value,
                                       int32_t defaultPage) {
  runtime::ObjectHandle current = value.Resolved();
  // Each name, string or "D" step uses one of kMaxIndirections + 1 passes. With 8, a value needing
  // eight such steps still reaches its array on the ninth pass, while one needing nine ends in
  // kMalformed.
  for (uint32_t step = 0; step <= kMaxIndirections; ++step) {
    switch (current.Tag()) {
      case runtime::ObjectTag::kArray:
        return Parse(document, current, defaultPage);
      case runtime::ObjectTag::kName:
        // A name that is not found gives the null value, which the next pass turns into an empty
        // target with page -1.
        current = FindNamed(document, current->AsName().View());
        break;
      case runtime::ObjectTag::kString:
        current = FindNamed(document, current->AsString().View());
        break;
      case runtime::ObjectTag::kDictionary:
        // A dictionary without "D" gives null and so an empty target.
        current = runtime::Dictionary::Get(current, "D");
        break;
      case runtime::ObjectTag::kNull:
        return {};
      default:
        runtime::ThrowRuntime(runtime::kMalformed);
    }
  }
  runtime::ThrowRuntime(runtime::kMalformed);
}

}  // namespace pdf
