// Window scroll bars: drawn in the window's frame, and driven by the pen
// into WM_HSCROLL / WM_VSCROLL messages for the window.
#include <algorithm>

#include "platform/ControlSupport.h"
#include "platform/WindowSystem.h"

namespace platform {
namespace {

// One scroll bar's layout along its axis, which Geometry rebuilds from the window record on every
// call. Painting, hit testing and dragging all read it, so they agree on where the arrow boxes and
// the thumb lie. thumbStart includes the first arrow box, and length is the bar's extent along its
// axis.
struct BarGeometry {
  RECT bar;  // window coordinates
  int arrow;  // length of each arrow box
  int thumbStart;  // from the bar's start
  int thumbLength;
  int length;
};

// Returns false, leaving geometry untouched, when the style lacks this bar's bit or the bar is
// hidden. which indexes bars directly (SB_HORZ is 0 and SB_VERT is 1), so 1 - which is the other
// bar.
bool Geometry(const WindowRecord& record, int which, BarGeometry& geometry) {
  const DWORD styleBit = which == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (!(record.style & styleBit) || !record.bars[which].visible) return false;
  const int width = record.rect.right - record.rect.left;
  const int height = record.rect.bottom - record.rect.top;
  const int border = (record.style & WS_BORDER) ? GetSystemMetrics(SM_CXBORDER) : 0;
  const int size = GetSystemMetrics(which == SB_VERT ? SM_CXVSCROLL : SM_CYHSCROLL);
  // When the other bar also shows, this bar stops short by that bar's thickness, leaving the
  // corner square that PaintWindowFrame fills.
  const bool other = record.bars[1 - which].visible && (record.style & (which == SB_VERT ? WS_HSCROLL : WS_VSCROLL));
  const int otherSize = other ? GetSystemMetrics(which == SB_VERT ? SM_CYHSCROLL : SM_CXVSCROLL) : 0;
  geometry.bar = which == SB_VERT ? RECT{width - border - size, border, width - border, height - border - otherSize}
                                  : RECT{border, height - border - size, width - border - otherSize, height - border};
  geometry.length = which == SB_VERT ? geometry.bar.bottom - geometry.bar.top : geometry.bar.right - geometry.bar.left;
  // On a bar shorter than two full arrow boxes, each box takes half the bar and the track shrinks
  // to nothing.
  geometry.arrow = std::min(size, geometry.length / 2);
  const ScrollBarState& state = record.bars[which];
  const int track = std::max(0, geometry.length - 2 * geometry.arrow);
  const int range = state.maximum - state.minimum + 1;
  // The thumb is as long as the page's share of the range, but not shorter than Scaled(8) unless
  // the track itself is shorter. An empty or inverted range gives the whole track. Example: track
  // 100, minimum 0, maximum 99, page 10 gives 100 * 10 / 100 = 10.
  geometry.thumbLength = std::clamp(range > 0 ? track * state.page / range : track, std::min(track, Scaled(8)), track);
  // Travel is the number of positions the thumb moves through, kept at least 1 so the division
  // below cannot be by zero. Continuing the example: travel 90, and position 45 puts the thumb at
  // arrow + 90 * 45 / 90, that is arrow + 45.
  const int travel = std::max(1, range - std::max(1, state.page));
  geometry.thumbStart = geometry.arrow + (track - geometry.thumbLength) * (state.position - state.minimum) / travel;
  return true;
}

// Draws size lines, each centred across the bar and longer by i on both sides. With forward,
// offsets fall as i grows, so the widest line lies toward the top or left and the tip points to
// the bottom or right.
void Arrow(HDC dc, const RECT& box, int which, bool forward) {
  // A small triangle of lines pointing along the bar.
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const int size = std::max(2, (box.right - box.left) / 4);
  for (int i = 0; i < size; ++i) {
    const int offset = forward ? size / 2 - i : i - size / 2;
    if (which == SB_VERT) {
      DrawLine(dc, cx - i, cy + offset, cx + i, cy + offset, kTextColor);
    } else {
      DrawLine(dc, cx + offset, cy - i, cx + offset, cy + i, kTextColor);
    }
  }
}

}  // namespace

// Paints in window coordinates through GetWindowDC: the border rings first, then each bar, then
// the corner square. The bars sit inside the border because Geometry insets them by its width. It
// paints nothing for unknown, remote or unshown windows.
void PaintWindowFrame(HWND window) {
  const WindowRecord* record = LookupWindow(window);
  if (record == nullptr || record->remote != nullptr || !IsShownOnScreen(window)) return;
  const bool bordered = (record->style & WS_BORDER) != 0;
  if (!bordered && !record->bars[0].visible && !record->bars[1].visible) return;
  const HDC dc = GetWindowDC(window);
  const RECT outer{0, 0, record->rect.right - record->rect.left, record->rect.bottom - record->rect.top};
  if (bordered) {
    // The border is as thick as the client area is inset (two pixels on a
    // high-resolution screen): each ring of it is painted, or what lies
    // under the window would show through the inner one.
    const HBRUSH frame = CreateSolidBrush(kFrameColor);
    const int thickness = GetSystemMetrics(SM_CXBORDER);
    for (int ring = 0; ring < thickness; ++ring) {
      const RECT inset{outer.left + ring, outer.top + ring, outer.right - ring, outer.bottom - ring};
      // On a window smaller than the border, the rings meet and painting stops early.
      if (inset.right <= inset.left || inset.bottom <= inset.top) break;
      FrameRect(dc, &inset, frame);
    }
    DeleteObject(frame);
  }
  for (int which = SB_HORZ; which <= SB_VERT; ++which) {
    BarGeometry geometry{};
    if (!Geometry(*record, which, geometry)) continue;
    // The track is filled first so that the arrow boxes and the thumb are drawn over it.
    const HBRUSH track = CreateSolidBrush(RGB(236, 236, 236));
    FillRect(dc, &geometry.bar, track);
    DeleteObject(track);
    const HBRUSH face = CreateSolidBrush(kFaceColor);
    const HBRUSH line = CreateSolidBrush(kFrameColor);
    const RECT& bar = geometry.bar;
    const RECT boxes[2] = {
        which == SB_VERT ? RECT{bar.left, bar.top, bar.right, bar.top + geometry.arrow}
                         : RECT{bar.left, bar.top, bar.left + geometry.arrow, bar.bottom},
        which == SB_VERT ? RECT{bar.left, bar.bottom - geometry.arrow, bar.right, bar.bottom}
                         : RECT{bar.right - geometry.arrow, bar.top, bar.right, bar.bottom}};
    for (int i = 0; i < 2; ++i) {
      FillRect(dc, &boxes[i], face);
      FrameRect(dc, &boxes[i], line);
      // Box 1 is the bottom or right box, so its arrow points toward the bar's end.
      Arrow(dc, boxes[i], which, i == 1);
    }
    // The thumb is inset one pixel across the bar, so the track shows along its sides.
    const RECT thumb = which == SB_VERT
                           ? RECT{bar.left + 1, bar.top + geometry.thumbStart, bar.right - 1,
                                  bar.top + geometry.thumbStart + geometry.thumbLength}
                           : RECT{bar.left + geometry.thumbStart, bar.top + 1,
                                  bar.left + geometry.thumbStart + geometry.thumbLength, bar.bottom - 1};
    FillRect(dc, &thumb, face);
    FrameRect(dc, &thumb, line);
    DeleteObject(face);
    DeleteObject(line);
  }
  // Where both bars show, the square between their ends belongs to neither
  // bar nor to the client area: left alone it keeps whatever was on the
  // screen before.
  BarGeometry horizontal{}, vertical{};
  if (Geometry(*record, SB_HORZ, horizontal) && Geometry(*record, SB_VERT, vertical)) {
    const RECT corner{vertical.bar.left, horizontal.bar.top, vertical.bar.right, horizontal.bar.bottom};
    const HBRUSH face = CreateSolidBrush(kFaceColor);
    FillRect(dc, &corner, face);
    DeleteObject(face);
  }
  // Pairs with the GetWindowDC above.
  ReleaseDC(window, dc);
}

// Converts the screen point to window coordinates and tests each shown bar in turn. On a hit it
// sets which, code and the bar's current position. On a miss it returns false, with which one past
// SB_VERT and code and position unchanged.
bool ScrollBarHit(HWND window, POINT screen, int& which, WORD& code, int& position) {
  const WindowRecord* record = LookupWindow(window);
  if (record == nullptr) return false;
  const RECT outer = WindowRectOnScreen(window);
  const POINT local{screen.x - outer.left, screen.y - outer.top};
  for (which = SB_HORZ; which <= SB_VERT; ++which) {
    BarGeometry geometry{};
    if (!Geometry(*record, which, geometry)) continue;
    const RECT& bar = geometry.bar;
    if (local.x < bar.left || local.x >= bar.right || local.y < bar.top || local.y >= bar.bottom) continue;
    const int along = which == SB_VERT ? local.y - bar.top : local.x - bar.left;
    const ScrollBarState& state = record->bars[which];
    position = state.position;
    // The arrows are tested before the thumb, so they win where they overlap. Example: length 200,
    // arrow 16, thumb at 40 and 30 long: along 10 is SB_LINEUP, 190 is SB_LINEDOWN, 30 is
    // SB_PAGEUP, 80 is SB_PAGEDOWN and 55 is SB_THUMBTRACK.
    if (along < geometry.arrow) {
      code = SB_LINEUP;
    } else if (along >= geometry.length - geometry.arrow) {
      code = SB_LINEDOWN;
    } else if (along < geometry.thumbStart) {
      code = SB_PAGEUP;
    } else if (along >= geometry.thumbStart + geometry.thumbLength) {
      code = SB_PAGEDOWN;
    } else {
      code = SB_THUMBTRACK;
    }
    return true;
  }
  return false;
}

// Inverts Geometry's thumb placement: grab is the pointer's offset into the thumb, so the thumb's
// start follows the pointer. It returns 0 for an unknown window or a bar not shown. Example: arrow
// 16, length 200, thumb 30 gives track 138; range 100 and page 10 give travel 90; along 85 with
// grab 10 gives offset 59, so the position is minimum + 59 * 90 / 138 = minimum + 38.
int ScrollBarPositionAt(HWND window, int which, POINT screen, int grab) {
  const WindowRecord* record = LookupWindow(window);
  BarGeometry geometry{};
  if (record == nullptr || !Geometry(*record, which, geometry)) return 0;
  const RECT outer = WindowRectOnScreen(window);
  const int along = which == SB_VERT ? screen.y - outer.top - geometry.bar.top : screen.x - outer.left - geometry.bar.left;
  const ScrollBarState& state = record->bars[which];
  const int track = std::max(1, geometry.length - 2 * geometry.arrow - geometry.thumbLength);
  // Unlike in Geometry, travel may be 0 here: a page covering the whole range maps every point to
  // minimum.
  const int travel = std::max(0, state.maximum - state.minimum + 1 - std::max(1, state.page));
  const int offset = std::clamp(along - grab - geometry.arrow, 0, track);
  return state.minimum + offset * travel / track;
}

}  // namespace platform
