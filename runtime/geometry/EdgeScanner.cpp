#include "runtime/geometry/EdgeScanner.h"

#include <algorithm>

namespace runtime {

namespace {

constexpr Fixed kSentinelCoordinate = -0x7fff0000;  // -32767.0

// Made once: its slope is a 64-bit division, and a scanner is made for
// every paint, most of them small.
const EdgeRecord& SentinelEdge() {
  static const EdgeRecord sentinel = [] {
    EdgeRecord edge;
    edge.Init({kSentinelCoordinate, kSentinelCoordinate}, {kSentinelCoordinate, -kSentinelCoordinate}, 0);
    edge.next = nullptr;
    edge.left = kFixedMin;
    edge.right = kFixedMin;
    return edge;
  }();
  return sentinel;
}

}  // namespace

EdgeScanner::EdgeScanner(LibraryContext* libraryContext, LibraryContext* ownerContext)
    : context(libraryContext), owner(ownerContext), sentinel(SentinelEdge()) {
  firstRow = kFixedLowest;
}

int EdgeScanner::InsertIntoRow(EdgeRecord* head, EdgeRecord* edge, EdgeRecord* from) {
  return InsertSorted(head, edge, from);
}

void EdgeScanner::Merge(EdgeRecord* successor, Fixed y, EdgeRecord* edge) {
  successor->ScanlineSpan(y);
  successor->left = std::min(successor->left, edge->left);
  successor->right = std::max(successor->right, edge->right);
}

}  // namespace runtime
