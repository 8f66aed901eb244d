#pragma once
// What the page view asks of the render machinery: a new set of render
// requests after the view changed, and a full redraw after a turn. The
// render side answers it; tests count the calls.
#include <cstdint>

#include "runtime/host/HostServices.h"

namespace runtime {
class ViewSurface;
}

namespace viewer {

class PageLayout;
class ReflowPages;

// Told how many pages are being drawn whenever that number changes, so
// that the view can show it is busy while any page draws.
class DrawingCountListener {
 public:
  // `deferred` when the change comes while an error unwinds: the listener
  // may only note the count then, and apply it later.
  virtual void OnDrawingCountChanged(bool deferred, uint32_t drawing) = 0;

 protected:
  ~DrawingCountListener() = default;
};

class RenderScheduling {
 public:
  // The view was laid out anew: the requests follow the new layout.
  virtual void UpdateRenderRequests(const PageLayout& layout) = 0;
  // Everything shown is stale (a rotation).
  virtual void InvalidateAll() = 0;
  // The window was painted from a layout half built: the next requests
  // paint all of it again, whatever they draw.
  virtual void RepaintWhole() {}
  // Pixels to draw ahead of the view beyond each edge of the window
  // (x0 left, y0 up, x1 right, y1 down): the side the view moves toward.
  virtual void SetLeadMargins(const runtime::IntRect& margins) { (void)margins; }
  // True while pages wait to be drawn or are being drawn.
  virtual bool HasPendingWork() const { return false; }
  // Repaints what the drawing made dirty in the window.
  virtual void FlushInvalidRect() {}
  // After a request's own scheduler run: every page being drawn shows
  // what it has finished at its next band instead of waiting for its next
  // showing time, so that the window follows the request at once.
  virtual void MarkQueuedRequests() {}
  // Paints the page cells over `clip`; false when there is nothing to
  // paint them from.
  virtual bool PaintVisibleCells(runtime::ViewSurface& /*surface*/, const runtime::HostRect& /*clip*/) {
    return false;
  }
  // The pages reflowed for the reflow modes; null when nothing reflows.
  virtual ReflowPages* Reflow() { return nullptr; }
  // Who hears of changes of the number of pages being drawn (null: none).
  virtual void SetDrawingListener(DrawingCountListener* listener) { (void)listener; }

 protected:
  ~RenderScheduling() = default;
};

}  // namespace viewer
