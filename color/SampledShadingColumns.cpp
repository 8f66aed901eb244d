#include "color/SampledShadingColumns.h"

#include <algorithm>
#include <bit>

#include "color/SampledGeometry.h"

namespace color {

using runtime::Fixed;

bool SampledShadingColumns::Prepare(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                    const SampledFunction& function, int32_t width) {
  const uint32_t n = function.Outputs();
  if (!function.HasCellSpans() || width <= 0) return false;
  const size_t columnBytes = sizeof(Fixed) * (1 + 2 * size_t{n});
  if (static_cast<size_t>(width) > kMostBytes / columnBytes) return false;
  // The columns only save time: they take no memory the caches would have
  // to give back.
  if (static_cast<uint64_t>(width) * columnBytes > context->memory.BytesBeforePurge()) return false;
  positions_ = static_cast<Fixed*>(arena.Alloc(sizeof(Fixed) * static_cast<size_t>(width)));
  nears_ = static_cast<Fixed*>(arena.Alloc(sizeof(Fixed) * n * static_cast<size_t>(width)));
  steps_ = static_cast<Fixed*>(arena.Alloc(sizeof(Fixed) * n * static_cast<size_t>(width)));
  function_ = &function;
  outputs_ = n;
  width_ = width;
  // The Range, which is all the quantising reads of a cell.
  function.LoadCell(0, 0, cell_);
  return true;
}

int32_t SampledShadingColumns::InsideRun(int32_t x, int32_t limit, double u, double du, Fixed low, Fixed high) {
  if (limit - x > width_) return x;
  // The points follow from the first and the step alone.
  if (std::bit_cast<uint64_t>(u) != std::bit_cast<uint64_t>(startU_) ||
      std::bit_cast<uint64_t>(du) != std::bit_cast<uint64_t>(du_)) {
    startU_ = u;
    du_ = du;
    nextU_ = u;
    ended_ = false;
    filled_ = 0;
    edges_ = 0;
  }
  Fill(limit - x, du, low, high);
  return x + std::min(filled_, limit - x);
}

void SampledShadingColumns::Fill(int32_t count, double du, Fixed low, Fixed high) {
  // A piece at a time, as the general path maps its points, the second
  // coordinate held at 0 (a row keeps its own).
  constexpr int32_t kPiece = 32;
  Fixed points[2 * kPiece];
  while (!ended_ && filled_ < count) {
    const int32_t piece = std::min(kPiece, count - filled_);
    double v = 0;
    MapRowToFixed(nextU_, v, du, 0, piece, points);
    int32_t inside = 0;
    while (inside < piece && low <= points[2 * inside] && points[2 * inside] <= high) ++inside;
    function_->EncodeSpan(0, points, 2, static_cast<uint32_t>(inside), positions_ + filled_);
    filled_ += inside;
    ended_ = inside < piece;
  }
}

void SampledShadingColumns::FillEdges() {
  const uint32_t n = outputs_;
  BilinearCell cell;
  for (int32_t start = edges_; start < filled_;) {
    // Positions are clamped into the grid, so the cell is the integer part.
    const int32_t base0 = positions_[start] >> 16;
    int32_t end = start + 1;
    while (end < filled_ && positions_[end] >> 16 == base0) ++end;
    function_->LoadCell(base0, cellRow_, cell);
    const size_t at = static_cast<size_t>(start) * n;
    CellEdgeSpan(cell, n, positions_ + start, static_cast<uint32_t>(end - start), nears_ + at, steps_ + at);
    start = end;
  }
  edges_ = filled_;
}

void SampledShadingColumns::RowBytes(Fixed second, int32_t offset, int32_t count, uint8_t* bytes) {
  Fixed position = 0;
  function_->EncodeSpan(1, &second, 1, 1, &position);
  const int32_t cellRow = position >> 16;
  if (cellRow != cellRow_) {
    cellRow_ = cellRow;
    edges_ = 0;
  }
  if (edges_ < filled_) FillEdges();
  const size_t at = static_cast<size_t>(offset) * outputs_;
  QuantiseCellRow(cell_, outputs_, position, nears_ + at, steps_ + at, static_cast<uint32_t>(count), bytes);
}

}  // namespace color
