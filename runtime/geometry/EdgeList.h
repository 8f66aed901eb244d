#pragma once
// Edges bucketed by the pixel row they start in. The scan converter walks
// the buckets row by row; what "inserting into a row" and "merging a chain
// successor" mean is up to the concrete list.
#include <cstdint>
#include <span>

#include "runtime/geometry/EdgeRecord.h"
#include "runtime/geometry/Fixed.h"
#include "runtime/geometry/SpanRange.h"

namespace runtime {

class EdgeList {
 public:
  virtual ~EdgeList() = default;

  // Files `edge` into the non-empty bucket headed by `head`, after which it
  // sorts (EdgeRecord::Compare; one that sorts before or equal to the head
  // is put first without this call). `from` is a
  // record of that bucket known to sort before or equal to `edge` (the head
  // when none is known), where a sorted insert may start its walk. Non-zero:
  // the edge is placed; zero: the caller links it in front of the head.
  virtual int InsertIntoRow(EdgeRecord* head, EdgeRecord* edge, EdgeRecord* from) = 0;
  // `successor` continues the chain of `edge` within the row at y: it takes
  // over what `edge` covered there.
  virtual void Merge(EdgeRecord* successor, Fixed y, EdgeRecord* edge) = 0;

  // Computes the edge's span for `row` and files it into the row's bucket,
  // first walking on along its chain while the edge stays within (or ends
  // in) that row. Returns the insert operation's answer, or 0. A row outside
  // the bucket table files nothing.
  //
  // Buckets fill by these calls only, and the first call after the table is
  // cleared meets an empty bucket; the list then forgets its insert hints.
  int RowStep(EdgeRecord* edge, int32_t row);
  // Finds, along the chain from `first`, the edge that the current row
  // needs and steps it: the first edge that started above the row and
  // reaches it, or else the first edge starting within the look-ahead rows.
  // Returns the stepped edge, or null.
  EdgeRecord* SeekRow(EdgeRecord* first);
  // Insert operation that keeps each bucket in EdgeRecord::Compare order:
  // when `edge` sorts after `head`, links it after the last record that
  // sorts before or equal to it and returns 1; else returns 0 (the caller
  // puts it first). The walk starts at `from`, a record of the bucket that
  // sorts before or equal to `edge` (the head when null).
  static int InsertSorted(EdgeRecord* head, EdgeRecord* edge, EdgeRecord* from = nullptr);
  // The record of the bucket from `head` after which `edge` belongs: walks
  // on while the next record sorts before or equal to it.
  static EdgeRecord* FindInsertPoint(EdgeRecord* head, const EdgeRecord& edge);
  // Takes the edge's span in the row at y (EdgeRecord::ScanlineSpan) and,
  // unless the edge closes its path, widens `range` (in 16.16 units) by it.
  // Returns the edge's x at y.
  static Fixed AccumulateSpan(SpanRange& range, Fixed y, EdgeRecord& edge);
  // The number of edges filed into the list.
  uint32_t Count() const { return edgeCount; }

  int32_t firstRow = 0;                // row of bucket 0
  int32_t lookAheadRows = 0;
  int32_t currentRow = 0;
  uint32_t edgeCount = 0;
  std::span<EdgeRecord*> buckets;      // per-row bucket heads, owned elsewhere

 private:
  // Recently filed edges and the bucket slots they went into. The same
  // outline drawn many times on one spot files long runs of equal edges
  // into one bucket, interleaved with the runs of its other edges; walking
  // from the head past every equal edge already filed made that quadratic.
  // A filed edge is a place a later insert may start from.
  struct InsertHint {
    EdgeRecord** slot = nullptr;
    EdgeRecord* record = nullptr;
  };
  static constexpr uint32_t kInsertHints = 8;
  // The furthest remembered record of `slot` that sorts before or equal to
  // `edge`, or the head.
  EdgeRecord* InsertStart(EdgeRecord** slot, const EdgeRecord& edge) const;
  // Remembers `edge`, filed into `slot`, in place of a remembered record of
  // that slot that `edge` now follows (`from`, or one equal to it).
  void RememberInsert(EdgeRecord** slot, EdgeRecord* edge, const EdgeRecord* from);

  InsertHint hints_[kInsertHints];
  uint32_t nextHint_ = 0;
  bool hintsHeld_ = false;  // whether any of hints_ is set
};

}  // namespace runtime
