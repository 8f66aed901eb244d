/*
 * Moves layout rectangles into the window's pixel space by subtracting the window's top-left
 * corner with saturating 64-bit arithmetic and clamping each edge to int32; a page's visible part
 * is its moved rectangle intersected with a window-sized rectangle at the origin, and
 * page-relative pixels are offset by the page's corner and cut to that part. Intersection returns
 * the default empty rectangle when nothing overlaps, and union ignores empty operands.
 */
#include "viewer/WindowPixels.h"

#include <algorithm>
#include <limits>

#include "runtime/geometry/Fixed.h"
#include "runtime/geometry/Rect64.h"

namespace viewer {

using runtime::IntRect;
using runtime::Rect64;

namespace {

// Values past int32 stick to its limits, so a far-off page edge stays on the correct side of the
// window rather than wrapping.
int32_t ClampToPixel(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Layout rectangles are in the view's orientation already (the cells hold
// the pages' turned sizes): relative to the window they are view pixels.
IntRect LayoutRectInWindow(const PageLayout& layout, const Rect64& r) {
  const Rect64& w = layout.window;
  return {ClampToPixel(runtime::Int64::AddSaturating(r.x0, -w.x0)),
          ClampToPixel(runtime::Int64::AddSaturating(r.y0, -w.y0)),
          ClampToPixel(runtime::Int64::AddSaturating(r.x1, -w.x0)),
          ClampToPixel(runtime::Int64::AddSaturating(r.y1, -w.y0))};
}

IntRect VisibleInWindow(const PageLayout& layout, int32_t page) {
  if (!layout.IsPageInRange(page)) return {};
  const Rect64& w = layout.window;
  const IntRect window{0, 0, ClampToPixel(w.x1 - w.x0), ClampToPixel(w.y1 - w.y0)};
  return IntersectPixels(LayoutRectInWindow(layout, layout.PageRect(page)), window);
}

IntRect PagePixelsInWindow(const PageLayout& layout, int32_t page, const IntRect& pixels) {
  if (pixels.IsEmpty()) return {};
  const IntRect corner = LayoutRectInWindow(layout, layout.PageRect(page));
  // Sums are taken in 64 bits before clamping, so a page corner near the int32 limit cannot
  // overflow.
  const IntRect moved{ClampToPixel(int64_t{pixels.x0} + corner.x0), ClampToPixel(int64_t{pixels.y0} + corner.y0),
                      ClampToPixel(int64_t{pixels.x1} + corner.x0), ClampToPixel(int64_t{pixels.y1} + corner.y0)};
  return IntersectPixels(moved, VisibleInWindow(layout, page));
}

IntRect IntersectPixels(const IntRect& a, const IntRect& b) {
  const IntRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return r.IsEmpty() ? IntRect{} : r;
}

IntRect UnionPixels(const IntRect& a, const IntRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool ContainsPixels(const IntRect& outer, const IntRect& inner) {
  return inner.IsEmpty() ||
         (outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1);
}

}  // namespace viewer
