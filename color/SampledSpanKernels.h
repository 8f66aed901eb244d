#pragma once
// The row loops of two-input sample grids, the functions that colour
// function-based shadings: the grid positions of a row of points, and the
// points inside one cell of the grid interpolated between the cell's four
// corners. Neither has a choice to make per point, so the processor can
// work several points or outputs at once; the widest vectors it has are
// chosen when the program loads, and bring no fused multiply-add, so the
// results are the same on every processor.
#include <cstdint>

#include "runtime/geometry/Fixed.h"

namespace color {

// The largest log2 of a Domain's width EncodeScaledSpan takes.
constexpr int32_t kMostScaledShift = 20;

// Grid positions of `count` inputs `stride` apart into `positions`, for a
// Domain [d0, d1] of width 2^shift (shift at most kMostScaledShift) and an
// increasing Encode starting at e0 with scale = (Encode span) / 2^shift:
// each input clipped to the Domain, its offset times the scale truncated,
// added to e0 and clamped to [0, top]. The same values as the integer form
// with its product shifted right, worked out in doubles, which hold every
// step exactly there: the offset times the Encode span is below 2^51 and
// scaling it by 2^-shift is exact; added to e0 it stays within 33 integer
// and 20 fractional bits. Clamped to [0, top], truncation floors it.
void EncodeScaledSpan(const runtime::Fixed* inputs, uint32_t stride, uint32_t count, runtime::Fixed d0,
                      runtime::Fixed d1, runtime::Fixed e0, double scale, runtime::Fixed top,
                      runtime::Fixed* positions);

struct BilinearCell {
  // Outputs a run of one cell interpolates at most.
  static constexpr uint32_t kMaxOutputs = 8;
  // Per output, on the 16-bit sample scale: the near row's first corner
  // and the step to its second, the same for the far row; then the Range.
  runtime::Fixed nearLow[kMaxOutputs] = {};
  runtime::Fixed nearStep[kMaxOutputs] = {};
  runtime::Fixed farLow[kMaxOutputs] = {};
  runtime::Fixed farStep[kMaxOutputs] = {};
  runtime::Fixed low[kMaxOutputs] = {};
  runtime::Fixed high[kMaxOutputs] = {};
};

// Point p has grid positions first[p] and second[p] (16.16, both in the
// cell: only their fractions are read) and its `outputs` values (at most
// kMaxOutputs) at values + p x outputs. Each value is
//   a + floor((b - a) x w1), a = nearLow + floor(nearStep x w0),
//   b = farLow + floor(farStep x w0),
// clipped to [low, high] as a Range pair is, with w0 and w1 the fractions
// over 65536. The steps and samples are at most 65536 either way.
void InterpolateCellSpan(const BilinearCell& cell, uint32_t outputs, const runtime::Fixed* first,
                         const runtime::Fixed* second, uint32_t count, runtime::Fixed* values);

// InterpolateCellSpan in two halves, for points that share their second
// grid position (a row of an upright shading). The first takes the points'
// first positions: each output's a into nears and b - a into steps, at
// p x outputs. The second finishes each value as a + floor(step x w1)
// clipped to the Range, and quantises it as ClampedFixedToByte does: the
// bytes of the values InterpolateCellSpan gives.
void CellEdgeSpan(const BilinearCell& cell, uint32_t outputs, const runtime::Fixed* first, uint32_t count,
                  runtime::Fixed* nears, runtime::Fixed* steps);
void QuantiseCellRow(const BilinearCell& cell, uint32_t outputs, runtime::Fixed second, const runtime::Fixed* nears,
                     const runtime::Fixed* steps, uint32_t count, uint8_t* bytes);

}  // namespace color
