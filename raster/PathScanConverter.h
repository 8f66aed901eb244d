#pragma once
// Scan conversion: a filled path becomes, row by row, runs of coverage.
//
// The path's edges are built by PathEdges in a space sub-sampled N times in
// both axes and bucketed by their first sub-row. For each pixel row the
// converter advances an active edge list through the row's N sub-rows and
// turns each sub-row into covered sub-pixel spans under the fill rule. Each
// span adds its two boundaries as counts into a cell per pixel; one sweep
// over the cells a row touched turns them into runs, which answer the
// question of the pipeline — from pixel x, how far does the run go and what
// covers it — with one of three kinds: empty, full, or partial with one
// coverage byte per pixel in the row buffer. Long empty and full runs cost
// nothing per pixel.
//
// Sub-pixels and sub-rows are half-open: a span runs from the sub-pixel
// that holds its left edge to the ceiling of its right edge, and an edge
// ending exactly on a sub-row boundary does not reach into the next one, so
// a shape on whole pixels covers exactly its pixels. Every span covers at
// least one sub-pixel and flat edges paint their own extent: thin features
// never drop out.
//
// Coordinates are taken relative to the target's origin, so content far
// from the device origin converts as exactly as content near it. Sub-sampled
// coordinates are 16.16 values: a target taller than one band (7,998 rows,
// 1,998 for the 16 x 16 class) is converted band by band, the path read
// again for each; one wider than that is split into columns of at most a
// band's width, each a converter of its own over the same path that writes
// its coverage into the shared row. A node whose rows were already visited
// starts its edges again from the first row, so that a clip serves every
// paint through it.
//
// Three classes share this machinery:
//   PathScanConverter    4×4, coverage byte = count << 4, non-zero or even-odd
//   PathScanConverter16  16×16, coverage byte = count, non-zero or even-odd
//   GlyphScanConverter   4×4, even-odd with pixel rounding of the edges
#include <algorithm>
#include <cstdint>
#include <span>

#include "raster/PipelineNode.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/containers/ArenaVector.h"
#include "runtime/geometry/EdgeScanner.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/Rect.h"

namespace raster {

using runtime::EdgeRecord;
using runtime::Fixed;
using runtime::FixedPoint;
using runtime::IntRect;

// The edge list of the converters: a chain successor that takes over from
// an edge within a sub-row absorbs the edge's extent there.
class SubRowEdges final : public runtime::EdgeScanner {
 public:
  using EdgeScanner::EdgeScanner;
  void Merge(EdgeRecord* successor, Fixed y, EdgeRecord* edge) override;
  // Forgets every edge: the list of a path not yet loaded.
  void Reset();
  static void Absorb(EdgeRecord* successor, const EdgeRecord* edge);
};

enum class RunKind : uint8_t { kEmpty = 0, kFull = 1, kPartial = 2 };

// As a pipeline node the converter is a mask source with three output
// variants: empty (shape and alpha the zero plane), full (the opaque plane)
// and partial (the coverage row).
class ScanConverter : public PipelineNode {
 public:
  ScanConverter(const ScanConverter&) = delete;
  ScanConverter& operator=(const ScanConverter&) = delete;

  // Moves to row y (any row; the edges themselves only move forward, so
  // rows are visited in increasing order).
  void BeginRow(int32_t y) final;
  void NextRow() final { BeginRow(row_ + 1); }
  int32_t RunSpan(int32_t x, int32_t xEnd) override {
    const int32_t end = CoverageRun(x, xEnd);
    currentVariant = static_cast<uint32_t>(kind_);
    return end;
  }
  void CollectRowClients(RowCollector& collector) override {
    if ((mode & kNotRowClient) == 0) collector.AddNode(this);
  }
  void ReleaseRowClients(RowCollector&) override {}
  // The end of the run that holds pixel x, at most `limit`. The kind is left
  // in Kind(); for a partial run the bytes of [x, end) are in CoverageRow().
  // Inline for the common step, the next run of a prepared row within the
  // shape: fills ask for every run of every row.
  int32_t CoverageRun(int32_t x, int32_t limit) {
    if (x >= runEnd_ && prepared_ && columns_.empty() && x >= shape_.x0 && x < shape_.x1) {
      const int32_t p = x - shape_.x0;
      if (p < runStarts_[runCursor_]) runCursor_ = 0;
      while (runStarts_[runCursor_ + 1] <= p) ++runCursor_;
      kind_ = runKinds_[runCursor_];
      runEnd_ = shape_.x0 + runStarts_[runCursor_ + 1];
      return std::min(limit, runEnd_);
    }
    return CoverageRunOther(x, limit);
  }
  // The runs of the row as CoverageRun gives them, for a fill loop that
  // walks them itself: run k covers [x0 + starts[k], x0 + starts[k + 1])
  // with kinds[k], for k < count, and the row is empty left of x0 and from
  // x1 on. Only once the row is prepared, and for a target of one column.
  struct RowRunList {
    const int32_t* starts;
    const RunKind* kinds;
    uint32_t count;
    int32_t x0, x1;
  };
  bool PreparedRuns(RowRunList& list) const {
    if (!prepared_ || !columns_.empty()) return false;
    list = {runStarts_, runKinds_, runCount_, shape_.x0, shape_.x1};
    return true;
  }
  // PreparedRuns for pixels [x, end) of a row, which is prepared first
  // when they reach into the shape, as CoverageRun would prepare it on
  // its way across them.
  bool RowRuns(int32_t x, int32_t end, RowRunList& list) {
    if (!prepared_) {
      if (!inRange_ || !columns_.empty() || std::max(x, shape_.x0) >= std::min(end, shape_.x1)) return false;
      PrepareRow();
    }
    return PreparedRuns(list);
  }
  // A converter's node, or a node that forwards one, answers with the
  // converter itself.
  ScanConverter* RunsOfConverter() override { return this; }

