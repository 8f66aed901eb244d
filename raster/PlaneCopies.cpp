/*
 * Gives a reader private copies of a triple's planes, which it can move from row to row. Absent
 * planes and the shared constants stay as plain pointers.
 */
#include "raster/PlaneCopies.h"

namespace raster {

void PlaneCopies::CopyFrom(const PixelTriple& planes) {
  const PixelPlane** slots[3] = {&triple_.shape, &triple_.alpha, &triple_.colour};
  for (int k = 0; k < 3; ++k) {
    const PixelPlane* source = planes.Plane(k);
    if (source != nullptr && !source->IsSharedConstant()) {
      // Copy(k) recognises an owned copy by this address, and only this kind of copy is ever
      // repositioned.
      copies_[k] = *source;
      source = &copies_[k];
    }
    *slots[k] = source;
  }
}

}  // namespace raster
