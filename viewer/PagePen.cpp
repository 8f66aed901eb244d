/*
 * Turns pen gestures in window pixels into page actions: a pan drag that moves the view's anchor,
 * a press and release on a link, a zoom rubber band, or a text selection. PenPress records the
 * gesture kind, the press pixel and its page point; PenMove and PenUp branch on that kind, and
 * PenRelease drops a gesture without acting on it. ViewToPage and PagePointToView convert through
 * the view's page matrices, and ReflowPoint goes on into a reflowed page's reflow space. Every
 * focus change passes through SetFocusedLink or SetFocusedLinkState, which tell the listener.
 */
#include "viewer/PagePen.h"

#include <algorithm>
#include <utility>

#include "text/PageText.h"
#include "text/ReflowModel.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/geometry/Matrix.h"
#include "viewer/ActionRunner.h"
#include "viewer/DocumentSelection.h"
#include "viewer/PageView.h"
#include "viewer/ViewPositionMath.h"

namespace viewer {

using runtime::Fixed;
using runtime::Rect64;

namespace {

// Clamping to ±32767 keeps the shift into 16.16 fixed point within 32 bits; 40000 pixels become
// 32767 << 16.
Fixed PenPixelsToFixed(int64_t v) {
  return static_cast<Fixed>(std::clamp<int64_t>(v, -32767, 32767) * 65536);
}

// Rounds half up: 0x18000 (1.5) gives 2, and -0x18000 (-1.5) gives -1, since the arithmetic shift
// floors.
int64_t PenFixedToPixels(Fixed v) {
  // At or above the largest whole pixel a coordinate stays there.
  if (v >= 0x7FFF8000) return 32768;
  return (static_cast<int64_t>(v) + 0x8000) >> 16;
}

// Orders the corners whatever direction the drag went, so x0 <= x1 and y0 <= y1.
Rect64 NormalizedRect64(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

runtime::Rect NormalizedRect(Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace

PagePen::PagePen(PageView& view, pdf::Document& document, ActionRunner& actions, DocumentSelection& selection,
                 content::FontSource* fonts, text::TextFontSource* textFonts)
    : view_(view),
      document_(document),
      actions_(actions),
      selection_(selection),
      fonts_(fonts),
      textFonts_(textFonts) {}

bool PagePen::ViewToPage(int64_t x, int64_t y, PagePoint& out) {
  // The layout is refreshed first so the cell ranges match the current scroll; an empty cell range
  // means no page is laid out.
  view_.RefreshLayout();
  const PageLayout& layout = view_.Layout();
  if (layout.grid.pageCount <= 0 || layout.cellRange.x1 <= layout.cellRange.x0 ||
      layout.cellRange.y1 <= layout.cellRange.y0) {
    return false;
  }
  const int64_t lx = runtime::Int64::AddSaturating(layout.window.x0, x);
  const int64_t ly = runtime::Int64::AddSaturating(layout.window.y0, y);
  // Clamping means a point in a gap or past the last laid-out cell takes the nearest laid-out
  // cell.
  const int32_t column = std::clamp(layout.Columns().IndexAt(lx), layout.cellRange.x0, layout.cellRange.x1 - 1);
  const int32_t row = std::clamp(layout.Rows().IndexAt(ly), layout.cellRange.y0, layout.cellRange.y1 - 1);
  // Computed in 64 bits, then clamped to the page count, so a partly filled last row gives the
  // last page; firstPage 10, row 3, 2 columns, column 1 gives page 17.
  const int64_t index = static_cast<int64_t>(layout.grid.firstPage) + static_cast<int64_t>(row) * layout.grid.columns + column;
  const int32_t page = static_cast<int32_t>(std::clamp<int64_t>(index, 0, layout.grid.pageCount - 1));
  runtime::Matrix m, inverse;
  if (!view_.PageToViewMatrix(page, m) || !runtime::Matrix::Invert(inverse, m)) return false;
  // The window-relative point, not lx and ly, is inverted, the same pixels that PagePointToView
  // gets from this matrix.
  Fixed px = PenPixelsToFixed(x), py = PenPixelsToFixed(y);
  runtime::Matrix::TransformPointInPlace(inverse, px, py);
  out = {page, px, py};
  return true;
}

bool PagePen::PagePointToView(const PagePoint& point, int64_t& x, int64_t& y) {
  runtime::Matrix m;
  if (!view_.PageToViewMatrix(point.page, m)) return false;
  Fixed px = point.x, py = point.y;
  runtime::Matrix::TransformPointInPlace(m, px, py);
  x = PenFixedToPixels(px);
  y = PenFixedToPixels(py);
  return true;
}

const text::ReflowModel* PagePen::ReflowPoint(const PagePoint& point, Fixed& x, Fixed& y) {
  if (point.page < 0) return nullptr;
  runtime::Matrix toPage, inverse;
  // The returned matrix maps reflow space to page space, so its inverse takes the page point into
  // reflow space.
  const text::ReflowModel* model = view_.ReflowedPage(point.page, toPage);
  if (model == nullptr || !runtime::Matrix::Invert(inverse, toPage)) return nullptr;
  x = point.x;
  y = point.y;
  runtime::Matrix::TransformPointInPlace(inverse, x, y);
  return model;
}

bool PagePen::LinkHolds(const PageLink& link, const PagePoint& point) {
  Fixed x = 0, y = 0;
  if (const text::ReflowModel* model = ReflowPoint(point, x, y)) {
    return PageLink::HitTestReflowed(*model, link, point.page, x, y);
  }
  return PageLink::HitTest(link, point.page, point.x, point.y);
}

void PagePen::PenPress(uint32_t kind, int64_t x, int64_t y) {
  down_ = true;
  moved_ = false;
  kind_ = kind;
  pressX_ = x;
  pressY_ = y;
  // Reset before converting, so a press off the pages keeps page -1, which ApplySelection and the
  // band's corner check.
  press_ = PagePoint{};
  ViewToPage(x, y, press_);
  if (kind == kGesturePan) {
    // In tap mode a press on a link focuses it and sets no anchor, so the move and release take
    // the focused-link branches instead of panning.
    if (linkFocusMode != kLinkFocusNone && TapLink(press_)) return;
    // The anchor is taken in page space at the press, so the drag keeps that spot of the page
    // under the pen.
    anchor_ = view_.Navigation().AnchorAtViewPoint(x, y, kAnchorPageSpace);
    hasAnchor_ = true;
  } else if (kind == kGestureRubberBand) {
    band_ = {x, y, x, y};
  }
}

void PagePen::PenDown(int64_t x, int64_t y) { PenPress(view_.Commands().State().penTool, x, y); }

void PagePen::PenMove(int64_t x, int64_t y) {
  if (!down_) return;
  // Any change of pixel makes the press a drag, which PenUp reads to tell a pan from a tap.
  if (x != pressX_ || y != pressY_) moved_ = true;
  PagePoint point;
  const bool onPage = ViewToPage(x, y, point);
  if (kind_ == kGestureTextSelection) {
    if (onPage) ApplySelection(point);
  } else if (kind_ == kGestureRubberBand) {
    // The band's first corner stays on its spot of the page while the
    // view scrolls.
    int64_t cx = pressX_, cy = pressY_;
    if (press_.page >= 0) PagePointToView(press_, cx, cy);
    band_ = NormalizedRect64(cx, cy, x, y);
  } else if (hasAnchor_) {
    // Moving right gives the left edge the lead margin and the right none, moving left the
    // reverse, and likewise for down and up; an axis without movement keeps its margins.
    const int32_t lead = LineLeadMargin(view_.Settings().dpi);
    if (x != anchor_.viewX) {
      const bool right = x > anchor_.viewX;
      view_.Navigation().SetLeadMargin(ScrollDirection::kLeft, right ? lead : 0);
      view_.Navigation().SetLeadMargin(ScrollDirection::kRight, right ? 0 : lead);
    }
    if (y != anchor_.viewY) {
      const bool down = y > anchor_.viewY;
      view_.Navigation().SetLeadMargin(ScrollDirection::kUp, down ? lead : 0);
      view_.Navigation().SetLeadMargin(ScrollDirection::kDown, down ? 0 : lead);
    }
    // Clamped because the anchor holds 32-bit coordinates.
    anchor_.viewX = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    anchor_.viewY = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
    view_.Navigation().SetAnchor(anchor_);
    // The layout follows the new anchor before the next pixel-to-page conversion.
    view_.RefreshLayout();
  } else if (focused_.Exists() && onPage) {
    // The link looks pressed only while the pen stays on it.
    SetFocusedLinkState(LinkHolds(focused_, point) ? 1 : 0);
  }
}

void PagePen::PenUp(int64_t x, int64_t y) {
  if (!down_) return;
  down_ = false;
  PagePoint point;
  const bool onPage = ViewToPage(x, y, point);
  if (kind_ == kGesturePan && hasAnchor_) {
    if (moved_) {
      anchor_.viewX = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
      anchor_.viewY = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
      view_.Navigation().SetAnchor(anchor_);
    } else {
      // A pan press that never moved is a tap on the page, which clears the selection.
      selection_.Clear();
    }
  } else if (kind_ == kGesturePan && focused_.Exists()) {
    // The link is followed only when released over it; outside tap mode the focus then goes, while
    // tap mode keeps it.
    if (onPage && LinkHolds(focused_, point)) ActivateFocusedLink(point);
    if (linkFocusMode != kLinkFocusTap) SetFocusedLink(PageLink{});
  } else if (kind_ == kGestureRubberBand) {
    // Cleared before zooming so RubberBand reads zero afterwards.
    const Rect64 band = band_;
    band_ = {0, 0, 0, 0};
    view_.Navigation().ZoomToRect(band);
    // The zoom-rectangle tool serves for one band, then the pan tool is back.
    if (view_.Commands().State().penTool == kPenZoomRectangle) view_.Commands().SetPenTool(kPenPan);
  } else if (kind_ == kGestureTextSelection && onPage) {
    ApplySelection(point);
  }
  hasAnchor_ = false;
}

// Cancels the gesture without acting: no zoom, the selection is cleared, and a held link is
// released unfollowed.
void PagePen::PenRelease() {
  if (!down_) return;
  down_ = false;
  if (kind_ == kGestureRubberBand) {
    band_ = {0, 0, 0, 0};
  } else if (kind_ == kGestureTextSelection) {
    selection_.Clear();
  } else {
    hasAnchor_ = false;
    if (linkFocusMode != kLinkFocusTap) SetFocusedLink(PageLink{});
    SetFocusedLinkState(0);
  }
}

void PagePen::ActivateFocusedLink(const PagePoint&) {
  SetFocusedLinkState(0);
  const PageLink link = focused_;
  runtime::Rect bounds;
  if (!PageLink::BoundsInView(view_, link, bounds)) return;
  const PageLayout& layout = view_.Layout();
  const int64_t width = layout.window.x1 - layout.window.x0;
  const int64_t height = layout.window.y1 - layout.window.y0;
  // A link scrolled out of the window is not followed.
  if (bounds.x1 <= 0 || bounds.y1 <= 0 || (bounds.x0 >> 16) >= width || (bounds.y0 >> 16) >= height) return;
  // A link whose target cannot be followed (a name the document does not
  // define, an action missing its entries) leaves the view where it is,
  // whether a tap or the link keys followed it.
  runtime::CatchAllExceptCancel(document_.Context(), [&] { actions_.FollowLink(link.page, link.annotation); });
}

void PagePen::ApplySelection(const PagePoint& point) {
  // A press off the pages selects nothing and leaves the selection as it is.
  if (press_.page < 0) return;
  Fixed x = 0, y = 0;
  if (const text::ReflowModel* model = ReflowPoint(press_, x, y)) {
    // A reflowed page shows its text where the reflow put it: each point
    // takes the glyph the reflow placed nearest to it. The second page is
    // looked up only once the first model is done with, since reflowing
    // it may make room by dropping the first.
    runtime::TextRange range;
    bool found = false;
    runtime::CatchAllExceptCancel(document_.Context(), [&] {
      found = model->PositionAt(press_.page, x, y, range.start);
      range.end = range.start;
      const text::ReflowModel* other = found ? ReflowPoint(point, x, y) : nullptr;
      if (other != nullptr) other->PositionAt(point.page, x, y, range.end);
    });
    // Nothing found at the press, or an error before that, clears the selection; when the current
    // page is not reflowed the end stays at the start.
    if (!found) {
      selection_.Clear();
      return;
    }
    // After ordering, the start gets after 0 and the end after 1, whichever point came first.
    if (runtime::TextPosition::Greater(range.start, range.end)) std::swap(range.start, range.end);
    range.start.after = 0;
    range.end.after = 1;
    selection_.Set(range);
    return;
  }
  const runtime::Optional<runtime::TextRange> range = TextBetween(press_, point, kSelectBetweenPoints);
  if (range.HasValue()) {
    selection_.Set(*range);
  } else {
    selection_.Clear();
  }
}

runtime::Optional<runtime::TextRange> PagePen::TextBetween(const PagePoint& first, const PagePoint& second,
                                                           int32_t mode) {
  runtime::Optional<runtime::TextRange> none;
  if (fonts_ == nullptr || textFonts_ == nullptr) return none;
  PagePoint a = first, b = second;
  // Ordered by page so the query runs from the lower page to the higher.
  if (a.page > b.page) std::swap(a, b);
  text::SelectionQuery query;
  query.startPage = a.page;
  query.endPage = b.page;
  query.startMode = query.endMode = static_cast<uint32_t>(mode);
  query.pointAPage = a.page;
  query.pointA = {a.x, a.y};
  query.pointBPage = b.page;
  query.pointB = {b.x, b.y};
  if (a.page == b.page) {
    query.startRect = query.endRect = NormalizedRect(a.x, a.y, b.x, b.y);
  } else {
    // The first page runs from its point to the page's far corner as shown,
    // the last from the page's near corner to its point.
    auto corner = [&](int32_t page, bool farCorner, Fixed& cx, Fixed& cy) {
      // A page that is not laid out or has no inverse keeps these extreme fixed values as its
      // corner.
      cx = farCorner ? 0x7FFF0000 : -0x7FFF0000;
      cy = farCorner ? -0x7FFF0000 : 0x7FFF0000;
      runtime::Matrix m, inverse;
      if (!view_.Layout().IsPageInRange(page) || !view_.PageToViewMatrix(page, m) ||
          !runtime::Matrix::Invert(inverse, m)) {
        return;
      }
      const Rect64 r = view_.Layout().PageRect(page);
      const Rect64& w = view_.Layout().window;
      // The laid-out page rect, made window-relative and mapped back to page space: its right and
      // bottom pixel edges for the far corner, left and top for the near.
      cx = PenPixelsToFixed((farCorner ? r.x1 : r.x0) - w.x0);
      cy = PenPixelsToFixed((farCorner ? r.y1 : r.y0) - w.y0);
      runtime::Matrix::TransformPointInPlace(inverse, cx, cy);
    };
    Fixed x = 0, y = 0;
    corner(a.page, true, x, y);
    query.startRect = NormalizedRect(a.x, a.y, x, y);
    corner(b.page, false, x, y);
    query.endRect = NormalizedRect(x, y, b.x, b.y);
  }
  return text::PageText::CollectPages(document_.Context(), document_, fonts_, textFonts_, query, mode);
}

runtime::Optional<runtime::TextRange> PagePen::TextInViewRect(const Rect64& rect, int32_t mode) {
  PagePoint a, b;
  // Both corners of the rectangle must fall on pages, or no text is returned.
  if (!ViewToPage(rect.x0, rect.y0, a) || !ViewToPage(rect.x1, rect.y1, b)) return {};
  return TextBetween(a, b, mode);
}

bool PagePen::TapLink(const PagePoint& point) {
  if (linkFocusMode != kLinkFocusTap || point.page < 0) return false;
  Fixed rx = 0, ry = 0;
  const text::ReflowModel* model = ReflowPoint(point, rx, ry);
  // A reflowed page's links are where the reflow moved their words.
  PageLink link = model != nullptr ? PageLink::FindAtReflowed(document_, *model, point.page, rx, ry)
                                   : PageLink::FindAt(document_, point.page, point.x, point.y);
  if (!link.Exists()) return false;
  // A tapped link starts held down; PenMove and PenUp release or follow it.
  link.active = 1;
  SetFocusedLink(link);
  return true;
}

void PagePen::SetFocusedLink(const PageLink& link) {
  const PageLink before = focused_;
  focused_ = link;
  if (focusListener_ != nullptr) focusListener_->FocusedLinkChanged(before, focused_);
}

void PagePen::SetFocusedLinkState(uint16_t state) {
  // No link or an unchanged state tells the listener nothing.
  if (!focused_.Exists() || focused_.active == state) return;
  const PageLink before = focused_;
  focused_.active = state;
  if (focusListener_ != nullptr) focusListener_->FocusedLinkChanged(before, focused_);
}

bool PagePen::FocusNextLink() {
  if (linkFocusMode == kLinkFocusNone) return false;
  PageLink next = PageLink::FindNext(view_, document_, &focused_, true);
  // After the last link on screen the first comes again.
  if (!next.Exists()) next = PageLink::FindNext(view_, document_, nullptr, true);
  if (!next.Exists()) {
    // No link on screen: a focus left on a page the view has moved away
    // from (a followed link) goes, rather than staying where Tab cannot
    // show it.
    CheckFocusedLinkVisible();
    return false;
  }
  // A link focused by keys is not held down.
  next.active = 0;
  SetFocusedLink(next);
  int32_t page = -1;
  runtime::Rect bounds;
  if (FocusedLinkRect(page, bounds)) {
    view_.Navigation().ScrollRectIntoView(page, bounds, kAlignIfHidden, 2);
    view_.RefreshLayout();
  }
  return true;
}

bool PagePen::FocusedLinkRect(int32_t& page, runtime::Rect& rect) {
  if (!focused_.Exists()) return false;
  page = focused_.page;
  runtime::Matrix toPage;
  if (const text::ReflowModel* model = view_.ReflowedPage(page, toPage)) {
    // The page as shown is its column: the link's reflowed area there.
    runtime::Rect reflowed;
    // A link the reflow placed nowhere, or a matrix that cannot map its area, gives no rect.
    if (!PageLink::ReflowedBounds(*model, focused_, reflowed) || !runtime::Matrix::CanTransformRect(toPage, reflowed)) {
      return false;
    }
    rect = runtime::Matrix::TransformRectBounds(reflowed, toPage);
    return true;
  }
  // The link's "Rect" in page space; a data error reading it is caught and makes the result false.
  return runtime::CatchAllExceptCancel(document_.Context(), [&] { rect = PageLink::Bounds(focused_); });
}

bool PagePen::FollowFocusedLink() {
  if (!focused_.Exists()) return false;
  // Returns true whenever a link is focused, even when it is off screen and not followed.
  ActivateFocusedLink(PagePoint{});
  return true;
}

void PagePen::CheckFocusedLinkVisible() {
  view_.RefreshLayout();
  if (focused_.Exists() && view_.Layout().IsPageInRange(focused_.page)) {
    runtime::Rect bounds;
    const PageLayout& layout = view_.Layout();
    // Link bounds in view are window-relative, so the window here starts at 0 and is as wide and
    // high as the layout's window, in 16.16.
    const runtime::Rect window{0, 0, PenPixelsToFixed(layout.window.x1 - layout.window.x0),
                               PenPixelsToFixed(layout.window.y1 - layout.window.y0)};
    if (PageLink::BoundsInView(view_, focused_, bounds) && runtime::Rect::Intersects(bounds, window)) return;
  }
  // Otherwise the first visible link in reading order, without the edge tie-break, or none,
  // becomes the focus.
  SetFocusedLink(PageLink::FindNext(view_, document_, nullptr, false));
}

}  // namespace viewer
