#pragma once
// Moving a page view over its document: anchors, scrolling, zooming to a
// rectangle and going to destinations, as the pen, the search, links and
// the reading position ask for it. Each move is recorded as the view's
// pending anchor; the view's next refresh lays the pages out for it.
#include <cstdint>

#include "pdf/Destination.h"
#include "pdf/Document.h"
#include "runtime/geometry/Rect.h"
#include "runtime/geometry/Rect64.h"
#include "viewer/PageViewCommands.h"
#include "viewer/ViewAnchor.h"

namespace viewer {

class PageViewNavigation {
 public:
  virtual void SetAnchor(const ViewAnchor& anchor) = 0;
  // The anchor for the page under a view point (relative to the window).
  // In page space (kind 0) a page matrix without an inverse raises
  // kMalformed.
  virtual ViewAnchor AnchorAtViewPoint(int64_t x, int64_t y, int32_t kind) = 0;
  virtual void ScrollBy(int64_t dx, int64_t dy) = 0;
  // At the end of the laid-out pages, single-page and two-up modes turn
  // the page unless `noPageTurn`.
  virtual void ScrollLine(ScrollDirection direction, int64_t amount, bool noPageTurn) = 0;
  virtual void ScrollHalf(ScrollDirection direction) = 0;
  // A scroll bar's thumb moved.
  virtual void ScrollThumbTo(bool verticalBar, int64_t position, int64_t page, int64_t range) = 0;
  // Brings a rectangle of the page (page space) into the window by an
  // alignment code 0..5 with a margin in pixels.
  virtual void ScrollRectIntoView(int32_t page, const runtime::Rect& rect, int32_t code,
                                  int32_t margin) = 0;
  // Zooms so that a rectangle of the view (pixels) fills the window.
  virtual void ZoomToRect(const runtime::Rect64& rect) = 0;
  // A destination's page, fit kind and parameters (the zoom of "XYZ" is
  // its third). A page outside the document raises ("PDFViewer", 1).
  virtual void GoToDestination(const pdf::DestinationView& destination) = 0;
  // An explicit destination array: its page (null stands for
  // `currentPage`), then its fit kind and numbers read against the laid-out
  // pages. kMalformed for a malformed array.
  virtual void GoToDestinationArray(pdf::Document& document, const runtime::ObjectHandle& array,
                                    int32_t currentPage) = 0;
  // How far ahead of a scroll in `direction` pages are drawn.
  virtual void SetLeadMargin(ScrollDirection direction, int32_t pixels) = 0;

 protected:
  ~PageViewNavigation() = default;
};

}  // namespace viewer
