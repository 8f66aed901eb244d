#pragma once
// One visible page to be drawn: its state, the placement it is drawn for,
// the host bitmap that holds the drawn part of the page and what of that
// bitmap still waits to be drawn. Requests are counted: the render queue
// holds one reference and so does a render thread while it draws.
#include <cstdint>

#include "raster/IntervalMap.h"
#include "raster/RenderState.h"
#include "runtime/threads/Deadline.h"
#include "runtime/geometry/Rect.h"
#include "runtime/objects/RefCount.h"
#include "runtime/threads/ThreadState.h"
#include "viewer/PagePlacement.h"

namespace viewer {

class OwnedHostBitmap;
class RenderRegion;

// Request states.
inline constexpr int32_t kRequestPending = 1;    // must be drawn (again)
inline constexpr int32_t kRequestTaken = 2;      // claimed for a render thread
inline constexpr int32_t kRequestPreparing = 3;  // placement and bitmap being made
inline constexpr int32_t kRequestDrawing = 4;
inline constexpr int32_t kRequestDone = 5;       // finished, or not needed

// At most this many separate areas of a bitmap are drawn one by one; a
// more scattered rest is drawn as the rectangle around it, since every area
// costs a run of the page's whole content.
inline constexpr uint32_t kMostUndrawnAreas = 4;

struct RenderRequest {
  RenderRequest(RenderRegion* owner, int32_t pageIndex);
  ~RenderRequest();
  RenderRequest(const RenderRequest&) = delete;
  RenderRequest& operator=(const RenderRequest&) = delete;

  // The bitmap's rectangle in page pixels.
  runtime::IntRect BitmapRect() const;
  // What of the bitmap waits to be drawn is kept in `undrawn` (page
  // pixels): the bitmap's blit updates it as the bitmap moves, the render
  // step draws it area by area and trims each area off once drawn.
  // Adds a rectangle, cut to the bitmap; false when nothing of it is there.
  bool AddUndrawn(const runtime::IntRect& rect);
  bool HasUndrawn() const { return undrawn.Find(kUndrawnKey) != nullptr; }
  // The next area to draw; false when all is drawn.
  bool NextUndrawnArea(runtime::IntRect& area) const;
  void MarkDrawn(const runtime::IntRect& area);
  // Paints the bitmap's pixels that wait to be drawn white (they stay
  // waiting); their bounds in page pixels, empty when there were none.
  runtime::IntRect WhitenUndrawn();
  // Marks the pixels that wait to be drawn as a page cut short by memory
  // (they stay waiting): grey stripes over them, over what the drawing
  // handed over of them (`delivered`) and over white elsewhere. Their
  // bounds in page pixels, empty when there were none.
  runtime::IntRect MarkCutShort();
  void ClearUndrawn() { undrawn.Clear(); }

  runtime::RefCount refs;
  RenderRegion* region;
  int32_t page;
  int32_t state = kRequestPending;
  // Set while a step draws and after data that was not there yet; clear
  // once the page's pixels are in place.
  bool incomplete = false;
  // The thread drawing it (states 3 and 4).
  runtime::ThreadState* owner = nullptr;
  // The thread inside a drawing of it, from taking it until its step
  // ends. A request handed back by revalidation keeps its drawer until that
  // thread notices and starts over: the drawer may still write into the
  // bitmap, so no other thread takes the request meanwhile.
  runtime::ThreadState* drawer = nullptr;

  // The placement of the step under way, and how it draws the page: plain
  // (as its content says), or overridden by the reflow.
  PagePlacement placement;
  raster::RenderState drawing;
  bool hasPlacement = false;
  // The page and its visible part, relative to the window, as the step
  // found them when it began (a scroll since may have moved them).
  runtime::IntRect pageRect;
  runtime::IntRect visible;

  // The drawn part of the page: `bitmap` holds page pixels from
  // (originX, originY), drawn for `bitmapPlacement`.
  OwnedHostBitmap* bitmap = nullptr;
  int32_t originX = 0, originY = 0;
  PagePlacement bitmapPlacement;
  raster::RenderState bitmapDrawing;
  // The parts of the bitmap not drawn yet, under one key: the key of the
  // drawing's only pass. Its last view is the bitmap's rectangle.
  static constexpr int32_t kUndrawnKey = 0;
  raster::IntervalMap undrawn;
  // Drawn pixels not shown yet (page pixels), and when to show them:
  // at `showAt`, or at the next band when `bandPending` is set.
  runtime::IntRect unshown;
  // The rows the area being drawn has handed to the bitmap so far (page
  // pixels; bands arrive from the top, so one rectangle holds them).
  runtime::IntRect delivered;
  runtime::Deadline showAt;
  bool bandPending = false;

 private:
  // Runs `paintRow` (row bytes, pixel colours, page x, page y, width) over
  // each row of each part of the bitmap that waits to be drawn.
  template <class PaintRow>
  runtime::IntRect PaintUndrawn(PaintRow&& paintRow);
};

// Equal placements draw the same pixels.
bool SamePlacement(const PagePlacement& a, const PagePlacement& b);

}  // namespace viewer
