/*
 * Gives the pixel gaps around each cell of the page layout and places a cell inside its slot.
 * Paged layouts use 6 at the outer edges and 3 between cells, so two neighbours add up to one
 * kCellGap; reflow layouts mostly butt cells together.
 */
#include "viewer/CellGaps.h"

#include <algorithm>

#include "viewer/PageLayoutParams.h"

namespace viewer {

namespace {

// Cells are separated and surrounded by gaps of this many pixels.
constexpr int64_t kCellGap = 6;

// Centres width between the edges: left 0, right 100 and width 40 give 30.
int64_t HalfSum(int64_t a, int64_t b, int64_t c) {
  // (a - b + c) / 2, halving toward zero, in 128 bits so that no edge of a
  // huge layout wraps.
  const __int128 sum = static_cast<__int128>(a) - b + c;
  return static_cast<int64_t>(sum / 2);
}

}  // namespace

int64_t CellGaps::LeftGap(bool alone, int32_t column) const {
  // In reflow, a lone cell or the first column gets 3, every other cell 0.
  if (IsReflowMode(layoutMode_)) return !alone && column != 0 ? 0 : 3;
  return column == 0 ? 6 : 3;
}

int64_t CellGaps::RightGap(bool alone, int32_t column) const {
  if (IsReflowMode(layoutMode_)) return !alone && column != columns_ - 1 ? 0 : 3;
  return column == columns_ - 1 ? 6 : 3;
}

int64_t CellGaps::TopGap(bool alone, int32_t row) const {
  if (IsReflowMode(layoutMode_)) return alone ? 3 : (row > 0 ? 1 : 0);
  return row == 0 ? 6 : 3;
}

int64_t CellGaps::BottomGap(bool alone, int32_t row) const {
  if (IsReflowMode(layoutMode_)) return alone ? 3 : 0;
  return row == rows_ - 1 ? 6 : 3;
}

int64_t CellGaps::EdgeClass(bool alone, int32_t column) const {
  return LeftGap(alone, column) + RightGap(alone, column);
}

// n gaps in reflow and n + 1 otherwise, so three paged columns take 24 pixels.
int32_t CellGaps::GapTotal(int32_t layoutMode, int32_t n) {
  const int64_t total = kCellGap * (static_cast<int64_t>(n) + (IsReflowMode(layoutMode) ? 0 : 1));
  return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

int64_t CellGaps::PlaceInColumn(bool alone, int32_t column, int64_t left, int64_t right,
                                int64_t width) const {
  if (columns_ > 1) {
    // With several columns, the outer ones sit against their inner gap, which pulls the pages
    // toward the middle; inner columns are centred.
    if (column == 0) return right - RightGap(alone, 0) - width;
    if (column == columns_ - 1) return left + LeftGap(alone, columns_ - 1);
  }
  return HalfSum(left, width, right);
}

int64_t CellGaps::PlaceInRow(bool alone, int32_t row, int64_t top, int64_t bottom, int64_t height) const {
  if (rows_ > 1) {
    if (row == 0) return bottom - BottomGap(alone, 0) - height;
    if (row == rows_ - 1) return top + TopGap(alone, rows_ - 1);
  }
  // Reflow rows sit at the top of their slot, 1 pixel down when there are several rows.
  if (IsReflowMode(layoutMode_) && !alone) return top + TopGap(false, rows_ - 1);
  return HalfSum(top, height, bottom);
}

}  // namespace viewer
