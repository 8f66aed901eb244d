#pragma once
// The gaps around the cells of a page grid, by layout mode, and where a
// page sits inside its cell between them (in layout units). The reflow
// modes set their columns edge to edge; the other modes keep a wider gap
// around the grid than between its cells.
#include <cstdint>

namespace viewer {

class CellGaps {
 public:
  // A grid of `columns` by `rows` cells in layout mode `layoutMode`.
  CellGaps(int32_t layoutMode, int32_t columns, int32_t rows)
      : layoutMode_(layoutMode), columns_(columns), rows_(rows) {}

  // `alone` is the cell's alone flag; columns and rows are counted from 0.
  int64_t LeftGap(bool alone, int32_t column) const;
  int64_t RightGap(bool alone, int32_t column) const;
  int64_t TopGap(bool alone, int32_t row) const;
  int64_t BottomGap(bool alone, int32_t row) const;
  // LeftGap + RightGap of the column.
  int64_t EdgeClass(bool alone, int32_t column) const;
  // Total of the gaps between and around n cells along one axis.
  static int32_t GapTotal(int32_t layoutMode, int32_t n);

  // The left (top) edge of a page `width` (`height`) wide between `left`
  // and `right` (`top` and `bottom`): the outer columns (rows) of a grid
  // of several lean towards its middle, the others are centred.
  int64_t PlaceInColumn(bool alone, int32_t column, int64_t left, int64_t right, int64_t width) const;
  int64_t PlaceInRow(bool alone, int32_t row, int64_t top, int64_t bottom, int64_t height) const;

 private:
  int32_t layoutMode_;
  int32_t columns_;
  int32_t rows_;
};

}  // namespace viewer