  RunKind Kind() const { return kind_; }
  // Coverage bytes of the current row, indexed from CoverageLeft(): the
  // target's left edge, or the shape's for a target of one band.
  const uint8_t* CoverageRow() const { return coverage_; }
  uint8_t CoverageAt(int32_t x) const { return coverage_[x - coverageX0_]; }
  // The pixels the shape can touch within the target.
  const IntRect& ShapeBounds() const { return wholeShape_; }
  const IntRect& Target() const { return target_; }
  bool IsEmpty() const { return wholeShape_.IsEmpty(); }
  // Scales every covered pixel by `scale` / 256 (1 to 255): a hairline
  // keeps its one-pixel footprint but shows only as much ink as its true
  // width. Full runs become partial ones.
  void ScaleCoverage(uint32_t scale);

 protected:
  // Loads `points` (the FixedPoint list of StoredPath, mapped by `matrix`
  // into device space) for painting within `target`.
  ScanConverter(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                std::span<const FixedPoint> points, const runtime::Matrix& matrix,
                const IntRect& target, bool evenOdd, int shift, bool glyphRule);

 private:
  // Loads the path's edges for the band of rows that starts at `top`, its
  // tables in `arena`: the band arena, or the caller's for the one band of a
  // target that has only one.
  void LoadBand(int32_t top, runtime::ArenaAllocator& arena);
  // For a path that is one axis-aligned rectangle within the band (most
  // fills of small marks and rules): takes its sides as the row spans
  // without building edges, and returns false for any other path.
  bool LoadRectangle();
  // Adds the rectangle's spans in the row's sub-rows from `base` on.
  void PrepareRectangleRow(int32_t base);
  // Moves the active edge list and the span list into the band arena, where
  // they may grow while a paint's scope is open.
  void MoveListsToBandArena();
  // The row of coverage bytes for columns [x0, x1), in the caller's arena.
  void AllocateCoverage(int32_t x0, int32_t x1);
  // Starts the band's edges again from its first row.
  void Rewind();
  // The active list as stepping left it at a few sub-rows of the band,
  // kept once the band is painted through again (a clip under many small
  // fills): a later paint that starts above where the edges stand resumes
  // from the nearest kept sub-row above its own instead of stepping every
  // sub-row from the band's first. Stepping from the first row leaves the
  // same list, in the same order, at every sub-row, so the rows do not
  // depend on where the edges resumed.
  struct Checkpoints;
  // Keeps the list at edges_.nextRow when that is a kept sub-row.
  void KeepCheckpoint();
  // After Rewind: the list at the nearest kept sub-row at or above
  // `subRow`, when one is kept.
  void ResumeAbove(int32_t subRow);
  void PrepareRow();
  // The row's sub-rows from `base` on, under the fill rule, for 2^kShift
  // sub-samples per pixel.
  template <int kShift>
  void PrepareSpanRow(int32_t base);
  // Moves the active list down to `subRow`, the next sub-row, sorted as
  // the glyph rule or the fill rules order it.
  void AdvanceGlyphEdges(int32_t subRow);
  void AdvanceSpanEdges(int32_t subRow);
  // Appends the edges that enter the list (linked by next) and sorts it,
  // its first `sorted` edges being in order already.
  [[gnu::noinline]] void AddEnteringEdges(EdgeRecord* entering, uint32_t sorted);
  template <bool kGlyphRule>
  EdgeRecord* StepEdge(EdgeRecord* edge, Fixed y);
  void BuildGlyphSpans(runtime::ArenaVector<int32_t>& spans, int32_t subRow);
  // Sorts the active list by span start (and, for the glyph rule, by span
  // end, edges starting in the sub-row last), its first `sorted` edges being
  // in order already.
  void SortActive(uint32_t sorted);
  static bool SortsBefore(const EdgeRecord* a, const EdgeRecord* b, bool glyphRule);
  // Adds a span boundary at sub-pixel x to the cells: sign 1 for a start,
  // -1 for an end.
  inline void AddBoundary(int32_t x, int32_t sign);
  // Adds a sub-row's list of spans to the cells.
  void AccumulateSpans(const runtime::ArenaVector<int32_t>& spans);
  // Turns the cells into the row's runs and partial coverage bytes, and
  // clears them for the next row.
  void SweepCells();
  // Applies coverageScale_ to the prepared row's runs and bytes.
  void ScaleRow();
  // Sets up the cells and runs for the band's shape.
  void AllocateCells(runtime::ArenaAllocator& arena);
  void ResetCursors();
  // CoverageRun for every other case: within the last run, outside the
  // shape, a row not prepared yet, or a target split into columns.
  int32_t CoverageRunOther(int32_t x, int32_t limit);
  // Splits a target wider than a band into columns.
  void SplitColumns(std::span<const FixedPoint> points);
  class Column;

