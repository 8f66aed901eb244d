/*
 * Passes the picture's column placement to its record's device, when one is set.
 */
#include "text/SegmentPicture.h"

#include "text/ReflowDevice.h"

namespace text {

void SegmentPicture::Place(runtime::Fixed x, runtime::Fixed y, runtime::Fixed scale, bool firstInLine) {
  if (record_.device != nullptr) record_.device->PlacePicture(record_, x, y, scale, firstInLine);
}

}  // namespace text
