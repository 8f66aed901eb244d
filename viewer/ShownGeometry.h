#pragma once
// What the window shows of a layout, reduced to one key: the window's size,
// the layout mode, the rotation and zoom, and every visible cell's frame
// and page rectangle relative to the window. Two layouts with the same key
// paint the same frames, borders and page places; when the key changes,
// everything in the window may have moved, so the whole window is painted
// again (a page's own drawing only ever repaints that page's pixels).
#include <cstdint>

#include "runtime/geometry/Rect.h"
#include "viewer/PageLayout.h"

namespace viewer {

class ShownGeometry {
 public:
  static uint64_t Key(const PageLayout& layout);
  // The window's pixels, at least the view size the layout was made for
  // (a scroll bar that comes or goes changes the window, not the view).
  static runtime::IntRect WindowPixels(const PageLayout& layout);
};

}  // namespace viewer
