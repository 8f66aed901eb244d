/*
 * Places pages in a grid of cells and works out a layout's zoom. Compute takes the parameters,
 * clamps the requested page into the grid, takes scroll bars and gaps off the view, picks a zoom
 * for the zoom mode, then caps it by the zoom limits and the device range. Cell and page
 * rectangles come from the column and row lines, the cell records and the gaps. Every page query
 * first checks that the page lies inside cellRange, so a page outside the laid-out cells gets
 * empty rectangles.
 */
#include "viewer/PageLayout.h"

#include <algorithm>

#include "viewer/LayoutMath.h"
#include "viewer/PageSizeSource.h"

namespace viewer {

namespace {

using runtime::Fixed;
using runtime::IntRect;
using runtime::Rect64;

// Pages wider than this many points count as this wide when fitted.
constexpr int64_t kLargestBasisPoints = 32767;

// Saturates instead of wrapping: 3,000,000,000 becomes INT32_MAX.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The magnitude of the edge farther from 0, so a box from -300 to 200 points gives 300.
Fixed LargerMagnitude(Fixed a, Fixed b) {
  return std::max(runtime::AbsSat(a), runtime::AbsSat(b));
}

}  // namespace

PageLayout::PageLayout(runtime::LibraryContext* owner)
    : columnLines(owner), rowLines(owner), cells(owner, owner, 0), context_(owner) {}

// The x axis of the grid: cell range, column count, content span and column lines. Rows is the
// same for y. The result points at this layout's bounds, so it must not outlive the layout.
GridAxis PageLayout::Columns() const {
  return {cellRange.x0, cellRange.x1, grid.columns, content.x0, content.x1,
          columnLines.firstPosition, columnLines.endPosition, &columnLines.bounds};
}

GridAxis PageLayout::Rows() const {
  return {cellRange.y0, cellRange.y1, grid.rows, content.y0, content.y1,
          rowLines.firstPosition, rowLines.endPosition, &rowLines.bounds};
}

// ---- Cells ----

const PageCell& PageLayout::CellAt(int32_t column, int32_t row) const {
  // A column or row outside the laid-out range falls on the nearest edge cell. The max keeps
  // clamp's bounds ordered when the range is empty.
  const int32_t c = std::clamp(column, cellRange.x0, std::max(cellRange.x0, cellRange.x1 - 1));
  const int32_t r = std::clamp(row, cellRange.y0, std::max(cellRange.y0, cellRange.y1 - 1));
  // Records count from cellRange's corner, row by row: with x 2..5 and y from 1, cell (4,3) is
  // (3-1)*3+(4-2) = 8.
  const int64_t index = static_cast<int64_t>(r - cellRange.y0) * (cellRange.x1 - cellRange.x0) +
                        (c - cellRange.x0);
  // The layout pass fills one record per laid-out cell; a grid whose
  // records are missing is a fault of the caller, reported, not read past.
  return const_cast<PageLayout*>(this)->cells.AtChecked(static_cast<uint32_t>(index));
}

// A cell's right and bottom edges are the next column's and row's positions, so neighbouring cells
// share edges.
Rect64 PageLayout::CellRect(int32_t column, int32_t row) const {
  const GridAxis across = Columns(), down = Rows();
  return {across.Position(column), down.Position(row), across.Position(column + 1), down.Position(row + 1)};
}

// Cells run row by row from firstPage. With 2 columns and firstPage -1, page 4 is offset 5, which
// is column 1, row 2. A page before firstPage or past the grid's last cell gives false.
bool PageLayout::PageCellOf(int32_t page, int32_t& column, int32_t& row) const {
  if (grid.columns <= 0 || grid.rows <= 0) return false;
  const int64_t offset = static_cast<int64_t>(page) - grid.firstPage;
  if (offset < 0 || offset >= static_cast<int64_t>(grid.rows) * grid.columns) return false;
  column = static_cast<int32_t>(offset % grid.columns);
  row = static_cast<int32_t>(offset / grid.columns);
  return true;
}

// A page can lie in the grid but outside the laid-out cells. Only pages inside cellRange have
// records.
bool PageLayout::IsPageInRange(int32_t page) const {
  int32_t column = 0, row = 0;
  if (!PageCellOf(page, column, row)) return false;
  return cellRange.x0 <= column && column < cellRange.x1 && cellRange.y0 <= row &&
         row < cellRange.y1;
}

Rect64 PageLayout::PageRect(int32_t page) const {
  Rect64 cell, pageRect;
  CellAndPageRect(page, cell, pageRect);
  return pageRect;
}

void PageLayout::CellAndPageRect(int32_t page, Rect64& cell, Rect64& pageRect) const {
  // Both rectangles are cleared first, so a page outside the range yields empty ones.
  cell.Clear();
  pageRect.Clear();
  if (!IsPageInRange(page)) return;
  int32_t column = 0, row = 0;
  PageCellOf(page, column, row);
  cell = CellRect(column, row);
  pageRect = PageRectInCell(column, row, cell);
}

// ---- Pages in their cells ----

Rect64 PageLayout::PageRectInCell(int32_t column, int32_t row, const Rect64& cell) const {
  const PageCell& record = CellAt(column, row);
  const CellGaps gaps = Gaps();
  const int64_t w = record.pageWidth, h = record.pageHeight;
  int64_t x = 0, y = 0;
  // A page laid out alone is placed between the window's edges rather than its cell's. Its top
  // uses the alone-cell top gap.
  if ((record.flags & kCellAlone) != 0) {
    x = gaps.PlaceInColumn(true, column, window.x0, window.x1, w);
    y = cell.y0 + gaps.TopGap(true, row);
  } else {
    x = gaps.PlaceInColumn(false, column, cell.x0, cell.x1, w);
    // In reflow mode the x taken from the cell is replaced. A page narrower than the window past
    // its left gap is placed in the window. Otherwise the cell-based x is held between the
    // leftmost place and the window's right edge less the EdgeClass gap and the page width.
    if (IsReflowMode(params.layoutMode)) {
      const int64_t leftmost = window.x0 + gaps.LeftGap(false, column);
      if (window.x1 - w > leftmost) {
        x = gaps.PlaceInColumn(false, column, window.x0, window.x1, w);
      } else {
        x = LayoutMath::Median3Clamp(window.x1 - gaps.EdgeClass(false, column) - w, x, leftmost);
      }
    }
    y = gaps.PlaceInRow(false, row, cell.y0, cell.y1, h);
  }
  // Saturating adds keep a huge page's right and bottom at the int64 limit instead of wrapping.
  return {x, y, runtime::Int64::AddSaturating(x, w), runtime::Int64::AddSaturating(y, h)};
}

IntRect PageLayout::VisiblePageRect(int32_t page, const IntRect* margins) const {
  if (!IsPageInRange(page)) return {};
  Rect64 r = PageRect(page);
  // Margins widen the page rectangle outward on each side before it is cut to the window.
  if (margins != nullptr) {
    r = {runtime::Int64::AddSaturating(r.x0, -static_cast<int64_t>(margins->x0)),
         runtime::Int64::AddSaturating(r.y0, -static_cast<int64_t>(margins->y0)),
         runtime::Int64::AddSaturating(r.x1, margins->x1),
         runtime::Int64::AddSaturating(r.y1, margins->y1)};
  }
  const Rect64 visible = Rect64::Intersect(r, window);
  if (visible.IsEmpty()) return {};
  // Window-relative: a page at x 1000..1600 in a window at 1200..1600 gives 0..400.
  return {ClampToInt32(visible.x0 - window.x0), ClampToInt32(visible.y0 - window.y0),
          ClampToInt32(visible.x1 - window.x0), ClampToInt32(visible.y1 - window.y0)};
}

// ---- The computation ----

Fixed PageLayout::FitFactor(int32_t available, Fixed basis, Fixed scale) {
  // Whole points, rounded up, and capped.
  int64_t points = (static_cast<int64_t>(basis) + 0xFFFF) >> 16;
  // A basis of 612.5 points rounds up to 613. A basis above 32767 points counts as 32767.
  points = std::min(points, kLargestBasisPoints);
  const int64_t pixels = points * scale;  // 16.16 device pixels
  // A page without width (or a scale without size) fits at any zoom.
  if (points <= 0 || pixels <= 0) return kMaxZoom;
  // When even kMinZoom leaves the page wider than the available pixels, kMinZoom is the answer.
  // The product is taken in 128 bits because pixels times a 16.16 zoom can pass int64.
  if (((static_cast<__int128>(pixels) * kMinZoom) >> 16) > (static_cast<int64_t>(available) << 16)) {
    return kMinZoom;
  }
  // available shifted by 32, divided by 16.16 pixels, gives a 16.16 factor. 600 pixels for 613
  // points at scale 1.0 gives 64146, about 0.979.
  const int64_t factor = (static_cast<int64_t>(available) << 32) / pixels;
  return static_cast<Fixed>(std::min<int64_t>(factor, runtime::kFixedMax));
}

Fixed PageLayout::DeviceRangeZoom(Fixed extent, Fixed scale) {
  // Device pixels of the extent at zoom 1. The zoom is kDeviceRangeLimit over that, and an empty
  // extent gives kFixedMax.
  const int64_t pixels = (static_cast<int64_t>(extent) * scale) >> 16;
  if (pixels <= 0) return runtime::kFixedMax;
  const int64_t zoom = (static_cast<int64_t>(kDeviceRangeLimit) << 16) / pixels;
  return static_cast<Fixed>(std::min<int64_t>(zoom, runtime::kFixedMax));
}

void PageLayout::RotatedPageSize(PageSizeSource& pages, int32_t page, int32_t rotation,
                                 Fixed& width, Fixed& height) {
  // With no pages the size is zero. Otherwise an index outside the pages is clamped to the first
  // or last page.
  width = height = 0;
  const int32_t count = pages.PageCount();
  if (count <= 0) return;
  const pdf::PageInfo info = pages.Page(std::clamp(page, 0, count - 1));
  // The page's own rotation is added to the view rotation before the box is turned.
  LayoutMath::RotatedBoxSize(info.PointBox(), LayoutMath::AddRotations(info.rotation, rotation), width,
                             height);
}

// Sums the rotated widths of one grid row's pages under viewRotation; two-up modes fit this width.
int64_t PageLayout::RowWidth(PageSizeSource& pages, int32_t row) const {
  const int32_t count = pages.PageCount();
  int64_t sum = 0;
  const int64_t start = grid.firstPage + static_cast<int64_t>(grid.columns) * row;
  for (int64_t page = start; page < start + grid.columns; ++page) {
    // The empty cells before the first page and after the last add nothing.
    if (page < 0 || page >= count) continue;
    Fixed width = 0, height = 0;
    RotatedPageSize(pages, static_cast<int32_t>(page), viewRotation, width, height);
    sum += width;
  }
  return sum;
}

void PageLayout::Compute(PageSizeSource& pages, const PageLayoutParams& input) {
  // Compute sets only params, grid, clampedPage and effectiveZoom. Columns and rows are kept at 1
  // or more, so the divisions by grid.columns below are defined.
  params = input;
  grid.pageCount = input.pageCount;
  grid.firstPage = input.firstPage;
  grid.columns = std::max(input.columns, 1);
  grid.rows = std::max(input.rows, 1);
  const int32_t mode = input.layoutMode;

  // 1-2: the requested page clamped into the grid, and its row.
  const int64_t lastCell =
      static_cast<int64_t>(grid.firstPage) + static_cast<int64_t>(grid.columns) * grid.rows - 1;
  // With firstPage -1, 2 columns and 3 rows, the last cell is 4. A request for 9 becomes 4 (row
  // 2), and -5 becomes -1 (row 0).
  clampedPage = input.requestedPage < grid.firstPage
                    ? grid.firstPage
                    : static_cast<int32_t>(std::min<int64_t>(input.requestedPage, lastCell));
  const int32_t row =
      static_cast<int32_t>((static_cast<int64_t>(clampedPage) - grid.firstPage) / grid.columns);

  // 3: the space the pages may fill.
  Fixed pageWidth = 0, pageHeight = 0;
  RotatedPageSize(pages, clampedPage, viewRotation, pageWidth, pageHeight);
  int64_t usableWidth = input.view.width, usableHeight = input.view.height;
  // A bar that is shown, under any policy but kBarNever, takes its width or height off the view.
  if (input.verticalBarShown && input.view.verticalPolicy != kBarNever) {
    usableWidth -= input.view.verticalBarWidth;
  }
  if (input.horizontalBarShown && input.view.horizontalPolicy != kBarNever) {
    usableHeight -= input.view.horizontalBarHeight;
  }
  // The gaps of all columns plus one pixel come off the width. The height loses the gaps counted
  // for a single row.
  const int32_t availableWidth = ClampToInt32(usableWidth - (CellGaps::GapTotal(mode, grid.columns) + 1));
  const int32_t availableHeight = ClampToInt32(usableHeight - (CellGaps::GapTotal(mode, 1) + 1));

  // 4: the zoom of the zoom mode.
  auto widthBasis = [&](bool widestOfBoth) -> Fixed {
    // Two-up modes fit the whole row. Continuous fits the widest page, or for fit-page whichever
    // is wider of that and this page. Other modes fit this page alone.
    if (mode == kLayoutTwoUp || mode == kLayoutTwoUpCover) {
      return static_cast<Fixed>(std::min<int64_t>(RowWidth(pages, row), runtime::kFixedMax));
    }
    if (mode == kLayoutContinuous) {
      return widestOfBoth ? std::max(pageWidth, pages.LargestWidth()) : pages.LargestWidth();
    }
    return pageWidth;
  };
  Fixed factor = input.zoom;
  switch (input.zoomMode) {
    case kZoomFitWidth:
      factor = FitFactor(availableWidth, widthBasis(false), input.scaleX);
      break;
    case kZoomFitHeight:
      factor = FitFactor(availableHeight, pageHeight, input.scaleY);
      break;
    case kZoomFitPage:
      factor = std::min(FitFactor(availableWidth, widthBasis(true), input.scaleX),
                        FitFactor(availableHeight, pageHeight, input.scaleY));
      break;
    default:
      break;
  }

  // 5-6: the zoom limits, then the one that keeps every device coordinate
  // of the page within 90% of the 16-bit pixel range.
  factor = std::clamp(factor, kMinZoom, kMaxZoom);
  // The device cap uses the clamped page's box, by the edge farther from 0 on each axis, so a box
  // far from the origin limits the zoom by its far edge.
  if (pages.PageCount() > 0) {
    const runtime::Rect box = pages.Page(std::clamp(clampedPage, 0, pages.PageCount() - 1)).PointBox();
    factor = std::min({factor, DeviceRangeZoom(LargerMagnitude(box.y0, box.y1), input.scaleY),
                       DeviceRangeZoom(LargerMagnitude(box.x0, box.x1), input.scaleX)});
  }
  effectiveZoom = factor;
}

// ---- Positions and visible pages ----

int32_t PageLayout::FindMostVisiblePage(const Rect64& rect) const {
  // The laid-out page that overlaps rect the most wins, and on equal areas the earlier page in row
  // order stays. Area is 128-bit because two int64 spans can overflow when multiplied.
  if (!Rect64::Intersect(rect, content).IsEmpty()) {
    int32_t best = -1;
    __int128 bestArea = 0;
    for (int32_t r = cellRange.y0; r < cellRange.y1; ++r) {
      for (int32_t c = cellRange.x0; c < cellRange.x1; ++c) {
        const int64_t page = grid.firstPage + static_cast<int64_t>(r) * grid.columns + c;
        if (page < 0 || page >= grid.pageCount || !IsPageInRange(static_cast<int32_t>(page))) continue;
        const Rect64 seen = Rect64::Intersect(PageRect(static_cast<int32_t>(page)), rect);
        const __int128 area = static_cast<__int128>(seen.x1 - seen.x0) * (seen.y1 - seen.y0);
        if (area > bestArea) {
          bestArea = area;
          best = static_cast<int32_t>(page);
        }
      }
    }
    if (best >= 0) return best;
  }
  // Without any overlap, the cell at rect's top-left is used, and the page below it is taken when
  // it exists and is laid out.
  const int32_t row = Rows().IndexAt(rect.y0);
  const int32_t column = Columns().IndexAt(rect.x0);
  int64_t page = grid.firstPage + static_cast<int64_t>(row) * grid.columns + column;
  const int64_t below = page + grid.columns;
  if (row + 1 < grid.rows && below < grid.pageCount && IsPageInRange(static_cast<int32_t>(below))) {
    page = below;
  }
  // The result is clamped into 0..pageCount-1, and is 0 when there are no pages.
  if (grid.pageCount <= 0) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(page, 0, grid.pageCount - 1));
}

// True when the page lies within the window's left and right edges and is not wholly above its
// top. FitsVertically is the same with the axes exchanged.
bool PageLayout::FitsHorizontally(int32_t page) const {
  const Rect64 r = PageRect(page);
  return r.x0 >= window.x0 && r.x1 <= window.x1 && r.y1 >= window.y0;
}

bool PageLayout::FitsVertically(int32_t page) const {
  const Rect64 r = PageRect(page);
  return r.y0 >= window.y0 && r.y1 <= window.y1 && r.x1 >= window.x0;
}

}  // namespace viewer
