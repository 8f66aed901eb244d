#include "runtime/geometry/EdgeList.h"

#include <algorithm>

namespace runtime {

int EdgeList::RowStep(EdgeRecord* edge, int32_t row) {
  const Fixed y = FixedFromInt(row);
  edge->ScanlineSpan(y);
  edge->next = nullptr;
  while ((edge->direction == EdgeRecord::kFlat || (edge->y1 >> 16) <= row) &&
         edge->chain != nullptr) {
    Merge(edge->chain, y, edge);
    edge = edge->chain;
  }
  edge->next = nullptr;
  // Rows come from edge coordinates: an edge outside the table is dropped
  // rather than written out of bounds.
  const int64_t index = int64_t{row} - firstRow;
  if (index < 0 || index >= static_cast<int64_t>(buckets.size())) return 0;
  EdgeRecord** const slot = &buckets[static_cast<size_t>(index)];
  EdgeRecord* const head = *slot;
  if (head == nullptr) {
    *slot = edge;
    // A table that is new or was cleared meets its first edge in an empty
    // bucket: remembered records may have left their buckets since.
    if (hintsHeld_) {
      std::fill(hints_, hints_ + kInsertHints, InsertHint{});
      hintsHeld_ = false;
    }
    return 0;
  }
  // Buckets are kept in EdgeRecord::Compare order (the insert hints rely on
  // it): an edge that sorts before or equal to the head goes first, without
  // looking up where a walk would start. Only edges filed after the head are
  // remembered: a walk from a head is no walk at all.
  if (EdgeRecord::Compare(*edge, *head) > 0) {
    EdgeRecord* const from = hintsHeld_ ? InsertStart(slot, *edge) : head;
    const int answer = InsertIntoRow(head, edge, from);
    if (answer != 0) {
      RememberInsert(slot, edge, from);
      hintsHeld_ = true;
      return answer;
    }
  }
  edge->next = head;
  *slot = edge;
  return 0;
}

EdgeRecord* EdgeList::InsertStart(EdgeRecord** slot, const EdgeRecord& edge) const {
  EdgeRecord* best = nullptr;
  for (const InsertHint& hint : hints_) {
    if (hint.slot != slot || EdgeRecord::Compare(*hint.record, edge) > 0) continue;
    if (best == nullptr || EdgeRecord::Compare(*best, *hint.record) <= 0) best = hint.record;
  }
  return best != nullptr ? best : *slot;
}

void EdgeList::RememberInsert(EdgeRecord** slot, EdgeRecord* edge, const EdgeRecord* from) {
  for (InsertHint& hint : hints_) {
    if (hint.slot == slot && (hint.record == from || EdgeRecord::Compare(*hint.record, *edge) == 0)) {
      hint.record = edge;
      return;
    }
  }
  hints_[nextHint_] = {slot, edge};
  nextHint_ = (nextHint_ + 1) % kInsertHints;
}

EdgeRecord* EdgeList::SeekRow(EdgeRecord* first) {
  const int32_t row = currentRow;
  EdgeRecord* edge = first;
  while (edge != nullptr && (edge->y0 >> 16) < row) {
    if ((edge->y1 >> 16) >= row) {
      RowStep(edge, row);
      return edge;
    }
    edge = edge->chain;
  }
  if (edge == nullptr) return nullptr;
  const int32_t top = edge->y0 >> 16;
  if (int64_t{top} < int64_t{row} + lookAheadRows) {
    RowStep(edge, top);
    return edge;
  }
  return nullptr;
}

EdgeRecord* EdgeList::FindInsertPoint(EdgeRecord* head, const EdgeRecord& edge) {
  EdgeRecord* after = head;
  while (after->next != nullptr && EdgeRecord::Compare(*after->next, edge) <= 0) after = after->next;
  return after;
}

int EdgeList::InsertSorted(EdgeRecord* head, EdgeRecord* edge, EdgeRecord* from) {
  if (EdgeRecord::Compare(*edge, *head) <= 0) return 0;
  // Every record up to `from` sorts before or equal to the edge too: the
  // walk from there ends where a walk from the head would.
  EdgeRecord* after = FindInsertPoint(from != nullptr ? from : head, *edge);
  edge->next = after->next;
  after->next = edge;
  return 1;
}

Fixed EdgeList::AccumulateSpan(SpanRange& range, Fixed y, EdgeRecord& edge) {
  const Fixed x = edge.ScanlineSpan(y);
  if (edge.tag == 0) range.Include(edge.left, edge.right);
  return x;
}

}  // namespace runtime
