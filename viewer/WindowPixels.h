#pragma once
// Pixel rectangles of the page view's window: layout rectangles moved into
// the window, a page's visible part, and the few set operations the render
// step and the cell painter share. Empty rectangles are all alike.
#include <cstdint>

#include "runtime/geometry/Rect.h"
#include "viewer/PageLayout.h"

namespace viewer {

// A layout rectangle relative to the layout's window, clamped to 32 bits.
runtime::IntRect LayoutRectInWindow(const PageLayout& layout, const runtime::Rect64& rect);
// The part of `page` inside the window (empty for a page outside the layout).
runtime::IntRect VisibleInWindow(const PageLayout& layout, int32_t page);
// Pixels of `page` (from its top left corner) where the window shows them,
// cut to the page's visible part.
runtime::IntRect PagePixelsInWindow(const PageLayout& layout, int32_t page, const runtime::IntRect& pixels);
runtime::IntRect IntersectPixels(const runtime::IntRect& a, const runtime::IntRect& b);
runtime::IntRect UnionPixels(const runtime::IntRect& a, const runtime::IntRect& b);
// True when `inner` lies in `outer`; an empty `inner` lies in anything.
bool ContainsPixels(const runtime::IntRect& outer, const runtime::IntRect& inner);

}  // namespace viewer
