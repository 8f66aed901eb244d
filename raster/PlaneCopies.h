#pragma once
// A reader's own copies of a triple's planes: the reader alone moves them
// from row to row, so positioning them leaves every other view of the same
// pixels alone. Absent planes stay absent and the shared constants, which
// are never moved, stay shared.
//
//   PlaneCopies planes(buffers);         // copies of buffers' planes
//   collector.AddPlanes(planes);         // moved with the rows
//   ... CursorAt(planes.Triple().colour, x) ...
#include "raster/PixelTriple.h"

namespace raster {

class PlaneCopies {
 public:
  PlaneCopies() = default;  // every plane absent
  explicit PlaneCopies(const PixelTriple& planes) { CopyFrom(planes); }
  // The triple points into this object.
  PlaneCopies(const PlaneCopies&) = delete;
  PlaneCopies& operator=(const PlaneCopies&) = delete;

  // Copies the planes of `planes` in place of the ones held.
  void CopyFrom(const PixelTriple& planes);

  const PixelTriple& Triple() const { return triple_; }
  PixelTriple& Triple() { return triple_; }
  // Copy k (0 shape, 1 alpha, 2 colour), or null where the triple reads no
  // copy of its own.
  PixelPlane* Copy(int k) { return triple_.Plane(k) == &copies_[k] ? &copies_[k] : nullptr; }

 private:
  PixelPlane copies_[3];
  PixelTriple triple_;
};

}  // namespace raster
