#pragma once
// The grid of a tiling pattern's cells: the cell box, steps and matrix, and
// the cells that a painted area meets. Drawing a cell is left to the caller
// (the painter plays the pattern's content stream under the cell matrix);
// this type decides which cells are drawn and where.
#include <cstdint>

#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/Rect.h"

namespace runtime {
class LibraryContext;
}  // namespace runtime

namespace raster {

struct TilingGrid {
  runtime::Rect bbox;
  runtime::Fixed xStep = 0;
  runtime::Fixed yStep = 0;
  // Pattern space to device: the normalised "Matrix", then the base
  // transform.
  runtime::Matrix matrix;
  // "PaintType" 2: the cells give shape only, painted in the colour the
  // pattern was selected with.
  bool uncoloured = false;

  // Cells drawn one by one for one fill at most. Cells rendered once into
  // a tile and repeated do not count against it.
  static constexpr uint32_t kMaxCells = 4096;

  // `m` with its translation moved by whole steps to the cell nearest the
  // origin: the grid keeps its place, the translation stays small.
  static runtime::Matrix NormaliseTranslation(const runtime::Matrix& m, runtime::Fixed xStep, runtime::Fixed yStep);
  // Whether the pattern paints nothing: an empty box or a singular matrix.
  bool PaintsNothing() const;

  using CellVisitor = void (*)(void* user, int32_t column, int32_t row, const runtime::Matrix& cellMatrix);
  // Visits every cell whose box, through the pattern matrix, can meet
  // `area` (device space), row by row, with the cell matrix: the
  // translation by (column x XStep, row x YStep), then the pattern matrix.
  // Stops after `limit` cells, or after twice as many rows examined (rows
  // the area crosses without meeting a cell count too). Returns the number
  // visited; `complete` is false when cells were left out at a limit.
  // Each row examined is charged to `context`'s work budget when given.
  // kMalformed for a singular matrix.
  uint32_t VisitCells(const runtime::Rect& area, uint32_t limit, bool& complete, CellVisitor visit, void* user,
                      runtime::LibraryContext* context = nullptr) const;
  // The number of cells VisitCells would visit without a limit, saturated
  // at `cap`; `cap` when more than `cap` rows are crossed.
  uint64_t CountCells(const runtime::Rect& area, uint64_t cap) const;
};

}  // namespace raster
