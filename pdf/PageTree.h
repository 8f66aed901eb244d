#pragma once
// The page tree below the catalog's "Pages": the page count, the page for a
// zero-based index and the index of a page. A kid is an intermediate node
// ("Type" "Pages", or no "Type" but a "Count"), a page ("Type" "Page", or
// neither "Type" nor "Count") or, for any other "Type", neither: it is
// passed over and holds no pages.
//
// A page is looked up by the "Count" of each inner node, which lets the
// lookup pass over a node without reading its kids, so that only the nodes
// on the way to the page are read. Files lie about "Count" and link nodes
// into cycles: where the counts do not lead to a page, the walk of the kids
// the file really has (PageOrder, once per document) finds it instead.
// Failures are kMalformed.
#include <cstdint>

#include "runtime/objects/ObjectHandle.h"

namespace pdf {

class Document;

class PageTree {
 public:
  enum class KidKind { kIntermediate, kPage, kNeither };
  // Nodes a lookup by counts goes down through at most; a deeper tree is
  // left to the walk of the real kids, which DepthBudget bounds.
  static constexpr uint32_t kMaxWalkDepth = 64;
  // kMalformed when "Type" is present and not a name.
  static KidKind Classify(const runtime::ObjectHandle& kid);

  // The catalog's "Pages" dictionary; kMalformed when missing.
  static runtime::ObjectHandle GetRoot(Document& document);
  // The object number of the catalog's "Pages" (0 when it is direct).
  static uint32_t RootNumber(Document& document);
  // The linearisation dictionary's "N" when the file is linearised, else
  // the root's "Count"; a "Count" that cannot be true (no integer, below 0,
  // above the number of objects) gives way to the pages the tree holds.
  static int32_t CountPages(Document& document);
  // The reference of page `index`, from the hint tables of a linearised
  // file, else by the counts of its tree, else by the document's walk of
  // the real kids; kMalformed when the tree holds no such page.
  static runtime::ObjectReference FindPageRef(Document& document, int32_t index);
  // The reference of the index-th page below `node` by the counts of its
  // inner nodes: a node whose "Count" is not above the remaining index is
  // passed over unread. kMalformed when the tree is not as its counts say
  // (a kid that is no reference to a dictionary, a "Count" that is no
  // integer or below 0, a kid that is its own ancestor, kids that run out);
  // kStackExhausted for a tree nested deeper than kMaxWalkDepth nodes.
  static runtime::ObjectReference Walk(Document& document, const runtime::ObjectHandle& node,
                                       int32_t index);
  // The index of the page `page` refers to, by its chain of "Parent" nodes
  // (0 for a page without "Parent"); where the counts along the chain
  // disagree with the kids really held, the walk of the tree decides.
  static int32_t IndexOfPage(Document& document, const runtime::ObjectReference& page);
  // The pages held by the kids of `parent` before `kid`; kMalformed when
  // `kid` is not among them.
  static int32_t PagesBeforeKid(Document& document, const runtime::ObjectHandle& parent,
                                const runtime::ObjectReference& kid);
};

}  // namespace pdf
