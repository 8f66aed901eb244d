/*
 * Maps rect through the inverse of first-then-second: call UpdateInverse after either matrix
 * changes, then Recompute.
 */
#include "runtime/geometry/InverseBounds.h"

namespace runtime {

void InverseBounds::UpdateInverse() {
  product = Matrix::Concat(first, second);
  // Invert leaves inverse unchanged on failure, so Recompute must check inverseValid before using
  // it.
  inverseValid = Matrix::Invert(inverse, product);
}

void InverseBounds::Recompute() {
  if (inverseValid && Matrix::CanTransformRect(inverse, rect)) {
    bounds = Matrix::TransformRectBounds(rect, inverse);
  } else {
    bounds = kUnboundedRectSymmetric;
  }
}

}  // namespace runtime
