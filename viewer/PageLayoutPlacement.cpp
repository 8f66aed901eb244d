// The placement pass of the page grid: cells laid out around the clamped
// page only as far as the window needs, the rest of the document estimated
// so that the scroll range covers it.
#include <algorithm>

#include "runtime/geometry/Matrix.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/LayoutMath.h"
#include "viewer/PageGrid.h"
#include "viewer/PageLayout.h"
#include "viewer/PageSizeSource.h"

namespace viewer {
namespace {

using runtime::Fixed;
using runtime::IntRect;
using runtime::Matrix;
using runtime::Rect64;

// No column or row is narrower than this many pixels.
constexpr int64_t kSmallestCell = 5;

// points × zoom × scale, rounded up to whole pixels.
int64_t PointsToPixels(Fixed points, Fixed zoom, Fixed scale) {
  // Empty and negative sizes give 0 pixels, so the rounding below deals only with positive
  // products.
  if (points <= 0) return 0;
  // Each factor has 16 fraction bits, so the product of all three has 48, and 128 bits hold it
  // without overflow.
  const __int128 product = static_cast<__int128>(points) * zoom * scale;
  // Adding one less than 2^48 before the shift rounds any fraction up: 612.5 points at zoom 1 and
  // scale 1 give 613 pixels, and 612 points at scale 1.5 give exactly 918.
  const __int128 whole = (product + ((static_cast<__int128>(1) << 48) - 1)) >> 48;
  // The cap at a quarter of INT64_MAX keeps a huge page within int64 and leaves room for adding
  // sizes and gaps together.
  return static_cast<int64_t>(std::min<__int128>(whole, INT64_MAX / 4));
}

// A page's box {0, 0, w, h} turned by `rotation` inside a rectangle of the
// turned size, as Point::RotateInPage turns points.
Matrix RotationInPage(int32_t rotation, Fixed turnedWidth, Fixed turnedHeight) {
  // Only 90, 180 and 270 turn the box; the last two entries are the offsets that bring the turned
  // box back inside the turned rectangle, using its width, its height or both.
  switch (rotation) {
    case 90:
      return {0, runtime::kFixedOne, -runtime::kFixedOne, 0, turnedWidth, 0};
    case 180:
      return {-runtime::kFixedOne, 0, 0, -runtime::kFixedOne, turnedWidth, turnedHeight};
    case 270:
      return {0, -runtime::kFixedOne, runtime::kFixedOne, 0, 0, turnedHeight};
    // Any other value, 0 included, keeps the default-constructed matrix.
    default:
      return {};
  }
}

}  // namespace

// Boundary k for k ≥ 1 is bounds[k - 1], the end of laid-out line k - 1 and so the start of line
// k; with n lines, boundary n is the far end. Returning a reference lets ResizeLine and AddLine
// move boundaries in place.
int64_t& PageLayout::Boundary(bool vertical, uint32_t k) {
  if (k == 0) return vertical ? rowLines.firstPosition : columnLines.firstPosition;
  return vertical ? rowLines.bounds[k - 1] : columnLines.bounds[k - 1];
}

// Must run after every change to the bounds, because endPosition and extent are copies of the
// boundaries, not views of them.
void PageLayout::SyncEnds() {
  columnLines.endPosition = Boundary(false, static_cast<uint32_t>(cellRange.x1 - cellRange.x0));
  rowLines.endPosition = Boundary(true, static_cast<uint32_t>(cellRange.y1 - cellRange.y0));
  extent = {columnLines.firstPosition, rowLines.firstPosition, columnLines.endPosition, rowLines.endPosition};
}

void PageLayout::PagePixelSize(PageSizeSource& pages, int32_t page, int64_t& width,
                               int64_t& height) const {
  // Both sizes start at zero so that every early return leaves an empty page.
  width = height = 0;
  const int32_t count = pages.PageCount();
  // The count check makes sure page 0 exists before index -1 borrows its size.
  if (page == -1 && params.layoutMode == kLayoutTwoUpCover && count > 0) page = 0;
  if (page < 0 || page >= count) return;
  Fixed w = 0, h = 0;
  RotatedPageSize(pages, page, viewRotation, w, h);
  width = PointsToPixels(w, effectiveZoom, params.scaleX);
  height = PointsToPixels(h, effectiveZoom, params.scaleY);
}

PageCell PageLayout::MakeCell(PageSizeSource& pages, int32_t column, int32_t row) const {
  PageCell cell;
  // The index is formed in 64 bits because row × columns can exceed int32 on a large grid.
  const int64_t page = grid.firstPage + static_cast<int64_t>(row) * grid.columns + column;
  PagePixelSize(pages, static_cast<int32_t>(page), cell.pageWidth, cell.pageHeight);
  // A cell outside the document keeps zero sizes (page 0's for the cover blank) together with the
  // default matrix and rotation.
  if (page < 0 || page >= pages.PageCount()) return cell;
  const pdf::PageInfo info = pages.Page(static_cast<int32_t>(page));
  cell.pageRotation = info.rotation;
  // Page space (y up) to the page's pixels (y down), then turned by the
  // page's own rotation and the view's, as the page is drawn: the cells
  // hold the turned sizes, so the matrix must land in the turned page too.
  // The device scales belong to the screen's axes: a page turned by a
  // quarter runs its x along the screen's y, and takes that axis's scale.
  // A unit of the page's space is `unit` points, as its size was measured.
  const int32_t rotation = LayoutMath::AddRotations(info.rotation, viewRotation);
  const bool turned = rotation == 90 || rotation == 270;
  int32_t overflow = 0;
  const Fixed sx = runtime::FixedMulChecked(
      runtime::FixedMul(effectiveZoom, turned ? params.scaleY : params.scaleX), info.unit, overflow);
  const Fixed sy = runtime::FixedMulChecked(
      runtime::FixedMul(effectiveZoom, turned ? params.scaleX : params.scaleY), info.unit, overflow);
  // Maps the box's top-left corner (x0, y1) to pixel (0, 0) and flips y: x' = (x - x0)·sx and y' =
  // (y1 - y)·sy.
  const Matrix toPixels{sx, 0, 0, -sy, -runtime::FixedMul(info.box.x0, sx),
                        runtime::FixedMul(info.box.y1, sy)};
  // The box's size in pixels before the turn; unlike the rounded-up cell sizes, it may be
  // fractional.
  const Fixed w = runtime::FixedMul(info.box.x1 - info.box.x0, sx);
  const Fixed h = runtime::FixedMul(info.box.y1 - info.box.y0, sy);
  // A quarter turn swaps the axes, so the turned rectangle is h wide and w tall.
  cell.pageMatrix = Matrix::Concat(toPixels, RotationInPage(rotation, turned ? h : w, turned ? w : h));
  return cell;
}

void PageLayout::ResizeLine(bool vertical, int32_t index, int64_t size) {
  const int32_t start = vertical ? cellRange.y0 : cellRange.x0;
  const int32_t end = vertical ? cellRange.y1 : cellRange.x1;
  const int32_t anchor = vertical ? anchorRow_ : anchorColumn_;
  // k is the line's place within the laid-out range, bounded by boundaries k and k + 1, so index
  // must lie in [start, end).
  const uint32_t k = static_cast<uint32_t>(index - start);
  // grow is the change in size; it is negative when the line shrinks.
  const int64_t grow = size - (Boundary(vertical, k + 1) - Boundary(vertical, k));
  if (grow == 0) return;
  const uint32_t n = static_cast<uint32_t>(end - start);
  // The anchor and what follows it grow forwards; a column (row) before
  // the anchor pushes the ones before it backwards.
  if (index < anchor) {
    // Example: boundaries 0, 100, 200, 300 with anchor column 1. Resizing column 0 to 150 moves
    // boundary 0 to -50, and columns 1 and 2 keep their places.
    for (uint32_t i = 0; i <= k; ++i) Boundary(vertical, i) -= grow;
  } else {
    // Resizing column 2 to 150 instead moves only boundary 3, to 350.
    for (uint32_t i = k + 1; i <= n; ++i) Boundary(vertical, i) += grow;
  }
  SyncEnds();
}

void PageLayout::ResizeColumn(int32_t column, int64_t width) { ResizeLine(false, column, width); }

void PageLayout::ResizeRow(int32_t row, int64_t height) { ResizeLine(true, row, height); }

void PageLayout::AddLine(PageSizeSource& pages, bool vertical, bool forward) {
  // Counts are taken before the line is added; the record indexing below relies on them.
  const int32_t laidColumns = cellRange.x1 - cellRange.x0;
  const int32_t laidRows = cellRange.y1 - cellRange.y0;
  int32_t& start = vertical ? cellRange.y0 : cellRange.x0;
  int32_t& end = vertical ? cellRange.y1 : cellRange.x1;
  const int32_t line = forward ? end : start - 1;
  if (vertical) {
    if (forward) {
      PageGrid::AddRowBottom(cells, laidColumns);
    } else {
      PageGrid::AddRowTop(cells, laidColumns);
    }
  } else if (forward) {
    PageGrid::AddColumnRight(cells, laidColumns, laidRows);
  } else {
    PageGrid::AddColumnLeft(cells, laidColumns, laidRows);
  }
  // Make the new cells; the line is as wide (tall) as its largest cell.
  const int32_t across = vertical ? laidColumns : laidRows;
  // Cells are stored row by row, so a new bottom row fills the last laidColumns records and a new
  // top row the first ones.
  const uint32_t rowBase = forward ? cells.Size() - static_cast<uint32_t>(laidColumns) : 0;
  const CellGaps gaps = Gaps();
  auto cellSize = [&](const PageCell& cell, int32_t column, int32_t row, bool heights) {
    return heights ? cell.pageHeight + gaps.TopGap(false, row) + gaps.BottomGap(false, row)
                   : cell.pageWidth + gaps.EdgeClass(false, column);
  };
  // kSmallestCell is a floor: a line whose cells lie outside the document still gets 5 pixels.
  int64_t size = kSmallestCell;
  for (int32_t a = 0; a < across; ++a) {
    const int32_t column = vertical ? cellRange.x0 + a : line;
    const int32_t row = vertical ? line : cellRange.y0 + a;
    // Once a column is added, each row has laidColumns + 1 records. With 2 columns and 3 rows, a
    // column added on the right lands at records 2, 5 and 8, and one added on the left at 0, 3 and
    // 6.
    const uint32_t index =
        vertical ? rowBase + static_cast<uint32_t>(a)
                 : static_cast<uint32_t>(a * (laidColumns + 1) + (forward ? laidColumns : 0));
    cells[index] = MakeCell(pages, column, row);
    size = std::max(size, cellSize(cells[index], column, row, vertical));
  }
  // The new line starts empty at the edge it is added to.
  runtime::RecordVector<int64_t>& bounds = vertical ? rowLines.bounds : columnLines.bounds;
  if (forward) {
    // Copying endPosition makes boundaries n and n + 1 equal, so the new last line starts empty.
    bounds.Append(vertical ? rowLines.endPosition : columnLines.endPosition);
    end += 1;
  } else {
    // A slot is appended, rotated to the front and set to firstPosition, so boundaries 0 and 1
    // coincide and the new first line is empty.
    bounds.Append(0);
    auto records = bounds.Records();
    std::rotate(records.begin(), records.end() - 1, records.end());
    records[0] = vertical ? rowLines.firstPosition : columnLines.firstPosition;
    start -= 1;
  }
  // Lines across that are too small for their new cell grow.
  for (int32_t a = 0; a < across; ++a) {
    const int32_t column = vertical ? cellRange.x0 + a : line;
    const int32_t row = vertical ? line : cellRange.y0 + a;
    const int32_t other = vertical ? column : row;
    // needed is the new cell's size across the new line: its width when a row is added, its height
    // when a column is added.
    const int64_t needed = cellSize(CellAt(column, row), column, row, !vertical);
    const GridAxis lines = vertical ? Columns() : Rows();
    const int64_t now = lines.Position(other + 1) - lines.Position(other);
    // ResizeLine keeps the anchor rule, so a line before the anchor widens backwards.
    if (now < needed) ResizeLine(!vertical, other, needed);
  }
  SyncEnds();
  // A new line never moves the lines already placed.
  int32_t& anchor = vertical ? anchorRow_ : anchorColumn_;
  const int32_t savedAnchor = anchor;
  // INT32_MIN puts every index at or after the anchor, so a new last line grows forwards.
  // INT32_MAX puts every index before it, so a new first line grows backwards and moves
  // firstPosition rather than the lines already placed.
  anchor = forward ? INT32_MIN : INT32_MAX;
  ResizeLine(vertical, line, size);
  anchor = savedAnchor;
}

bool PageLayout::Grow(PageSizeSource& pages, bool vertical, bool forward) {
  auto low = [&](const Rect64& r) { return vertical ? r.y0 : r.x0; };
  auto high = [&](const Rect64& r) { return vertical ? r.y1 : r.x1; };
  // outside stays true while the window reaches past the laid-out extent on this side.
  auto outside = [&] { return forward ? high(window) > high(extent) : low(window) < low(extent); };
  const int32_t count = vertical ? grid.rows : grid.columns;
  auto more = [&] {
    const IntRect& c = cellRange;
    // more stays true while grid lines remain beyond the laid-out range on this side.
    return forward ? (vertical ? c.y1 : c.x1) < count : (vertical ? c.y0 : c.x0) > 0;
  };
  if (!outside()) return false;
  while (more()) {
    // Each added line is charged as light work to the library context.
    runtime::ChargeWork(context_, runtime::kWorkCostLight);
    AddLine(pages, vertical, forward);
    if (!outside()) return false;
  }
  // Everything on this side is laid out: pull the window back inside, and
  // say whether the other side may now need more.
  const int64_t shift = forward ? high(extent) - high(window) : low(extent) - low(window);
  // shift is negative going forward and positive going back; OffsetSaturating keeps the window's
  // coordinates from wrapping.
  window = Rect64::OffsetSaturating(window, vertical ? 0 : shift, vertical ? shift : 0);
  // Flipped so that more() now asks about the opposite side, where the window has just moved. For
  // example, once the window is scrolled past the last row and pulled up, the rows above may no
  // longer cover it.
  forward = !forward;
  return more();
}

void PageLayout::GiveBackScrollBar(bool vertical) {
  // The bar across this axis is not needed when the other axis fits: its
  // room goes back to the window.
  const bool otherFits = vertical ? cellRange.x0 == 0 && cellRange.x1 == grid.columns &&
                                        extent.x1 - extent.x0 <= windowWidth_
                                  : cellRange.y0 == 0 && cellRange.y1 == grid.rows &&
                                        extent.y1 - extent.y0 <= windowHeight_;
  if (!otherFits) return;
  // A bar under kBarAlways is kept.
  if (vertical && horizontalBarShown_ && barView_.horizontalPolicy == kBarWhenNeeded) {
    windowHeight_ += barView_.horizontalBarHeight;
    window.y1 += barView_.horizontalBarHeight;
    horizontalBarShown_ = false;
  } else if (!vertical && verticalBarShown_ && barView_.verticalPolicy == kBarWhenNeeded) {
    windowWidth_ += barView_.verticalBarWidth;
    window.x1 += barView_.verticalBarWidth;
    verticalBarShown_ = false;
  }
}

void PageLayout::Center(bool vertical) {
  const int32_t start = vertical ? cellRange.y0 : cellRange.x0;
  const int32_t end = vertical ? cellRange.y1 : cellRange.x1;
  const int32_t count = vertical ? grid.rows : grid.columns;
  const int64_t laid = vertical ? extent.y1 - extent.y0 : extent.x1 - extent.x0;
  // Centring needs the whole axis laid out and no larger than the window; otherwise the layout
  // scrolls along this axis and keeps its place.
  if (laid > (vertical ? windowHeight_ : windowWidth_) || start != 0 || end != count) return;
  // Runs before size is read, because a bar given back enlarges the window.
  GiveBackScrollBar(vertical);
  const int64_t size = vertical ? windowHeight_ : windowWidth_;
  if (count == 1) {
    // The single column (row) spans the window; the page is placed in its
    // middle.
    if (vertical) {
      const int32_t saved = anchorRow_;
      // INT32_MIN makes row 0 grow forwards from firstPosition, so its start stays put.
      anchorRow_ = INT32_MIN;
      ResizeRow(0, size);
      anchorRow_ = saved;
    } else {
      const int32_t saved = anchorColumn_;
      anchorColumn_ = INT32_MIN;
      ResizeColumn(0, size);
      anchorColumn_ = saved;
    }
  } else {
    // With several lines, their bounds stay and only the extent grows, the odd pixel going after:
    // a slack of 301 gives 150 before and 151 after.
    const int64_t slack = size - laid;
    const int64_t before = slack / 2;
    if (vertical) {
      extent.y0 -= before;
      extent.y1 += slack - before;
    } else {
      extent.x0 -= before;
      extent.x1 += slack - before;
    }
  }
  // The window then covers exactly the extent along this axis, so there is nothing to scroll.
  if (vertical) {
    window.y0 = extent.y0;
    window.y1 = extent.y1;
  } else {
    window.x0 = extent.x0;
    window.x1 = extent.x1;
  }
}

void PageLayout::EstimateContent() {
  content = extent;
  auto estimate = [](int64_t missing, int64_t laidSize, int64_t laidCount) -> int64_t {
    // No missing lines, or no laid-out lines to average, add nothing.
    if (missing <= 0 || laidCount <= 0) return 0;
    const __int128 total = static_cast<__int128>(missing) * laidSize;
    // This is the rounded-up average size of the laid-out lines times the missing count. Example:
    // 3 laid-out rows 2400 pixels tall, starting at row 10 of 100, add 8000 above and 87 × 800 =
    // 69600 below.
    return static_cast<int64_t>((total + laidCount - 1) / laidCount);
  };
  const int64_t laidWidth = columnLines.endPosition - columnLines.firstPosition;
  const int64_t laidHeight = rowLines.endPosition - rowLines.firstPosition;
  const int64_t laidColumns = cellRange.x1 - cellRange.x0;
  const int64_t laidRows = cellRange.y1 - cellRange.y0;
  content.x0 -= estimate(cellRange.x0, laidWidth, laidColumns);
  content.y0 -= estimate(cellRange.y0, laidHeight, laidRows);
  content.x1 += estimate(grid.columns - cellRange.x1, laidWidth, laidColumns);
  content.y1 += estimate(grid.rows - cellRange.y1, laidHeight, laidRows);
}

// Moves every positioned part by the same amount; the rectangles saturate, while the line
// positions add plainly.
void PageLayout::Translate(int64_t dx, int64_t dy) {
  extent = Rect64::OffsetSaturating(extent, dx, dy);
  content = Rect64::OffsetSaturating(content, dx, dy);
  window = Rect64::OffsetSaturating(window, dx, dy);
  columnLines.firstPosition += dx;
  columnLines.endPosition += dx;
  rowLines.firstPosition += dy;
  rowLines.endPosition += dy;
  for (int64_t& b : columnLines.bounds.Records()) b += dx;
  for (int64_t& b : rowLines.bounds.Records()) b += dy;
}

void PageLayout::PlaceAroundPage(PageSizeSource& pages, const Point64* windowFromPage) {
  cells.Clear();
  columnLines.bounds.Clear();
  rowLines.bounds.Clear();
  // The offset is taken in 64 bits, and grid.columns must be positive for the division below.
  const int64_t offset = static_cast<int64_t>(clampedPage) - grid.firstPage;
  anchorColumn_ = static_cast<int32_t>(offset % grid.columns);
  anchorRow_ = static_cast<int32_t>(offset / grid.columns);
  // The range starts as the anchor cell alone, matched by one cell, one column bound and one row
  // bound.
  cellRange = {anchorColumn_, anchorRow_, anchorColumn_ + 1, anchorRow_ + 1};
  const PageCell anchor = MakeCell(pages, anchorColumn_, anchorRow_);
  const CellGaps gaps = Gaps();
  cells.Append(anchor);
  const int64_t width =
      std::max(kSmallestCell, anchor.pageWidth + gaps.EdgeClass(false, anchorColumn_));
  const int64_t height = std::max(
      kSmallestCell, anchor.pageHeight + gaps.TopGap(false, anchorRow_) + gaps.BottomGap(false, anchorRow_));
  columnLines.firstPosition = rowLines.firstPosition = 0;
  columnLines.bounds.Append(width);
  rowLines.bounds.Append(height);
  SyncEnds();
  // Without windowFromPage, the window's top-left corner is the anchor cell's corner at the
  // origin.
  window = {0, 0, windowWidth_, windowHeight_};
  if (windowFromPage != nullptr) {
    const Rect64 pageRect =
        PageRectInCell(anchorColumn_, anchorRow_, CellRect(anchorColumn_, anchorRow_));
    // The window's corner moves to the page's top-left corner plus the requested offset, with
    // saturating adds.
    window = Rect64::OffsetSaturating(window, runtime::Int64::AddSaturating(pageRect.x0, windowFromPage->x),
                                      runtime::Int64::AddSaturating(pageRect.y0, windowFromPage->y));
  }

  // Growing one side can pull the window back and uncover the opposite side, so rounds repeat
  // while any Grow asks for more.
  for (bool more = true; more;) {
    more = false;
    // Every direction is tried in each round.
    more |= Grow(pages, false, false);
    more |= Grow(pages, false, true);
    more |= Grow(pages, true, false);
    more |= Grow(pages, true, true);
  }
  // Centring runs after growing, once the laid-out range is final along both axes; each axis may
  // first give back the bar that the other axis turns out not to need.
  Center(false);
  Center(true);
  // The estimate needs the final extent, and the translation needs the estimate: it moves
  // content's top-left corner to (0, 0).
  EstimateContent();
  Translate(-content.x0, -content.y0);
  ComputeVisibleSummary();
}

void PageLayout::ComputeVisibleSummary() {
  // -1 stands for no page; visible.most stays -1 when no part of any page shows.
  visible.first = visible.top = visible.most = visible.last = -1;
  __int128 bestArea = 0;
  int64_t bestTop = INT64_MAX;
  for (int32_t r = cellRange.y0; r < cellRange.y1; ++r) {
    for (int32_t c = cellRange.x0; c < cellRange.x1; ++c) {
      const int64_t page = grid.firstPage + static_cast<int64_t>(r) * grid.columns + c;
      // Cells outside the document, index -1 among them, are skipped.
      if (page < 0 || page >= grid.pageCount) continue;
      const Rect64 rect = PageRect(static_cast<int32_t>(page));
      const Rect64 seen = Rect64::Intersect(rect, window);
      if (seen.IsEmpty()) continue;
      const auto index = static_cast<int32_t>(page);
      // Because the scan goes row by row, first and last are the earliest and latest visible pages
      // in grid order.
      if (visible.first < 0) visible.first = index;
      visible.last = index;
      const __int128 area = static_cast<__int128>(seen.x1 - seen.x0) * (seen.y1 - seen.y0);
      // Strictly greater keeps the earlier page on a tie.
      if (area > bestArea) {
        bestArea = area;
        visible.most = index;
      }
      // top is the page whose top edge is at or below the window's top and nearest to it; a page
      // cut by the window's top edge does not qualify.
      if (rect.y0 >= window.y0 && rect.y0 - window.y0 < bestTop) {
        bestTop = rect.y0 - window.y0;
        visible.top = index;
      }
    }
  }
  // When every visible page starts above the window, the first visible page is used.
  if (visible.top < 0) visible.top = visible.first;
}

void PageLayout::ComputeWithScrollBars(PageSizeSource& pages, const PageLayoutParams& input,
                                       const Point64* windowFromPage) {
  PageLayoutParams p = input;
  // The page count comes from the source, not the input, and the grid range is derived from it.
  p.pageCount = pages.PageCount();
  p.DeriveGridRange();
  // Passes start with only kBarAlways bars shown; other bars are added once the layout shows they
  // are needed.
  p.horizontalBarShown = p.view.horizontalPolicy == kBarAlways;
  p.verticalBarShown = p.view.verticalPolicy == kBarAlways;
  Fixed largestWidth = pages.LargestWidth(), largestHeight = pages.LargestHeight();
  // Apart from the reset below, a pass only adds bars, so three passes cover none, one and both.
  for (int pass = 0; pass < 3; ++pass) {
    // Page records read while placing may change the largest page.
    if (p.layoutMode == kLayoutContinuous &&
        (pages.LargestWidth() != largestWidth || pages.LargestHeight() != largestHeight)) {
      largestWidth = pages.LargestWidth();
      largestHeight = pages.LargestHeight();
      // A changed largest page starts the bar choice over from the policies.
      p.horizontalBarShown = p.view.horizontalPolicy == kBarAlways;
      p.verticalBarShown = p.view.verticalPolicy == kBarAlways;
    }
    Compute(pages, p);
    // The window is the view less any shown bar, and never negative; a kBarNever bar takes no room
    // even when flagged.
    windowWidth_ = std::max<int64_t>(
        0, static_cast<int64_t>(p.view.width) -
               (p.verticalBarShown && p.view.verticalPolicy != kBarNever ? p.view.verticalBarWidth : 0));
    windowHeight_ = std::max<int64_t>(
        0, static_cast<int64_t>(p.view.height) - (p.horizontalBarShown && p.view.horizontalPolicy != kBarNever
                                                       ? p.view.horizontalBarHeight
                                                       : 0));
    // PlaceAroundPage and GiveBackScrollBar read these copies and may clear a shown flag.
    barView_ = p.view;
    horizontalBarShown_ = p.horizontalBarShown;
    verticalBarShown_ = p.verticalBarShown;
    PlaceAroundPage(pages, windowFromPage);
    // Read back so that a bar given back during centring stays hidden in the next pass.
    p.horizontalBarShown = horizontalBarShown_;
    p.verticalBarShown = verticalBarShown_;
    bool changed = false;
    // A bar is added when the window is smaller than the estimated content along its axis.
    if (!p.horizontalBarShown && p.view.horizontalPolicy != kBarNever &&
        window.x1 - window.x0 < content.x1 - content.x0) {
      p.horizontalBarShown = changed = true;
    }
    if (!p.verticalBarShown && p.view.verticalPolicy != kBarNever &&
        window.y1 - window.y0 < content.y1 - content.y0) {
      p.verticalBarShown = changed = true;
    }
    if (!changed) break;
  }
  // params keeps the derived grid range and the final bar flags.
  params = p;
  frame.rotation = viewRotation;
  // The origin brings the turned extent back to positive coordinates.
  const Rect64 turned = Rect64::Rotate(viewRotation, content);
  frame.origin = {-turned.x0, -turned.y0};
}

}  // namespace viewer
