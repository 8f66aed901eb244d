/*
 * Reduces what the window shows of a page layout to one hash, and gives the window's pixel size.
 * Key folds in the window size, mode, rotation, zoom and grid start and columns, then each visible
 * cell's page index, its cell rectangle and, for pages that exist, its page rectangle.
 */
#include "viewer/ShownGeometry.h"

#include <algorithm>
#include <limits>

#include "runtime/geometry/Fixed.h"

namespace viewer {

namespace {

// 64-bit FNV-1a over the values, one 64-bit word at a time.
class KeyBuilder {
 public:
  // Folds the value in one byte at a time, low byte first, with an xor and then a multiply for
  // each byte.
  void Add(int64_t value) {
    auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
      hash_ = (hash_ ^ (bits & 0xFF)) * 0x100000001B3ull;
      bits >>= 8;
    }
  }
  // Edges are taken relative to the window's top-left, with saturating adds so extreme coordinates
  // do not wrap.
  void Add(const runtime::Rect64& r, const runtime::Rect64& window) {
    Add(runtime::Int64::AddSaturating(r.x0, -window.x0));
    Add(runtime::Int64::AddSaturating(r.y0, -window.y0));
    Add(runtime::Int64::AddSaturating(r.x1, -window.x0));
    Add(runtime::Int64::AddSaturating(r.y1, -window.y0));
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Negative lengths become 0 and lengths past the int32 range become its maximum.
int32_t ClampedLength(int64_t length) {
  return static_cast<int32_t>(std::clamp<int64_t>(length, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

uint64_t ShownGeometry::Key(const PageLayout& layout) {
  KeyBuilder key;
  const runtime::Rect64& w = layout.window;
  const runtime::IntRect window = WindowPixels(layout);
  key.Add(window.x1);
  key.Add(window.y1);
  key.Add(layout.params.layoutMode);
  key.Add(layout.viewRotation);
  key.Add(layout.effectiveZoom);
  key.Add(layout.grid.firstPage);
  key.Add(layout.grid.columns);
  const runtime::IntRect& cells = layout.cellRange;
  for (int32_t row = cells.y0; row < cells.y1; ++row) {
    for (int32_t column = cells.x0; column < cells.x1; ++column) {
      // Computed in 64 bits; cells before the first page or past the last still add their index
      // and cell rectangle.
      const int64_t page = layout.grid.firstPage + static_cast<int64_t>(row) * layout.grid.columns + column;
      key.Add(page);
      key.Add(layout.CellRect(column, row), w);
      if (page >= 0 && page < layout.grid.pageCount) key.Add(layout.PageRect(static_cast<int32_t>(page)), w);
    }
  }
  return key.Value();
}

runtime::IntRect ShownGeometry::WindowPixels(const PageLayout& layout) {
  const runtime::Rect64& w = layout.window;
  // Each side is at least the view size: a window 780 wide for a view 800 wide gives 800.
  return {0, 0, std::max(ClampedLength(w.x1 - w.x0), layout.params.view.width),
          std::max(ClampedLength(w.y1 - w.y0), layout.params.view.height)};
}

}  // namespace viewer
