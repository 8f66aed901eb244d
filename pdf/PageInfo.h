#pragma once
// What the viewer lays a page out with before its content has been read.
#include <cstdint>

#include "runtime/geometry/Fixed.h"
#include "runtime/geometry/Rect.h"

namespace pdf {

struct PageInfo {
  // 1 while the record is a copy of another page's record or the default,
  // 0 once the page itself has been read.
  uint8_t estimated = 1;
  int32_t rotation = 0;
  // The media box clipped by the crop box, in default user space.
  runtime::Rect box;
  // Points per unit of that space (the page's "UserUnit", 1 for most).
  runtime::Fixed unit = runtime::kFixedOne;
  // 1 when the page's own record could not be read and the box is a
  // placeholder (the document's most common page size).
  uint8_t unreadable = 0;

  // The box measured in points, which is how large the page is shown; a
  // coordinate beyond the Fixed range saturates.
  runtime::Rect PointBox() const {
    if (unit == runtime::kFixedOne) return box;
    int32_t overflow = 0;
    return {runtime::FixedMulChecked(box.x0, unit, overflow), runtime::FixedMulChecked(box.y0, unit, overflow),
            runtime::FixedMulChecked(box.x1, unit, overflow), runtime::FixedMulChecked(box.y1, unit, overflow)};
  }

  // The estimated byte takes no part: a page read to be what it was
  // guessed to be changes nothing on screen.
  friend bool operator==(const PageInfo& a, const PageInfo& b) {
    return a.rotation == b.rotation && a.box == b.box && a.unit == b.unit;
  }
};

}  // namespace pdf
