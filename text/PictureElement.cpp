/*
 * Parks the picture's run with its device when a line breaks at it; otherwise Place hands the
 * position to the device.
 */
#include "text/PictureElement.h"

#include "text/ReflowDevice.h"
#include "text/ReflowModel.h"

namespace text {

void PictureElement::MakeBreak() {
  notInk_ = true;
  if (record_.device != nullptr) record_.device->ParkPicture(record_);
}

void PictureElement::Place(runtime::Fixed x, runtime::Fixed y, bool) {
  // Once MakeBreak has run, the picture is never placed.
  if (notInk_) return;
  if (record_.device != nullptr) record_.device->PlacePicture(record_, x, y, runtime::kFixedOne, placed_);
}

}  // namespace text