  runtime::LibraryContext* context_;
  runtime::ArenaAllocator& arena_;
  // The loaded band's edges, active list, cells and runs, and
  // whatever they grow to while rows are painted. A paint runs in an arena
  // scope of its own that is released when it ends, while the node (a clip)
  // may serve later paints: so these live as long as the converter, and
  // each band load starts this arena afresh. A target of one band loads it
  // once, in the constructor, into the caller's arena instead; only lists
  // that outgrow their size move here.
  runtime::ArenaAllocator bandArena_;
  bool bandInCallerArena_ = false;
  int shift_;         // log2 of the sub-samples per pixel
  int32_t samples_;   // N
  bool glyphRule_;
  bool evenOdd_;
  IntRect target_;
  IntRect band_;          // the rows whose edges are loaded
  int32_t bandRows_ = 0;  // at most this many rows (and columns) per band
  IntRect shape_;         // within the band
  IntRect wholeShape_;    // within the target, over every band
  std::span<const FixedPoint> points_;
  runtime::Matrix matrix_;
  std::span<EdgeRecord*> heads_;
  SubRowEdges edges_;
  runtime::ArenaVector<EdgeRecord*> active_{arena_, 0};  // in bandArena_ once a band is loaded
  int32_t rightBound_ = 0;  // sub-pixels
  // The band's path as one rectangle (LoadRectangle): every sub-row in
  // [rectTop_, rectBottom_) holds the span [rectStart_, rectEnd_), in
  // sub-pixels. Off for any other path.
  bool rectangle_ = false;
  int32_t rectTop_ = 0, rectBottom_ = 0, rectStart_ = 0, rectEnd_ = 0;

  // One sub-row's spans of the glyph rule, alternating starts and ends in
  // sub-pixels.
  runtime::ArenaVector<int32_t>* spans_ = nullptr;
  // Cells of the pixels [shape_.x0, shape_.x1] (and one past): a span's
  // boundary at sub-pixel x of cell i adds (or, for an end, takes) N - x mod
  // N to cell i and x mod N to cell i + 1, so that the sum of the cells up to
  // a pixel is its coverage. touched_ has a bit for each cell that was
  // added to in the row.
  int32_t* cells_ = nullptr;
  uint64_t* touched_ = nullptr;
  int32_t cellCount_ = 0;  // pixels of the shape
  int32_t cellFirst_ = 0;  // sub-pixel of cell 0's left side
  int32_t cellLast_ = 0;   // sub-pixel of the shape's right side
  // The prepared row's runs: run k covers the shape's pixels
  // [runStarts_[k], runStarts_[k + 1]) with kind runKinds_[k].
  int32_t* runStarts_ = nullptr;
  RunKind* runKinds_ = nullptr;
  uint32_t runCount_ = 0;
  uint32_t runCursor_ = 0;
  bool cellsClean_ = true;  // false while a row is accumulated

  uint8_t* coverage_ = nullptr;
  uint32_t coverageScale_ = 256;  // 256: coverage as converted
  int32_t coverageX0_ = 0;  // the column of coverage_[0]
  PixelPlane coveragePlane_;
  PixelTriple outputs_[3];
  int32_t row_ = 0;
  bool inRange_ = false;
  bool prepared_ = false;
  int32_t preparedRow_ = INT32_MIN;
  Checkpoints* checkpoints_ = nullptr;  // in bandArena_, from the band's first rewind on
  RunKind kind_ = RunKind::kEmpty;
  int32_t runEnd_ = 0;
  // The columns of a target wider than a band, left to right, each
  // bandRows_ wide but the last; none for a narrower target.
  std::span<ScanConverter*> columns_;
};

class PathScanConverter final : public ScanConverter {
 public:
  PathScanConverter(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                    std::span<const FixedPoint> points, const runtime::Matrix& matrix,
                    const IntRect& target, bool evenOdd)
      : ScanConverter(context, arena, points, matrix, target, evenOdd, 2, false) {}
};

class PathScanConverter16 final : public ScanConverter {
 public:
  PathScanConverter16(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                      std::span<const FixedPoint> points, const runtime::Matrix& matrix,
                      const IntRect& target, bool evenOdd)
      : ScanConverter(context, arena, points, matrix, target, evenOdd, 4, false) {}
};

class GlyphScanConverter final : public ScanConverter {
 public:
  GlyphScanConverter(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                     std::span<const FixedPoint> points, const runtime::Matrix& matrix,
                     const IntRect& target)
      : ScanConverter(context, arena, points, matrix, target, true, 2, true) {}
};

}  // namespace raster
