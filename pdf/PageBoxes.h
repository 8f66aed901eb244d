#pragma once
// A page's boxes and rotation, inherited through the page tree.
#include <cstdint>

#include "runtime/objects/ObjectHandle.h"
#include "runtime/geometry/Rect.h"

namespace pdf {

class PageBoxes {
 public:
  // "MediaBox" when absent anywhere or without area.
  static constexpr runtime::Rect kDefaultMediaBox{0, 0, runtime::FixedFromInt(612),
                                                  runtime::FixedFromInt(792)};

  // The media box, normalised.
  runtime::Rect media;
  // The media box clipped by the crop box (a crop box without area counts
  // as none): the part of the page shown.
  runtime::Rect box;
  // Degrees clockwise, one of 0, 90, 180, 270.
  int32_t rotation = 0;

  // What was read in place of a damaged value, so that the page is shown
  // all the same and the oddity is reported once, by whoever shows it.
  enum Repair : uint8_t {
    // "Rotate" between quarter turns: the quarter turn below it.
    kRotationBetweenQuarterTurns = 1,
    // The "Parent" chain loops: attributes it does not reach take their
    // defaults (a Letter media box, no crop box, no rotation).
    kParentChainLoops = 2,
  };
  uint8_t repairs = 0;

  // kMalformed for a box that is not an array of at least four numbers,
  // or a "Rotate" that is not an integer.
  static PageBoxes Read(const runtime::ObjectHandle& page);
  // Points per unit of the page's user space ("UserUnit"): 1 unless the
  // page gives a positive number.
  static runtime::Fixed ReadUnit(const runtime::ObjectHandle& page);
  // `degrees` reduced to 0..359, rounded down to a multiple of 90.
  static int32_t NormaliseRotation(int32_t degrees);
};

}  // namespace pdf
